// `quelvar status` against the reference service: the printed record, every
// error form of the service client, and the proofs the service received.

import assert from 'node:assert/strict';
import { createServer } from 'node:net';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { loggedInSession, makeTempConfig, startService, writeSession } from './lib/index.mjs';

const EMAIL = 'ana@example.com';
const SEED = {
  accounts: [{
    email: EMAIL,
    password: 'correct horse battery staple',
    profile: { email: EMAIL, display_name: 'Ana', account_id: 'acc-1', zeta: { y: [{ b: 1, a: 2 }], x: null } },
    subscription: { status: 'active', plan: 'family', seats: 5, 'Änderung': true, Zed: 0 },
  }],
};
const API_ERROR = '[quelvar-cli] Erro retornado pela API QUELVAR: ';
const NETWORK_ERROR = '[quelvar-cli] Erro de rede: ';
const POLICY_ERROR = '[quelvar-cli] Erro de configuração local: URL da API deve usar https:// '
  + '(ou http://127.0.0.1 / http://localhost em desenvolvimento local)\n';

/** A session whose stored API URL is `apiUrl` (the service's own by default). */
async function sessionFor(service, apiUrl = service.url) {
  return loggedInSession(service, EMAIL, { apiUrl });
}

/** Exit status 1, nothing on standard output, and exactly one error line. */
function assertFailed(result, expectedLine) {
  assert.equal(result.status, 1, result.stderr);
  assert.equal(result.stdout.length, 0);
  if (expectedLine instanceof RegExp) assert.match(result.stderr, expectedLine);
  else assert.equal(result.stderr, expectedLine);
  assert.equal(result.stderr.split('\n').length, 2, 'one line');
}

