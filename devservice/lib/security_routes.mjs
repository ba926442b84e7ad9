// Breach ranges (k-anonymity: the client sends 5 hex digits of a SHA-1
// digest and receives every listed suffix under it) and audit summaries.
// Range requests are counted per prefix and per connection so tests can see
// that a client asks each prefix once and reuses its connection.

import { HttpRefusal, parseJsonObject, sendBytes, sendJson } from './json_body.mjs';
import { CONNECTION_ID } from './request_pipeline.mjs';

export const CRYPTO_SUITE = 'QUELVAR_PQC_V2';

function breachRange({ req, res, state, params }) {
  const prefix = params[0];
  state.hibp.requests += 1;
  state.hibp.prefixes.push(prefix);
  state.hibp.connectionIds.add(req.socket[CONNECTION_ID] ?? 0);
  if (req.headers['x-quelvar-crypto-suite'] !== CRYPTO_SUITE) {
    throw new HttpRefusal(400, `X-Quelvar-Crypto-Suite must be ${CRYPTO_SUITE}`);
  }
  if (!/^[0-9A-Fa-f]{5}$/.test(prefix)) throw new HttpRefusal(400, 'prefix must be exactly 5 hex digits');
  sendBytes(res, 200, Buffer.from(state.breachCorpus.range(prefix), 'utf8'), 'text/plain; charset=utf-8');
}

function storeAuditSummary({ res, state, body, account }) {
  const summary = parseJsonObject(body);
  const savedAt = new Date().toISOString();
  state.auditSummaries.push({
    account_id: account.accountId, email: account.email, summary, body_text: body.toString('utf8'), saved_at: savedAt,
  });
  sendJson(res, 200, { stored: true, saved_at: savedAt });
}

export const securityRoutes = [
  { method: 'GET', path: /^\/v1\/security\/hibp-range\/([^/]*)$/, auth: 'token', handler: breachRange },
  { method: 'PUT', path: '/v1/security/audit-summary', auth: 'token', handler: storeAuditSummary },
];
