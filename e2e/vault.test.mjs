// The vault commands against the reference service: `list` (text and JSON),
// `get` of every field byte for byte, the service answers the client must refuse,
// and `run` with a child that reports the environment it was given.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startService, loggedInSession, notOnWindows, runWithChildEnvironment, UNDER_WINE } from './lib/index.mjs';

// The child of run in these tests is a POSIX program (sh, cat, node); on Windows it is
// the Windows build's probe program (QUELVAR_CHILD_PROBE), which writes its environment
// block or its arguments to a file and ends with the status it is told.
const CHILD_PROBE = process.env.QUELVAR_CHILD_PROBE;
const POSIX_CHILD = { skip: notOnWindows('POSIX programs (sh, cat) as the child of run') };
const ANY_CHILD = { skip: UNDER_WINE && !CHILD_PROBE ? 'not on Windows: QUELVAR_CHILD_PROBE names no probe program' : false };

const ERROR_LINE = '[quelvar-cli] ';
const AEAD = 'Falha na cifragem ou autenticação AEAD AES-256-GCM';

const VERA = {
  email: 'vera@example.com',
  password: 'correct horse battery staple',
  account_id: 'ACC-Vera-01',
  records: [
    { id: 'gh-0001', record_type: 'LOGIN', version: 3, title: 'GitHub', username: 'u', password: 'p' },
    { id: 'bank-0001', record_type: 'login', title: 'Banco', username: 'ana', password: 'abc',
      url: 'https://banco.test', notes: 'line1\nline2' },
    { id: 'bank-0002', record_type: 'LOGIN', title: 'BANCO', password: 'other' },
    { id: 'env-0001', record_type: 'note', version: -2, title: 'Env',
      notes: "# comment\n\nAPI_KEY = 'abc'\r\ndb.host=x\nQUOTED=\"a b\"\nexport SKIPPED=1" },
    { id: 'card-0001', record_type: 'card', title: 'Visa', number: '4111111111111111', content: 'CARD_PIN=1234' },
    { id: 'bytes-0001', record_type: 'CUSTOM', plaintext_base64: Buffer.from('hello\xff', 'latin1').toString('base64') },
    { id: 'arr-0001', record_type: 'NOTE', title: 'Array form', notes: 'A=1', seal: { as_array: true, extra: { favorite: true } } },
  ],
};

// Accounts whose vault the client must refuse, each with the message expected.
const REFUSED = [
  { email: 'dup@example.com', item: { id: 'd', record_type: 'NOTE', seal: { duplicate: ['id'] } },
    line: 'Erro retornado pela API QUELVAR: duplicate field `id`' },
  { email: 'frac@example.com', item: { id: 'f', record_type: 'NOTE', seal: { override_raw: { version: '3.0' } } },
    line: 'Erro retornado pela API QUELVAR: invalid type: floating point `3.0`, expected i64' },
  { email: 'missing@example.com', item: { id: 'm', record_type: 'NOTE', seal: { omit: ['key_nonce'] } },
    line: 'Erro retornado pela API QUELVAR: missing field `key_nonce`' },
  { email: 'tamper@example.com', item: { id: 'T-1', record_type: 'NOTE', seal: { tamper: ['auth_tag'] } },
    line: `Erro criptográfico: decrypt_vault_record 'T-1': ${AEAD}` },
  { email: 'moved@example.com', item: { id: 'M-1', record_type: 'NOTE', seal: { seal_as: { id: 'M-2' } } },
    line: `Erro criptográfico: unwrap_record_key 'M-1': ${AEAD}` },
  { email: 'nonce@example.com', item: { id: 'n', record_type: 'NOTE', seal: { override: { key_nonce: 'AAAAAAAAAAAAAA==' } } },
    line: 'Erro criptográfico: Nonce AES-GCM inválido: esperado 12 bytes, obteve 10' },
];

const GUARD = { email: 'guard@example.com', password: 'x', records: [
  { id: 'g-1', record_type: 'NOTE', title: 'Paths', notes: 'OK=1\npath=/tmp' },
  { id: 'g-2', record_type: 'LOGIN', title: 'Nul', password: 'a\u0000b' },
  { id: 'g-3', record_type: 'LOGIN', title: '1Password', username: 'u' },
] };

