// OpenSSL starts without reading any file of its own: neither the configuration file
// OPENSSL_CONF names nor the one in the folder built into the library, and nothing
// from its engines or modules folders. Such a file can lower the protocol and load a
// library into the process that holds the vault key; on Windows the built-in folder
// is one that other users of the machine may be able to create. Under wine, drive Z:
// maps / to the root of this machine, so a folder baked into quelvar.exe would be
// looked up here and show in the trace.

import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { loggedInSession, startService } from './lib/index.mjs';

const EMAIL = 'ana@example.com';
const SEED = {
  accounts: [{
    email: EMAIL,
    password: 'correct horse battery staple',
    profile: { email: EMAIL, display_name: 'Ana', account_id: 'acc-1' },
    subscription: { status: 'active', plan: 'family', seats: 5 },
  }],
};

// What a planted configuration would do if it were read: allow only TLS 1.0 and load
// a provider from a library.
const PLANTED_CONFIGURATION = `openssl_conf = openssl_init
[openssl_init]
ssl_conf = ssl_sect
providers = provider_sect
[ssl_sect]
system_default = system_default_sect
[system_default_sect]
MaxProtocol = TLSv1
[provider_sect]
planted = planted_sect
[planted_sect]
module = planted-provider.so
activate = 1
`;

describe('OpenSSL files', () => {
  let service;
  before(async () => { service = await startService(SEED); });
  after(async () => { await service?.stop(); });

  test('status starts curl and OpenSSL without looking up a configuration, engine or module', async () => {
    const session = await loggedInSession(service, EMAIL);
    const planted = path.join(session.config.dir, 'planted.cnf');
    writeFileSync(planted, PLANTED_CONFIGURATION);
    const trace = path.join(session.config.dir, 'files.trace');
    const result = await session.run(['status'], {
      env: { OPENSSL_CONF: planted },
      through: ['strace', '-f', '-qq', '-e', 'trace=openat,stat,newfstatat', '-o', trace],
    });
    assert.equal(result.status, 0, result.stderr);
    const lines = readFileSync(trace, 'utf8').split('\n');
    assert.ok(lines.some((line) => line.includes('session.qvcs1')), 'the trace follows the client');
    const lookups = lines.filter((line) => /openssl\.cnf|planted|engines|ossl-modules/i.test(line));
    assert.deepEqual(lookups, []);
  });
});
