// quelvar-desktop in a real Chromium: Debian's chromium loads the test extension,
// install-host.sh registers the host in the browser's own user-data folder, and the
// extension talks to the host through runtime.connectNative. Results come back through
// the loopback result server, as in the Firefox test.
//
// Chromium starts the host with the caller's origin (chrome-extension://ID/) as its
// argument, so requests need not carry one.
//
// Run inside a loopback-only network namespace, from the repository root:
//   unshare -n sh -c 'ip link set lo up && node --test e2e/browser/'
// QUELVAR_DESKTOP_BIN names the host binary (default build/quelvar-desktop/quelvar-desktop).

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { CHROMIUM, launchChromium } from './lib/chromium.mjs';
import { startResultServer } from './lib/result_server.mjs';
import { CHROMIUM_EXTENSION_ID, stageExtension } from './lib/test_extension.mjs';
import { ACTIVE, LOCKED, UNKNOWN_ACTION, WIPED, okAnswer, refusedAnswer, refusedOrigin } from './lib/host_answers.mjs';
import { notOnWindows } from '../lib/paths.mjs';
import { installHost, packagedManifest, uninstallHost, userManifestPaths } from './lib/host_registration.mjs';

const ORIGIN = `chrome-extension://${CHROMIUM_EXTENSION_ID}/`;

const loopbackOnly = Object.keys(os.networkInterfaces()).every((name) => name === 'lo');
const skip = notOnWindows('the Linux browsers start the Linux host; the Windows host is started through the registry and cmd.exe in the Windows build\'s own tests')
  || (!loopbackOnly ? 'needs a loopback-only network namespace (unshare -n)'
  : !fs.existsSync(CHROMIUM) && process.env.CI !== 'true' ? `${CHROMIUM} is missing (apt-get install chromium)`
    : false);

let tmp;
let home;
let server;
let context;

before(async () => {
  if (skip) return;
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'quelvar-chromium-'));
  home = path.join(tmp, 'home');
  server = await startResultServer();
  const extension = stageExtension('chromium', path.join(tmp, 'extension'), server.url);

  // The install script writes to the user's Chromium folder, which is the user-data
  // folder the browser is launched with below, so the browser finds the manifest there.
  const manifests = installHost(home, ['--chrome-extension-id', CHROMIUM_EXTENSION_ID]);
  assert.deepEqual(manifests.chromium.allowed_origins, [ORIGIN]);
  assert.deepEqual(manifests.chrome, manifests.chromium);
  assert.deepEqual(manifests.edge, manifests.chromium);

  context = await launchChromium({
    home,
    userDataDir: path.dirname(path.dirname(userManifestPaths(home).chromium)),
    extension,
    // The host inherits the browser's environment: its allow-list names the test
    // extension without the trailing slash the browser puts on the launch origin.
    env: { QUELVAR_NATIVE_ALLOWED_ORIGINS: ` chrome-extension://${CHROMIUM_EXTENSION_ID} ,, moz-extension://other` },
  });
  assert.equal(await server.waitForExtension(), ORIGIN);
}, { timeout: 120_000 });

after(async () => {
  await context?.close();
  await server?.close();
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

test('the extension gets answers to PING, VAULT_STATUS, an unknown action and LOCK_NOW', { skip, timeout: 60_000 }, async () => {
  // No request carries an origin: each is accepted only through the origin the
  // browser passed on the host's command line, checked against the allow-list.
  const result = await server.exchange([
    { action: 'PING', request_id: 'p-1' },
    { action: 'VAULT_STATUS', request_id: 'v-1' },
    { action: 'OPEN_SESAME', request_id: 'u-1' },
    ['lock_now', 'l-1'],
  ]);
  assert.deepEqual(result, { answers: [
    okAnswer('p-1', 'PING', ACTIVE),
    okAnswer('v-1', 'VAULT_STATUS', LOCKED),
    refusedAnswer('u-1', 'OPEN_SESAME', UNKNOWN_ACTION),
    okAnswer('l-1', 'lock_now', WIPED),
  ] });
  // Member order as the host wrote it; item_count is absent, not null.
  assert.deepEqual(Object.keys(result.answers[1]), Object.keys(okAnswer('', '', '')));
});

test('a request claiming another extension than the one the browser named is refused', { skip, timeout: 60_000 }, async () => {
  const result = await server.exchange([
    { action: 'PING', request_id: 'own', origin: ORIGIN },
    { action: 'PING', request_id: 'other', origin: 'moz-extension://other' },
  ]);
  assert.deepEqual(result, { answers: [
    okAnswer('own', 'PING', ACTIVE),
    refusedAnswer('other', 'PING', refusedOrigin('moz-extension://other')),
  ] });
});

test('several messages posted at once on one port are answered in order', { skip, timeout: 60_000 }, async () => {
  const messages = ['PING', 'HANDSHAKE', 'vault_status', 'FIDO2_STATUS', ' LOCK_NOW ', 'PING']
    .map((action, i) => ({ action, request_id: String(i) }));
  const { answers, disconnected } = await server.exchange(messages, { pipelined: true });
  assert.equal(disconnected, undefined);
  assert.deepEqual(answers.map((a) => [a.request_id, a.action, a.ok]), messages.map((m) => [m.request_id, m.action, true]));
});

test('a fatal host error reaches the extension as the host exiting', { skip, timeout: 60_000 }, async () => {
  // A request without an action ends the host after the answers before it.
  const result = await server.exchange([{ action: 'PING', request_id: 'x' }, { request_id: 'y' }]);
  assert.deepEqual(result, { answers: [okAnswer('x', 'PING', ACTIVE)], disconnected: true, error: 'Native host has exited.' });
});

test('the packaged Chromium manifest lists this extension and differs only in the host path', { skip }, () => {
  const installed = JSON.parse(fs.readFileSync(userManifestPaths(home).chromium, 'utf8'));
  const packaged = packagedManifest('chromium');
  assert.match(packaged.path, /^\/.*\/bin\/quelvar-desktop$/);
  assert.deepEqual({ ...packaged, path: installed.path }, installed);
});

test('install-host.sh uninstall removes the manifests, and Chromium no longer finds the host', { skip, timeout: 60_000 }, async () => {
  const { chromium, chrome, edge } = userManifestPaths(home);
  assert.equal(uninstallHost(home), `removed ${chromium}\nremoved ${chrome}\nremoved ${edge}\n`);
  assert.equal(fs.existsSync(chromium) || fs.existsSync(chrome) || fs.existsSync(edge), false);
  assert.deepEqual(await server.exchange([{ action: 'PING', request_id: 'gone' }]),
    { answers: [], disconnected: true, error: 'Specified native messaging host not found.' });
});
