// Tests of the development service and the harness itself: start-up, DPoP
// checks (proofs made with jose), faults, vault sealing, login gates, shares,
// breach ranges and TLS.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createCipheriv, createDecipheriv, createHash, generateKeyPairSync, randomBytes } from 'node:crypto';
import { readFileSync } from 'node:fs';
import * as jose from '../devservice/node_modules/jose/dist/webapi/index.js';
import {
  startService, deviceKeyFromSeed, makeDpopProof, openVaultItem, openShare, sealSession, makeTempConfig,
  writeDeviceKey, writeSession,
} from './lib/index.mjs';

const ANA = 'ana@example.com';
const SEED = {
  accounts: [{
    email: ANA,
    password: 'correct horse battery staple',
    account_id: 'ACC-Ana-01',
    profile: { zeta: 1, alpha: 'ana' },
    subscription: ['not', 'an', 'object'],
    records: [
      { id: 'login-1', record_type: 'LOGIN', version: 3, title: 'Mail', username: 'ana', password: 'hunter2', url: 'https://mail.test' },
      { id: ' Card-2 ', record_type: 'card', version: 0, title: 'Visa', number: '4111111111111111' },
      { id: 'note-3', record_type: 'NOTE', title: 'Env', content: 'A=1\nB=2' },
      { id: 'bytes-4', record_type: 'CUSTOM', plaintext_base64: Buffer.from('hello\xff', 'latin1').toString('base64') },
      { id: 'tampered-5', record_type: 'LOGIN', title: 'X', seal: { tamper: ['auth_tag'], as_array: true } },
      { raw: '{"id":"raw-6","id":"dup"}' },
    ],
  }],
  breach_corpus: [
    '# comment lines are skipped',
    '5BAA61E4C9B93F3F0682250B6CF8331B7EE68FD8:3861493',
    '5baa6ffffffffffffffffffffffffffffffffffff:+12',
    '5BAA6not-a-range-line',
    '5BAA6EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE:many',
    'AAAAA0000000000000000000000000000000000000:1',
  ],
  breached_passwords: { hunter2: 17 },
};

let service;
before(async () => { service = await startService(SEED); });
after(async () => { await service?.stop(); });

/** Signs a proof with jose; `header`/`claims` override the regular members. */
async function joseProof(key, { method, url, token, header = {}, claims = {}, alg = 'EdDSA' }) {
  const jwk = await jose.exportJWK(key.publicKey);
  const body = {
    jti: crypto.randomUUID(), htm: method, htu: url, iat: Math.floor(Date.now() / 1000),
    ...(token ? { ath: createHash('sha256').update(token).digest('base64url') } : {}),
    ...claims,
  };
  for (const [name, value] of Object.entries(body)) if (value === undefined) delete body[name];
  return new jose.SignJWT(body).setProtectedHeader({ typ: 'dpop+jwt', alg, jwk, ...header }).sign(key.privateKey);
}

async function tokenFor(email) {
  const keys = generateKeyPairSync('ed25519');
  const x = keys.publicKey.export({ format: 'jwk' }).x;
  const issued = await service.issueToken(email, Buffer.from(x, 'base64url').toString('hex'));
  return { keys, ...issued };
}

const authHeaders = (token, proof) => ({ authorization: `DPoP ${token}`, dpop: proof });

test('the service prints its URL and answers the account endpoints for a bound token', async () => {
  assert.match(service.url, /^http:\/\/127\.0\.0\.1:\d+$/);
  const { keys, access_token: token } = await tokenFor(ANA);
  const url = `${service.url}/v1/account/me`;
  const me = await service.request('GET', '/v1/account/me', undefined,
    authHeaders(token, await joseProof(keys, { method: 'GET', url, token })));
  assert.equal(me.status, 200);
  assert.equal(me.text, '{"zeta":1,"alpha":"ana"}');
  const sub = await service.request('GET', '/v1/billing/subscription', undefined,
    authHeaders(token, await joseProof(keys, { method: 'GET', url: `${service.url}/v1/billing/subscription`, token })));
  assert.deepEqual(sub.json, ['not', 'an', 'object']);
  const log = await service.log();
  assert.deepEqual(log.slice(-2).map((e) => [e.path, e.dpop.ok, e.status]),
    [['/v1/account/me', true, 200], ['/v1/billing/subscription', true, 200]]);
});

