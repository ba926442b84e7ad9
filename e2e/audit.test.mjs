// `quelvar audit` against the development service: reuse, the k-anonymous range
// check (only 5 hex digits leave the machine, one request per distinct prefix, all
// over one connection), the summary upload and the exit status.

import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { startService, loggedInSession } from './lib/index.mjs';

const sha1 = (text) => createHash('sha1').update(text, 'utf8').digest('hex').toUpperCase();

const STRONG = 'Tr0ub4dor&3-Cavalo!';       // strong, never breached
const BREACHED = 'hunter2';                  // weak and in the corpus
const login = (id, password) => ({ id, record_type: 'LOGIN', title: `T ${id}`, username: `u-${id}`, password });

const SEED = {
  breached_passwords: { [BREACHED]: 17 },
  breach_corpus: [
    // The same password listed again in lower case with a "+" count, and junk lines.
    `${sha1(BREACHED).toLowerCase()}:+4`,
    `${sha1(BREACHED).slice(0, 5)}not-a-suffix:9`,
    `${sha1(BREACHED).slice(0, 5)}${'0'.repeat(35)}:abc`,
  ],
  accounts: [
    { email: 'notes@example.com', password: 'x', records: [{ id: 'n1', record_type: 'NOTE', title: 'N', content: 'x' }] },
    { email: 'pair@example.com', password: 'x', records: [login('a', STRONG), login('b', STRONG)] },
    {
      email: 'mixed@example.com', password: 'x',
      records: [login('weak', BREACHED), login('r1', STRONG), login('r2', STRONG),
        login('case', STRONG.toUpperCase()), { id: 'n', record_type: 'NOTE', title: 'nota', content: 'sem senha' }],
    },
  ],
};

let service;
const sessions = {};
before(async () => {
  service = await startService(SEED);
  for (const email of ['notes@example.com', 'pair@example.com', 'mixed@example.com']) {
    sessions[email.split('@')[0]] = await loggedInSession(service, email);
  }
});
after(async () => {
  for (const s of Object.values(sessions)) s.config.cleanup();
  await service?.stop();
});
beforeEach(async () => { await service.reset(); });

async function audit(who, args = []) {
  const run = await sessions[who].run(['audit', ...args]);
  return { ...run, out: run.stdout.toString('utf8') };
}

const rangeTargets = async () => (await service.log()).filter((e) => e.path.startsWith('/v1/security/hibp-range/'));

test('a vault without passwords scores 100 and asks for no range', async () => {
  const run = await audit('notes');
  assert.equal(run.status, 0, run.stderr);
  assert.equal(run.out, 'HEALTH_SCORE=100/100 TOTAL=0 WEAK=0 REUSED=0 COMPROMISED=0 HIBP=true\n');
  assert.equal((await service.hibp()).requests, 0);
});

test('two records with one password are both reused and need one range request', async () => {
  const run = await audit('pair', ['--json']);
  assert.equal(run.status, 0, run.stderr);
  const report = JSON.parse(run.out);
  assert.deepEqual(Object.keys(report), ['total_items', 'weak_passwords', 'reused_passwords', 'compromised_passwords',
    'health_score', 'hibp_checked', 'blind_prefixes_queried', 'summary_saved', 'vulnerable_items']);
  assert.equal(report.total_items, 2);
  assert.equal(report.reused_passwords, 2);
  assert.equal(report.blind_prefixes_queried, 1);
  assert.equal(report.health_score, 52);  // 100 - 2400/50
  assert.deepEqual(report.vulnerable_items.map((i) => [i.id, i.is_reused]), [['a', true], ['b', true]]);
  assert.deepEqual(Object.keys(report.vulnerable_items[0]), ['id', 'title', 'username', 'entropy_bits',
    'score_0_to_100', 'tier', 'is_weak', 'is_reused', 'breach_count']);
  const hibp = await service.hibp();
  assert.deepEqual(hibp.prefixes, [sha1(STRONG).slice(0, 5)]);
});

test('the text report lists vulnerable items and the exit status flags breached passwords', async () => {
  const run = await audit('mixed', ['--fail-on-compromised']);
  assert.equal(run.status, 3, run.stderr);
  const lines = run.out.split('\n');
  // weak: breached and weak; r1/r2: reused; "case" differs only in letter case, so it is no reuse.
  assert.equal(lines[0], 'HEALTH_SCORE=41/100 TOTAL=4 WEAK=1 REUSED=2 COMPROMISED=1 HIBP=true');
  assert.match(lines[1], /^weak\tT weak\tCRITICAL\t\d+bits\tweak=true\treused=false\thibp=21$/);  // 17 | 4
  assert.match(lines[2], /^r1\tT r1\tSTRONG\t\d+bits\tweak=false\treused=true\thibp=0$/);
  assert.match(lines[3], /^r2\tT r2\tSTRONG\t\d+bits\tweak=false\treused=true\thibp=0$/);
  assert.deepEqual(lines.slice(4), ['']);
  assert.ok(!run.out.includes(BREACHED) && !run.out.includes(STRONG), 'no password in the report');

  const plain = await audit('mixed');
  assert.equal(plain.status, 0, 'without --fail-on-compromised the status stays 0');
});

