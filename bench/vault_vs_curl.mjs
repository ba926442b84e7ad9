// `quelvar list --json` and `quelvar get TITLE --field username` over a vault of 10,000
// records, against curl downloading the same answer, side by side in one run. The
// answer is made once by the reference service and then served from a static server
// (bench/fixed_answer_server.mjs) that costs next to nothing per request, so that
// the figures compare the clients and not the service. Every command runs under
// /usr/bin/time -f %M, which gives its peak resident memory and costs each the same.
// Everything stays on 127.0.0.1.
//
// Usage: node bench/vault_vs_curl.mjs [build-dir] [runs]

import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { startService, loggedInSession, makeDpopProof, writeSession } from '../e2e/lib/index.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = path.resolve(process.argv[2] ?? 'build');
const runs = Number(process.argv[3] ?? 7);
const ITEMS = 10_000;
const quelvar = path.join(buildDir, 'quelvar-cli', 'quelvar');
const wanted = `Service ${ITEMS / 2}`;

// About 290 bytes of document per record, as in a vault of ordinary logins and notes.
function record(i) {
  return {
    id: `0b7e${100000 + i}-5d1c-4a53-8e0f-6f1b0d2c9e${10 + (i % 90)}`,
    record_type: i % 3 === 0 ? 'NOTE' : 'LOGIN',
    version: 1 + (i % 4),
    title: `Service ${i}`,
    username: `user${i}@example.com`,
    password: `pw-${i}-Xk29!qLm#77vTz`,
    url: `https://service${i}.example.com/login`,
    notes: `Recovery codes kept offline. Account opened for the team; rotate every 90 days; owner: platform group. Ref ${i}.`,
    tags: ['work', 'shared', 'bench'],
  };
}

// Runs command under /usr/bin/time -f %M; wall time, bytes written and peak memory.
function timed(command, args, env) {
  return new Promise((resolve, reject) => {
    const start = process.hrtime.bigint();
    const child = spawn('/usr/bin/time', ['-f', '%M', command, ...args], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let bytes = 0;
    let stderr = '';
    child.stdout.on('data', (chunk) => { bytes += chunk.length; });
    child.stderr.on('data', (chunk) => { stderr += chunk; });
    child.on('error', reject);
    child.on('close', (status) => {
      const ms = Number(process.hrtime.bigint() - start) / 1e6;
      if (status !== 0) return reject(new Error(`${command} exited ${status}: ${stderr.slice(-500)}`));
      const peakKib = Number(stderr.trim().split('\n').pop());
      resolve({ ms, bytes, peak: peakKib * 1024 });
    });
  });
}

function startFixedAnswerServer(answersFile) {
  const child = spawn(process.execPath, [path.join(here, 'fixed_answer_server.mjs'), answersFile],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    child.on('error', reject);
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      if (line.startsWith('FIXED_ANSWER_SERVER_URL=')) {
        resolve({ url: line.slice('FIXED_ANSWER_SERVER_URL='.length).trim(), stop: () => child.kill() });
      }
    });
  });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mib = (bytes) => (bytes / 1048576).toFixed(1);

const work = mkdtempSync(path.join(os.tmpdir(), 'quelvar-bench-'));
const answersFile = path.join(work, 'answers.json');
let server = null;
let session = null;
try {
  // The reference service seals the records and lists them once; then it is gone.
  const service = await startService({
    accounts: [{ email: 'bench@example.com', password: 'x', records: Array.from({ length: ITEMS }, (_, i) => record(i)) }],
  });
  try {
    session = await loggedInSession(service, 'bench@example.com');
    const url = `${service.url}/v1/vault/items`;
    const response = await fetch(url, { headers: {
      authorization: `DPoP ${session.accessToken}`,
      dpop: makeDpopProof(session.device, 'GET', url, session.accessToken),
    } });
    if (!response.ok) throw new Error(`listing failed: ${response.status}`);
    writeFileSync(answersFile, JSON.stringify({ '/v1/vault/items': await response.text() }));
  } finally {
    await service.stop();
  }

  server = await startFixedAnswerServer(answersFile);
  writeSession(session.sessionFile, session.secret, {
    api_url: server.url, account_id: session.accountId, email: session.email, access_token: session.accessToken,
    vault_key_hex: session.vaultKeyHex, device_key_file: session.config.deviceKeyFile,
  });
  const env = { ...process.env, ...session.env };
  const itemsUrl = `${server.url}/v1/vault/items`;
  const commands = {
    curl: () => timed('curl', ['-sS', '--fail', '-o', '-', itemsUrl], env),
    list: () => timed(quelvar, ['list', '--json'], env),
    get: () => timed(quelvar, ['get', wanted, '--field', 'username'], env),
  };

  const first = {};
  for (const [name, run] of Object.entries(commands)) first[name] = await run();  // warms the page cache
  if (first.get.bytes !== `user${ITEMS / 2}@example.com`.length) throw new Error('get printed something else');
  const times = { curl: [], list: [], get: [] };
  const peaks = { curl: [], list: [], get: [] };
  for (let i = 0; i < runs; i++) {
    for (const [name, run] of Object.entries(commands)) {
      const result = await run();
      times[name].push(result.ms);
      peaks[name].push(result.peak);
    }
  }

  const answerBytes = first.curl.bytes;
  const curlMs = median(times.curl);
  const budget = 3 * answerBytes + 10 * 1048576;
  const row = (name, label) => {
    const ms = median(times[name]);
    const ratio = name === 'curl' ? '' : `${(ms / curlMs).toFixed(2)}x`;
    console.log(`| ${label.padEnd(34)} | ${ms.toFixed(1).padStart(7)} ms | ${ratio.padStart(6)} | ` +
      `${mib(median(peaks[name])).padStart(5)} MiB | ${times[name].map((t) => t.toFixed(0)).join(' ')}`);
  };
  console.log(`answer: ${ITEMS} items, ${mib(answerBytes)} MiB of JSON; list --json prints ${mib(first.list.bytes)} MiB; ` +
    `${runs} runs side by side, medians`);
  console.log('| command                            |   median | vs curl |  peak mem | runs (ms)');
  row('curl', 'curl (same answer, same server)');
  row('list', 'quelvar list --json');
  row('get', `quelvar get "${wanted}" --field username`);
  console.log(`goals: at most 2x curl; list --json peak at most 3 x answer + 10 MiB = ${mib(budget)} MiB ` +
    `(median peak ${mib(median(peaks.list))} MiB, highest ${mib(Math.max(...peaks.list))} MiB)`);
} finally {
  server?.stop();
  session?.config.cleanup();
  rmSync(work, { recursive: true, force: true });
}
