// `quelvar share create` against the development service: what the service stores
// opens with the key carried in the printed link, and nothing but ciphertext is sent.

import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { startService, loggedInSession, openShare } from './lib/index.mjs';

const ANA = 'ana@example.com';
const MAIL = { id: 'login-mail', record_type: 'LOGIN', title: 'Mail', username: 'ana', password: 's3nh@ Forte', url: 'https://mail.test' };
const SEED = {
  accounts: [{
    email: ANA,
    password: 'x',
    records: [MAIL, { id: 'note-1', record_type: 'NOTE', title: 'Wi-Fi', content: 'rede: casa' }],
  }],
};
const API_ERROR = '[quelvar-cli] Erro retornado pela API QUELVAR: ';

let service;
let session;
before(async () => {
  service = await startService(SEED);
  session = await loggedInSession(service, ANA);
});
after(async () => {
  session?.config.cleanup();
  await service?.stop();
});
beforeEach(async () => { await service.reset(); });

/** Runs share create; returns the printed record, its raw text and the stored share. */
async function share(args) {
  const run = await session.run(['share', 'create', ...args]);
  assert.equal(run.status, 0, run.stderr);
  assert.equal(run.stderr, '');
  const text = run.stdout.toString('utf8');
  const printed = JSON.parse(text);
  const stored = (await service.shares()).find((s) => s.share_id === printed.share_id);
  return { printed, text, stored };
}

const keyOf = (link) => {
  const match = /#k=([A-Za-z0-9_-]{43})$/.exec(link);
  assert.ok(match, `no 43-character base64url key at the end of ${link}`);
  return match[1];
};

test('a text share stores only ciphertext that opens with the key from the link', async () => {
  const secret = 'senha do wi-fi: çãé 🔑\n  com espaços  ';
  const { printed, text, stored } = await share(['--text', secret]);

  assert.deepEqual(Object.keys(printed), ['share_id', 'token', 'share_url', 'max_views', 'device_lock_enabled', 'expires_at']);
  assert.ok(text.startsWith('{\n  "share_id": ') && text.endsWith('\n}\n'), 'pretty JSON with a final line feed');
  assert.equal(printed.share_url, `${service.url}/share/${printed.share_id}#k=${keyOf(printed.share_url)}`);
  assert.equal(printed.token, stored.token);
  assert.equal(printed.expires_at, stored.expires_at);
  assert.equal(printed.max_views, 1);
  assert.equal(printed.device_lock_enabled, false);

  const body = stored.request;
  assert.deepEqual(Object.keys(body), ['aad', 'auth_tag_b64', 'device_lock_enabled', 'encrypted_payload_b64',
    'max_views', 'nonce_b64', 'ttl_minutes']);
  assert.equal(body.aad, 'quelvar-onetime-share-aad-v1');
  assert.equal(body.max_views, 1);
  assert.equal(body.ttl_minutes, 60);
  assert.equal(body.device_lock_enabled, false);
  assert.equal(openShare(body, keyOf(printed.share_url)).toString('utf8'), secret);

  // The key never reaches the service, in any request of the run.
  const log = await service.log();
  assert.equal(log.length, 1);
  assert.ok(!JSON.stringify(log).includes(keyOf(printed.share_url)));
});

test('a record share carries the record document as sorted compact JSON and its id', async () => {
  const { printed, stored } = await share(['--record', ' mail ', '--max-views', '3', '--ttl', '5', '--device-lock']);
  assert.equal(stored.request.record_id, MAIL.id);
  assert.equal(stored.request.max_views, 3);
  assert.equal(stored.request.ttl_minutes, 5);
  assert.equal(stored.request.device_lock_enabled, true);
  assert.equal(printed.max_views, 3);
  assert.equal(printed.device_lock_enabled, true);
  assert.equal(openShare(stored.request, keyOf(printed.share_url)).toString('utf8'),
    '{"password":"s3nh@ Forte","title":"Mail","url":"https://mail.test","username":"ana"}');
});

test('the web base is trimmed and loses its trailing slashes', async () => {
  const { printed } = await share(['--text', 'x', '--web-url', '  https://cofre.example.test/app//  ']);
  assert.ok(printed.share_url.startsWith(`https://cofre.example.test/app/share/${printed.share_id}#k=`), printed.share_url);
});