test('only 5-digit prefixes reach the service, each once, all over one connection', async () => {
  const run = await audit('mixed');
  assert.equal(run.status, 0, run.stderr);
  const targets = (await rangeTargets()).map((e) => e.target);
  const expected = [...new Set([BREACHED, STRONG, STRONG.toUpperCase()].map((p) => sha1(p).slice(0, 5)))];
  assert.deepEqual(targets, expected.map((p) => `/v1/security/hibp-range/${p}`));
  for (const entry of await rangeTargets()) {
    assert.equal(entry.headers['x-quelvar-crypto-suite'], 'QUELVAR_PQC_V2');
    assert.equal(entry.dpop.ok, true);
  }
  const everything = JSON.stringify(await service.log());
  for (const password of [BREACHED, STRONG]) {
    assert.ok(!everything.includes(sha1(password).slice(5)), 'no suffix is ever sent');
    assert.ok(!everything.includes(sha1(password).slice(5).toLowerCase()));
  }
  const hibp = await service.hibp();
  assert.equal(hibp.requests, expected.length);
  assert.equal(hibp.connections, 1);
});

test('--no-hibp sends no range request and cannot fail on compromised passwords', async () => {
  const run = await audit('mixed', ['--no-hibp', '--json', '--fail-on-compromised']);
  assert.equal(run.status, 0, run.stderr);
  const report = JSON.parse(run.out);
  assert.equal(report.hibp_checked, false);
  assert.equal(report.compromised_passwords, 0);
  assert.equal(report.blind_prefixes_queried, 0);
  assert.ok(report.vulnerable_items.every((i) => i.breach_count === 0));
  assert.equal((await service.hibp()).requests, 0);
});

test('--save-summary stores the four counts as a sorted compact object', async () => {
  const run = await audit('mixed', ['--save-summary', '--json']);
  assert.equal(run.status, 0, run.stderr);
  assert.equal(JSON.parse(run.out).summary_saved, true);
  const [saved] = await service.auditSummaries();
  assert.equal(saved.body_text, '{"compromised_passwords":1,"reused_passwords":2,"total_items":4,"weak_passwords":1}');
  const put = (await service.log()).at(-1);
  assert.equal(put.method, 'PUT');
  assert.equal(put.path, '/v1/security/audit-summary');

  const unsaved = await audit('mixed', ['--json']);
  assert.equal(JSON.parse(unsaved.out).summary_saved, false);
});

test('a failing range request or summary upload ends the audit with nothing printed', async () => {
  await service.addFault({ path: `/v1/security/hibp-range/${sha1(STRONG).slice(0, 5)}`, status: 503, body: { detail: 'corpus offline' } });
  const ranged = await audit('mixed', ['--save-summary']);
  assert.equal(ranged.status, 1);
  assert.equal(ranged.out, '');
  assert.equal(ranged.stderr,
    `[quelvar-cli] Erro retornado pela API QUELVAR: /v1/security/hibp-range/${sha1(STRONG).slice(0, 5)} (HTTP 503): corpus offline\n`);
  assert.equal((await service.auditSummaries()).length, 0, 'no summary after a failed range');

  await service.clearFaults();
  await service.addFault({ method: 'PUT', path: '/v1/security/audit-summary', status: 500, body: 'boom' });
  const summary = await audit('mixed', ['--save-summary']);
  assert.equal(summary.status, 1);
  assert.equal(summary.out, '');
  assert.equal(summary.stderr, '[quelvar-cli] Erro retornado pela API QUELVAR: /v1/security/audit-summary (HTTP 500): boom\n');
});

test('a request whose kept-alive connection is cut unanswered is sent once and ends the audit', async () => {
  // Each request follows another on the same connection; the fault reads it and cuts
  // the connection once. Sent again on a fresh connection it would be answered.
  const cases = [
    { method: 'GET', path: `/v1/security/hibp-range/${sha1(BREACHED).slice(0, 5)}`, args: [] },
    { method: 'PUT', path: '/v1/security/audit-summary', args: ['--save-summary'] },
  ];
  for (const { method, path, args } of cases) {
    await service.reset();
    await service.addFault({ method, path, drop_connection: true, times: 1 });
    const run = await audit('mixed', args);
    assert.equal(run.stderr, '[quelvar-cli] Erro de rede: Server returned nothing (no headers, no data)\n', path);
    assert.equal(run.status, 1);
    assert.equal(run.out, '');
    const log = await service.log();
    const sent = log.filter((e) => e.method === method && e.path === path);
    assert.equal(sent.length, 1, `${method} ${path} arrived ${sent.length} times`);
    assert.equal(sent[0].connection_id, log[0].connection_id, 'on the connection of the vault listing');
    assert.equal(log.at(-1), sent.at(-1), 'nothing after it');
    assert.equal((await service.auditSummaries()).length, 0);
  }
});
