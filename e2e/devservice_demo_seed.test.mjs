// The demo seed serves what the walk-through shows: records that decrypt, a
// reused password, a breached one listed in its range, and a second factor.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import path from 'node:path';
import { startService, deviceKeyFromSeed, makeDpopProof, openVaultItem, REPO_ROOT } from './lib/index.mjs';

test('the demo seed loads and its vault tells the demo story', async () => {
  const service = await startService(path.join(REPO_ROOT, 'devservice', 'seeds', 'demo.json'));
  try {
    const device = deviceKeyFromSeed();
    const email = 'demo@example.com';
    const { access_token: token, account_id: accountId, vault_key_hex: vaultKeyHex } =
      await service.issueToken(email, device.publicKeyHex);
    const get = (urlPath, headers = {}) => service.request('GET', urlPath, undefined, {
      authorization: `DPoP ${token}`, dpop: makeDpopProof(device, 'GET', `${service.url}${urlPath}`, token), ...headers,
    });

    const items = (await get('/v1/vault/items')).json;
    const records = items.map((item) => ({ type: item.record_type, ...JSON.parse(openVaultItem(item, vaultKeyHex, accountId)) }));
    assert.deepEqual(records.map((r) => r.type), ['LOGIN', 'LOGIN', 'LOGIN', 'LOGIN', 'NOTE', 'CREDIT_CARD']);
    const passwords = records.filter((r) => r.password).map((r) => r.password);
    assert.equal(new Set(passwords).size, passwords.length - 1, 'exactly one password is reused');
    assert.match(records[4].content, /^DATABASE_URL=/m);

    const digest = createHash('sha1').update('Brasil@2014').digest('hex').toUpperCase();
    const range = await get(`/v1/security/hibp-range/${digest.slice(0, 5)}`, { 'x-quelvar-crypto-suite': 'QUELVAR_PQC_V2' });
    assert.ok(range.text.split('\r\n').includes(`${digest.slice(5)}:48213`));
    assert.match((await service.totp(email)).code, /^\d{6}$/);
  } finally {
    await service.stop();
  }
});
