// The share page opened from links printed by `quelvar share create`, the same cases
// for every browser: the page takes the key from the fragment, decrypts with
// WebCrypto, shows the secret once and refuses the view after the last.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loggedInSession, startService } from '../../lib/index.mjs';

const EMAIL = 'caio@example.com';
const RECORD = { id: 'rec-wifi', record_type: 'LOGIN', title: 'Wi-Fi', username: 'casa', password: 'çãé 🔑 senha' };

/** The service with one account and a session for it; shareLink(args) runs `share create`. */
export async function startShareService() {
  const service = await startService({ accounts: [{ email: EMAIL, password: 'x', records: [RECORD] }] });
  const session = await loggedInSession(service, EMAIL);
  return {
    async shareLink(args) {
      const run = await session.run(['share', 'create', ...args]);
      assert.equal(run.status, 0, run.stderr);
      return JSON.parse(run.stdout.toString('utf8')).share_url;
    },
    async stop() {
      session.config.cleanup();
      await service.stop();
    },
  };
}

/**
 * Registers the cases. The test file fills `harness` before they run:
 * `harness.shareLink(args)` gives a link; `harness.openLink(link)` opens it in a fresh
 * page of the browser under test and resolves with the page's
 * { state, secret, status, address } once it has left the loading state.
 */
export function shareLinkCases({ skip, harness }) {
  test('a text shared by quelvar is shown once, then refused', { skip, timeout: 60_000 }, async () => {
    const secret = 'a senha do cofre: çãé 🔑\nsegunda linha';
    const link = await harness.shareLink(['--text', secret]);
    const first = await harness.openLink(link);
    assert.equal(first.state, 'revealed', first.status);
    assert.equal(first.secret, secret);
    assert.ok(!first.address.includes('#k='), 'the key is removed from the address bar');

    const second = await harness.openLink(link);
    assert.equal(second.state, 'error');
    assert.equal(second.secret, '');
    assert.equal(second.status, 'Este segredo não está mais disponível: share has no views left');
  });

  test('a shared record opens as its JSON document', { skip, timeout: 60_000 }, async () => {
    const link = await harness.shareLink(['--record', 'Wi-Fi', '--max-views', '2']);
    const first = await harness.openLink(link);
    assert.equal(first.state, 'revealed', first.status);
    assert.deepEqual(JSON.parse(first.secret), { password: RECORD.password, title: 'Wi-Fi', username: 'casa' });
    assert.equal((await harness.openLink(link)).state, 'revealed', 'a second view is allowed when two were asked for');
    assert.equal((await harness.openLink(link)).state, 'error');
  });
}