// Records any device of the account could have written: a document nested far past
// any sensible depth, and one with a NUL byte in the middle. Neither is one JSON
// document, so each is kept whole as text, and the vault stays usable.
const DEEP = '['.repeat(300_000);
const NUL_TAIL = '{"title":"U"}\u0000API_KEY=1';
const HOSTILE = { email: 'hostile@example.com', password: 'x', records: [
  { id: 'deep-1', record_type: 'NOTE', plaintext: DEEP },
  { id: 'nul-1', record_type: 'NOTE', plaintext: NUL_TAIL },
  { id: 'ok-1', record_type: 'LOGIN', title: 'Fine', username: 'u', password: 'p' },
] };

let service;
let vera;
let hostile;
let empty;
let guard;

before(async () => {
  service = await startService({ accounts: [
    VERA, GUARD, HOSTILE, { email: 'empty@example.com', password: 'x' },
    // One good item before the bad one: all or nothing.
    ...REFUSED.map(({ email, item }) => ({ email, password: 'x', records: [{ id: 'ok', record_type: 'NOTE' }, item] })),
  ] });
  vera = await loggedInSession(service, VERA.email);
  empty = await loggedInSession(service, 'empty@example.com');
  guard = await loggedInSession(service, GUARD.email);
  hostile = await loggedInSession(service, HOSTILE.email);
});
after(async () => { await service?.stop(); });

function assertFailure(result, line) {
  assert.equal(result.stdout.length, 0, 'nothing on standard output');
  assert.equal(result.stderr, `${ERROR_LINE}${line}\n`);
  assert.equal(result.status, 1);
}

async function lastVaultRequest() {
  const log = await service.log();
  return log.filter((entry) => entry.path === '/v1/vault/items').at(-1);
}

test('list prints one tab-separated line per record, in the service order', async () => {
  const result = await vera.run(['list']);
  assert.equal(result.stderr, '');
  assert.equal(result.status, 0);
  assert.equal(result.stdout.toString(), [
    'gh-0001\tLOGIN\tv3\tGitHub\tu',
    'bank-0001\tlogin\tv1\tBanco\tana',
    'bank-0002\tLOGIN\tv1\tBANCO\t',
    'env-0001\tnote\tv-2\tEnv\t',
    'card-0001\tcard\tv1\tVisa\t',
    'bytes-0001\tCUSTOM\tv1\tbytes-0001\t',
    'arr-0001\tNOTE\tv1\tArray form\t',
  ].map((line) => `${line}\n`).join(''));
});

test('list --json prints the summaries, never a password', async () => {
  const result = await vera.run(['list', '--json']);
  assert.equal(result.status, 0);
  const text = result.stdout.toString();
  assert.ok(text.endsWith('}\n]\n'));
  assert.ok(text.startsWith('[\n  {\n    "id": "gh-0001",\n    "record_type": "LOGIN",\n    "title": "GitHub",\n'));
  const summaries = JSON.parse(text);
  assert.equal(summaries.length, VERA.records.length);
  assert.deepEqual(summaries[1], {
    id: 'bank-0001', record_type: 'login', title: 'Banco', url: 'https://banco.test', username: 'ana', version: 1,
  });
  assert.deepEqual(Object.keys(summaries[3]), ['id', 'record_type', 'title', 'url', 'username', 'version']);
  assert.equal(summaries[3].version, -2);
  assert.ok(!text.includes('abc') && !text.includes('other'), 'no password or notes in the listing');
});

test('a record nested too deep or holding a NUL byte is kept as text; the vault stays usable', async () => {
  const list = await hostile.run(['list']);
  assert.equal(list.stderr, '');
  assert.equal(list.status, 0);
  assert.equal(list.stdout.toString(), 'deep-1\tNOTE\tv1\tdeep-1\t\nnul-1\tNOTE\tv1\tnul-1\t\nok-1\tLOGIN\tv1\tFine\tu\n');
  const deep = await hostile.run(['get', 'deep-1', '--field', 'notes']);
  assert.equal(deep.status, 0);
  assert.equal(deep.stdout.toString(), DEEP);
  const nul = await hostile.run(['get', 'nul-1', '--field', 'notes']);
  assert.equal(nul.status, 0);
  assert.equal(nul.stdout.toString(), NUL_TAIL);
  const json = await hostile.run(['get', 'nul-1', '--field', 'json']);
  assert.equal(json.status, 0);
  assert.deepEqual(JSON.parse(json.stdout.toString()).raw_json, { notes: NUL_TAIL, title: 'nul-1' });
  const fine = await hostile.run(['get', 'Fine']);
  assert.equal(fine.stdout.toString(), 'p');
});

