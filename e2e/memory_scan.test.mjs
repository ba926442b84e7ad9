// While the child of `run` runs, quelvar's whole memory (read through /proc/PID/mem,
// which needs root) holds no piece of a secret: not the access token nor the
// Authorization value that carried it, not the vault key, not a record's password or
// plaintext. Every copy quelvar, its JSON readers and its libraries made was wiped
// when it was released. Only the session secret may remain, in quelvar's own
// environment.
//
// A secret of 16 bytes or more counts as found when any 16 bytes of it in a row are
// found (a window starting at every byte); a shorter one is looked for whole.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { closeSync, existsSync, mkdtempSync, openSync, readFileSync, readSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, test } from 'node:test';

import { loggedInSession, notOnWindows, quelvarBinary, startService } from './lib/index.mjs';

const AS_ROOT = process.getuid?.() === 0;
const WINDOW = 16;

/** Printable random text of `length` characters, unlike anything else in memory. */
const randomText = (length) => randomBytes(length).toString('base64url').slice(0, length);

// A note of KEY=VALUE lines (run injects each) with bytes that are not UTF-8 among
// them: the reader repairs them into U+FFFD, which makes the text grow as it is read.
const NOT_UTF8_NOTE = Buffer.concat([
  Buffer.from(`NOTE_TOKEN=${randomText(40)}`), Buffer.from([0xff, 0xfe]), Buffer.from(randomText(40)),
  Buffer.from([0xc3]), Buffer.from(`${randomText(40)}\nNOTE_OTHER=${randomText(30)}`), Buffer.from([0x80]),
  Buffer.from(randomText(30)),
]);
const lossy = (bytes) => Buffer.from(bytes.toString('utf8'), 'utf8');  // invalid bytes → U+FFFD, as quelvar does
const PASSWORD_25 = randomText(25);

const CASES = [
  {
    name: 'a one-record vault, its record named: the record password, in no piece',
    tokenLength: undefined,
    selection: ['--record', 'db-1'],
    records: [{ id: 'db-1', record_type: 'LOGIN', title: 'Banco', username: 'u', password: PASSWORD_25 }],
    secrets: () => ({ 'record password': Buffer.from(PASSWORD_25) }),
  },
  {
    // An integer past 64 bits: the quick reader refuses the document and the general
    // reader reads it.
    name: 'a record the general reader reads: the record password, in no piece',
    tokenLength: undefined,
    selection: ['--record', 'db-1'],
    records: [{ id: 'db-1', record_type: 'LOGIN', plaintext:
      `{"title":"Banco","username":"u","password":"${PASSWORD_25}","n":123456789012345678901234567890}` }],
    secrets: () => ({ 'record password': Buffer.from(PASSWORD_25) }),
  },
  {
    name: 'a 700-character token, a short password and a record that is not UTF-8: in no piece',
    tokenLength: 700,
    selection: [],
    records: [
      { id: 'db-1', record_type: 'LOGIN', title: 'Banco', username: 'u', password: randomText(40) },
      { id: 'pin-1', record_type: 'LOGIN', title: 'Cofre', username: 'v', password: randomText(11) },
      { id: 'note-1', record_type: 'NOTE', plaintext_base64: NOT_UTF8_NOTE.toString('base64') },
    ],
    secrets: ({ records }) => ({
      'record password': Buffer.from(records[0].password),
      'short password': Buffer.from(records[1].password),
      'note not UTF-8, as stored': NOT_UTF8_NOTE,
      'note not UTF-8, repaired': lossy(NOT_UTF8_NOTE),
    }),
  },
];

/** Every readable mapping of pid, as [start, end] byte offsets. */
function readableRegions(pid) {
  return readFileSync(`/proc/${pid}/maps`, 'utf8').trim().split('\n')
    .map((line) => line.split(/\s+/))
    .filter(([, perms, , , , name]) => perms.startsWith('r') && name !== '[vvar]' && name !== '[vsyscall]')
    .map(([range]) => range.split('-').map((hex) => BigInt(`0x${hex}`)));
}

/**
 * Looks for pieces of secrets. Any 16 bytes in a row of a secret cover one 8-byte
 * block at a multiple of 8 in memory, so memory is read 8 bytes at a time and only a
 * block that occurs in a secret is looked at further: how far the match reaches on
 * both sides.
 */
class PieceFinder {
  constructor(secrets) {
    this.whole = [];  // [name, bytes] searched whole: shorter than a window
    this.blocks = new Map();  // low 32 bits of an 8-byte piece → [{ name, secret, at }]
    for (const [name, secret] of Object.entries(secrets)) {
      if (secret.length < WINDOW) {
        this.whole.push([name, secret]);
        continue;
      }
      for (let at = 0; at + 8 <= secret.length; ++at) {
        const low = secret.readUInt32LE(at);
        if (!this.blocks.has(low)) this.blocks.set(low, []);
        this.blocks.get(low).push({ name, secret, at });
      }
    }
  }