describe('quelvar status', () => {
  let service;
  before(async () => { service = await startService(SEED); });
  after(async () => { await service?.stop(); });

  test('prints account and subscription with members sorted at every depth', async () => {
    await service.reset();
    const session = await sessionFor(service);
    const result = await session.run(['status']);
    assert.equal(result.status, 0, result.stderr);
    assert.equal(result.stderr, '');
    assert.equal(result.stdout.toString('utf8'), `{
  "account": {
    "account_id": "acc-1",
    "display_name": "Ana",
    "email": "ana@example.com",
    "zeta": {
      "x": null,
      "y": [
        {
          "a": 2,
          "b": 1
        }
      ]
    }
  },
  "subscription": {
    "Zed": 0,
    "plan": "family",
    "seats": 5,
    "status": "active",
    "Änderung": true
  }
}
`);
  });

  test('sends valid proofs bound to the device, in order, over one connection', async () => {
    await service.reset();
    const session = await sessionFor(service);
    assert.equal((await session.run(['status'])).status, 0);
    const log = await service.log();
    assert.deepEqual(log.map((e) => `${e.method} ${e.target}`), ['GET /v1/account/me', 'GET /v1/billing/subscription']);
    for (const entry of log) {
      assert.deepEqual(entry.dpop, { ok: true, key_x: session.device.x, ath: true });
      assert.equal(entry.headers.authorization, `DPoP ${session.accessToken}`);
      assert.equal(entry.headers.accept, '*/*');
      assert.deepEqual(Object.keys(entry.headers).sort(), ['accept', 'authorization', 'dpop', 'host']);
    }
    assert.equal(log[0].connection_id, log[1].connection_id, 'the second request reuses the connection');
  });

  test('accepts a localhost URL with blanks and trailing slashes, and ignores proxies for it', async () => {
    await service.reset();
    const port = new URL(service.url).port;
    const session = await sessionFor(service, `  http://localhost:${port}//  `);
    const deadProxy = 'http://127.0.0.1:9';
    const result = await session.run(['status'], {
      env: { http_proxy: deadProxy, HTTPS_PROXY: deadProxy, ALL_PROXY: deadProxy, all_proxy: deadProxy },
    });
    assert.equal(result.status, 0, result.stderr);
    const log = await service.log();
    assert.equal(log.length, 2);
    assert.ok(log.every((e) => e.dpop?.ok && e.headers.host === `localhost:${port}`));
  });

  test('refuses plain HTTP to any other host before sending anything', async () => {
    const port = new URL(service.url).port;
    for (const apiUrl of [
      'http://localhost.evil.example',
      'http://127.0.0.1.attacker.example',
      `http://localhost:${port}@evil.example`,
      'http://api.example.com',
      'HTTPS://api.example.com',
      'https://',
      '   ',
    ]) {
      await service.reset();
      const session = await sessionFor(service, apiUrl);
      assertFailed(await session.run(['status']), POLICY_ERROR);
      assert.deepEqual(await service.log(), [], apiUrl);
    }
  });

  test('an API URL holding a NUL is a network error before anything is sent', async () => {
    // Cut at the NUL it would name the service itself, while the proof names the whole.
    await service.reset();
    const session = await sessionFor(service, `${service.url}/v1\u0000/elsewhere`);
    assertFailed(await session.run(['status']), `${NETWORK_ERROR}URL using bad/illegal format or missing URL\n`);
    assert.deepEqual(await service.log(), []);
  });

  test('an expired access token shows the service detail with the path and status', async () => {
    await service.reset();
    const config = makeTempConfig();
    const session = await loggedInSession(service, EMAIL, { config });
    const expired = await service.issueToken(EMAIL, session.device.publicKeyHex, { expiresIn: 0 });
    writeSession(session.sessionFile, session.secret, {
      api_url: service.url, account_id: session.accountId, email: EMAIL, access_token: expired.access_token,
      vault_key_hex: session.vaultKeyHex, device_key_file: config.deviceKeyFile,
    });
    const result = await session.run(['status']);
    assertFailed(result, /^\[quelvar-cli\] Erro retornado pela API QUELVAR: \/v1\/account\/me \(HTTP 401\): \S.*\n$/);
    assert.equal((await service.log()).length, 1);
  });

  const refusals = [
    ['a JSON detail', { status: 401, body: { detail: 'Sessão expirada' } }, '/v1/account/me (HTTP 401): Sessão expirada'],
    ['an HTML page', { status: 500, body: '<html><body><h1>Internal Server Error</h1></body></html>' },
      '/v1/account/me (HTTP 500): <html><body><h1>Internal Server Error</h1></body></html>'],
    ['a detail that is an object', { status: 422, body: { detail: { field: 'x' } } },
      '/v1/account/me (HTTP 422): {"detail":{"field":"x"}}'],
    ['a body cut short', { status: 500, body: { detail: 'a long explanation of the failure' }, close_mid_body: true },
      '/v1/account/me (HTTP 500): '],
  ];
  for (const [name, fault, message] of refusals) {
    test(`a refusal with ${name}`, async () => {
      await service.reset();
      await service.addFault({ path: '/v1/account/me', ...fault });
      const session = await sessionFor(service);
      assertFailed(await session.run(['status']), `${API_ERROR}${message}\n`);
      assert.equal((await service.log()).length, 1, 'the second request is not sent');
    });
  }

  test('a refused subscription prints nothing, not even the account', async () => {
    await service.reset();
    await service.addFault({ path: '/v1/billing/subscription', status: 503, body: { detail: 'manutenção' } });
    const session = await sessionFor(service);
    assertFailed(await session.run(['status']), `${API_ERROR}/v1/billing/subscription (HTTP 503): manutenção\n`);
    assert.equal((await service.log()).length, 2);
  });

  for (const [name, fault] of [
    ['an empty body', { status: 200, empty_body: true }],
    ['an HTML body', { status: 200, body: '<p>ok</p>' }],
    ['a body cut short', { status: 200, body: { detail: 'x'.repeat(200) }, close_mid_body: true }],
  ]) {
    test(`a successful answer with ${name} is a network error`, async () => {
      await service.reset();
      await service.addFault({ path: '/v1/billing/subscription', ...fault });
      const session = await sessionFor(service);
      assertFailed(await session.run(['status']), /^\[quelvar-cli\] Erro de rede: \S.*\n$/);
    });
  }

  // Anything but exactly one JSON document of bounded depth is refused like any
  // answer that is not JSON: never cut at a NUL, never skipped past a byte-order mark,
  // never walked deep enough to exhaust the stack.
  for (const [name, body, reason] of [
    ['a tail hidden behind a NUL byte', '{"a":1}\u0000{"b":2}', 'NUL byte in JSON text at line 1 column 8'],
    ['a byte-order mark', '\ufeff{"a":1}', 'a byte-order mark is not JSON at line 1 column 1'],
    ['300000 nested arrays', '['.repeat(300_000) + ']'.repeat(300_000), 'JSON nested deeper than 128 levels at line 1 column 129'],
  ]) {
    test(`an account answer with ${name} is a network error`, async () => {
      await service.reset();
      await service.addFault({ path: '/v1/account/me', status: 200, body, content_type: 'application/json' });
      const session = await sessionFor(service);
      assertFailed(await session.run(['status']), `${NETWORK_ERROR}error decoding response body: ${reason}\n`);
      assert.equal((await service.log()).length, 1, 'the subscription is not asked for');
    });
  }

  test('an error body with a tail behind a NUL byte is quoted whole', async () => {
    await service.reset();
    await service.addFault({ path: '/v1/account/me', status: 401, body: '{"detail":"x"}\u0000junk' });
    const session = await sessionFor(service);
    const result = await session.run(['status']);
    assert.equal(result.status, 1);
    assert.ok(result.stderr.startsWith(`${API_ERROR}/v1/account/me (HTTP 401): {"detail":"x"}`), result.stderr);
    assert.ok(result.stderr.endsWith('junk\n'), result.stderr);
  });

  test('a port with nothing listening is a network error', async () => {
    const probe = createServer();
    await new Promise((resolve) => probe.listen(0, '127.0.0.1', resolve));
    const { port } = probe.address();
    await new Promise((resolve) => probe.close(resolve));
    const session = await sessionFor(service, `http://127.0.0.1:${port}`);
    assertFailed(await session.run(['status']), /^\[quelvar-cli\] Erro de rede: .*onnect.*\n$/);
  });

  test('a server that stalls for more than 20 seconds is a network error', { timeout: 60_000 }, async () => {
    await service.reset();
    await service.addFault({ path: '/v1/account/me', delay_ms: 26_000, times: 1 });
    const session = await sessionFor(service);
    const started = Date.now();
    const result = await session.run(['status']);
    const elapsed = Date.now() - started;
    assertFailed(result, /^\[quelvar-cli\] Erro de rede: .*timed out.*\n$/i);
    assert.ok(elapsed >= 19_500 && elapsed < 25_000, `ended after ${elapsed} ms`);
  });
});

describe('quelvar status over TLS', () => {
  let service;
  before(async () => { service = await startService(SEED, { https: true }); });
  after(async () => { await service?.stop(); });

  test('a certificate outside the public roots is refused, whatever the environment trusts', async () => {
    const session = await sessionFor(service);
    const caFile = path.join(session.config.dir, 'service-ca.pem');
    writeFileSync(caFile, service.ca);
    for (const env of [{}, { SSL_CERT_FILE: caFile, SSL_CERT_DIR: session.config.dir, CURL_CA_BUNDLE: caFile }]) {
      assertFailed(await session.run(['status'], { env }), /^\[quelvar-cli\] Erro de rede: .*(certificate|SSL).*\n$/i);
    }
    assert.deepEqual((await service.log()).filter((e) => e.path.startsWith('/v1/')), []);
  });
});