test('list --type sends the trimmed, upper-cased filter and prints what comes back', async () => {
  const result = await vera.run(['list', '--type', ' note ']);
  assert.equal(result.status, 0);
  assert.equal((await lastVaultRequest()).target, '/v1/vault/items?record_type=NOTE');
  assert.equal(result.stdout.toString(), 'env-0001\tnote\tv-2\tEnv\t\narr-0001\tNOTE\tv1\tArray form\t\n');
});

test('an empty vault lists nothing as text and [] as JSON', async () => {
  const text = await empty.run(['list']);
  assert.equal(text.status, 0);
  assert.equal(text.stdout.length, 0);
  const json = await empty.run(['list', '--json']);
  assert.equal(json.status, 0);
  assert.equal(json.stdout.toString(), '[]\n');
});

test('get writes each text field exactly, with no line feed', async () => {
  const cases = [
    [['get', ' github '], 'p'],  // password by default; the query is trimmed
    [['get', 'bank-0001'], 'abc'],
    [['get', 'bank-0001', '--field', 'username'], 'ana'],
    [['get', 'BANK-0001', '--field', ' URL '], 'https://banco.test'],
    [['get', 'bank-0001', '--field', 'notes'], 'line1\nline2'],
    [['get', 'BANK-0002'], 'other'],
    [['get', 'GitHub', '--field', 'url'], ''],
    [['get', 'card-0001', '--field', 'notes'], 'CARD_PIN=1234'],
    [['get', 'bytes-0001', '--field', 'notes'], 'hello\u{fffd}'],
  ];
  for (const [args, expected] of cases) {
    const result = await vera.run(args);
    assert.equal(result.stderr, '', args.join(' '));
    assert.equal(result.status, 0);
    assert.deepEqual(result.stdout, Buffer.from(expected, 'utf8'), args.join(' '));
  }
});

test('get --field json prints the whole record in field order', async () => {
  const result = await vera.run(['get', 'card-0001', '--field', 'JSON']);
  assert.equal(result.status, 0);
  const text = result.stdout.toString();
  assert.equal(text, [
    '{',
    '  "id": "card-0001",',
    '  "record_type": "card",',
    '  "version": 1,',
    '  "title": "Visa",',
    '  "username": "",',
    '  "password": "",',
    '  "url": "",',
    '  "notes": "CARD_PIN=1234",',
    '  "raw_json": {',
    '    "content": "CARD_PIN=1234",',
    '    "number": "4111111111111111",',
    '    "title": "Visa"',
    '  }',
    '}',
    '',
  ].join('\n'));
});

test('get refuses ambiguous titles, unknown records and unknown fields, in that order', async () => {
  assertFailure(await vera.run(['get', 'banco']),
    "Erro de uso/argumentos: Múltiplos registros com título 'banco'; informe o UUID exato");
  assertFailure(await vera.run(['get', '  nada ', '--field', 'pass']),
    "Erro retornado pela API QUELVAR: Registro 'nada' não encontrado no cofre");
  assertFailure(await vera.run(['get', 'GitHub', '--field', ' PASS ']),
    "Erro de uso/argumentos: Campo inválido 'pass'; use password|username|url|notes|json");
});

test('a malformed or damaged item fails the whole command with nothing printed', async () => {
  for (const { email, line } of REFUSED) {
    const session = await loggedInSession(service, email);
    assertFailure(await session.run(['list', '--json']), line);
  }
});

test('a service refusal names the request', async () => {
  await service.addFault({ path: '/v1/vault/items', status: 503, body: { detail: 'em manutenção' }, times: 1 });
  assertFailure(await vera.run(['list', '--type', 'login']),
    'Erro retornado pela API QUELVAR: /v1/vault/items?record_type=LOGIN (HTTP 503): em manutenção');
});

test('run injects login fields and notes lines into the child only', ANY_CHILD, async () => {
  const names = ['GITHUB_USERNAME', 'GITHUB_PASSWORD', 'GITHUB_URL', 'API_KEY', 'QUOTED', 'DB_HOST', 'SKIPPED', 'INHERITED'];
  const result = await runWithChildEnvironment(vera, ['--record', 'github', '--record', 'env-0001'], names, { env: { INHERITED: 'yes' } });
  assert.equal(result.stderr, '');
  assert.equal(result.status, 0);
  assert.equal(result.stdout.toString(), [
    'GITHUB_USERNAME=u', 'GITHUB_PASSWORD=p', 'GITHUB_URL=-', 'API_KEY=abc', 'QUOTED=a b', 'DB_HOST=-', 'SKIPPED=-',
    'INHERITED=yes', '',
  ].join('\n'));
});

