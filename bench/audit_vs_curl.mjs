// Driver of audit_vs_curl.sh: 2,000 vault records whose passwords all have different
// SHA-1 prefixes, audited by quelvar (2,000 range requests over its one connection),
// against one curl process fetching the same 2,000 range URLs with the same headers
// on one kept-alive connection. Both run against the development service on
// 127.0.0.1, alternately, several rounds; medians are printed.
//
// Usage: node bench/audit_vs_curl.mjs QUELVAR_BINARY [ROUNDS]

import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startService, loggedInSession, makeDpopProof } from '../e2e/lib/index.mjs';

const RECORDS = 2000;
const [binary, roundsText = '5'] = process.argv.slice(2);
const rounds = Number.parseInt(roundsText, 10);
if (!binary) {
  console.error('usage: node bench/audit_vs_curl.mjs QUELVAR_BINARY [ROUNDS]');
  process.exit(2);
}

// Passwords with pairwise different 5-digit SHA-1 prefixes.
function distinctPrefixPasswords(count) {
  const seen = new Set();
  const passwords = [];
  for (let i = 0; passwords.length < count; i += 1) {
    const password = `bench-senha-${i}-Xy9!`;
    const prefix = createHash('sha1').update(password).digest('hex').slice(0, 5).toUpperCase();
    if (seen.has(prefix)) continue;
    seen.add(prefix);
    passwords.push({ password, prefix });
  }
  return passwords;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const entries = distinctPrefixPasswords(RECORDS);
const records = entries.map(({ password }, i) => ({
  id: `rec-${i}`, record_type: 'LOGIN', title: `Site ${i}`, username: `user${i}`, password,
}));
// A small corpus so that range answers are not empty: three lines for every prefix.
const corpus = entries.flatMap(({ prefix }, i) =>
  [0, 1, 2].map((k) => `${prefix}${createHash('sha1').update(`${i}:${k}`).digest('hex').slice(5).toUpperCase()}:${k + 1}`));

const service = await startService({ breach_corpus: corpus, accounts: [{ email: 'bench@example.com', password: 'x', records }] });
const session = await loggedInSession(service, 'bench@example.com');
const work = mkdtempSync(path.join(os.tmpdir(), 'quelvar-bench-'));

function timeQuelvar() {
  const started = process.hrtime.bigint();
  const run = spawnSync(binary, ['audit', '--json'], {
    env: { ...process.env, ...session.env }, maxBuffer: 64 * 1024 * 1024,
  });
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  if (run.status !== 0) throw new Error(`quelvar audit failed (${run.status}): ${run.stderr}`);
  const report = JSON.parse(run.stdout.toString('utf8'));
  if (report.blind_prefixes_queried !== RECORDS) throw new Error(`expected ${RECORDS} prefixes, got ${report.blind_prefixes_queried}`);
  return seconds;
}

// One curl invocation, one URL group per range: fresh proofs (the service refuses a
// replayed jti), made before the clock starts.
function timeCurl() {
  const lines = [];
  for (const [i, { prefix }] of entries.entries()) {
    const url = `${service.url}/v1/security/hibp-range/${prefix}`;
    if (i > 0) lines.push('next');
    lines.push(`url = "${url}"`, 'output = "/dev/null"', 'fail',
      `header = "Authorization: DPoP ${session.accessToken}"`,
      `header = "dpop: ${makeDpopProof(session.device, 'GET', url, session.accessToken)}"`,
      'header = "X-Quelvar-Crypto-Suite: QUELVAR_PQC_V2"');
  }
  const config = path.join(work, 'curl.config');
  writeFileSync(config, `${lines.join('\n')}\n`);
  const started = process.hrtime.bigint();
  const run = spawnSync('curl', ['--silent', '--show-error', '--config', config]);
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  if (run.status !== 0) throw new Error(`curl failed (${run.status}): ${run.stderr}`);
  return seconds;
}

try {
  const quelvarTimes = [];
  const curlTimes = [];
  timeQuelvar();  // warm-up: page cache, the service's JIT
  timeCurl();
  for (let round = 0; round < rounds; round += 1) {
    await service.reset();
    quelvarTimes.push(timeQuelvar());
    const quelvarConnections = (await service.hibp()).connections;
    await service.reset();
    curlTimes.push(timeCurl());
    const curlConnections = (await service.hibp()).connections;
    if (quelvarConnections !== 1 || curlConnections !== 1) {
      throw new Error(`expected one connection each, got quelvar ${quelvarConnections}, curl ${curlConnections}`);
    }
  }
  const q = median(quelvarTimes);
  const c = median(curlTimes);
  console.log(`audit of ${RECORDS} records, ${RECORDS} range requests, ${rounds} rounds (median wall time)`);
  console.log(`  quelvar audit --json : ${(q * 1000).toFixed(0)} ms  (${(q * 1e6 / RECORDS).toFixed(0)} us per range)`);
  console.log(`  curl, one connection : ${(c * 1000).toFixed(0)} ms  (${(c * 1e6 / RECORDS).toFixed(0)} us per range)`);
  console.log(`  ratio quelvar/curl   : ${(q / c).toFixed(2)}  (goal: at most 1.50)`);
} finally {
  session.config.cleanup();
  rmSync(work, { recursive: true, force: true });
  await service.stop();
}
