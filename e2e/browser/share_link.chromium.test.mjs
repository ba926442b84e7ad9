// Links printed by `quelvar share create`, opened in a real Chromium (the cases are
// shared with the Firefox test). Runs only inside a loopback-only network namespace:
//   unshare -n sh -c 'ip link set lo up && node --test e2e/browser/'

import { after, before } from 'node:test';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { CHROMIUM, launchChromium } from './lib/chromium.mjs';
import { shareLinkCases, startShareService } from './lib/share_link_cases.mjs';

const loopbackOnly = Object.keys(os.networkInterfaces()).every((name) => name === 'lo');
const skip = !loopbackOnly ? 'needs a loopback-only network namespace (unshare -n)'
  : !fs.existsSync(CHROMIUM) ? 'chromium is not installed' : false;

const harness = {};
let service;
let browser;
let tmp;

before(async () => {
  if (skip) return;
  service = await startShareService();
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'quelvar-chromium-'));
  browser = await launchChromium({ home: tmp });
  harness.shareLink = service.shareLink;
  harness.openLink = async (link) => {
    const page = await browser.newPage();
    try {
      await page.goto(link);
      await page.waitForSelector('body:not([data-state="loading"])');
      return {
        state: await page.getAttribute('body', 'data-state'),
        secret: await page.textContent('#secret'),
        status: await page.textContent('#status'),
        address: page.url(),
      };
    } finally {
      await page.close();
    }
  };
}, { timeout: 120_000 });

after(async () => {
  await browser?.close();
  await service?.stop();
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

shareLinkCases({ skip, harness });
