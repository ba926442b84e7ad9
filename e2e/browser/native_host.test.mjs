// quelvar-desktop in a real browser: Debian's chromium loads the test extension, the
// install script registers the host in the browser's own user-data folder, and the
// extension talks to the host through the browser's native-messaging API.
//
// Run inside a loopback-only network namespace, from the repository root:
//   unshare -n sh -c 'ip link set lo up && node --test e2e/browser/'
// QUELVAR_DESKTOP_BIN names the host binary (default build/quelvar-desktop/quelvar-desktop).

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const CHROMIUM = '/usr/bin/chromium';
const EXTENSION_ID = 'cnfnmlkgpnhffdpbhjicionmockedckh';
const EXTENSION_ORIGIN = `chrome-extension://${EXTENSION_ID}`;

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '../..');
const extensionDir = path.join(here, 'extension');
const hostBinary = path.resolve(
  repoRoot,
  process.env.QUELVAR_DESKTOP_BIN ?? 'build/quelvar-desktop/quelvar-desktop',
);

// Without chromium the test is skipped on a developer's machine, never under CI.
const skip =
  !fs.existsSync(CHROMIUM) && process.env.CI !== 'true'
    ? `${CHROMIUM} is missing (apt-get install chromium); browser test skipped`
    : false;

const CAPABILITIES = [
  'DPOP_P256', 'FIDO2_CTAP2', 'ML_KEM_768', 'ML_DSA_65', 'DEVICE_APPROVAL_SAS', 'SSO_RS256',
];
const ACTIVE = 'QUELVAR Native Host ativo (IPC binário 32-bit LE validado)';

function okAnswer(requestId, action, message) {
  return {
    ok: true,
    request_id: requestId,
    action,
    host_version: '0.1.0',
    biometric_available: true,
    fido2_hid_bridge_ready: true,
    vault_locked: true,
    capabilities: CAPABILITIES,
    message,
  };
}

function refusedAnswer(requestId, action, message) {
  return {
    ok: false,
    request_id: requestId,
    action,
    host_version: '0.1.0',
    biometric_available: false,
    fido2_hid_bridge_ready: false,
    vault_locked: true,
    capabilities: [],
    message,
  };
}

let tmp;
let context;
let worker;

before(async () => {
  if (skip) return;
  assert.ok(fs.existsSync(hostBinary), `host binary not found: ${hostBinary} (set QUELVAR_DESKTOP_BIN)`);
  const { chromium } = await import('playwright-core');

  // A home of its own: the browser's profile, caches and the host manifest all live here.
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'quelvar-browser-'));
  const home = path.join(tmp, 'home');
  const configHome = path.join(home, '.config');
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: configHome,
    XDG_CACHE_HOME: path.join(home, '.cache'),
  };
  // The install script writes to the user's Chromium folder, which is the user-data
  // folder the browser is launched with below, so the browser finds the manifest there.
  execFileSync(
    'bash',
    [
      path.join(repoRoot, 'packaging/native-messaging/install-host.sh'), 'install',
      '--host', hostBinary, '--chrome-extension-id', EXTENSION_ID,
    ],
    { env, stdio: 'pipe' },
  );
  const userDataDir = path.join(configHome, 'chromium');
  const manifest = JSON.parse(
    fs.readFileSync(path.join(userDataDir, 'NativeMessagingHosts/com.quelvar.desktop.json'), 'utf8'),
  );
  assert.deepEqual(manifest.allowed_origins, [`${EXTENSION_ORIGIN}/`]);

  context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: CHROMIUM,
    headless: true,
    // The host inherits the browser's environment: its allow-list names the test
    // extension without the trailing slash the browser puts on the launch origin.
    env: { ...env, QUELVAR_NATIVE_ALLOWED_ORIGINS: ` ${EXTENSION_ORIGIN} ,, moz-extension://other` },
    args: [
      '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE localhost',
      '--component-updater=url-source=http://127.0.0.1:9/',
      `--disable-extensions-except=${extensionDir}`,
      `--load-extension=${extensionDir}`,
    ],
  });
  worker = context.serviceWorkers()[0] ?? (await context.waitForEvent('serviceworker'));
  assert.equal(worker.url(), `${EXTENSION_ORIGIN}/background.js`);
});

after(async () => {
  await context?.close();
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

const exchange = (messages) => worker.evaluate((m) => globalThis.exchange(m), messages);

test('the extension gets answers to PING, VAULT_STATUS, an unknown action and LOCK_NOW', { skip, timeout: 60_000 }, async () => {
  // No request carries an origin: each is accepted only through the origin the
  // browser passed on the host's command line, checked against the allow-list.
  const { answers, error } = await exchange([
    { action: 'PING', request_id: 'p-1' },
    { action: 'VAULT_STATUS', request_id: 'v-1' },
    { action: 'OPEN_SESAME', request_id: 'u-1' },
    ['lock_now', 'l-1'],
  ]);
  assert.equal(error, undefined);
  assert.deepEqual(answers, [
    okAnswer('p-1', 'PING', ACTIVE),
    okAnswer('v-1', 'VAULT_STATUS', 'Cofre desktop bloqueado em RAM'),
    refusedAnswer('u-1', 'OPEN_SESAME', 'Ação Native Messaging desconhecida'),
    okAnswer('l-1', 'lock_now', 'Chaves e cofre do processo nativo zeroizados com sucesso'),
  ]);
  // Member order as the host wrote it; item_count is absent, not null.
  assert.deepEqual(Object.keys(answers[1]), Object.keys(okAnswer('', '', '')));
});

test('a request claiming another extension than the one the browser named is refused', { skip, timeout: 60_000 }, async () => {
  const { answers, error } = await exchange([
    { action: 'PING', request_id: 'own', origin: `${EXTENSION_ORIGIN}/` },
    { action: 'PING', request_id: 'other', origin: 'moz-extension://other' },
  ]);
  assert.equal(error, undefined);
  assert.deepEqual(answers, [
    okAnswer('own', 'PING', ACTIVE),
    refusedAnswer('other', 'PING',
      'Origem de extensão não autorizada para Native Messaging: moz-extension://other'),
  ]);
});

test('a fatal host error reaches the extension as the host exiting', { skip, timeout: 60_000 }, async () => {
  // A request without an action ends the host after the answers before it.
  const { answers, error } = await exchange([{ action: 'PING', request_id: 'x' }, { request_id: 'y' }]);
  assert.deepEqual(answers, [okAnswer('x', 'PING', ACTIVE)]);
  assert.equal(error, 'Native host has exited.');
});