test('every faulty DPoP proof is refused with 401 and a JSON detail', async () => {
  const { keys, access_token: token } = await tokenFor(ANA);
  const other = generateKeyPairSync('ed25519');
  const p256 = generateKeyPairSync('ec', { namedCurve: 'P-256' });
  const url = `${service.url}/v1/account/me`;
  const cases = [
    ['htm', { keys, method: 'POST' }, /htm/],
    ['htu with query', { keys, url: `${url}?x=1` }, /htu/],
    ['htu other path', { keys, url: `${service.url}/v1/billing/subscription` }, /htu/],
    ['old iat', { keys, claims: { iat: Math.floor(Date.now() / 1000) - 120 } }, /iat/],
    ['future iat', { keys, claims: { iat: Math.floor(Date.now() / 1000) + 120 } }, /iat/],
    ['ath of another token', { keys, claims: { ath: createHash('sha256').update('x').digest('base64url') } }, /ath/],
    ['no ath', { keys, claims: { ath: undefined } }, /ath/],
    ['no jti', { keys, claims: { jti: undefined } }, /jti/],
    ['typ', { keys, header: { typ: 'jwt' } }, /typ/],
    ['typ spelled differently', { keys, header: { typ: 'application/DPOP+JWT' } }, /typ/],
    ['alg', { keys: p256, alg: 'ES256' }, /alg/i],
    ['key not bound to the token', { keys: other }, /device key bound/],
  ];
  for (const [name, c, detail] of cases) {
    const proof = await joseProof(c.keys, { method: c.method ?? 'GET', url: c.url ?? url, token, header: c.header, claims: c.claims, alg: c.alg });
    const answer = await service.request('GET', '/v1/account/me', undefined, authHeaders(token, proof));
    assert.equal(answer.status, 401, name);
    assert.match(answer.json.detail, detail, name);
  }

  const good = await joseProof(keys, { method: 'GET', url, token });
  const forged = `${good.slice(0, -4)}${good.endsWith('AAAA') ? 'BBBB' : 'AAAA'}`;
  assert.equal((await service.request('GET', '/v1/account/me', undefined, authHeaders(token, forged))).status, 401);
  assert.equal((await service.request('GET', '/v1/account/me', undefined, authHeaders(token, good))).status, 200);
  const replay = await service.request('GET', '/v1/account/me', undefined, authHeaders(token, good));
  assert.equal(replay.status, 401);
  assert.match(replay.json.detail, /jti already used/);
  const bearer = await service.request('GET', '/v1/account/me', undefined,
    { authorization: `Bearer ${token}`, dpop: await joseProof(keys, { method: 'GET', url, token }) });
  assert.equal(bearer.status, 401);
  const expired = await service.issueToken(ANA, Buffer.from(keys.publicKey.export({ format: 'jwk' }).x, 'base64url').toString('hex'), { expiresIn: 0 });
  const late = await service.request('GET', '/v1/account/me', undefined,
    authHeaders(expired.access_token, await joseProof(keys, { method: 'GET', url, token: expired.access_token })));
  assert.deepEqual([late.status, late.json.detail], [401, 'access token expired']);
});

test('faults answer instead of the endpoint', async () => {
  const device = deviceKeyFromSeed();
  const { access_token: token } = await service.issueToken(ANA, device.publicKeyHex);
  const me = () => service.request('GET', '/v1/account/me', undefined,
    authHeaders(token, makeDpopProof(device, 'GET', `${service.url}/v1/account/me`, token)));

  await service.addFault({ path: '/v1/account/me', status: 503, body: '<html><body>Oops</body></html>', times: 1 });
  const html = await me();
  assert.deepEqual([html.status, html.headers['content-type'], html.text], [503, 'text/html; charset=utf-8', '<html><body>Oops</body></html>']);
  assert.equal((await me()).status, 200, 'times: 1 spends the fault');

  await service.addFault({ method: 'GET', path: '/v1/account/me', status: 401, body: { detail: 'token revogado' }, times: 1 });
  assert.deepEqual((await me()).json, { detail: 'token revogado' });

  await service.addFault({ path: '/v1/account/me', empty_body: true, times: 1 });
  const empty = await me();
  assert.deepEqual([empty.status, empty.text], [200, '']);

  await service.addFault({ path: '/v1/account/me', delay_ms: 300, times: 1 });
  const started = Date.now();
  assert.equal((await me()).status, 200);
  assert.ok(Date.now() - started >= 290, 'delay-only fault still answers normally');

  await service.addFault({ path: '/v1/account/me', status: 200, body: { a: 'long enough body' }, close_mid_body: true, times: 1 });
  await assert.rejects(me(), /aborted|socket hang up|ECONNRESET|terminated/);
  assert.equal((await me()).status, 200);
  await service.clearFaults();
});

