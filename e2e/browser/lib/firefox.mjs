// Debian's firefox-esr, headless, with a profile and a home of its own. The profile
// accepts the unsigned test extension, fixes the UUID behind its moz-extension://
// origin, and turns off everything Firefox would otherwise fetch by itself (updates,
// telemetry, remote settings, safe browsing, captive-portal and connectivity checks,
// DNS over HTTPS). The tests also run in a loopback-only network namespace; these
// settings keep Firefox from even trying.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { connectMarionette } from './marionette.mjs';

export const FIREFOX = '/usr/bin/firefox-esr';

const QUIET_PREFS = {
  'services.settings.server': 'data:,#x/v1', // honoured with MOZ_REMOTE_SETTINGS_DEVTOOLS=1
  'app.update.disabledForTesting': true,
  'app.normandy.enabled': false,
  'app.shield.optoutstudies.enabled': false,
  'media.gmp-manager.updateEnabled': false,
  'toolkit.telemetry.enabled': false,
  'toolkit.telemetry.unified': false,
  'toolkit.telemetry.server': '',
  'datareporting.healthreport.uploadEnabled': false,
  'datareporting.policy.dataSubmissionEnabled': false,
  'extensions.update.enabled': false,
  'extensions.getAddons.cache.enabled': false,
  'extensions.systemAddon.update.enabled': false,
  'extensions.blocklist.enabled': false,
  'browser.safebrowsing.malware.enabled': false,
  'browser.safebrowsing.phishing.enabled': false,
  'browser.safebrowsing.downloads.enabled': false,
  'browser.safebrowsing.blockedURIs.enabled': false,
  'browser.safebrowsing.update.enabled': false,
  'network.captive-portal-service.enabled': false,
  'network.connectivity-service.enabled': false,
  'network.trr.mode': 5,
  'network.dns.disablePrefetch': true,
  'network.prefetch-next': false,
  'browser.region.network.url': '',
  'browser.region.update.enabled': false,
  'geo.provider.network.url': '',
  'dom.push.connection.enabled': false,
  'browser.shell.checkDefaultBrowser': false,
  'browser.startup.homepage_override.mstone': 'ignore',
  'browser.newtabpage.enabled': false,
  'browser.aboutwelcome.enabled': false,
};

const userJs = (prefs) =>
  Object.entries(prefs).map(([name, value]) => `user_pref(${JSON.stringify(name)}, ${JSON.stringify(value)});\n`).join('');

async function freePort() {
  const probe = net.createServer();
  await new Promise((resolve) => probe.listen(0, '127.0.0.1', resolve));
  const { port } = probe.address();
  await new Promise((resolve) => probe.close(resolve));
  return port;
}

/** The system-wide folder of host manifests that Debian's Firefox searches. */
export const SYSTEM_HOSTS_DIR = '/usr/lib/mozilla/native-messaging-hosts';

/**
 * Starts Firefox. Options: `root` (a fresh temporary folder: the home and the profile
 * go there), `env` (the browser's environment; the host inherits it), `extension`
 * ({ id, uuid, stage(profileDir) } to install one unsigned extension), `marionette`
 * (true to drive pages through Marionette), `systemHostsDir` (a folder of the test's
 * that Firefox is to see as SYSTEM_HOSTS_DIR: Firefox then runs in a mount namespace
 * of its own, with a scratch file system over /usr/lib/mozilla, so the machine's own
 * folder is neither read nor touched; needs root).
 * Returns { home, profile, child, marionette, close }.
 */
export async function launchFirefox({ root, env = process.env, extension, marionette = false, systemHostsDir }) {
  const home = path.join(root, 'home');
  const profile = path.join(root, 'profile');
  fs.mkdirSync(home, { recursive: true });
  fs.mkdirSync(profile, { recursive: true });
  const prefs = { ...QUIET_PREFS };
  if (extension) {
    Object.assign(prefs, {
      'xpinstall.signatures.required': false, // otherwise the unsigned .xpi is removed
      'extensions.autoDisableScopes': 0, // otherwise it is installed disabled
      'extensions.enabledScopes': 5,
      'extensions.webextensions.uuids': JSON.stringify({ [extension.id]: extension.uuid }),
    });
    extension.stage(profile);
  }
  let port;
  if (marionette) {
    port = await freePort();
    prefs['marionette.port'] = port;
  }
  fs.writeFileSync(path.join(profile, 'user.js'), userJs(prefs));

  const args = ['--headless', '--no-remote', '--profile', profile, ...(marionette ? ['--marionette'] : []), 'about:blank'];
  const [program, programArgs] = systemHostsDir
    ? ['unshare', ['--mount', '--propagation', 'private', 'sh', '-c',
      `mount -t tmpfs quelvar-test /usr/lib/mozilla && mkdir ${SYSTEM_HOSTS_DIR} && mount --bind "$0" ${SYSTEM_HOSTS_DIR} && exec "$@"`,
      systemHostsDir, FIREFOX, ...args]]
    : [FIREFOX, args];
  const child = spawn(program, programArgs, {
    env: {
      ...env,
      HOME: home,
      XDG_CONFIG_HOME: path.join(home, '.config'),
      XDG_CACHE_HOME: path.join(home, '.cache'),
      MOZ_REMOTE_SETTINGS_DEVTOOLS: '1',
    },
    // Its own process group, so that the content processes end with it.
    detached: true,
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let log = '';
  child.stderr.on('data', (chunk) => { log = (log + chunk.toString('utf8')).slice(-20_000); });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const killGroup = (signal) => { try { process.kill(-child.pid, signal); } catch { /* already gone */ } };
  const onExit = () => killGroup('SIGKILL');
  process.once('exit', onExit);

  const browser = {
    home, profile, child,
    log: () => log,
    marionette: marionette ? await connectMarionette(port, exited) : undefined,
    async close() {
      process.removeListener('exit', onExit);
      if (child.exitCode === null && child.signalCode === null) {
        killGroup('SIGTERM');
        const timer = setTimeout(() => killGroup('SIGKILL'), 5000);
        await exited;
        clearTimeout(timer);
      }
    },
  };
  return browser;
}
