// Debian's chromium, headless, driven by Playwright over pipes, with a home of its
// own. Chromium makes requests of its own even with background networking off, so
// besides the loopback-only namespace every name resolves to nothing except
// localhost and 127.0.0.1, and the component updater points at a closed port.

import path from 'node:path';

export const CHROMIUM = '/usr/bin/chromium';

const ARGS = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync',
  '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE localhost , EXCLUDE 127.0.0.1',
  '--component-updater=url-source=http://127.0.0.1:9/',
];

const homeEnv = (home) => ({
  HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), XDG_CACHE_HOME: path.join(home, '.cache'),
});

/** A browser for opening pages: { newPage(), close() }. */
export async function launchChromium({ home, env = {}, userDataDir, extension }) {
  const { chromium } = await import('playwright-core');
  const options = {
    executablePath: CHROMIUM,
    headless: true,
    env: { ...process.env, ...homeEnv(home), ...env },
    args: extension ? [...ARGS, `--disable-extensions-except=${extension}`, `--load-extension=${extension}`] : ARGS,
  };
  // Extensions load only into a persistent context (a user-data folder of its own).
  return userDataDir ? chromium.launchPersistentContext(userDataDir, options) : chromium.launch(options);
}