test('vault records are sealed as a writing client seals them', async () => {
  const device = deviceKeyFromSeed();
  const { access_token: token, account_id: accountId, vault_key_hex: vaultKeyHex } = await service.issueToken(ANA, device.publicKeyHex);
  const list = (query = '') => service.request('GET', `/v1/vault/items${query}`, undefined,
    authHeaders(token, makeDpopProof(device, 'GET', `${service.url}/v1/vault/items${query}`, token)));

  const answer = await list();
  assert.equal(answer.status, 200);
  assert.ok(answer.text.endsWith(',{"id":"raw-6","id":"dup"}]'), 'raw items are spliced verbatim');
  const [login, card, note, bytes, tampered] = answer.json;
  assert.deepEqual(Object.keys(login), ['id', 'record_type', 'encrypted_blob', 'nonce', 'auth_tag',
    'wrapped_record_key', 'key_nonce', 'key_auth_tag', 'version']);
  assert.equal(accountId, 'ACC-Ana-01');
  // Account and id bind case- and blank-insensitively, version 0 binds as 1, "card" as CREDIT_CARD.
  assert.deepEqual(JSON.parse(openVaultItem(login, vaultKeyHex, ' acc-ana-01 ')),
    { title: 'Mail', username: 'ana', password: 'hunter2', url: 'https://mail.test' });
  assert.deepEqual(JSON.parse(openVaultItem(card, vaultKeyHex, accountId)), { title: 'Visa', number: '4111111111111111' });
  assert.equal(card.version, 0);
  assert.deepEqual(JSON.parse(openVaultItem(note, vaultKeyHex, accountId)), { title: 'Env', content: 'A=1\nB=2' });
  assert.deepEqual(openVaultItem(bytes, vaultKeyHex, accountId), Buffer.from('hello\xff', 'latin1'));
  assert.ok(Array.isArray(tampered) && tampered.length === 9);
  const asObject = Object.fromEntries(['id', 'record_type', 'encrypted_blob', 'nonce', 'auth_tag',
    'wrapped_record_key', 'key_nonce', 'key_auth_tag', 'version'].map((m, i) => [m, tampered[i]]));
  assert.throws(() => openVaultItem(asObject, vaultKeyHex, accountId), /authenticate/);
  assert.throws(() => openVaultItem(login, vaultKeyHex, 'someone-else'), /authenticate/);

  const cards = await list('?record_type=CREDIT_CARD');
  assert.deepEqual(cards.json.map((i) => i.id), [' Card-2 ']);
  assert.equal((await list('?record_type=BOGUS')).status, 400);
});

test('a session sealed by the harness has the client file layout', () => {
  const file = sealSession('  s3cret \n', { api_url: 'u', account_id: 'a', email: 'e', access_token: 't', vault_key_hex: 'v', device_key_file: 'd' });
  assert.equal(file.subarray(0, 5).toString(), 'QVCS1');
  const json = '{"api_url":"u","account_id":"a","email":"e","access_token":"t","vault_key_hex":"v","device_key_file":"d"}';
  assert.equal(file.length, 33 + json.length);
  const key = createHash('sha256').update('s3cret').digest();
  const decipher = createDecipheriv('aes-256-gcm', key, file.subarray(5, 17));
  decipher.setAAD(Buffer.from('quelvar-cli-session-v1'));
  decipher.setAuthTag(file.subarray(-16));
  assert.equal(Buffer.concat([decipher.update(file.subarray(17, -16)), decipher.final()]).toString(), json);

  const config = makeTempConfig();
  try {
    const device = writeDeviceKey(config.deviceKeyFile, Buffer.alloc(32, 7));
    assert.equal(readFileSync(config.deviceKeyFile, 'utf8'), `${'07'.repeat(32)}\n`);
    assert.match(device.publicKeyHex, /^[0-9a-f]{64}$/);
    writeSession(config.sessionFile, 'k', { api_url: 'u', account_id: 'a', email: 'e', access_token: 't', vault_key_hex: 'v', device_key_file: 'd' });
    assert.equal(readFileSync(config.sessionFile).length, 33 + json.length);
  } finally {
    config.cleanup();
  }
});

