// Driver of audit_vs_curl.sh: 2,000 vault records whose passwords all have different
// SHA-1 prefixes, audited by quelvar (2,000 range requests over its one connection,
// one after another, each signed with a fresh proof), against one `curl -K` process
// fetching the same 2,000 range URLs one after another on one kept-alive connection
// without proofs (the baseline), and once more with the same headers quelvar sends,
// proofs made beforehand (what the headers alone cost a plain download).
//
// The development service makes the account and answers every request once; its
// answers (the vault listing and the 2,000 ranges) are then served byte for byte by
// fixed_answer_server.mjs, which costs next to nothing per request, so the timings
// are the clients' own. Both clients run alternately, several rounds; medians are
// printed, with quelvar's ratio to each curl baseline.
//
// Usage: node bench/audit_vs_curl.mjs QUELVAR_BINARY [ROUNDS] [OTHER_QUELVAR]
//   OTHER_QUELVAR: a second binary (an older build, say), timed in the same rounds.

import { spawn, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startService, loggedInSession, makeDpopProof, writeSession } from '../e2e/lib/index.mjs';

const RECORDS = 2000;
const [binary, roundsText = '5', other] = process.argv.slice(2);
const rounds = Number.parseInt(roundsText, 10);
if (!binary) {
  console.error('usage: node bench/audit_vs_curl.mjs QUELVAR_BINARY [ROUNDS] [OTHER_QUELVAR]');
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

// Every answer the audit needs, as the development service gives it.
async function captured(urlPath, extraHeaders = {}) {
  const url = `${service.url}${urlPath}`;
  const answer = await service.request('GET', urlPath, undefined, {
    authorization: `DPoP ${session.accessToken}`,
    dpop: makeDpopProof(session.device, 'GET', url, session.accessToken),
    ...extraHeaders,
  });
  if (answer.status !== 200) throw new Error(`GET ${urlPath}: HTTP ${answer.status} ${answer.text}`);
  return answer.text;
}
const answers = { '/v1/vault/items': await captured('/v1/vault/items') };
for (const { prefix } of entries) {
  const rangePath = `/v1/security/hibp-range/${prefix}`;
  answers[rangePath] = await captured(rangePath, { 'x-quelvar-crypto-suite': 'QUELVAR_PQC_V2' });
}
await service.stop();
const answersFile = path.join(work, 'answers.json');
writeFileSync(answersFile, JSON.stringify(answers));

const server = spawn(process.execPath, [fileURLToPath(new URL('./fixed_answer_server.mjs', import.meta.url)), answersFile],
  { stdio: ['pipe', 'pipe', 'inherit'] });
const serverUrl = await new Promise((resolve, reject) => {
  let out = '';
  server.stdout.setEncoding('utf8');
  server.stdout.on('data', (text) => {
    out += text;
    const line = out.split('\n').find((l) => l.startsWith('FIXED_ANSWER_SERVER_URL='));
    if (line) resolve(line.slice('FIXED_ANSWER_SERVER_URL='.length).trim());
  });
  server.on('exit', (code) => reject(new Error(`fixed answer server exited (${code})`)));
});
writeSession(session.sessionFile, session.secret, {
  api_url: serverUrl, account_id: session.accountId, email: session.email, access_token: session.accessToken,
  vault_key_hex: session.vaultKeyHex, device_key_file: session.config.deviceKeyFile,
});

function control(method, urlPath) {
  return new Promise((resolve, reject) => {
    const req = http.request(`${serverUrl}${urlPath}`, { method, agent: false }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (t) => { text += t; });
      res.on('end', () => resolve(JSON.parse(text)));
    });
    req.on('error', reject);
    req.end();
  });
}

// Wall time, and the processor time (user + system) the program itself used: on a
// busy machine the wall time swings with everything else that runs, the processor
// time much less.
const CPU_MARK = 'QUELVAR_BENCH_CPU';
function timed(command, args, options = {}) {
  const started = process.hrtime.bigint();
  const run = spawnSync('/usr/bin/time', ['-f', `${CPU_MARK} %U %S`, command, ...args], { maxBuffer: 64 * 1024 * 1024, ...options });
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  const stderr = run.stderr.toString('utf8');
  const mark = stderr.lastIndexOf(CPU_MARK);
  const [user, system] = stderr.slice(mark + CPU_MARK.length).trim().split(' ').map(Number);
  return { run, seconds, cpu: user + system, stderr: stderr.slice(0, mark) };
}

function timeQuelvar(quelvar = binary) {
  const { run, seconds, cpu, stderr } = timed(quelvar, ['audit', '--json'], { env: { ...process.env, ...session.env } });
  if (run.status !== 0) throw new Error(`quelvar audit failed (${run.status}): ${stderr}`);
  const report = JSON.parse(run.stdout.toString('utf8'));
  if (report.blind_prefixes_queried !== RECORDS) throw new Error(`expected ${RECORDS} prefixes, got ${report.blind_prefixes_queried}`);
  return { seconds, cpu };
}

