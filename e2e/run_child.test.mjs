// `run` owns its child to the end: signals sent to quelvar while the child runs,
// and the descriptors the child receives (only those quelvar itself was given,
// never its connection to the service).

import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, test } from 'node:test';

import { loggedInSession, notOnWindows, quelvarBinary, startService } from './lib/index.mjs';

const EMAIL = 'rita@example.com';
// A child that waits to be stopped, for at most about ten seconds: should quelvar
// leave it behind, it still ends and the test fails instead of hanging.
const WAIT_TO_BE_STOPPED = 'i=0; while [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done';
const LIMIT = { timeout: 30_000, skip: notOnWindows('POSIX signals and descriptors, a POSIX shell as the child') };

let service;
let session;
let scratch;

before(async () => {
  service = await startService({ accounts: [{ email: EMAIL, password: 'x', records: [
    { id: 'gh-1', record_type: 'LOGIN', title: 'GitHub', username: 'u', password: 'p' },
  ] }] });
  session = await loggedInSession(service, EMAIL);
  scratch = mkdtempSync(path.join(os.tmpdir(), 'quelvar-run-'));
});
after(async () => {
  await service?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

/**
 * Starts `quelvar run -- sh -c script` with the session's environment and `stdio`
 * (`child` in place of sh -c script and the scratch folder: that program and its
 * arguments). With `ignored` (signal names without SIG), Perl sets those signals ignored and then
 * execs quelvar, as a shell's `&`, nohup or a supervisor would leave them.
 * Resolves `done` to { status, signal, stdout, stderr } when quelvar ends.
 */
function startRun(script, { stdio = ['ignore', 'pipe', 'pipe'], ignored, child = ['sh', '-c', script, 'sh', scratch] } = {}) {
  const env = {};
  for (const [name, value] of Object.entries(process.env)) if (!name.startsWith('QUELVAR_')) env[name] = value;
  Object.assign(env, session.env);
  let command = [quelvarBinary(), 'run', '--', ...child];
  if (ignored) {
    const perl = `$SIG{$_} = 'IGNORE' for split /,/, shift; exec @ARGV or die "exec: $!"`;
    command = ['perl', '-e', perl, ignored.join(','), ...command];
  }
  const quelvar = spawn(command[0], command.slice(1), { env, stdio });
  const out = [];
  const err = [];
  quelvar.stdout.on('data', (chunk) => out.push(chunk));
  quelvar.stderr.on('data', (chunk) => err.push(chunk));
  const done = new Promise((resolve) => quelvar.on('close', (status, signal) => resolve({
    status, signal, stdout: Buffer.concat(out).toString(), stderr: Buffer.concat(err).toString(),
  })));
  return { quelvar, done };
}

/** Waits for the child to write its pid to $1/ready, then returns that pid. */
async function childReady() {
  const ready = path.join(scratch, 'ready');
  for (let i = 0; i < 1000 && !existsSync(ready); ++i) await sleep(10);
  await sleep(20);  // the file is written before the line ends
  const pid = Number(readFileSync(ready, 'utf8'));
  rmSync(ready);
  return pid;
}

function isRunning(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

test('SIGTERM to quelvar reaches the child, and quelvar returns the child\'s status', LIMIT, async () => {
  const { quelvar, done } = startRun(
    `trap 'echo stopped > "$1/term"; exit 42' TERM; echo $$ > "$1/ready"; ${WAIT_TO_BE_STOPPED}`);
  const child = await childReady();
  quelvar.kill('SIGTERM');
  const result = await done;
  assert.equal(result.stderr, '');
  assert.equal(result.status, 42);
  assert.equal(readFileSync(path.join(scratch, 'term'), 'utf8'), 'stopped\n');
  assert.equal(isRunning(child), false);
});

test('SIGHUP is passed on too; a child ended by it gives 128 + 1', LIMIT, async () => {
  const { quelvar, done } = startRun(`echo $$ > "$1/ready"; ${WAIT_TO_BE_STOPPED}`);
  const child = await childReady();
  quelvar.kill('SIGHUP');
  const result = await done;
  assert.equal(result.status, 128 + 1);
  assert.equal(result.signal, null);
  assert.equal(isRunning(child), false, 'no child is left behind');
});

test('SIGINT and SIGQUIT to quelvar alone end nothing: the child finishes and its status counts', LIMIT, async () => {
  const { quelvar, done } = startRun('echo $$ > "$1/ready"; sleep 0.5; exit 3');
  await childReady();
  quelvar.kill('SIGINT');
  quelvar.kill('SIGQUIT');
  const result = await done;
  assert.equal(result.signal, null);
  assert.equal(result.status, 3);
});

test('the child gets exactly the descriptors quelvar was given', LIMIT, async () => {
  // Descriptor 3 is a pipe from this test, as a build tool's job server would pass;
  // whatever this test process itself inherited passes along too.
  const stdio = ['ignore', 'pipe', 'pipe', 'pipe'];
  const given = spawnSync('sh', ['-c', 'ls /proc/$$/fd'], { stdio }).stdout.toString();
  assert.match(given, /^0\n1\n2\n(.*\n)*3\n/);
  for (let run = 0; run < 4; ++run) {
    const { done } = startRun('ls /proc/$$/fd', { stdio });
    const result = await done;
    assert.equal(result.stderr, '');
    assert.equal(result.status, 0);
    assert.equal(result.stdout, given, `run ${run}`);
  }
});

// Signals a parent left ignored before it started quelvar (Perl sets them, then execs
// quelvar): the child inherits each as ignored and quelvar still collects its status.
// The child reports its own ignored set from /proc: awk, as Perl and the shells set
// SIGCHLD for themselves.
function ignoredSignals(statusText) {
  const mask = BigInt(`0x${/^SigIgn:\s*([0-9a-f]+)$/m.exec(statusText)[1]}`);
  return (signal) => ((mask >> BigInt(os.constants.signals[signal] - 1)) & 1n) === 1n;
}

const reportAndExit = (status) => ['awk', `{ print } END { exit ${status} }`, '/proc/self/status'];

const INHERITED_DISPOSITIONS = [
  // A background job: the child ignores them too, and sending them to itself ends nothing.
  { ignored: ['INT', 'QUIT'], status: 4,
    child: () => ['sh', '-c', 'kill -INT $$; kill -QUIT $$; exec "$@"', 'sh', ...reportAndExit(4)] },
  // nohup: a SIGHUP sent to quelvar ends neither quelvar nor the child.
  { ignored: ['HUP'], status: 5, send: 'SIGHUP',
    child: () => ['sh', '-c', 'echo $$ > "$0/ready"; sleep 0.3; exec "$@"', scratch, ...reportAndExit(5)] },
  // Some supervisors: the kernel would reap the child by itself.
  { ignored: ['CHLD'], status: 3, child: () => reportAndExit(3) },
];

for (const { ignored, child, status, send } of INHERITED_DISPOSITIONS) {
  test(`started with SIG${ignored.join(' and SIG')} ignored: the child inherits it, and its status comes back`, LIMIT, async () => {
    const { quelvar, done } = startRun(undefined, { ignored, child: child() });
    if (send) {
      await childReady();
      quelvar.kill(send);
    }
    const result = await done;
    assert.equal(result.stderr, '');
    assert.equal(result.signal, null);
    assert.equal(result.status, status);
    const isIgnored = ignoredSignals(result.stdout);
    for (const signal of ignored) assert.ok(isIgnored(`SIG${signal}`), `SIG${signal} ignored in the child`);
    // Only those: what quelvar ignores or handles for itself is not passed on.
    for (const signal of ['SIGINT', 'SIGQUIT', 'SIGHUP', 'SIGTERM', 'SIGCHLD', 'SIGPIPE'].filter((s) => !ignored.includes(s.slice(3))))
      assert.ok(!isIgnored(signal), `${signal} not ignored in the child`);
  });
}