// ---- login -----------------------------------------------------------------

const opaque = await import('../devservice/node_modules/@serenity-kit/opaque/esm/index.js');
const KEY_STRETCHING = { 'argon2id-custom': { memory: 65536, iterations: 3, parallelism: 2 } };

async function postWithProof(device, path, body, overrides) {
  return service.request('POST', path, body, { dpop: makeDpopProof(device, 'POST', `${service.url}${path}`, null, overrides) });
}

/** Start + finish with the library's client; returns the finish answer and the envelope key. */
async function opaqueLogin(email, password, device) {
  await opaque.ready;
  const { clientLoginState, startLoginRequest } = opaque.client.startLogin({ password });
  const start = await service.request('POST', '/v1/auth/login/start',
    { credential_request: Buffer.from(startLoginRequest, 'base64url').toString('hex'), username: email });
  assert.equal(start.status, 200);
  assert.match(start.json.credential_response, /^[0-9a-f]{640}$/);
  const finished = opaque.client.finishLogin({ clientLoginState, password, keyStretching: KEY_STRETCHING,
    loginResponse: Buffer.from(start.json.credential_response, 'hex').toString('base64url') });
  const ke3 = finished ? Buffer.from(finished.finishLoginRequest, 'base64url').toString('hex') : '00'.repeat(64);
  const finish = await postWithProof(device, '/v1/auth/login/finish', {
    credential_finalization: ke3, device_name: 'QUELVAR CLI', login_session_id: start.json.login_session_id, platform: 'CLI',
  });
  const envelopeKey = finished ? Buffer.from(await crypto.subtle.deriveBits({ name: 'HKDF', hash: 'SHA-256', salt: new Uint8Array(),
    info: new TextEncoder().encode('quelvar-opaque-export-key-v1') },
  await crypto.subtle.importKey('raw', Buffer.from(finished.exportKey, 'base64url'), 'HKDF', false, ['deriveBits']), 256)) : null;
  return { finish, envelopeKey };
}

async function fetchEnvelope(device, token) {
  return service.request('GET', '/v1/auth/recovery/envelope', undefined,
    authHeaders(token, makeDpopProof(device, 'GET', `${service.url}/v1/auth/recovery/envelope`, token)));
}

function openEnvelope(hex, envelopeKey) {
  const bytes = Buffer.from(hex.trim(), 'hex');
  assert.equal(bytes.length, 60);
  const decipher = createDecipheriv('aes-256-gcm', envelopeKey, bytes.subarray(0, 12));
  decipher.setAAD(Buffer.from('quelvar-user-encrypted-vault-key-v1'));
  decipher.setAuthTag(bytes.subarray(44));
  return Buffer.concat([decipher.update(bytes.subarray(12, 44)), decipher.final()]).toString('hex');
}

test('an OPAQUE login yields a token bound to the finish key and an envelope holding the vault key', async () => {
  const device = deviceKeyFromSeed();
  const { finish, envelopeKey } = await opaqueLogin(` ${ANA.toUpperCase()}`, 'correct horse battery staple', device);
  assert.equal(finish.status, 200);
  assert.equal(finish.json.account_id, 'ACC-Ana-01');
  const token = finish.json.access_token;
  const envelope = await fetchEnvelope(device, token);
  assert.equal(envelope.status, 200);
  const [ana] = await service.accounts();
  assert.equal(openEnvelope(envelope.json.user_encrypted_vault_key, envelopeKey), ana.vault_key_hex);

  const stranger = deviceKeyFromSeed();
  assert.equal((await fetchEnvelope(stranger, token)).status, 401, 'the token only works with the login device');

  const wrong = await opaqueLogin(ANA, 'wrong password', device);
  assert.equal(wrong.envelopeKey, null, 'the client cannot finish with a wrong password');
  assert.equal(wrong.finish.status, 401);
  const unknown = await opaqueLogin('nobody@example.com', 'whatever', device);
  assert.equal(unknown.finish.status, 401);
});

