// `quelvar list --json` over a vault of 10,000 records against curl downloading the
// same answer from the same reference service, in one run: median wall time of each,
// their ratio, and quelvar's peak resident memory (from /usr/bin/time -v) beside the
// size of the answer. Everything stays on 127.0.0.1.
//
// Usage: node bench/list_vs_curl.mjs [build-dir] [runs]

import { spawn } from 'node:child_process';
import path from 'node:path';
import { startService, loggedInSession, makeDpopProof } from '../e2e/lib/index.mjs';

const buildDir = path.resolve(process.argv[2] ?? 'build');
const runs = Number(process.argv[3] ?? 7);
const ITEMS = 10_000;
const quelvar = path.join(buildDir, 'quelvar-cli', 'quelvar');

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

function timed(command, args, env) {
  return new Promise((resolve, reject) => {
    const start = process.hrtime.bigint();
    const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let bytes = 0;
    let stderr = '';
    child.stdout.on('data', (chunk) => { bytes += chunk.length; });
    child.stderr.on('data', (chunk) => { stderr += chunk; });
    child.on('error', reject);
    child.on('close', (status) => {
      const ms = Number(process.hrtime.bigint() - start) / 1e6;
      if (status !== 0) reject(new Error(`${command} exited ${status}: ${stderr.slice(-500)}`));
      else resolve({ ms, bytes, stderr });
    });
  });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const service = await startService({
  accounts: [{ email: 'bench@example.com', password: 'x', records: Array.from({ length: ITEMS }, (_, i) => record(i)) }],
});
try {
  const session = await loggedInSession(service, 'bench@example.com');
  const env = { ...process.env, ...session.env };
  const url = `${service.url}/v1/vault/items`;
  const curl = () => timed('curl', [
    '-sS', '--fail', '-o', '-', '-H', `Authorization: DPoP ${session.accessToken}`,
    '-H', `dpop: ${makeDpopProof(session.device, 'GET', url, session.accessToken)}`, url,
  ], env);
  const list = () => timed('/usr/bin/time', ['-v', quelvar, 'list', '--json'], env);

  const answer = await curl();  // also warms the service and the page cache
  await list();
  const curlTimes = [];
  const listTimes = [];
  const peaks = [];
  let listBytes = 0;
  for (let i = 0; i < runs; i++) {
    curlTimes.push((await curl()).ms);
    const run = await list();
    listTimes.push(run.ms);
    listBytes = run.bytes;
    peaks.push(Number(/Maximum resident set size \(kbytes\): (\d+)/.exec(run.stderr)[1]) * 1024);
  }
  const mib = (bytes) => (bytes / 1048576).toFixed(1);
  const curlMs = median(curlTimes);
  const listMs = median(listTimes);
  const peak = Math.max(...peaks);
  const budget = 3 * answer.bytes + 10 * 1048576;
  console.log(`answer: ${ITEMS} items, ${mib(answer.bytes)} MiB of JSON; list --json prints ${mib(listBytes)} MiB`);
  console.log(`curl           median ${curlMs.toFixed(1)} ms  (runs: ${curlTimes.map((t) => t.toFixed(0)).join(' ')})`);
  console.log(`quelvar list   median ${listMs.toFixed(1)} ms  (runs: ${listTimes.map((t) => t.toFixed(0)).join(' ')})`);
  console.log(`ratio          ${(listMs / curlMs).toFixed(2)}x curl (goal: at most 2x)`);
  console.log(`peak memory    ${mib(peak)} MiB (goal: under 3x answer + 10 MiB = ${mib(budget)} MiB)`);
} finally {
  await service.stop();
}
