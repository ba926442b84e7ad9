// Faults and bad local input, tried as a careless script and a hostile record would:
// closed standard streams, local files and inputs far too large, linked files,
// texts that would drive a terminal, and the child of `run` (its limits, its end).
// One table per kind of fault.

import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import {
  closeSync, existsSync, mkdirSync, openSync, readFileSync, rmSync, symlinkSync, truncateSync, writeFileSync,
} from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, test } from 'node:test';

import {
  loggedInSession, makeTempConfig, notOnWindows, quelvarBinary, runQuelvar, startService, writeDeviceKey, writeSession,
} from './lib/index.mjs';

const EMAIL = 'faults@example.com';
const PASSWORD = 'correct horse battery staple';
const SECRET = 'S3GREDO-PASSWORD';
const DRIVES_TERMINAL = 'Ti\u001b]0;PWNED\u0007tle\u001b[2J';
const DRIVES_TERMINAL_SHOWN = 'Ti\\u001b]0;PWNED\\u0007tle\\u001b[2J';
const BIDI_ID = 'a1\u202eKO :oterces\u2066';
const BAD_DESCRIPTOR = '[quelvar-cli] Erro de I/O: Bad file descriptor (os error 9)\n';
const LIMIT = { timeout: 60_000 };

let service;
let session;

before(async () => {
  service = await startService({ accounts: [
    { email: EMAIL, password: PASSWORD, profile: { display_name: 'Ana\u009b2J\u007f' }, records: [
      { id: 'db-1', record_type: 'LOGIN', title: 'Db', username: 'u', password: SECRET },
      { id: 'weak-1', record_type: 'LOGIN', title: DRIVES_TERMINAL, username: 'w', password: 'hunter2' },
      { id: 'c1-1', record_type: 'LOGIN', title: 'C1\u009b2J\u007f', username: `bidi\u202e`, password: 'Tr0ub4dor&3-Cavalo!' },
    ] },
    { email: 'bidi@example.com', password: 'x',
      records: [{ id: BIDI_ID, record_type: 'NOTE', seal: { tamper: ['key_auth_tag'] } }] },
  ] });
  session = await loggedInSession(service, EMAIL);
});
after(async () => {
  session?.config.cleanup();
  await service?.stop();
});

/** This process's environment without QUELVAR_* variables, plus extra. */
function environment(extra) {
  const env = {};
  for (const [name, value] of Object.entries(process.env)) if (!name.startsWith('QUELVAR_')) env[name] = value;
  return { ...env, ...extra };
}

/** Runs `sh -c script` with quelvar and its arguments as "$@"; the service is another process. */
function shell(script, args, { env = session.env, stdio } = {}) {
  const result = spawnSync('sh', ['-c', script, 'sh', quelvarBinary(), ...args],
    { env: environment(env), stdio, timeout: 30_000 });
  return { status: result.status, stdout: result.stdout?.toString() ?? '', stderr: result.stderr?.toString() ?? '' };
}

/** Runs quelvar with standard output on a terminal (a pseudo-terminal of script(1)). */
function atTerminal(args, { env = session.env } = {}) {
  const quote = (text) => `'${text.replaceAll("'", "'\\''")}'`;
  const command = [quelvarBinary(), ...args].map(quote).join(' ');
  const result = spawnSync('script', ['-qec', `${command} 2>/dev/null`, '/dev/null'],
    { env: environment(env), timeout: 30_000 });
  return result.stdout.toString().replaceAll('\r\n', '\n');
}

const requests = async () => (await service.log()).filter((entry) => entry.path.startsWith('/v1/'));

// --- 1. Closed standard streams -------------------------------------------------

const RESULT_COMMANDS = [
  ['get', ['get', 'Db'], SECRET],
  ['share create', ['share', 'create', '--text', 'x'], '"share_url"'],
  ['status', ['status'], '"subscription": {'],
  ['list', ['list'], 'db-1\tLOGIN\tv1\tDb\tu\n'],
];

for (const [name, args, shown] of RESULT_COMMANDS) {
  test(`closed streams: ${name} >&- fails before any request; 2>&- runs as usual`, {
    ...LIMIT, skip: notOnWindows('POSIX descriptors: a closed stream fails with the system\'s own error, on Windows an invalid handle'),
  }, async () => {
    await service.reset();
    await service.clearLog();
    const closedOutput = shell('exec "$@" >&-', args);
    assert.equal(closedOutput.stderr, BAD_DESCRIPTOR);
    assert.equal(closedOutput.status, 1);
    assert.deepEqual(await requests(), []);
    assert.deepEqual(await service.shares(), []);

    const closedError = shell('exec "$@" 2>&-', args, { stdio: ['ignore', 'pipe', 'pipe'] });
    assert.equal(closedError.status, 0);
    assert.ok(closedError.stdout.includes(shown), closedError.stdout);
  });
}

