// The test control API under /__test/, present only on this development
// service. Tests program faults, read back the request log, obtain tokens
// without a login, read stored shares and audit summaries, read the current
// second-factor code and the breach-range counters, and add accounts.

import { HttpRefusal, parseJsonObject, requireString, sendJson } from './json_body.mjs';
import { decodeHex } from './encoding.mjs';
import { timeStep, totpCode, TOTP_STEP_S } from './totp.mjs';

function accountNamed(state, email) {
  const account = state.accountByEmail(email ?? '');
  if (!account) throw new HttpRefusal(404, `no account ${JSON.stringify(email)}`);
  return account;
}

function addFaults({ res, state, body }) {
  const request = parseJsonObject(body);
  const requested = Array.isArray(request.faults) ? request.faults : [request];
  sendJson(res, 200, { ids: requested.map((options) => state.faults.add(options)) });
}

function issueToken({ res, state, body }) {
  const request = parseJsonObject(body);
  const account = accountNamed(state, requireString(request, 'email'));
  const publicKey = decodeHex(requireString(request, 'device_public_key_hex'));
  if (publicKey === null || publicKey.length !== 32) throw new HttpRefusal(400, 'device_public_key_hex must be 64 hex digits');
  const lifetime = request.expires_in ?? undefined;
  if (lifetime !== undefined && !Number.isInteger(lifetime)) throw new HttpRefusal(400, 'expires_in must be an integer');
  const length = request.length ?? undefined;
  if (length !== undefined && !(Number.isInteger(length) && length >= 16 && length <= 8192))
    throw new HttpRefusal(400, 'length must be an integer from 16 to 8192');
  const token = state.issueToken(account, publicKey.toString('base64url'), lifetime, length);
  sendJson(res, 200, { access_token: token, account_id: account.accountId, vault_key_hex: account.vaultKey.toString('hex') });
}

function currentTotp({ res, state, query }) {
  const account = accountNamed(state, query.get('email'));
  if (!account.mfa) throw new HttpRefusal(409, 'this account has no second factor');
  const offset = Number.parseInt(query.get('offset') ?? '0', 10) || 0;
  const nowMs = Date.now();
  const step = timeStep(nowMs) + offset;
  sendJson(res, 200, {
    code: totpCode(account.mfa.secret, step),
    step,
    seconds_left: TOTP_STEP_S - Math.floor(nowMs / 1000) % TOTP_STEP_S,
    last_used_step: account.mfa.lastUsedStep,
    backup_codes_left: [...account.mfa.unusedBackupCodes],
  });
}

function addAccount({ res, state, body }) {
  let account;
  try {
    account = state.addAccount(parseJsonObject(body));
  } catch (error) {
    if (error instanceof HttpRefusal) throw error;
    throw new HttpRefusal(400, error.message);
  }
  sendJson(res, 201, account.summary());
}

const shareView = (share) => {
  const { request, ...rest } = share;
  return { ...rest, request: { ...request } };
};

export const controlRoutes = [
  { method: 'GET', path: '/__test/health', handler: ({ res }) => sendJson(res, 200, { ok: true }) },
  { method: 'POST', path: '/__test/reset',
    handler: ({ res, state }) => { state.resetObservations(); sendJson(res, 200, { reset: true }); } },
  { method: 'POST', path: '/__test/faults', handler: addFaults },
  { method: 'GET', path: '/__test/faults', handler: ({ res, state }) => sendJson(res, 200, state.faults.list()) },
  { method: 'DELETE', path: '/__test/faults',
    handler: ({ res, state }) => { state.faults.clear(); sendJson(res, 200, { cleared: true }); } },
  { method: 'GET', path: '/__test/log', handler: ({ res, state }) => sendJson(res, 200, state.log) },
  { method: 'DELETE', path: '/__test/log',
    handler: ({ res, state }) => { state.log = []; sendJson(res, 200, { cleared: true }); } },
  { method: 'POST', path: '/__test/tokens', handler: issueToken },
  { method: 'GET', path: '/__test/accounts',
    handler: ({ res, state }) => sendJson(res, 200, [...state.accounts.values()].map((a) => a.summary())) },
  { method: 'POST', path: '/__test/accounts', handler: addAccount },
  { method: 'GET', path: '/__test/totp', handler: currentTotp },
  { method: 'GET', path: '/__test/shares',
    handler: ({ res, state }) => sendJson(res, 200, [...state.shares.values()].map(shareView)) },
  { method: 'GET', path: '/__test/audit-summaries', handler: ({ res, state }) => sendJson(res, 200, state.auditSummaries) },
  { method: 'GET', path: '/__test/hibp',
    handler: ({ res, state }) => sendJson(res, 200, {
      requests: state.hibp.requests, prefixes: state.hibp.prefixes, connections: state.hibp.connectionIds.size,
    }) },
  { method: 'GET', path: '/__test/stats',
    handler: ({ res, state }) => sendJson(res, 200, {
      connections_accepted: state.connectionsAccepted, api_connections: state.apiConnectionIds.size,
      api_requests: state.log.length,
    }) },
];