// One curl invocation, one URL group per range. With headers: fresh proofs (the
// service refuses a replayed jti), made before the clock starts.
function timeCurl(withHeaders) {
  const lines = [];
  for (const [i, { prefix }] of entries.entries()) {
    const url = `${serverUrl}/v1/security/hibp-range/${prefix}`;
    if (i > 0) lines.push('next');
    lines.push(`url = "${url}"`, 'output = "/dev/null"', 'fail');
    if (withHeaders) {
      lines.push(`header = "Authorization: DPoP ${session.accessToken}"`,
        `header = "dpop: ${makeDpopProof(session.device, 'GET', url, session.accessToken)}"`,
        'header = "X-Quelvar-Crypto-Suite: QUELVAR_PQC_V2"');
    }
  }
  const config = path.join(work, 'curl.config');
  writeFileSync(config, `${lines.join('\n')}\n`);
  const { run, seconds, cpu, stderr } = timed('curl', ['--silent', '--show-error', '--config', config]);
  if (run.status !== 0) throw new Error(`curl failed (${run.status}): ${stderr}`);
  return { seconds, cpu };
}

try {
  const quelvarTimes = [];
  const curlTimes = [];
  const headedTimes = [];
  const otherTimes = [];
  timeQuelvar();  // warm-up: page cache
  timeCurl(false);
  for (let round = 0; round < rounds; round += 1) {
    await control('POST', '/__reset');
    quelvarTimes.push(timeQuelvar());
    const quelvarStats = await control('GET', '/__stats');
    await control('POST', '/__reset');
    curlTimes.push(timeCurl(false));
    const curlStats = await control('GET', '/__stats');
    await control('POST', '/__reset');
    headedTimes.push(timeCurl(true));
    const headedStats = await control('GET', '/__stats');
    if (other) otherTimes.push(timeQuelvar(other));
    if (quelvarStats.connections !== 1 || curlStats.connections !== 1 || headedStats.connections !== 1) {
      throw new Error(`expected one connection each, got quelvar ${quelvarStats.connections}, curl ${curlStats.connections}`);
    }
    if (quelvarStats.requests !== RECORDS + 1 || curlStats.requests !== RECORDS || headedStats.requests !== RECORDS) {
      throw new Error(`unexpected request counts: quelvar ${quelvarStats.requests}, curl ${curlStats.requests}`);
    }
  }
  const wall = (times) => median(times.map((t) => t.seconds));
  const cpu = (times) => median(times.map((t) => t.cpu));
  const q = wall(quelvarTimes);
  const c = wall(curlTimes);
  const h = wall(headedTimes);
  const least = (times) => Math.min(...times.map((t) => t.seconds));
  const ms = (times) => times.map((t) => (t.seconds * 1000).toFixed(0)).join(' ');
  console.log(`audit of ${RECORDS} records, ${RECORDS} range requests, ${rounds} rounds, fixed-answer server (medians)`);
  console.log(`  quelvar audit --json : ${(q * 1000).toFixed(0)} ms wall (${(q * 1e6 / RECORDS).toFixed(0)} us per range; runs ${ms(quelvarTimes)}), ${(cpu(quelvarTimes) * 1000).toFixed(0)} ms processor`);
  console.log(`  curl -K, no proofs   : ${(c * 1000).toFixed(0)} ms wall (${(c * 1e6 / RECORDS).toFixed(0)} us per range; runs ${ms(curlTimes)}), ${(cpu(curlTimes) * 1000).toFixed(0)} ms processor`);
  console.log(`  curl -K, same headers: ${(h * 1000).toFixed(0)} ms wall (${(h * 1e6 / RECORDS).toFixed(0)} us per range; runs ${ms(headedTimes)}), ${(cpu(headedTimes) * 1000).toFixed(0)} ms processor`);
  if (other) {
    const o = wall(otherTimes);
    console.log(`  other quelvar        : ${(o * 1000).toFixed(0)} ms wall (runs ${ms(otherTimes)}), ${(cpu(otherTimes) * 1000).toFixed(0)} ms processor; ` +
      `ratio ${(o / c).toFixed(2)} wall median, ${(least(otherTimes) / least(curlTimes)).toFixed(2)} wall minimum`);
  }
  // Both baselines side by side: the plain download (the goal's measure) and the same
  // download carrying quelvar's headers, whose difference is what sending the headers
  // costs curl. What making the 2,000 proofs costs is bench/cli_dpop_proof's figure
  // times 2,000: it is in quelvar's time and in neither baseline.
  const ratios = (base) => `${(q / wall(base)).toFixed(2)} wall median, ` +
    `${(least(quelvarTimes) / least(base)).toFixed(2)} wall minimum, ${(cpu(quelvarTimes) / cpu(base)).toFixed(2)} processor`;
  console.log(`  ratio quelvar/curl, no proofs   : ${ratios(curlTimes)}  (goal: wall at most 1.50)`);
  console.log(`  ratio quelvar/curl, same headers: ${ratios(headedTimes)}`);
} finally {
  session.config.cleanup();
  rmSync(work, { recursive: true, force: true });
  server.stdin.end();
  server.kill();
}
