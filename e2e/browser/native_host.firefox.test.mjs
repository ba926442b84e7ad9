// quelvar-desktop in a real Firefox: Debian's firefox-esr installs the unsigned test
// extension from its profile, install-host.sh registers the host for that extension
// under the test's own HOME, and the extension talks to the host through
// runtime.connectNative. Results come back through the loopback result server.
//
// Firefox starts the host with the manifest's path and the add-on id as arguments,
// never with a moz-extension:// origin, so every request carries its own `origin`
// (the extension's runtime.getURL('')).
//
// Run inside a loopback-only network namespace, from the repository root:
//   unshare -n sh -c 'ip link set lo up && node --test e2e/browser/'
// QUELVAR_DESKTOP_BIN names the host binary (default build/quelvar-desktop/quelvar-desktop).

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { FIREFOX, launchFirefox } from './lib/firefox.mjs';
import { startResultServer } from './lib/result_server.mjs';
import { FIREFOX_EXTENSION_ID, packFirefoxExtension, stageExtension } from './lib/test_extension.mjs';
import { ACTIVE, LOCKED, UNKNOWN_ACTION, WIPED, okAnswer, refusedAnswer, refusedOrigin } from './lib/host_answers.mjs';
import { notOnWindows } from '../lib/paths.mjs';
import { HOST_MANIFEST, hostBinary, installHost, packagedManifest, uninstallHost, userManifestPaths } from './lib/host_registration.mjs';

const UUID = '5b0e7d3c-9a41-4c2e-8f61-2d7a9c0b1e34';
const ORIGIN = `moz-extension://${UUID}/`;
const FOREIGN = 'moz-extension://0f4d2a91-6c3b-4e58-b7a0-93e1c5d8f246';

const loopbackOnly = Object.keys(os.networkInterfaces()).every((name) => name === 'lo');
const skip = notOnWindows('the Linux browsers start the Linux host; the Windows host is started through the registry and cmd.exe in the Windows build\'s own tests')
  || (!loopbackOnly ? 'needs a loopback-only network namespace (unshare -n)'
  : !fs.existsSync(FIREFOX) && process.env.CI !== 'true' ? `${FIREFOX} is missing (apt-get install firefox-esr)`
    : false);

// Firefox sees a folder of the test's as its system-wide one (see launchFirefox).
const skipSystemHosts = process.getuid() !== 0 || !fs.existsSync('/usr/lib/mozilla')
  ? 'needs root and /usr/lib/mozilla to stand in for the system-wide folder' : false;

let tmp;
let home;
let server;
let firefox;
let systemHostsDir;
let installedManifest;

before(async () => {
  if (skip) return;
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'quelvar-firefox-'));
  home = path.join(tmp, 'home');
  server = await startResultServer();
  const staged = stageExtension('firefox', path.join(tmp, 'extension'), server.url);

  const manifests = installHost(home, ['--firefox-extension-id', FIREFOX_EXTENSION_ID]);
  assert.deepEqual(Object.keys(manifests), ['firefox']);
  installedManifest = manifests.firefox;
  assert.deepEqual(installedManifest, {
    name: 'com.quelvar.desktop',
    description: 'Quelvar desktop native-messaging host',
    path: fs.realpathSync(hostBinary),
    type: 'stdio',
    allowed_extensions: [FIREFOX_EXTENSION_ID],
  });

  if (!skipSystemHosts) {
    systemHostsDir = path.join(tmp, 'system-hosts');
    fs.mkdirSync(systemHostsDir);
  }
  firefox = await launchFirefox({
    root: tmp,
    // The host inherits the browser's environment: its allow-list names this
    // extension (without the trailing slash) and a Chromium one.
    env: { ...process.env, QUELVAR_NATIVE_ALLOWED_ORIGINS: ` moz-extension://${UUID} ,, chrome-extension://other` },
    extension: { id: FIREFOX_EXTENSION_ID, uuid: UUID, stage: (profile) => packFirefoxExtension(staged, profile) },
    systemHostsDir,
  });
  assert.equal(firefox.home, home);
  // The fixed UUID is the one Firefox gave the extension.
  const origin = await server.waitForExtension().catch((error) => {
    throw new Error(`${error.message}; Firefox wrote:\n${firefox.log()}`);
  });
  assert.equal(origin, ORIGIN);
}, { timeout: 120_000 });