test('run without --record takes every record; the prefix and injected names replace inherited ones', ANY_CHILD, async () => {
  const names = ['CI_GITHUB_PASSWORD', 'CI_BANCO_PASSWORD', 'CI_BANCO_URL', 'CI_API_KEY', 'CI_CARD_PIN', 'CI_A'];
  const result = await runWithChildEnvironment(vera, ['--prefix', 'ci'], names, { env: { CI_A: 'inherited' } });
  assert.equal(result.status, 0);
  // Banco and BANCO both give CI_BANCO_PASSWORD: the later record wins.
  assert.equal(result.stdout.toString(), [
    'CI_GITHUB_PASSWORD=p', 'CI_BANCO_PASSWORD=other', 'CI_BANCO_URL=https://banco.test', 'CI_API_KEY=abc',
    'CI_CARD_PIN=1234', 'CI_A=1', '',
  ].join('\n'));
});

test('run passes the child exit code through and inherits standard input', POSIX_CHILD, async () => {
  const three = await vera.run(['run', '--record', 'GitHub', '--', 'sh', '-c', 'exit 3']);
  assert.equal(three.status, 3);
  assert.equal(three.stderr, '');
  // A POSIX exit status has 8 bits: "exit 300" reaches quelvar as 44, passed on unchanged.
  const wrapped = await vera.run(['run', '--', 'sh', '-c', 'exit 300']);
  assert.equal(wrapped.status, 44);
  const signalled = await vera.run(['run', '--', 'sh', '-c', 'kill -TERM $$']);
  assert.equal(signalled.status, 128 + 15);
  const echoed = await vera.run(['run', '--', 'cat'], { input: 'from stdin' });
  assert.equal(echoed.stdout.toString(), 'from stdin');
  assert.equal(echoed.status, 0);
});

test('on Windows run passes the child exit code through, and a crash as 255', {
  skip: !UNDER_WINE ? 'Windows only: the POSIX statuses are tested above' : ANY_CHILD.skip,
}, async () => {
  const three = await vera.run(['run', '--record', 'GitHub', '--', CHILD_PROBE, 'exit', '3']);
  assert.equal(three.status, 3);
  assert.equal(three.stderr, '');
  const crashed = await vera.run(['run', '--', CHILD_PROBE, 'exit', '0xC0000005']);
  assert.equal(crashed.status, 255);
});

test('refused names and values stop run before any child starts', ANY_CHILD, async () => {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'quelvar-run-'));
  const marker = path.join(dir, 'started');
  const cases = [
    [['--record', 'Paths'], "Erro de validação de segurança: Sobrescrita da variável protegida 'PATH' foi bloqueada por segurança"],
    [['--record', 'Nul'], "Erro de validação de segurança: Valor de variável 'NUL_PASSWORD' contém byte NUL proibido"],
    [['--record', '1password'], "Erro de validação de segurança: Nome de variável de ambiente inválido: '1PASSWORD_USERNAME'"],
    [['--record', 'nothing'], "Erro retornado pela API QUELVAR: Registro 'nothing' não encontrado no cofre"],
  ];
  try {
    for (const [args, line] of cases) {
      const touch = UNDER_WINE ? [CHILD_PROBE, 'args', marker] : ['touch', marker];
      assertFailure(await guard.run(['run', ...args, '--', ...touch]), line);
      assert.ok(!existsSync(marker), `no child for ${args.join(' ')}`);
    }
    // With a prefix the note line path=/tmp becomes APP_PATH, which is allowed.
    const allowed = await runWithChildEnvironment(guard, ['--record', 'Paths', '--prefix', 'app'], ['APP_PATH']);
    assert.equal(allowed.stdout.toString(), 'APP_PATH=/tmp\n');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('a program that cannot be found is an I/O error after the records were fetched', async () => {
  await service.clearLog();
  const missing = await vera.run(['run', '--', 'quelvar-no-such-program']);
  if (UNDER_WINE) {
    // The system's own text for ERROR_FILE_NOT_FOUND, which wine words otherwise than Windows.
    assert.equal(missing.stdout.length, 0);
    assert.match(missing.stderr, /^\[quelvar-cli\] Erro de I\/O: [^\n]+ \(os error 2\)\n$/);
    assert.equal(missing.status, 1);
  } else {
    assertFailure(missing, 'Erro de I/O: No such file or directory (os error 2)');
  }
  assert.equal((await lastVaultRequest()).status, 200);
});