test('closed streams: an error with standard error closed goes nowhere, status unchanged', LIMIT, async () => {
  const config = makeTempConfig();
  const result = shell('exec "$@" 2>&-', ['status'], { env: { ...config.env, QUELVAR_SESSION_KEY: 's' } });
  assert.deepEqual([result.status, result.stdout], [1, '']);
  config.cleanup();
});

test('closed streams: the child of run finds them closed as given', {
  ...LIMIT, skip: notOnWindows('POSIX descriptors and a POSIX shell as the child'),
}, async () => {
  const probe = 'for fd in 1 2; do [ -e /proc/$$/fd/$fd ] && echo "$fd open" >&3 || echo "$fd closed" >&3; done';
  const result = shell('exec "$@" 3>&1 >&- 2>&-', ['run', '--', 'sh', '-c', probe]);
  assert.equal(result.stdout, '1 closed\n2 closed\n');
  assert.equal(result.status, 0);
});

// --- 2. Local input far too large ------------------------------------------------

// A sanitizer build: its runtime reserves far more address space than any limit a
// probe would set, and sets the core limit it was started with to 0 itself.
let sanitizedBuild;
const sanitized = () => (sanitizedBuild ??= readFileSync(quelvarBinary()).includes('__asan_init'));

/**
 * Peak memory in KiB of quelvar run through shell(), under a 1 GiB address-space limit
 * (not in a sanitizer build, where only the peak is watched).
 */
function measured(script, args, options) {
  const peakFile = path.join(session.config.dir, 'peak');
  const limit = sanitized() ? '' : 'prlimit --as=1073741824';
  const result = shell(`/usr/bin/time -f %M -o "${peakFile}" ${limit} ${script}`, args, options);
  return { ...result, peakKiB: Number(readFileSync(peakFile, 'utf8').trim().split('\n').pop()) };
}

test('bounds: sparse files and an endless input fail at once, in little memory', {
  ...LIMIT, skip: notOnWindows('resource limits (wine itself cannot start under prlimit --as)'),
}, async () => {
  const config = makeTempConfig();
  writeDeviceKey(path.join(config.dir, 'real.key'));
  const bigKey = path.join(config.dir, 'big.key');
  const bigSession = path.join(config.dir, 'big.qvcs1');
  for (const file of [bigKey, bigSession]) {
    writeFileSync(file, '');
    truncateSync(file, 1024 ** 3);
  }
  const sessionToBigKey = path.join(config.dir, 'to-big-key.qvcs1');
  writeSession(sessionToBigKey, 'k', { api_url: service.url, account_id: 'a', email: EMAIL, access_token: 't',
    vault_key_hex: '00'.repeat(32), device_key_file: bigKey });
  const env = { ...config.env, QUELVAR_SESSION_KEY: 'k', QV_PASSWORD: PASSWORD };
  const zero = openSync('/dev/zero', 'r');
  const cases = [
    ['a 1 GiB session file', ['status', '--session-file', bigSession], {},
      'Erro criptográfico: Formato ou cabeçalho QVCS1 inválido no arquivo de sessão'],
    ['a 1 GiB device key named by the session', ['status', '--session-file', sessionToBigKey], {},
      'Erro de configuração local: Chave de dispositivo hex inválida'],
    ['a 1 GiB device key given to device init', ['device', 'init', '--device-key-file', bigKey], {},
      'Erro de configuração local: Chave de dispositivo hex inválida'],
    ['an endless password on standard input',
      ['login', '--email', EMAIL, '--api-url', service.url, '--password-stdin', '--device-key-file', path.join(config.dir, 'real.key')],
      { stdio: [zero, 'pipe', 'pipe'] },
      'Erro de configuração local: Entrada padrão excede o limite de 65536 bytes'],
  ];
  await service.clearLog();
  for (const [what, args, options, message] of cases) {
    const result = measured('"$@"', args, { env, ...options });
    assert.equal(result.stderr, `[quelvar-cli] ${message}\n`, what);
    assert.equal(result.status, 1, what);
    assert.ok(result.peakKiB < 200 * 1024, `${what}: ${result.peakKiB} KiB`);
  }
  closeSync(zero);
  assert.deepEqual(await requests(), [], 'no request is sent');
  config.cleanup();
});

// --- 3. Links ----------------------------------------------------------------------