after(async () => {
  await firefox?.close();
  await server?.close();
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

const withOrigin = (request) => ({ ...request, origin: ORIGIN });

test('the extension gets answers to PING, VAULT_STATUS, an unknown action and LOCK_NOW', { skip, timeout: 60_000 }, async () => {
  const { answers } = await server.exchange([
    withOrigin({ action: 'PING', request_id: 'p-1' }),
    withOrigin({ action: 'VAULT_STATUS', request_id: 'v-1' }),
    withOrigin({ action: 'OPEN_SESAME', request_id: 'u-1' }),
    ['lock_now', 'l-1', ORIGIN],
  ]);
  assert.deepEqual(answers, [
    okAnswer('p-1', 'PING', ACTIVE),
    okAnswer('v-1', 'VAULT_STATUS', LOCKED),
    refusedAnswer('u-1', 'OPEN_SESAME', UNKNOWN_ACTION),
    okAnswer('l-1', 'lock_now', WIPED),
  ]);
  // Member order as the host wrote it; item_count is absent, not null.
  assert.deepEqual(Object.keys(answers[1]), Object.keys(okAnswer('', '', '')));
});

test('the allow-list from the browser environment takes the own origin and refuses a foreign one', { skip, timeout: 60_000 }, async () => {
  const result = await server.exchange([
    { action: 'PING', request_id: 'own', origin: `  moz-extension://${UUID}//` },
    { action: 'PING', request_id: 'foreign', origin: `${FOREIGN}/` },
    { action: 'LOCK_NOW', request_id: 'foreign-lock', origin: FOREIGN },
  ]);
  assert.deepEqual(result, { answers: [
    okAnswer('own', 'PING', ACTIVE),
    refusedAnswer('foreign', 'PING', refusedOrigin(FOREIGN)),
    refusedAnswer('foreign-lock', 'LOCK_NOW', refusedOrigin(FOREIGN)),
  ] });
});

test('a request without an origin is refused: Firefox names none on the command line', { skip, timeout: 60_000 }, async () => {
  const result = await server.exchange([{ action: 'PING', request_id: 'bare' }]);
  assert.deepEqual(result, { answers: [refusedAnswer('bare', 'PING', refusedOrigin('<missing_origin>'))] });
});

test('several messages posted at once on one port are answered in order', { skip, timeout: 60_000 }, async () => {
  const messages = ['PING', 'HANDSHAKE', 'vault_status', 'FIDO2_STATUS', ' LOCK_NOW ', 'PING']
    .map((action, i) => withOrigin({ action, request_id: String(i) }));
  const { answers, disconnected } = await server.exchange(messages, { pipelined: true });
  assert.equal(disconnected, undefined);
  assert.deepEqual(answers.map((a) => [a.request_id, a.action, a.ok]), messages.map((m) => [m.request_id, m.action, true]));
});

test('a fatal host error reaches the extension as the port closing without a reason', { skip, timeout: 60_000 }, async () => {
  // A request without an action ends the host after the answers before it. Firefox
  // closes the port and, unlike Chromium, gives the extension no reason at all.
  const result = await server.exchange([withOrigin({ action: 'PING', request_id: 'x' }), withOrigin({ request_id: 'y' })]);
  assert.deepEqual(result, { answers: [okAnswer('x', 'PING', ACTIVE)], disconnected: true, error: null });
});

test('install-host.sh uninstall removes the manifest, and Firefox no longer finds the host', { skip, timeout: 60_000 }, async () => {
  assert.equal(uninstallHost(home), `removed ${userManifestPaths(home).firefox}\n`);
  assert.deepEqual(fs.readdirSync(path.dirname(userManifestPaths(home).firefox)), []);
  assert.deepEqual(await server.exchange([withOrigin({ action: 'PING', request_id: 'gone' })]),
    { answers: [], disconnected: true, error: 'No such native application com.quelvar.desktop' });
});

test('the package\'s manifest in the system-wide folder is the one Firefox reads', { skip: skip || skipSystemHosts, timeout: 60_000 }, async () => {
  // The package installs the build's Firefox manifest into SYSTEM_HOSTS_DIR. It lists
  // this extension and differs from what install-host.sh wrote only in naming the
  // installed host; pointed at this build's host, it is what Firefox starts the host by.
  const packaged = packagedManifest('firefox');
  assert.match(packaged.path, /^\/.*\/bin\/quelvar-desktop$/);
  assert.deepEqual({ ...packaged, path: installedManifest.path }, installedManifest);
  const systemManifest = path.join(systemHostsDir, HOST_MANIFEST);
  fs.writeFileSync(systemManifest, JSON.stringify({ ...packaged, path: installedManifest.path }, null, 2));
  assert.deepEqual(await server.exchange([withOrigin({ action: 'PING', request_id: 'system' })]),
    { answers: [okAnswer('system', 'PING', ACTIVE)] });
  fs.rmSync(systemManifest);
});