test('device approval, second factor and envelope scenarios follow the seed', async () => {
  const email = 'gated@example.com';
  await service.addAccount({
    email, password: 'pw-gated',
    login: {
      device_approval: { pending_polls: 2, verification_code: 123456, expires_in: 2.5 },
      mfa: { totp_secret: 'JBSWY3DPEHPK3PXP', backup_codes: ['ABCD-1234'] },
      envelope: 'tampered',
    },
  });
  const device = deviceKeyFromSeed();
  const { finish } = await opaqueLogin(email, 'pw-gated', device);
  assert.equal(finish.json.device_approval_required, true);
  assert.equal(finish.json.verification_code, 123456);
  assert.equal(finish.json.expires_in, 2.5);
  const approval = { approval_id: finish.json.approval_id, approval_token: finish.json.approval_token };
  assert.equal((await postWithProof(deviceKeyFromSeed(), '/v1/auth/login/device-approval/complete', approval)).status, 401);
  assert.equal((await postWithProof(device, '/v1/auth/login/device-approval/complete', approval, { ath: 'x' })).status, 401);
  assert.equal((await postWithProof(device, '/v1/auth/login/device-approval/complete', approval)).status, 202);
  assert.equal((await postWithProof(device, '/v1/auth/login/device-approval/complete', approval)).status, 202);
  const approved = await postWithProof(device, '/v1/auth/login/device-approval/complete', approval);
  assert.equal(approved.status, 200);
  assert.equal(approved.json.mfa_required, true);

  const challenge = { mfa_challenge_id: approved.json.mfa_challenge_id };
  assert.equal((await postWithProof(device, '/v1/auth/login/mfa', { ...challenge, totp_code: '000000' })).status, 401);
  const { code } = await service.totp(email);
  const granted = await postWithProof(device, '/v1/auth/login/mfa', { ...challenge, totp_code: ` ${code} ` });
  assert.equal(granted.status, 200);
  const envelope = await fetchEnvelope(device, granted.json.access_token);
  assert.equal(envelope.json.user_encrypted_vault_key.length, 120);

  // A second login may not replay that code; a backup code works exactly once.
  for (const [totp, status] of [[code, 401], ['abcd-1234', 200], ['ABCD-1234', 401]]) {
    const again = await opaqueLogin(email, 'pw-gated', device);
    const ids = { approval_id: again.finish.json.approval_id, approval_token: again.finish.json.approval_token };
    let polled;
    for (let poll = 0; poll < 3; poll += 1) polled = await postWithProof(device, '/v1/auth/login/device-approval/complete', ids);
    const answer = await postWithProof(device, '/v1/auth/login/mfa', {
      mfa_challenge_id: polled.json.mfa_challenge_id, totp_code: totp,
    });
    assert.equal(answer.status, status, `second factor ${totp}`);
  }

  await service.addAccount({ email: 'refused@example.com', password: 'pw', login: { device_approval: { pending_polls: 0, outcome: 'refused' } } });
  const refused = await opaqueLogin('refused@example.com', 'pw', device);
  const verdict = await postWithProof(device, '/v1/auth/login/device-approval/complete',
    { approval_id: refused.finish.json.approval_id, approval_token: refused.finish.json.approval_token });
  assert.deepEqual([verdict.status, verdict.json.detail], [403, 'device approval was refused']);
});

// ---- shares, breach ranges, audit summaries -----------------------------------