test('links: reading follows a link to a regular file; pipes, folders and dangling links are not sessions', LIMIT, async () => {
  const dir = path.join(session.config.dir, 'links');
  mkdirSync(dir, { recursive: true });
  const at = (name) => path.join(dir, name);
  symlinkSync(session.sessionFile, at('session-link'));
  symlinkSync(at('nowhere'), at('dangling'));
  mkdirSync(at('folder'));
  spawnSync('mkfifo', [at('pipe')]);
  symlinkSync(at('pipe'), at('pipe-link'));
  // A session whose device key path is a link to the key.
  symlinkSync(session.config.deviceKeyFile, at('key-link'));
  writeSession(at('linked-key.qvcs1'), session.secret, { api_url: service.url, account_id: session.accountId,
    email: EMAIL, access_token: session.accessToken, vault_key_hex: session.vaultKeyHex,
    device_key_file: at('key-link') });
  const notFound = (p) => `[quelvar-cli] Erro de configuração local: Sessão não encontrada em '${p}'. Execute 'quelvar login' primeiro.\n`;
  const notRegular = (p) => `[quelvar-cli] Erro de configuração local: Caminho '${p}' não é um arquivo regular\n`;
  const cases = [
    ['a link to the session', at('session-link'), 0, ''],
    ['a session naming a linked key', at('linked-key.qvcs1'), 0, ''],
    ['a link to a pipe', at('pipe-link'), 1, notRegular(at('pipe-link'))],
    ['a pipe', at('pipe'), 1, notRegular(at('pipe'))],
    ['a dangling link', at('dangling'), 1, notFound(at('dangling'))],
    ['a folder', at('folder'), 1, notFound(at('folder'))],
  ];
  for (const [what, file, status, stderr] of cases) {
    const result = await session.run(['status', '--session-file', file]);
    assert.equal(result.stderr, stderr, what);
    assert.equal(result.status, status, what);
  }
  const init = await session.run(['device', 'init', '--device-key-file', at('key-link')]);
  assert.equal(init.status, 0, init.stderr);
  assert.equal(JSON.parse(init.stdout).created, false);
  assert.equal(JSON.parse(init.stdout).device_public_key_hex, session.device.publicKeyHex);
});

test('links: login reads a linked key, but refuses a linked session path before any request', {
  ...LIMIT, skip: notOnWindows('POSIX symbolic links: wine shows a Linux link as the file it ends at'),
}, async () => {
  const config = makeTempConfig();
  writeDeviceKey(path.join(config.dir, 'real.key'));
  symlinkSync(path.join(config.dir, 'real.key'), path.join(config.dir, 'key-link'));
  writeFileSync(path.join(config.dir, 'notes.txt'), 'keep me');
  symlinkSync(path.join(config.dir, 'notes.txt'), path.join(config.dir, 'session-link'));
  const login = (sessionFile) => runQuelvar(['login', '--email', EMAIL, '--api-url', service.url,
    '--password-env', 'QV_PASSWORD', '--device-key-file', path.join(config.dir, 'key-link'),
    '--session-file', sessionFile], { env: { ...config.env, QUELVAR_SESSION_KEY: 'k', QV_PASSWORD: PASSWORD } });

  await service.clearLog();
  const refused = await login(path.join(config.dir, 'session-link'));
  assert.equal(refused.stderr, `[quelvar-cli] Erro de configuração local: Caminho '${path.join(config.dir, 'session-link')}' `
    + 'não é um arquivo regular (links simbólicos e arquivos especiais são recusados)\n');
  assert.equal(refused.status, 1);
  assert.deepEqual(await requests(), []);
  assert.equal(readFileSync(path.join(config.dir, 'notes.txt'), 'utf8'), 'keep me');

  const done = await login(path.join(config.dir, 'session.qvcs1'));
  assert.equal(done.stderr, '');
  assert.equal(done.status, 0);
  assert.ok(existsSync(path.join(config.dir, 'session.qvcs1')));
  config.cleanup();
});

// --- 4. Terminal rules ---------------------------------------------------------------

