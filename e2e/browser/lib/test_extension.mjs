// The test extension, staged for one browser: that browser's manifest, the shared
// driver and a config.js naming the test's result server.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const source = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../extension');

/** Chromium's id follows from the manifest's public key. */
export const CHROMIUM_EXTENSION_ID = 'cnfnmlkgpnhffdpbhjicionmockedckh';
/** Firefox's id is the manifest's gecko id; the UUID behind its origin is fixed by the profile. */
export const FIREFOX_EXTENSION_ID = 'desktop@quelvar.com';

/** Copies the extension for `browser` ('chromium' or 'firefox') into `dir`. */
export function stageExtension(browser, dir, serverUrl) {
  fs.mkdirSync(dir, { recursive: true });
  fs.cpSync(path.join(source, browser), dir, { recursive: true });
  fs.copyFileSync(path.join(source, 'native_test_driver.js'), path.join(dir, 'native_test_driver.js'));
  fs.writeFileSync(path.join(dir, 'config.js'), `globalThis.QUELVAR_TEST_SERVER = ${JSON.stringify(serverUrl)};\n`);
  return dir;
}

/** Firefox installs an add-on found as <profile>/extensions/<id>.xpi at start-up. */
export function packFirefoxExtension(stagedDir, profileDir) {
  const extensions = path.join(profileDir, 'extensions');
  fs.mkdirSync(extensions, { recursive: true });
  const xpi = path.join(extensions, `${FIREFOX_EXTENSION_ID}.xpi`);
  execFileSync('zip', ['-q', '-r', '-X', xpi, '.'], { cwd: stagedDir });
  return xpi;
}