test('an empty text is shared as an empty payload', async () => {
  const { printed, stored } = await share(['--text', '']);
  assert.equal(stored.request.encrypted_payload_b64, '');
  assert.equal(openShare(stored.request, keyOf(printed.share_url)).length, 0);
});

test('two shares of one text use different keys, nonces and ciphertexts', async () => {
  const a = await share(['--text', 'mesmo segredo']);
  const b = await share(['--text', 'mesmo segredo']);
  assert.notEqual(keyOf(a.printed.share_url), keyOf(b.printed.share_url));
  assert.notEqual(a.stored.request.nonce_b64, b.stored.request.nonce_b64);
  assert.notEqual(a.stored.request.encrypted_payload_b64, b.stored.request.encrypted_payload_b64);
});

test('the output takes max_views and the lock from the request and tolerates a sparse answer', async () => {
  await service.addFault({ method: 'POST', path: '/v1/shares/one-time', status: 201,
    body: { share_id: '', token: 'tok', expires_at: null, max_views: 99, device_lock_enabled: true } });
  const run = await session.run(['share', 'create', '--text', 'x']);
  assert.equal(run.status, 0, run.stderr);
  const printed = JSON.parse(run.stdout.toString('utf8'));
  assert.equal(printed.share_id, '');
  assert.match(printed.share_url, new RegExp(`^${service.url}/share/#k=[A-Za-z0-9_-]{43}$`));
  assert.equal(printed.max_views, 1);
  assert.equal(printed.device_lock_enabled, false);
  assert.equal(printed.expires_at, '');
});

test('answers without a string share_id or token fail with the API message and print nothing', async () => {
  const cases = [
    [{ share_id: 'abc' }, 'Resposta /v1/shares/one-time sem token'],
    [{ share_id: 'abc', token: 7 }, 'Resposta /v1/shares/one-time sem token'],
    [[{ share_id: 'abc', token: 't' }], 'Resposta /v1/shares/one-time sem share_id'],
  ];
  for (const [body, message] of cases) {
    await service.clearFaults();
    await service.addFault({ method: 'POST', path: '/v1/shares/one-time', status: 201, body });
    const run = await session.run(['share', 'create', '--text', 'x']);
    assert.equal(run.status, 1);
    assert.equal(run.stdout.length, 0);
    assert.equal(run.stderr, `${API_ERROR}${message}\n`);
  }
});

test('a refused share and an unknown record are reported as the service and the vault say', async () => {
  await service.addFault({ method: 'POST', path: '/v1/shares/one-time', status: 413, body: { detail: 'payload too large' } });
  const refused = await session.run(['share', 'create', '--text', 'x']);
  assert.equal(refused.status, 1);
  assert.equal(refused.stderr, `${API_ERROR}/v1/shares/one-time (HTTP 413): payload too large\n`);
  assert.equal(refused.stdout.length, 0);

  await service.clearFaults();
  const missing = await session.run(['share', 'create', '--record', 'Nada']);
  assert.equal(missing.status, 1);
  assert.equal(missing.stderr, `${API_ERROR}Registro 'Nada' não encontrado no cofre\n`);
  assert.equal((await service.shares()).length, 0, 'nothing is stored when the record is unknown');
});

test('a share request whose kept-alive connection is cut unanswered is sent once and fails', async () => {
  // The POST follows the vault listing on the same connection; the fault reads it and
  // cuts the connection once. Sent again on a fresh connection it would create a
  // second share whose link the user never sees.
  await service.addFault({ method: 'POST', path: '/v1/shares/one-time', drop_connection: true, times: 1 });
  const run = await session.run(['share', 'create', '--record', 'Mail']);
  assert.equal(run.stderr, '[quelvar-cli] Erro de rede: Server returned nothing (no headers, no data)\n');
  assert.equal(run.status, 1);
  assert.equal(run.stdout.length, 0);
  const log = await service.log();
  assert.deepEqual(log.map((e) => `${e.method} ${e.path}`), ['GET /v1/vault/items', 'POST /v1/shares/one-time']);
  assert.equal(log[1].connection_id, log[0].connection_id);
  assert.deepEqual(await service.shares(), []);
});