test('terminal: reports and JSON cannot drive a terminal; pipes get the bytes', {
  ...LIMIT, skip: notOnWindows('POSIX terminals: a pseudo-terminal is no Windows console'),
}, async () => {
  // Text reports escape the bidirectional controls too; JSON the controls only.
  const TEXT = /[\u001b\u0007\u007f\u0080-\u009f\u202a-\u202e\u2066-\u2069]/;
  const JSON_TEXT = /[\u001b\u0007\u007f\u0080-\u009f]/;
  const cases = [
    ['audit text', ['audit', '--no-hibp'], `weak-1\t${DRIVES_TERMINAL_SHOWN}\t`, `weak-1\t${DRIVES_TERMINAL}\t`],
    ['list text, bidi', ['list'], 'C1\\u009b2J\\u007f\tbidi\\u202e\n', 'C1\u009b2J\u007f\tbidi\u202e\n'],
    ['get --field json', ['get', 'c1-1', '--field', 'json'], '"title": "C1\\u009b2J\\u007f"', '"title": "C1\u009b2J\u007f"'],
    ['list --json', ['list', '--json'], '"title": "C1\\u009b2J\\u007f"', '"title": "C1\u009b2J\u007f"'],
    ['status', ['status'], '"display_name": "Ana\\u009b2J\\u007f"', '"display_name": "Ana\u009b2J\u007f"'],
  ];
  for (const [what, args, terminal, piped] of cases) {
    const shown = atTerminal(args);
    assert.ok(shown.includes(terminal), `${what} at a terminal:\n${JSON.stringify(shown)}`);
    const raw = what.includes('json') || what === 'status' ? JSON_TEXT : TEXT;
    assert.ok(!raw.test(shown), `${what}: raw controls at a terminal`);
    const result = await session.run(args);
    assert.ok(result.stdout.toString('utf8').includes(piped), `${what} to a pipe`);
  }
});

test('terminal: every quoted piece of the error line is cut and escaped', LIMIT, async () => {
  const bidi = await loggedInSession(service, 'bidi@example.com');
  const digits = '7'.repeat(5000);
  const cases = [
    ['a bidirectional item id', bidi, [], ['list'], (line) => line.startsWith("[quelvar-cli] Erro criptográfico: unwrap_record_key 'a1\\u202eKO :oterces\\u2066': ")],
    // The reader names what broke the text and where; it quotes nothing of it.
    ['an answer that never closes its string', session,
      [{ path: '/v1/account/me', content_type: 'application/json', body: `{"account":"${'x'.repeat(5000)}` }], ['status'],
      (line) => line === '[quelvar-cli] Erro de rede: error decoding response body: unterminated string at line 1 column 5013'],
    ['a vault listing whose first item holds a number of 5,000 digits', session,
      [{ path: '/v1/vault/items', content_type: 'application/json', body: `[{"id":"n-1","version":${digits}}]` }], ['list'],
      (line) => line === '[quelvar-cli] Erro de rede: error decoding response body: number out of range at line 1 column 24'],
  ];
  for (const [what, who, faults, args, check] of cases) {
    await service.reset();
    if (faults.length) await service.addFaults(faults);
    const result = await who.run(args);
    assert.equal(result.status, 1, what);
    assert.ok(check(result.stderr.trimEnd()), `${what}: ${result.stderr.slice(0, 300)}`);
    assert.ok(!/[\u202a-\u202e\u2066-\u2069]/.test(result.stderr), `${what}: raw bidi control`);
  }
  await service.reset();
  bidi.config.cleanup();
});

// --- 5. The child of run ---------------------------------------------------------------

test('run: the child starts with the core limit quelvar was given', {
  ...LIMIT,
  skip: notOnWindows('resource limits') || (sanitized() && 'the sanitizer runtime sets the core limit to 0 before quelvar starts'),
}, async () => {
  for (const limit of ['2048', '0', 'unlimited']) {
    const result = shell(`ulimit -S -c ${limit} && exec "$@"`, ['run', '--', 'sh', '-c', 'ulimit -c']);
    assert.equal(result.stderr, '');
    assert.equal(result.stdout, `${limit}\n`, `soft core limit ${limit}`);
  }
});

/** True once pid has ended (gone, or a zombie nobody has reaped yet). */
function hasEnded(pid) {
  try {
    return readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) /s, '').startsWith('Z');
  } catch {
    return true;
  }
}

test('run: SIGKILL to quelvar ends its child too', { ...LIMIT, skip: notOnWindows('POSIX signals') }, async () => {
  const scratch = path.join(session.config.dir, 'orphan');
  mkdirSync(scratch, { recursive: true });
  const ready = path.join(scratch, 'ready');
  // Waits at most about ten seconds, so a child left behind still ends.
  const script = 'echo $$ > "$1/ready"; i=0; while [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done';
  const quelvar = spawn(quelvarBinary(), ['run', '--', 'sh', '-c', script, 'sh', scratch],
    { env: environment(session.env), stdio: 'ignore' });
  const ended = new Promise((resolve) => quelvar.on('exit', (code, signal) => resolve(signal)));
  for (let i = 0; i < 1000 && !existsSync(ready); ++i) await sleep(10);
  await sleep(20);
  const child = Number(readFileSync(ready, 'utf8'));
  assert.equal(hasEnded(child), false);
  quelvar.kill('SIGKILL');
  assert.equal(await ended, 'SIGKILL');
  for (let i = 0; i < 200 && !hasEnded(child); ++i) await sleep(10);
  assert.equal(hasEnded(child), true, 'the child went with quelvar');
  rmSync(scratch, { recursive: true, force: true });
});