  /** Adds to found the names of the secrets a piece of which is in bytes. */
  scan(bytes, found) {
    for (const [name, secret] of this.whole) if (bytes.includes(secret)) found.add(name);
    const end = bytes.length - 8;
    for (let offset = 0; offset <= end; offset += 8) {
      const candidates = this.blocks.get(bytes.readUInt32LE(offset));
      if (candidates === undefined) continue;
      for (const { name, secret, at } of candidates) {
        if (found.has(name) || bytes.readUInt32LE(offset + 4) !== secret.readUInt32LE(at + 4)) continue;
        let before = 0;
        while (before < at && offset - before > 0 && bytes[offset - before - 1] === secret[at - before - 1]) ++before;
        let afterward = 8;
        while (at + afterward < secret.length && offset + afterward < bytes.length &&
               bytes[offset + afterward] === secret[at + afterward]) ++afterward;
        if (before + afterward >= WINDOW) found.add(name);
      }
    }
  }
}

/** The names of `secrets` a piece of which is anywhere in pid's memory. */
function scanMemory(pid, secrets) {
  const finder = new PieceFinder(secrets);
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
      finder.scan(buffer.subarray(0, read), found);
    }
  } finally {
    closeSync(mem);
  }
  return [...found].sort();
}

test('the scan finds a piece of a secret wherever it starts, and nothing that is not one', () => {
  const secret = Buffer.from(randomText(40));
  const finder = new PieceFinder({ long: secret, short: Buffer.from('pin-4821') });
  for (const start of [0, 1, 7, 13, 24]) {
    for (const shift of [0, 3, 8]) {
      const found = new Set();
      finder.scan(Buffer.concat([Buffer.alloc(64 + shift, 0x2e), secret.subarray(start, start + WINDOW),
        Buffer.alloc(64, 0x2e)]), found);
      assert.deepEqual([...found], ['long'], `start ${start}, shift ${shift}`);
    }
  }
  const found = new Set();
  finder.scan(Buffer.concat([Buffer.alloc(61, 0x2e), secret.subarray(5, 5 + WINDOW - 1), Buffer.from('.pin-482.')]),
    found);
  assert.deepEqual([...found], []);
  finder.scan(Buffer.from('....pin-4821....'), found);
  assert.deepEqual([...found], ['short']);
});

describe('while the child of run runs, quelvar holds no piece of a secret', {
  skip: notOnWindows('/proc') || (AS_ROOT ? false : 'reading another process\'s memory needs root'),
}, () => {
  for (const scanCase of CASES) {
    describe(scanCase.name, () => {
      const email = 'nara@example.com';
      let service;
      let session;
      let scratch;

      before(async () => {
        service = await startService({ accounts: [{ email, password: 'x', records: scanCase.records }] });
        session = await loggedInSession(service, email, { tokenLength: scanCase.tokenLength });
        scratch = mkdtempSync(path.join(os.tmpdir(), 'quelvar-scan-'));
      });
      after(async () => {
        await service?.stop();
        if (scratch) rmSync(scratch, { recursive: true, force: true });
      });

      test('only the session secret is found', { timeout: 60_000 }, async () => {
        const env = {};
        for (const [name, value] of Object.entries(process.env)) if (!name.startsWith('QUELVAR_')) env[name] = value;
        Object.assign(env, session.env);
        const script = 'echo $$ > "$1/ready"; i=0; while [ ! -e "$1/stop" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done';
        const quelvar = spawn(quelvarBinary(), ['run', ...scanCase.selection, '--', 'sh', '-c', script, 'sh', scratch],
          { env, stdio: ['ignore', 'pipe', 'pipe'] });
        const err = [];
        quelvar.stderr.on('data', (chunk) => err.push(chunk));
        const done = new Promise((resolve) => quelvar.on('close', (status) => resolve(status)));

        const ready = path.join(scratch, 'ready');
        for (let i = 0; i < 1000 && !existsSync(ready); ++i) await sleep(10);
        assert.ok(existsSync(ready), Buffer.concat(err).toString());
        // quelvar lets go of its secrets just after the child starts; on a busy machine
        // the child can be ready first.
        await sleep(300);
        let found;
        try {
          found = scanMemory(quelvar.pid, {
            // Its pieces cover the Authorization value that carried it too.
            'access token': Buffer.from(session.accessToken),
            'vault key, hex': Buffer.from(session.vaultKeyHex),
            'vault key': Buffer.from(session.vaultKeyHex, 'hex'),
            ...scanCase.secrets(scanCase),
            // In the environment quelvar was given: shows that the scan sees its memory.
            'session secret': Buffer.from(session.secret),
          });
        } finally {
          rmSync(ready);
          closeSync(openSync(path.join(scratch, 'stop'), 'w'));
        }
        assert.equal(await done, 0, Buffer.concat(err).toString());
        assert.deepEqual(found, ['session secret']);
      });
    });
  }
});
