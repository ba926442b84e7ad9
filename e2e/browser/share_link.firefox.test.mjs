// Links printed by `quelvar share create`, opened in a real Firefox (the cases are
// shared with the Chromium test). The test reads the page through Marionette on
// 127.0.0.1. Runs only inside a loopback-only network namespace:
//   unshare -n sh -c 'ip link set lo up && node --test e2e/browser/'

import { after, before } from 'node:test';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { FIREFOX, launchFirefox } from './lib/firefox.mjs';
import { shareLinkCases, startShareService } from './lib/share_link_cases.mjs';

const loopbackOnly = Object.keys(os.networkInterfaces()).every((name) => name === 'lo');
const skip = !loopbackOnly ? 'needs a loopback-only network namespace (unshare -n)'
  : !fs.existsSync(FIREFOX) && process.env.CI !== 'true' ? `${FIREFOX} is missing (apt-get install firefox-esr)` : false;

const READ_PAGE = `
  const state = document.body?.dataset.state;
  if (!state || state === 'loading') return null;
  return { state, secret: document.getElementById('secret').textContent,
           status: document.getElementById('status').textContent, address: location.href };`;

const harness = {};
let service;
let firefox;
let tmp;

before(async () => {
  if (skip) return;
  service = await startShareService();
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'quelvar-firefox-'));
  firefox = await launchFirefox({ root: tmp, marionette: true });
  const { marionette } = firefox;
  harness.shareLink = service.shareLink;
  harness.openLink = async (link) => {
    // A fresh document each time: the page drops the fragment from the address, and
    // going from there to the full link again would only change the fragment.
    await marionette.navigate('about:blank');
    await marionette.navigate(link);
    for (;;) {
      const page = await marionette.evaluate(READ_PAGE);
      if (page) return page;
      await sleep(50);
    }
  };
}, { timeout: 120_000 });

after(async () => {
  firefox?.marionette?.close();
  await firefox?.close();
  await service?.stop();
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

shareLinkCases({ skip, harness });
