// A link printed by `quelvar share create`, opened in a real browser: the share page
// takes the key from the fragment, decrypts with WebCrypto, shows the secret once and
// refuses a second view. Runs only inside a loopback-only network namespace:
//   unshare -n sh -c 'ip link set lo up && node --test e2e/browser/'

import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startService, loggedInSession } from '../lib/index.mjs';

const CHROMIUM = '/usr/bin/chromium';
const loopbackOnly = Object.keys(os.networkInterfaces()).every((name) => name === 'lo');
const skip = !loopbackOnly ? 'needs a loopback-only network namespace (unshare -n)'
  : !existsSync(CHROMIUM) ? 'chromium is not installed' : false;

const EMAIL = 'caio@example.com';
const RECORD = { id: 'rec-wifi', record_type: 'LOGIN', title: 'Wi-Fi', username: 'casa', password: 'çãé 🔑 senha' };

let service;
let session;
let browser;
let profileDir;

before(async () => {
  if (skip) return;
  service = await startService({ accounts: [{ email: EMAIL, password: 'x', records: [RECORD] }] });
  session = await loggedInSession(service, EMAIL);
  const { chromium } = await import('playwright-core');
  profileDir = mkdtempSync(path.join(os.tmpdir(), 'quelvar-browser-'));
  browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    env: { ...process.env, HOME: profileDir, XDG_CONFIG_HOME: profileDir, XDG_CACHE_HOME: profileDir },
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync',
      '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE localhost , EXCLUDE 127.0.0.1',
      '--component-updater=url-source=http://127.0.0.1:9/'],
  });
});

after(async () => {
  await browser?.close();
  session?.config.cleanup();
  await service?.stop();
  if (profileDir) rmSync(profileDir, { recursive: true, force: true });
});

async function shareLink(args) {
  const run = await session.run(['share', 'create', ...args]);
  assert.equal(run.status, 0, run.stderr);
  return JSON.parse(run.stdout.toString('utf8')).share_url;
}

async function openLink(link) {
  const page = await browser.newPage();
  try {
    await page.goto(link);
    await page.waitForSelector('body:not([data-state="loading"])');
    return {
      state: await page.getAttribute('body', 'data-state'),
      secret: await page.textContent('#secret'),
      status: await page.textContent('#status'),
    };
  } finally {
    await page.close();
  }
}

test('a text shared by quelvar is shown once, then refused', { skip }, async () => {
  const secret = 'a senha do cofre: çãé 🔑\nsegunda linha';
  const link = await shareLink(['--text', secret]);
  const first = await openLink(link);
  assert.equal(first.state, 'revealed', first.status);
  assert.equal(first.secret, secret);

  const second = await openLink(link);
  assert.equal(second.state, 'error');
  assert.equal(second.secret, '');
  assert.match(second.status, /não está mais disponível/);
});

test('a shared record opens as its JSON document', { skip }, async () => {
  const link = await shareLink(['--record', 'Wi-Fi', '--max-views', '2']);
  const first = await openLink(link);
  assert.equal(first.state, 'revealed', first.status);
  assert.deepEqual(JSON.parse(first.secret), { password: RECORD.password, title: 'Wi-Fi', username: 'casa' });
  assert.equal((await openLink(link)).state, 'revealed', 'a second view is allowed when two were asked for');
  assert.equal((await openLink(link)).state, 'error');
});
