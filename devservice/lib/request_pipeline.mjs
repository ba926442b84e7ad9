// The path of one API request: body read, log entry, authentication (access
// token + DPoP proof, or proof alone on the login steps), programmed fault,
// then the endpoint. Control requests under /__test/ bypass all of it and are
// not logged, so what tests read back is only the client's own traffic.

import { requestHtu, verifyDpopProof } from './dpop_verifier.mjs';
import { applyFault } from './fault_plan.mjs';
import { HttpRefusal, readBody, sendJson, sendRefusal } from './json_body.mjs';
import { nowSeconds } from './service_state.mjs';

export const CONNECTION_ID = Symbol('connectionId');

function matchRoute(routes, method, pathname) {
  for (const route of routes) {
    if (route.method !== method) continue;
    if (typeof route.path === 'string') {
      if (route.path === pathname) return { route, params: [] };
    } else {
      const m = route.path.exec(pathname);
      if (m) return { route, params: m.slice(1) };
    }
  }
  return null;
}

const tokenRefusal = (detail, error = 'invalid_token') =>
  new HttpRefusal(401, detail, { 'www-authenticate': `DPoP error="${error}", algs="EdDSA"` });

/**
 * Checks the request's credentials for a route. Records the proof outcome in
 * the log entry and returns { account, token, proof } or throws a 401.
 */
async function authenticate(ctx, kind) {
  const { req, state, entry } = ctx;
  let token = null;
  let tokenRecord = null;
  let tokenProblem = null;
  if (kind === 'token') {
    const authorization = req.headers.authorization ?? '';
    if (!authorization.startsWith('DPoP ')) tokenProblem = 'Authorization must use the DPoP scheme';
    else {
      token = authorization.slice(5);
      tokenRecord = state.tokens.get(token) ?? null;
      if (tokenRecord === null) tokenProblem = 'unknown access token';
      else if (tokenRecord.expiresAtS <= nowSeconds()) tokenProblem = 'access token expired';
    }
  }
  const outcome = await verifyDpopProof({
    proof: req.headers.dpop,
    method: req.method,
    htu: requestHtu(req, ctx.scheme),
    accessToken: kind === 'token' ? token : null,
    boundKeyX: tokenRecord?.deviceKeyX ?? null,
    jtis: state.jtis,
    nowS: nowSeconds(),
  });
  entry.dpop = outcome.ok
    ? { ok: true, key_x: outcome.keyX, ath: outcome.claims.ath !== undefined }
    : { ok: false, detail: outcome.detail };
  if (tokenProblem !== null) throw tokenRefusal(tokenProblem);
  if (!outcome.ok) throw tokenRefusal(outcome.detail, 'invalid_dpop_proof');
  const account = tokenRecord ? state.accountById(tokenRecord.accountId) : null;
  if (kind === 'token' && account === null) throw tokenRefusal('account no longer exists');
  return { account, token, proof: { keyX: outcome.keyX, claims: outcome.claims } };
}

export function createApiHandler(state, { scheme, routes, controlRoutes }) {
  let sequence = 0;

  async function handle(req, res) {
    const target = req.url ?? '/';
    const cut = target.indexOf('?');
    const pathname = cut < 0 ? target : target.slice(0, cut);
    const query = new URLSearchParams(cut < 0 ? '' : target.slice(cut + 1));
    const body = await readBody(req);

    if (pathname.startsWith('/__test/')) {
      const found = matchRoute(controlRoutes, req.method, pathname);
      if (!found) throw new HttpRefusal(404, `no control endpoint ${req.method} ${pathname}`);
      await found.route.handler({ req, res, state, body, query, params: found.params, scheme });
      return;
    }

    const connectionId = req.socket[CONNECTION_ID] ?? 0;
    state.apiConnectionIds.add(connectionId);
    const entry = {
      seq: ++sequence, time: new Date().toISOString(), method: req.method, target, path: pathname,
      headers: { ...req.headers }, body: body.length ? body.toString('utf8') : null,
      connection_id: connectionId, dpop: null, fault_id: null, status: null,
    };
    state.log.push(entry);
    res.on('finish', () => { entry.status = res.statusCode; });
    res.on('close', () => { entry.status ??= 'connection closed'; });

    const ctx = { req, res, state, body, query, entry, scheme, params: [] };
    const found = matchRoute(routes, req.method, pathname);
    let authRefusal = null;
    if (found && found.route.auth !== 'none') {
      try {
        Object.assign(ctx, await authenticate(ctx, found.route.auth));
      } catch (error) {
        authRefusal = error;
      }
    }
    const fault = state.faults.take(req.method, pathname, target);
    if (fault) {
      entry.fault_id = fault.id;
      if (await applyFault(fault, res)) return;
    }
    if (!found) throw new HttpRefusal(404, `no endpoint ${req.method} ${pathname}`);
    if (authRefusal) throw authRefusal;
    ctx.params = found.params;
    await found.route.handler(ctx);
  }

  return (req, res) => {
    handle(req, res).catch((error) => {
      if (error instanceof HttpRefusal) {
        sendRefusal(res, error);
      } else {
        process.stderr.write(`devservice: ${error.stack ?? error}\n`);
        sendJson(res, 500, { detail: 'internal error of the development service' });
      }
    });
  };
}
