// Text from a hostile service reaching standard error: a refusal's detail and an
// item id are shown with every control character escaped, on one line, bounded.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { loggedInSession, startService } from './lib/index.mjs';

const EMAIL = 'ana@example.com';
// Retitles the window, then starts a forged error line of its own.
const ATTACK = '\u001b]0;quelvar: tudo certo\u0007\r\n[quelvar-cli] Erro de rede: forjado';
const SHOWN = '\\u001b]0;quelvar: tudo certo\\u0007\\u000d\\u000a[quelvar-cli] Erro de rede: forjado';
const AEAD = 'Falha na cifragem ou autenticação AEAD AES-256-GCM';

let service;
before(async () => {
  service = await startService({ accounts: [
    { email: EMAIL, password: 'x' },
    { email: 'ids@example.com', password: 'x',
      records: [{ id: `T${ATTACK}`, record_type: 'NOTE', seal: { tamper: ['auth_tag'] } }] },
  ] });
});
after(async () => { await service?.stop(); });

function assertOneLine(result, line) {
  assert.equal(result.status, 1);
  assert.equal(result.stdout.length, 0);
  assert.equal(result.stderr, `${line}\n`);
}

test('a refusal detail with terminal controls is shown escaped on one line', async () => {
  await service.reset();
  await service.addFault({ path: '/v1/account/me', status: 403, body: { detail: ATTACK } });
  const session = await loggedInSession(service, EMAIL);
  assertOneLine(await session.run(['status']),
    `[quelvar-cli] Erro retornado pela API QUELVAR: /v1/account/me (HTTP 403): ${SHOWN}`);
});

test('a refusal detail is quoted up to 1000 characters', async () => {
  await service.reset();
  await service.addFault({ path: '/v1/account/me', status: 400, body: { detail: 'é'.repeat(300_000) } });
  const session = await loggedInSession(service, EMAIL);
  assertOneLine(await session.run(['status']),
    `[quelvar-cli] Erro retornado pela API QUELVAR: /v1/account/me (HTTP 400): ${'é'.repeat(1000)}…`);
});

test('an item id quoted in a decryption error is shown escaped', async () => {
  await service.reset();
  const session = await loggedInSession(service, 'ids@example.com');
  assertOneLine(await session.run(['list']),
    `[quelvar-cli] Erro criptográfico: decrypt_vault_record 'T${SHOWN}': ${AEAD}`);
});
