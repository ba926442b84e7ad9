// Registering quelvar-desktop with a browser the way a user does: install-host.sh
// under the test's own HOME, and the host manifests the build makes for the package.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { REPO_ROOT } from '../../lib/paths.mjs';

export const HOST_MANIFEST = 'com.quelvar.desktop.json';

/** The host binary: $QUELVAR_DESKTOP_BIN, or the default build output. */
export const hostBinary = path.resolve(
  REPO_ROOT, process.env.QUELVAR_DESKTOP_BIN ?? 'build/quelvar-desktop/quelvar-desktop');

const INSTALL_SCRIPT = path.join(REPO_ROOT, 'packaging/native-messaging/install-host.sh');

/** Where install-host.sh puts each browser's manifest for a user with this HOME. */
export const userManifestPaths = (home) => ({
  chromium: path.join(home, '.config/chromium/NativeMessagingHosts', HOST_MANIFEST),
  chrome: path.join(home, '.config/google-chrome/NativeMessagingHosts', HOST_MANIFEST),
  edge: path.join(home, '.config/microsoft-edge/NativeMessagingHosts', HOST_MANIFEST),
  firefox: path.join(home, '.mozilla/native-messaging-hosts', HOST_MANIFEST),
});

const scriptEnv = (home) => ({ ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config') });

/** Runs `install-host.sh install --host <binary> ...idArgs`; returns the manifests it wrote, parsed. */
export function installHost(home, idArgs) {
  if (!fs.existsSync(hostBinary)) throw new Error(`host binary not found: ${hostBinary} (set QUELVAR_DESKTOP_BIN)`);
  execFileSync('bash', [INSTALL_SCRIPT, 'install', '--host', hostBinary, ...idArgs], { env: scriptEnv(home), stdio: 'pipe' });
  const written = {};
  for (const [browser, file] of Object.entries(userManifestPaths(home))) {
    if (fs.existsSync(file)) written[browser] = JSON.parse(fs.readFileSync(file, 'utf8'));
  }
  return written;
}

/** Runs `install-host.sh uninstall`; returns what it printed. */
export function uninstallHost(home) {
  return execFileSync('bash', [INSTALL_SCRIPT, 'uninstall'], { env: scriptEnv(home), encoding: 'utf8' });
}

/**
 * The manifest the build configured for `browser` ('chromium' or 'firefox'): the one
 * the package installs system-wide, naming the installed host's path. It sits in the
 * build folder the host binary came from.
 */
export function packagedManifest(browser) {
  const buildDir = path.resolve(path.dirname(hostBinary), '..');
  return JSON.parse(fs.readFileSync(path.join(buildDir, 'packaging', browser, HOST_MANIFEST), 'utf8'));
}
