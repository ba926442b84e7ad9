// `quelvar login` against the reference service: the OPAQUE exchange with a real
// registration (@serenity-kit/opaque, Argon2id 64 MiB / 3 / 2), the device-approval
// and second-factor gates, the sources of the password and the code, the session
// file and the output record.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createDecipheriv, createHash } from 'node:crypto';
import { closeSync, existsSync, openSync, readFileSync, readSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import {
  startService, runQuelvar, makeTempConfig, writeDeviceKey, writeSession, quelvarBinary, SESSION_LABEL, notOnWindows,
  UNDER_WINE,
} from './lib/index.mjs';

const PASSWORD = 'correct horse battery staple';
const SESSION_SECRET = 'segredo-da-sessao-e2e';
const PROMPT = 'Código 2FA (TOTP 6 dígitos ou código de backup XXXX-XXXX): ';
const NOT_INTERACTIVE = '[quelvar-cli] Erro de uso/argumentos: Conta possui 2FA ativo; informe --mfa-code <CÓDIGO>, '
  + '--mfa-code-env <VAR> ou execute em terminal interativo.\n';
const notice = (code) => `[QUELVAR] Aprovação pré-login de novo dispositivo necessária! Código SAS: ${code} `
  + '— aprove em Dispositivos & Sessões no Web Vault.\n';

const account = (email, login) => ({ email, password: PASSWORD, ...(login ? { login } : {}) });
const mfa = (backup_codes = []) => ({ mfa: { totp_secret: 'JBSWY3DPEHPK3PXP', backup_codes } });
const SEED = {
  accounts: [
    account('plain@example.com'),
    account('gates@example.com', {
      device_approval: { pending_polls: 1, verification_code: '482913', expires_in: 60 }, ...mfa(),
    }),
    account('waiting@example.com', { device_approval: { pending_polls: -1, verification_code: 7, expires_in: 0 } }),
    account('totp@example.com', mfa()),
    account('file@example.com', mfa()),
    account('prompt@example.com', mfa(['7KQ2-M9XD'])),
    { ...account('wide@example.com'),
      profile: { account_id: 'acc-wide', email: 'wide@example.com', display_name: 'Ana \u{1F511} ok' } },
  ],
};

let service;
before(async () => { service = await startService(SEED); });
after(async () => { await service?.stop(); });

/** A fresh configuration folder with a device key; removed after the test. */
function freshConfig(t) {
  const config = makeTempConfig();
  t.after(() => config.cleanup());
  const device = writeDeviceKey(config.deviceKeyFile);
  const env = { ...config.env, QUELVAR_SESSION_KEY: SESSION_SECRET, QV_PASSWORD: PASSWORD };
  return { ...config, device, env };
}

const loginArgs = (email, ...extra) => ['login', '--email', email, '--api-url', service.url, ...extra];

/** The session record sealed in the session file, as the client wrote it. */
function openSession(file) {
  const sealed = readFileSync(file);
  assert.equal(sealed.subarray(0, 5).toString('ascii'), 'QVCS1');
  const key = createHash('sha256').update(SESSION_SECRET).digest();
  const decipher = createDecipheriv('aes-256-gcm', key, sealed.subarray(5, 17));
  decipher.setAAD(Buffer.from(SESSION_LABEL, 'ascii'));
  decipher.setAuthTag(sealed.subarray(sealed.length - 16));
  const plain = Buffer.concat([decipher.update(sealed.subarray(17, sealed.length - 16)), decipher.final()]);
  return JSON.parse(plain.toString('utf8'));
}

async function vaultKeyOf(email) {
  return (await service.accounts()).find((a) => a.email === email).vault_key_hex;
}

/** The requests of this test's login, as the service logged them. */
async function loginRequests() {
  return (await service.log()).filter((entry) => entry.path.startsWith('/v1/auth/'));
}

function expectAuthenticated(result, email, sessionFile) {
  assert.equal(result.stderr.includes('[quelvar-cli]'), false, result.stderr);
  assert.equal(result.status, 0, result.stderr);
  const record = JSON.parse(result.stdout.toString('utf8'));
  assert.deepEqual(Object.keys(record), ['account_id', 'email', 'session_file', 'status']);
  assert.equal(record.email, email);
  assert.equal(record.session_file, sessionFile);
  assert.equal(record.status, 'AUTHENTICATED');
  return record;
}

/** Runs quelvar with standard input read from a file (not a pipe, not a terminal). */
function runWithStdinFile(args, env, inputFile) {
  const fd = openSync(inputFile, 'r');
  return new Promise((resolve, reject) => {
    const child = spawn(quelvarBinary(), args, { env: { ...cleanEnv(), ...env }, stdio: [fd, 'pipe', 'pipe'] });
    const out = [];
    const err = [];
    child.stdout.on('data', (c) => out.push(c));
    child.stderr.on('data', (c) => err.push(c));
    child.on('error', reject);
    child.on('close', (status) => {
      // The file offset is shared with the child: what it read is no longer there.
      const rest = Buffer.alloc(64);
      const unread = readSync(fd, rest, 0, rest.length, null);
      closeSync(fd);
      resolve({ status, stdout: Buffer.concat(out), stderr: Buffer.concat(err).toString('utf8'), unread });
    });
  });
}

/**
 * Runs quelvar on a pseudo-terminal (util-linux `script`), typing `typed` into it. Under
 * wine the pseudo-terminal becomes the program's console; the keys are typed once wine
 * has had time to set it up.
 */
function runOnTerminal(args, env, typed) {
  const quote = (word) => `'${String(word).replaceAll("'", "'\\''")}'`;
  const commandLine = [quelvarBinary(), ...args].map(quote).join(' ');
  return new Promise((resolve, reject) => {
    const child = spawn('script', ['-q', '-e', '-c', commandLine, '/dev/null'], {
      env: { ...cleanEnv(), ...env }, stdio: ['pipe', 'pipe', 'pipe'],
    });
    const out = [];
    child.stdout.on('data', (c) => out.push(c));
    child.stderr.on('data', (c) => out.push(c));
    child.on('error', reject);
    child.on('close', (status) => resolve({ status, output: Buffer.concat(out).toString('utf8') }));
    setTimeout(() => child.stdin.end(typed), UNDER_WINE ? 2000 : 0);
  });
}

// The Enter key: a POSIX terminal gives a line feed, a console under wine wants CR.
const ENTER = UNDER_WINE ? '\r' : '\n';
// The prompt as a terminal shows it: wine's console draws its closing space as a move
// of the cursor.
const SHOWN_PROMPT = UNDER_WINE ? PROMPT.trimEnd() : PROMPT;

function cleanEnv() {
  return Object.fromEntries(Object.entries(process.env).filter(([name]) => !name.startsWith('QUELVAR_')));
}

test('plain login: three requests, session written, record printed', async (t) => {
  const config = freshConfig(t);
  await service.clearLog();
  const apiUrl = `${service.url}/`;
  const result = await runQuelvar(['login', '--email', ' plain@example.com ', '--api-url', apiUrl,
    '--password-env', 'QV_PASSWORD'], { env: config.env });
  const record = expectAuthenticated(result, ' plain@example.com ', config.shownSessionFile);
  assert.equal(result.stderr, '');

  const requests = await loginRequests();
  assert.deepEqual(requests.map((r) => `${r.method} ${r.path} ${r.status}`), [
    'POST /v1/auth/login/start 200', 'POST /v1/auth/login/finish 200', 'GET /v1/auth/recovery/envelope 200']);
  const [start, finish, envelope] = requests;
  const startBody = JSON.parse(start.body);
  assert.deepEqual(Object.keys(startBody), ['credential_request', 'username']);
  assert.match(startBody.credential_request, /^[0-9a-f]{192}$/);
  assert.equal(startBody.username, 'plain@example.com');
  assert.equal(start.dpop, null);
  const finishBody = JSON.parse(finish.body);
  assert.deepEqual(Object.keys(finishBody), ['credential_finalization', 'device_name', 'login_session_id', 'platform']);
  assert.match(finishBody.credential_finalization, /^[0-9a-f]{128}$/);
  assert.equal(finishBody.device_name, 'QUELVAR CLI');
  assert.equal(finishBody.platform, 'CLI');
  assert.deepEqual(finish.dpop, { ok: true, key_x: config.device.x, ath: false });
  assert.deepEqual(envelope.dpop, { ok: true, key_x: config.device.x, ath: true });

  const session = openSession(config.sessionFile);
  assert.deepEqual(Object.keys(session),
    ['api_url', 'account_id', 'email', 'access_token', 'vault_key_hex', 'device_key_file']);
  assert.equal(session.api_url, apiUrl);
  assert.equal(session.account_id, record.account_id);
  assert.equal(session.email, ' plain@example.com ');
  assert.equal(session.vault_key_hex, await vaultKeyOf('plain@example.com'));
  assert.equal(session.device_key_file, config.shownDeviceKeyFile);

  // The token works, bound to this device.
  const status = await runQuelvar(['status'], { env: config.env });
  assert.equal(status.status, 0, status.stderr);
  assert.equal(JSON.parse(status.stdout).account.email, 'plain@example.com');
});

test('wrong password: rejected before finish, existing session untouched', async (t) => {
  const config = freshConfig(t);
  writeSession(config.sessionFile, SESSION_SECRET, {
    api_url: service.url, account_id: 'a', email: 'e', access_token: 't', vault_key_hex: '00'.repeat(32),
    device_key_file: config.deviceKeyFile,
  });
  const before = readFileSync(config.sessionFile);
  await service.clearLog();
  const result = await runQuelvar(loginArgs('plain@example.com', '--password-env', 'QV_WRONG'),
    { env: { ...config.env, QV_WRONG: 'correct horse battery stapler' } });
  assert.equal(result.status, 1);
  assert.equal(result.stdout.length, 0);
  assert.equal(result.stderr,
    '[quelvar-cli] Erro criptográfico: OPAQUE login_finish: Credencial ou envelope de autenticação rejeitado\n');
  assert.deepEqual(readFileSync(config.sessionFile), before);
  assert.deepEqual((await loginRequests()).map((r) => r.path), ['/v1/auth/login/start']);
});

test('device approval, then the second factor from --mfa-code', async (t) => {
  const config = freshConfig(t);
  await service.clearLog();
  const { code } = await service.totp('gates@example.com');
  const started = Date.now();
  const result = await runQuelvar(loginArgs('gates@example.com', '--password-env', 'QV_PASSWORD',
    '--mfa-code', code), { env: config.env });
  expectAuthenticated(result, 'gates@example.com', config.shownSessionFile);
  assert.equal(result.stderr, notice('482913'));
  assert.ok(Date.now() - started >= 4000, 'two approval polls, 2 s apart');

  const requests = await loginRequests();
  assert.deepEqual(requests.map((r) => `${r.path} ${r.status}`), [
    '/v1/auth/login/start 200', '/v1/auth/login/finish 200',
    '/v1/auth/login/device-approval/complete 202', '/v1/auth/login/device-approval/complete 200',
    '/v1/auth/login/mfa 200', '/v1/auth/recovery/envelope 200']);
  for (const r of requests.slice(1, 5)) assert.deepEqual(r.dpop, { ok: true, key_x: config.device.x, ath: false });
  assert.deepEqual(Object.keys(JSON.parse(requests[2].body)), ['approval_id', 'approval_token']);
  assert.deepEqual(JSON.parse(requests[4].body).totp_code, code);
  assert.equal(openSession(config.sessionFile).vault_key_hex, await vaultKeyOf('gates@example.com'));
});

test('approval time-out: expires_in 0 ends the login at the first 202', async (t) => {
  const config = freshConfig(t);
  await service.clearLog();
  const result = await runQuelvar(loginArgs('waiting@example.com', '--password-env', 'QV_PASSWORD'),
    { env: config.env });
  assert.equal(result.status, 1);
  assert.equal(result.stdout.length, 0);
  // A verification code that is not text is shown as dashes.
  assert.equal(result.stderr, `${notice('------')}[quelvar-cli] Erro retornado pela API QUELVAR: `
    + 'Tempo limite aguardando aprovação pré-login do novo dispositivo.\n');
  const approvals = (await loginRequests()).filter((r) => r.path === '/v1/auth/login/device-approval/complete');
  assert.deepEqual(approvals.map((r) => r.status), [202]);
  assert.equal(existsSync(config.sessionFile), false);
});

test('--mfa-code with blanks around it sends the code alone', async (t) => {
  const config = freshConfig(t);
  await service.clearLog();
  const { code } = await service.totp('totp@example.com');
  const result = await runQuelvar(loginArgs('totp@example.com', '--password-env', 'QV_PASSWORD',
    '--totp-code', ` \t${code}  `), { env: config.env });
  expectAuthenticated(result, 'totp@example.com', config.shownSessionFile);
  const mfaRequest = (await loginRequests()).find((r) => r.path === '/v1/auth/login/mfa');
  assert.equal(JSON.parse(mfaRequest.body).totp_code, code);
});

test('--mfa-code-env naming an unset variable is never read when no code is asked', async (t) => {
  const config = freshConfig(t);
  const result = await runQuelvar(loginArgs('plain@example.com', '--password-env', 'QV_PASSWORD',
    '--mfa-code-env', 'QV_NO_SUCH_CODE'), { env: { ...config.env, QV_NO_SUCH_CODE: undefined } });
  expectAuthenticated(result, 'plain@example.com', config.shownSessionFile);
});

test('second factor needed, standard input a file: refused without reading it', async (t) => {
  const config = freshConfig(t);
  const input = path.join(config.dir, 'code.txt');
  writeFileSync(input, '123456\n');
  await service.clearLog();
  const result = await runWithStdinFile(loginArgs('file@example.com', '--password-env', 'QV_PASSWORD'),
    config.env, input);
  assert.equal(result.status, 1);
  assert.equal(result.stdout.length, 0);
  assert.equal(result.stderr, NOT_INTERACTIVE);
  assert.equal(result.unread, 7, 'the file was not read');
  assert.equal((await loginRequests()).some((r) => r.path === '/v1/auth/login/mfa'), false);
  assert.equal(existsSync(config.sessionFile), false);
});

test('second factor typed at the prompt of an interactive terminal', async (t) => {
  const config = freshConfig(t);
  await service.clearLog();
  const result = await runOnTerminal(loginArgs('prompt@example.com', '--password-env', 'QV_PASSWORD'),
    config.env, ` 7kq2-m9xd ${ENTER}`);
  assert.equal(result.status, 0, result.output);
  assert.ok(result.output.includes(SHOWN_PROMPT), result.output);
  assert.ok(result.output.includes('"status": "AUTHENTICATED"'), result.output);
  const mfaRequest = (await loginRequests()).find((r) => r.path === '/v1/auth/login/mfa');
  assert.equal(JSON.parse(mfaRequest.body).totp_code, '7kq2-m9xd');
  assert.equal(openSession(config.sessionFile).email, 'prompt@example.com');
});

// A character outside the BMP typed at a console comes as two UTF-16 units, which must
// stay one character; the service's refusal of the code is beside the point here.
test('a second factor typed with a character outside the BMP reaches the service whole', async (t) => {
  const config = freshConfig(t);
  await service.clearLog();
  const result = await runOnTerminal(loginArgs('prompt@example.com', '--password-env', 'QV_PASSWORD'),
    config.env, `k\u{1F511}y${ENTER}`);
  assert.ok(result.output.includes(SHOWN_PROMPT), result.output);
  const mfaRequest = (await loginRequests()).find((r) => r.path === '/v1/auth/login/mfa');
  assert.ok(mfaRequest, result.output);
  assert.equal(JSON.parse(mfaRequest.body).totp_code, 'k\u{1F511}y');
});

// Text for a console goes out as UTF-16 (WriteConsoleW); a character outside the BMP is
// two units that must go out together. Wine's console shows such a character as U+FFFD.
test('a record with a character outside the BMP is written to a terminal', async (t) => {
  const config = freshConfig(t);
  const login = await runQuelvar(loginArgs('wide@example.com', '--password-env', 'QV_PASSWORD'), { env: config.env });
  assert.equal(login.status, 0, login.stderr);
  const result = await runOnTerminal(['status'], config.env, '');
  assert.equal(result.status, 0, result.output);
  if (UNDER_WINE) assert.match(result.output, /"display_name": "Ana \uFFFD{1,2} ok"/, result.output);
  else assert.ok(result.output.includes('"display_name": "Ana \u{1F511} ok"'), result.output);
});

test('password from standard input loses its CRLF line ending', async (t) => {
  const config = freshConfig(t);
  const result = await runQuelvar(loginArgs('plain@example.com', '--password-stdin'),
    { env: { ...config.env, QV_PASSWORD: undefined }, input: `${PASSWORD}\r\n` });
  expectAuthenticated(result, 'plain@example.com', config.shownSessionFile);
});
