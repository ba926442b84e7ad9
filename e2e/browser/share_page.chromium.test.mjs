// The share page opens a one-time secret in a real browser: key from the
// link's fragment, one view spent, WebCrypto decryption. Runs only inside a
// loopback-only network namespace (see README.md here).

import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { createCipheriv, randomBytes } from 'node:crypto';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startService, deviceKeyFromSeed, makeDpopProof } from '../lib/index.mjs';
import { CHROMIUM, launchChromium } from './lib/chromium.mjs';

const loopbackOnly = Object.keys(os.networkInterfaces()).every((name) => name === 'lo');
const skip = !loopbackOnly ? 'needs a loopback-only network namespace (unshare -n)'
  : !existsSync(CHROMIUM) ? 'chromium is not installed' : false;

const EMAIL = 'bia@example.com';
let service;
let browser;
let profileDir;

before(async () => {
  if (skip) return;
  service = await startService({ accounts: [{ email: EMAIL, password: 'x' }] });
  profileDir = mkdtempSync(path.join(os.tmpdir(), 'quelvar-browser-'));
  browser = await launchChromium({ home: profileDir });
}, { timeout: 120_000 });

after(async () => {
  await browser?.close();
  await service?.stop();
  if (profileDir) rmSync(profileDir, { recursive: true, force: true });
});

async function createShare(text, maxViews) {
  const device = deviceKeyFromSeed();
  const { access_token: token } = await service.issueToken(EMAIL, device.publicKeyHex);
  const key = randomBytes(32);
  const nonce = randomBytes(12);
  const cipher = createCipheriv('aes-256-gcm', key, nonce);
  cipher.setAAD(Buffer.from('quelvar-onetime-share-aad-v1'));
  const sealed = Buffer.concat([cipher.update(text, 'utf8'), cipher.final()]);
  const answer = await service.request('POST', '/v1/shares/one-time', {
    aad: 'quelvar-onetime-share-aad-v1', auth_tag_b64: cipher.getAuthTag().toString('base64'),
    device_lock_enabled: false, encrypted_payload_b64: sealed.toString('base64'), max_views: maxViews,
    nonce_b64: nonce.toString('base64'), ttl_minutes: 5,
  }, { authorization: `DPoP ${token}`, dpop: makeDpopProof(device, 'POST', `${service.url}/v1/shares/one-time`, token) });
  assert.equal(answer.status, 201);
  return `${service.url}/share/${answer.json.share_id}#k=${key.toString('base64url')}`;
}

async function openLink(link) {
  const page = await browser.newPage();
  await page.goto(link);
  await page.waitForSelector('body:not([data-state="loading"])');
  const result = {
    state: await page.getAttribute('body', 'data-state'),
    secret: await page.textContent('#secret'),
    status: await page.textContent('#status'),
    address: page.url(),
  };
  await page.close();
  return result;
}

test('a share link opens its secret once in the browser', { skip }, async () => {
  const link = await createShare('senha do wi-fi: çãé 🔑\nlinha 2', 1);
  const first = await openLink(link);
  assert.equal(first.state, 'revealed', first.status);
  assert.equal(first.secret, 'senha do wi-fi: çãé 🔑\nlinha 2');
  assert.ok(!first.address.includes('#k='), 'the key is removed from the address bar');

  const second = await openLink(link);
  assert.equal(second.state, 'error');
  assert.match(second.status, /share has no views left/);
});

test('a link with a wrong key does not reveal anything', { skip }, async () => {
  const link = await createShare('x', 3);
  const wrong = `${link.split('#')[0]}#k=${randomBytes(32).toString('base64url')}`;
  const result = await openLink(wrong);
  assert.equal(result.state, 'error');
  assert.equal(result.secret, '');
  const missing = await openLink(link.split('#')[0]);
  assert.match(missing.status, /chave/);
});
