// While the child of `run` runs, quelvar's whole memory (read through /proc/PID/mem,
// which needs root) holds neither the access token nor the Authorization value that
// carried it: every copy quelvar, its JSON reader and libcurl made was wiped when it
// was released. Only the session secret may remain, in quelvar's own environment.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { closeSync, existsSync, mkdtempSync, openSync, readFileSync, readSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, test } from 'node:test';

import { loggedInSession, notOnWindows, quelvarBinary, startService } from './lib/index.mjs';

const EMAIL = 'nara@example.com';
const PASSWORD = 'record-password-4c1f9e';
const AS_ROOT = process.getuid?.() === 0;

let service;
let session;
let scratch;

before(async () => {
  service = await startService({ accounts: [{ email: EMAIL, password: 'x', records: [
    { id: 'db-1', record_type: 'LOGIN', title: 'Banco', username: 'u', password: PASSWORD },
  ] }] });
  session = await loggedInSession(service, EMAIL);
  scratch = mkdtempSync(path.join(os.tmpdir(), 'quelvar-scan-'));
});
after(async () => {
  await service?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

/** Every readable mapping of pid, as [start, end] byte offsets. */
function readableRegions(pid) {
  return readFileSync(`/proc/${pid}/maps`, 'utf8').trim().split('\n')
    .map((line) => line.split(/\s+/))
    .filter(([, perms, , , , name]) => perms.startsWith('r') && name !== '[vvar]' && name !== '[vsyscall]')
    .map(([range]) => range.split('-').map((hex) => BigInt(`0x${hex}`)));
}

/** The names of `needles` found anywhere in pid's memory. */
function scanMemory(pid, needles) {
  const found = new Set();
  const mem = openSync(`/proc/${pid}/mem`, 'r');
  try {
    for (const [start, end] of readableRegions(pid)) {
      const buffer = Buffer.alloc(Number(end - start));
      let read = 0;
      try {
        read = readSync(mem, buffer, 0, buffer.length, start);
      } catch {
        continue;  // a mapping that cannot be read (a guard page)
      }
      const bytes = buffer.subarray(0, read);
      for (const [name, needle] of Object.entries(needles)) if (bytes.includes(needle)) found.add(name);
    }
  } finally {
    closeSync(mem);
  }
  return [...found];
}

test('while the child of run runs, quelvar holds no copy of the access token', {
  timeout: 30_000,
  skip: notOnWindows('/proc') || (AS_ROOT ? false : 'reading another process\'s memory needs root'),
}, async () => {
  const env = {};
  for (const [name, value] of Object.entries(process.env)) if (!name.startsWith('QUELVAR_')) env[name] = value;
  Object.assign(env, session.env);
  const script = 'echo $$ > "$1/ready"; i=0; while [ ! -e "$1/stop" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done';
  const quelvar = spawn(quelvarBinary(), ['run', '--record', 'db-1', '--', 'sh', '-c', script, 'sh', scratch],
    { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const err = [];
  quelvar.stderr.on('data', (chunk) => err.push(chunk));
  const done = new Promise((resolve) => quelvar.on('close', (status) => resolve(status)));

  const ready = path.join(scratch, 'ready');
  for (let i = 0; i < 1000 && !existsSync(ready); ++i) await sleep(10);
  assert.ok(existsSync(ready), Buffer.concat(err).toString());
  const found = scanMemory(quelvar.pid, {
    'access token': Buffer.from(session.accessToken),
    'Authorization value': Buffer.from(`DPoP ${session.accessToken}`),
    // In the environment quelvar was given: shows that the scan sees its memory.
    'session secret': Buffer.from(session.secret),
  });
  rmSync(ready);
  closeSync(openSync(path.join(scratch, 'stop'), 'w'));
  assert.equal(await done, 0, Buffer.concat(err).toString());
  assert.deepEqual(found, ['session secret']);
});