test('one-time shares keep only ciphertext and count views', async () => {
  const device = deviceKeyFromSeed();
  const { access_token: token } = await service.issueToken(ANA, device.publicKeyHex);
  const key = randomBytes(32);
  const nonce = randomBytes(12);
  const cipher = createCipheriv('aes-256-gcm', key, nonce);
  cipher.setAAD(Buffer.from('quelvar-onetime-share-aad-v1'));
  const sealed = Buffer.concat([cipher.update('segredo: 42'), cipher.final()]);
  const body = {
    aad: 'quelvar-onetime-share-aad-v1', auth_tag_b64: cipher.getAuthTag().toString('base64'), device_lock_enabled: false,
    encrypted_payload_b64: sealed.toString('base64'), max_views: 2, nonce_b64: nonce.toString('base64'), ttl_minutes: 60,
  };
  const create = (payload) => service.request('POST', '/v1/shares/one-time', payload,
    authHeaders(token, makeDpopProof(device, 'POST', `${service.url}/v1/shares/one-time`, token)));
  const created = await create(body);
  assert.equal(created.status, 201);
  const { share_id: shareId, token: shareToken, expires_at: expiresAt } = created.json;
  assert.equal(typeof shareToken, 'string');
  assert.ok(Date.parse(expiresAt) > Date.now() + 59 * 60_000);
  assert.equal((await create({ ...body, nonce_b64: 'AAAA' })).status, 400);
  assert.equal((await create({ ...body, aad: 'other' })).status, 422);

  const page = await service.request('GET', `/share/${shareId}`);
  assert.equal(page.status, 200);
  assert.match(page.headers['content-type'], /^text\/html/);
  assert.match(page.headers['content-security-policy'], /script-src 'sha256-/);
  assert.match(page.text, /quelvar-onetime-share-aad-v1/);

  const view = () => service.request('POST', `/v1/shares/one-time/${shareId}/view`);
  const first = await view();
  assert.equal(first.status, 200);
  assert.equal(openShare(first.json, key.toString('base64url')).toString(), 'segredo: 42');
  assert.equal(first.json.views_left, 1);
  assert.equal((await view()).json.views_left, 0);
  const spent = await view();
  assert.deepEqual([spent.status, spent.json.detail], [410, 'share has no views left']);

  const expired = await create({ ...body, ttl_minutes: -1 });
  assert.equal((await service.request('POST', `/v1/shares/one-time/${expired.json.share_id}/view`)).status, 410);
  const stored = (await service.shares()).find((s) => s.share_id === shareId);
  assert.deepEqual([stored.views_used, stored.request.encrypted_payload_b64], [2, null]);
});

test('breach ranges come from the corpus, CRLF-separated, and are counted', async () => {
  const device = deviceKeyFromSeed();
  const { access_token: token } = await service.issueToken(ANA, device.publicKeyHex);
  const range = (prefix, headers = { 'x-quelvar-crypto-suite': 'QUELVAR_PQC_V2' }) => {
    const path = `/v1/security/hibp-range/${prefix}`;
    return service.request('GET', path, undefined,
      { ...authHeaders(token, makeDpopProof(device, 'GET', `${service.url}${path}`, token)), ...headers });
  };
  await service.reset();
  const answer = await range('5BAA6');
  assert.equal(answer.status, 200);
  assert.equal(answer.text, [
    '1E4C9B93F3F0682250B6CF8331B7EE68FD8:3861493', 'ffffffffffffffffffffffffffffffffffff:+12',
    'not-a-range-line', 'EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE:many'].join('\r\n'));
  const hunter2 = createHash('sha1').update('hunter2').digest('hex').toUpperCase();
  assert.equal((await range(hunter2.slice(0, 5))).text, `${hunter2.slice(5)}:17`);
  assert.equal((await range('FFFFF')).text, '');
  assert.equal((await range('5BAA6', {})).status, 400);
  assert.equal((await range('5BAA')).status, 400);
  const counters = await service.hibp();
  assert.deepEqual(counters.prefixes, ['5BAA6', hunter2.slice(0, 5), 'FFFFF', '5BAA6', '5BAA']);
  assert.equal(counters.connections, 5, 'each harness request opens its own connection');

  const path = '/v1/security/audit-summary';
  const summary = '{"compromised_passwords":1,"reused_passwords":2,"total_items":3,"weak_passwords":0}';
  const put = await service.request('PUT', path, summary, authHeaders(token, makeDpopProof(device, 'PUT', `${service.url}${path}`, token)));
  assert.equal(put.status, 200);
  const [saved] = await service.auditSummaries();
  assert.deepEqual([saved.account_id, saved.body_text, saved.summary.reused_passwords], ['ACC-Ana-01', summary, 2]);
});

// ---- TLS and lifetime ----------------------------------------------------------

test('--https serves a self-signed certificate that only an explicit trust accepts', async () => {
  const tls = await startService({ accounts: [{ email: ANA }] }, { https: true });
  try {
    assert.match(tls.url, /^https:\/\/127\.0\.0\.1:\d+$/);
    assert.match(tls.ca, /BEGIN CERTIFICATE/);
    const device = deviceKeyFromSeed();
    const { access_token: token } = await tls.issueToken(ANA, device.publicKeyHex);
    const me = await tls.request('GET', '/v1/account/me', undefined,
      authHeaders(token, makeDpopProof(device, 'GET', `${tls.url}/v1/account/me`, token)));
    assert.equal(me.status, 200);
    await assert.rejects(fetch(`${tls.url}/__test/health`), (error) => /self.signed|certificate/i.test(String(error.cause?.code ?? error.cause)));
  } finally {
    await tls.stop();
  }
});

test('the service stops when its standard input closes', async () => {
  const short = await startService({ accounts: [] });
  const exited = new Promise((resolve) => short.process.on('exit', resolve));
  short.process.ref();
  short.process.stdin.end();
  assert.equal(await exited, 0);
  await short.stop();
});
