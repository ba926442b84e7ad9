// `quelvar list --json` and `quelvar get TITLE --field username` over vaults of 10,000
// and 100,000 records, against curl downloading the same answer, side by side in one
// run. Each answer is made once by the reference service and then served from a
// static server (bench/fixed_answer_server.mjs) that costs next to nothing per
// request, so that the figures compare the clients and not the service.
//
// Every timed command writes its output to /dev/null, curl included: a pipe would
// make the reader pay for a copy the other does not make. What quelvar prints is
// checked once, in a run of its own before the timed ones. Every command runs under
// /usr/bin/time, which gives its peak resident memory (%M) and its minor page faults
// (%R) and costs each the same.
// Everything stays on 127.0.0.1.
//
// Usage: node bench/vault_vs_curl.mjs [build-dir] [runs] [sizes] [other-quelvar]
//   sizes: comma-separated record counts (default 10000,100000)
//   other-quelvar: a second quelvar binary (an older build, say), timed in the same
//   rounds so that the two compare side by side.

import { spawn } from 'node:child_process';
import { mkdtempSync, openSync, closeSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { startService, loggedInSession, makeDpopProof, writeSession } from '../e2e/lib/index.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = path.resolve(process.argv[2] ?? 'build');
const runs = Math.max(7, Number(process.argv[3] ?? 7));
const sizes = (process.argv[4] ?? '10000,100000').split(',').map(Number);
const other = process.argv[5] ? path.resolve(process.argv[5]) : null;
const quelvar = path.join(buildDir, 'quelvar-cli', 'quelvar');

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

const MARK = 'QUELVAR_BENCH';
const devNull = openSync('/dev/null', 'w');

// Runs command under /usr/bin/time; wall time, peak memory and minor faults. Its
// output goes to /dev/null, or with keep to a pipe whose bytes are returned.
function timed(command, args, env, keep = false) {
  return new Promise((resolve, reject) => {
    const start = process.hrtime.bigint();
    const child = spawn('/usr/bin/time', ['-f', `${MARK} %M %R`, command, ...args],
      { env, stdio: ['ignore', keep ? 'pipe' : devNull, 'pipe'] });
    const chunks = [];
    let stderr = '';
    child.stdout?.on('data', (chunk) => chunks.push(chunk));
    child.stderr.on('data', (chunk) => { stderr += chunk; });
    child.on('error', reject);
    child.on('close', (status) => {
      const ms = Number(process.hrtime.bigint() - start) / 1e6;
      if (status !== 0) return reject(new Error(`${command} exited ${status}: ${stderr.slice(-500)}`));
      const [peakKib, faults] = stderr.slice(stderr.lastIndexOf(MARK) + MARK.length).trim().split(' ').map(Number);
      resolve({ ms, output: Buffer.concat(chunks), peak: peakKib * 1024, faults });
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

async function benchmark(items, work) {
  const answersFile = path.join(work, `answers-${items}.json`);
  const wanted = `Service ${items / 2}`;
  let server = null;
  let session = null;
  try {
    // The reference service seals the records and lists them once; then it is gone.
    const service = await startService({
      accounts: [{ email: 'bench@example.com', password: 'x', records: Array.from({ length: items }, (_, i) => record(i)) }],
    });
    let answer;
    try {
      session = await loggedInSession(service, 'bench@example.com');
      const url = `${service.url}/v1/vault/items`;
      const response = await fetch(url, { headers: {
        authorization: `DPoP ${session.accessToken}`,
        dpop: makeDpopProof(session.device, 'GET', url, session.accessToken),
      } });
      if (!response.ok) throw new Error(`listing failed: ${response.status}`);
      answer = await response.text();
      writeFileSync(answersFile, JSON.stringify({ '/v1/vault/items': answer }));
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
      curl: (keep) => timed('curl', ['-sS', '--fail', '-o', keep ? '-' : '/dev/null', itemsUrl], env, keep),
      list: (keep) => timed(quelvar, ['list', '--json'], env, keep),
      get: (keep) => timed(quelvar, ['get', wanted, '--field', 'username'], env, keep),
    };
    if (other) {
      commands['list (other)'] = (keep) => timed(other, ['list', '--json'], env, keep);
      commands['get (other)'] = (keep) => timed(other, ['get', wanted, '--field', 'username'], env, keep);
    }

    // One run each that keeps the output, to check it (and to warm the page cache).
    const first = {};
    for (const [name, run] of Object.entries(commands)) first[name] = await run(true);
    const answerBytes = Buffer.byteLength(answer);
    if (first.curl.output.length !== answerBytes) throw new Error('curl fetched something else');
    for (const name of Object.keys(commands).filter((n) => n.startsWith('get'))) {
      if (first[name].output.toString() !== `user${items / 2}@example.com`) throw new Error(`${name} printed something else`);
    }
    const listed = JSON.parse(first.list.output.toString());
    if (listed.length !== items || listed[items / 2].title !== wanted) throw new Error('list printed something else');
    if (other && !first['list (other)'].output.equals(first.list.output)) throw new Error('the two builds list differently');

    const results = Object.fromEntries(Object.keys(commands).map((name) => [name, []]));
    for (let i = 0; i < runs; i++) {
      for (const [name, run] of Object.entries(commands)) results[name].push(await run(false));
    }

    const curlMs = median(results.curl.map((r) => r.ms));
    const curlMin = Math.min(...results.curl.map((r) => r.ms));
    console.log(`\n${items} records: answer ${mib(answerBytes)} MiB of JSON; list --json prints ` +
      `${mib(first.list.output.length)} MiB; ${runs} runs side by side, output to /dev/null`);
    console.log('| command                                 | median ms | min ms | median vs curl | min vs curl | ' +
      'peak RSS MiB | minor faults | runs (ms)');
    for (const [name, rows] of Object.entries(results)) {
      const ms = rows.map((r) => r.ms);
      const label = name.startsWith('curl') ? 'curl -o /dev/null' : name.startsWith('list')
        ? `quelvar ${name}` : `quelvar ${name}: "${wanted}" --field username`;
      const ratio = (value, base) => (name === 'curl' ? '' : `${(value / base).toFixed(2)}x`);
      console.log(`| ${label.padEnd(39)} | ${median(ms).toFixed(1).padStart(9)} | ${Math.min(...ms).toFixed(1).padStart(6)} | ` +
        `${ratio(median(ms), curlMs).padStart(14)} | ${ratio(Math.min(...ms), curlMin).padStart(11)} | ` +
        `${mib(median(rows.map((r) => r.peak))).padStart(12)} | ${String(median(rows.map((r) => r.faults))).padStart(12)} | ` +
        `${ms.map((t) => t.toFixed(0)).join(' ')}`);
    }
    const budget = 1.5 * answerBytes + 10 * 1048576;
    console.log(`goals: ${items >= 100000 ? 3 : 2}x curl; list --json peak RSS at most 1.5 x answer + 10 MiB = ` +
      `${mib(budget)} MiB (highest ${mib(Math.max(...results.list.map((r) => r.peak)))} MiB)` +
      (items >= 100000 ? '; at most 10,000 minor faults' : ''));
  } finally {
    server?.stop();
    session?.config.cleanup();
  }
}

const work = mkdtempSync(path.join(os.tmpdir(), 'quelvar-bench-'));
try {
  for (const items of sizes) await benchmark(items, work);
} finally {
  closeSync(devNull);
  rmSync(work, { recursive: true, force: true });
}
