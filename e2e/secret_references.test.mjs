// Files that name secrets instead of holding them: `run --env-file` and `inject`,
// against the reference service, and the README's worked example.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, lstatSync, mkdtempSync, readFileSync, rmSync, statSync, symlinkSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startService, loggedInSession, notOnWindows, REPO_ROOT, runWithChildEnvironment, UNDER_WINE } from './lib/index.mjs';

const ANY_CHILD = { skip: UNDER_WINE && !process.env.QUELVAR_CHILD_PROBE ? 'not on Windows: QUELVAR_CHILD_PROBE names no probe program' : false };
const ERROR_LINE = '[quelvar-cli] ';
const MALFORMED_HINT = '; use qv://<registro>/<campo>';

const NINA = { email: 'nina@example.com', password: 'x', records: [
  { id: 'gh-1', record_type: 'LOGIN', title: 'GitHub', username: 'nina', password: 'gh-secret' },
  { id: 'db-1', record_type: 'LOGIN', title: 'Banco/Prod', username: 'app', password: 'db secret', url: 'postgres://db' },
  { id: 'tw-1', record_type: 'LOGIN', title: 'Twin', password: 'one' },
  { id: 'tw-2', record_type: 'LOGIN', title: 'TWIN', password: 'two' },
  { id: 'env-1', record_type: 'NOTE', title: 'Env', notes: 'REGION=eu\nTOKEN=from-notes' },
] };

let service;
let nina;
let scratch;

before(async () => {
  service = await startService({ accounts: [NINA] });
  nina = await loggedInSession(service, NINA.email);
  scratch = mkdtempSync(path.join(os.tmpdir(), 'quelvar-refs-'));
});
after(async () => {
  await service?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

function file(name, content) {
  const where = path.join(scratch, name);
  writeFileSync(where, content);
  return where;
}

function assertFailure(result, line) {
  assert.equal(result.stdout.length, 0, 'nothing on standard output');
  assert.equal(result.stderr, `${ERROR_LINE}${line}\n`);
  assert.equal(result.status, 1);
}

async function vaultFetches() {
  return (await service.log()).filter((entry) => entry.path === '/v1/vault/items').length;
}

test('run --env-file: plain values and references mixed, and only the files\' variables', ANY_CHILD, async () => {
  const env = file('mixed.env', [
    '# which secret goes where',
    'GH_USER=qv://GitHub/username',
    'DB_PASSWORD="qv://Banco%2FProd/ Password "',
    'DB_URL = qv://db-1/URL',
    'REGION=sa-east-1',
    'PLAIN=https://example.test/?a=b#c',
    '',
  ].join('\n'));
  const names = ['GH_USER', 'DB_PASSWORD', 'DB_URL', 'REGION', 'PLAIN', 'GITHUB_PASSWORD', 'TOKEN'];
  const result = await runWithChildEnvironment(nina, ['--env-file', env], names);
  assert.equal(result.stderr, '');
  assert.equal(result.status, 0);
  assert.equal(result.stdout.toString(), [
    'GH_USER=nina', 'DB_PASSWORD=db secret', 'DB_URL=postgres://db', 'REGION=sa-east-1',
    'PLAIN=https://example.test/?a=b#c', 'GITHUB_PASSWORD=-', 'TOKEN=-', '',
  ].join('\n'));
});

test('run --env-file: two files where the later wins, after the records of --record', ANY_CHILD, async () => {
  const first = file('first.env', 'TOKEN=qv://GitHub/password\nA=first\nB=first\n');
  const second = file('second.env', 'B=second\n');
  const names = ['TOKEN', 'A', 'B', 'REGION', 'GITHUB_PASSWORD'];
  const files = await runWithChildEnvironment(nina, ['--env-file', first, '--env-file', second], names);
  assert.equal(files.status, 0);
  assert.equal(files.stdout.toString(), 'TOKEN=gh-secret\nA=first\nB=second\nREGION=-\nGITHUB_PASSWORD=-\n');

  // The record's notes give TOKEN and REGION; the file comes after and wins for TOKEN.
  const both = await runWithChildEnvironment(nina, ['--env-file', first, '--record', 'Env', '--record', 'GitHub'], names);
  assert.equal(both.stderr, '');
  assert.equal(both.status, 0);
  assert.equal(both.stdout.toString(), 'TOKEN=gh-secret\nA=first\nB=first\nREGION=eu\nGITHUB_PASSWORD=gh-secret\n');
});

test('run --env-file: every refusal comes before any child starts', ANY_CHILD, async () => {
  const marker = path.join(scratch, 'started');
  const name = (f) => `'${path.join(scratch, f)}'`;
  const cases = [
    ['protected.env', 'OK=1\npath=qv://GitHub/password\n',
      "Erro de validação de segurança: Sobrescrita da variável protegida 'PATH' foi bloqueada por segurança"],
    ['missing-record.env', 'X=qv://Nada/password\n', "Erro retornado pela API QUELVAR: Registro 'Nada' não encontrado no cofre"],
    ['twins.env', 'X=qv://twin/password\n',
      "Erro de uso/argumentos: Múltiplos registros com título 'twin'; informe o UUID exato"],
    ['field.env', 'X=qv://GitHub/Senha\n', "Erro de uso/argumentos: Campo inválido 'senha'; use password|username|url|notes|json"],
    ['malformed.env', '# ok\nA=1\nX=qv://GitHub\n',
      `Erro de uso/argumentos: Referência de segredo malformada em ${name('malformed.env')}, linha 3${MALFORMED_HINT}`],
    ['trailing.env', 'X=qv://GitHub/password and more\n',
      `Erro de uso/argumentos: Referência de segredo malformada em ${name('trailing.env')}, linha 1${MALFORMED_HINT}`],
  ];
  const touch = UNDER_WINE ? [process.env.QUELVAR_CHILD_PROBE, 'args', marker] : ['touch', marker];
  for (const [fileName, content, line] of cases) {
    const result = await nina.run(['run', '--env-file', file(fileName, content), '--', ...touch]);
    assertFailure(result, line);
    assert.ok(!result.stderr.includes('and more'), 'the line\'s value is never shown');
    assert.ok(!existsSync(marker), `no child for ${fileName}`);
  }
  const absent = path.join(scratch, 'absent.env');
  assertFailure(await nina.run(['run', '--env-file', absent, '--', ...touch]),
    `Erro de configuração local: Arquivo de ambiente '${absent}' não encontrado`);
  assert.ok(!existsSync(marker), 'no child for a missing file');
});

test('the README example works as written', { skip: notOnWindows('./deploy is a POSIX shell script') }, async () => {
  const demo = await startService(path.join(REPO_ROOT, 'devservice', 'seeds', 'demo.json'));
  const dir = mkdtempSync(path.join(os.tmpdir(), 'quelvar-readme-'));
  try {
    const session = await loggedInSession(demo, 'demo@example.com');
    copyFileSync(path.join(REPO_ROOT, '.env.example'), path.join(dir, '.env.example'));
    writeFileSync(path.join(dir, 'deploy'), '#!/bin/sh\nprintf "%s|%s|%s|%s\\n" "$GITHUB_USER" "$GITHUB_TOKEN" "$BANK_PASSWORD" "$DEPLOY_REGION"\n',
      { mode: 0o755 });
    const result = await session.run(['run', '--env-file', '.env.example', '--', './deploy'], { cwd: dir });
    assert.equal(result.stderr, '');
    assert.equal(result.status, 0);
    assert.equal(result.stdout.toString(), 'demo-dev|q8#Lr2!vZt6@Wm1$Xk9|Brasil@2014|sa-east-1\n');
  } finally {
    await demo.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});

test('inject: standard input to standard output, every reference from one fetch', async () => {
  const template = 'user: {{qv://GitHub/username}}\npass: {{ qv://gh-1/PASSWORD }}\ndb: {{\tqv://Banco%2FProd/url }}\n' +
    'kept: {{ other }} }} {{\n\u00e9\u0000\n';
  const before = await vaultFetches();
  const result = await nina.run(['inject'], { input: template });
  assert.equal(result.stderr, '');
  assert.equal(result.status, 0);
  assert.equal(result.stdout.toString(), 'user: nina\npass: gh-secret\ndb: postgres://db\nkept: {{ other }} }} {{\n\u00e9\u0000\n');
  assert.equal(await vaultFetches(), before + 1);
});

test('inject --out: created for its owner alone, an existing file refused, then rewritten with --force', async () => {
  const template = file('app.tmpl', 'token={{ qv://GitHub/password }}\n');
  const out = path.join(scratch, 'app.conf');
  const created = await nina.run(['inject', '--in', template, '--out', out]);
  assert.equal(created.stderr, '');
  assert.equal(created.status, 0);
  assert.equal(created.stdout.length, 0);
  assert.equal(readFileSync(out, 'utf8'), 'token=gh-secret\n');
  if (!UNDER_WINE) assert.equal(statSync(out).mode & 0o777, 0o600);

  writeFileSync(out, 'an older and longer content that must not survive\n');
  assertFailure(await nina.run(['inject', '--in', template, '--out', out]),
    `Erro de configuração local: Arquivo de saída '${out}' já existe; use --force para sobrescrevê-lo`);
  assert.equal(readFileSync(out, 'utf8'), 'an older and longer content that must not survive\n');
  const forced = await nina.run(['inject', '--in', template, '--out', out, '--force']);
  assert.equal(forced.stderr, '');
  assert.equal(forced.status, 0);
  assert.equal(readFileSync(out, 'utf8'), 'token=gh-secret\n');
  if (!UNDER_WINE) assert.equal(statSync(out).mode & 0o777, 0o600);
});

test('inject --out: a link there is refused, with or without --force', { skip: notOnWindows('a POSIX symbolic link') }, async () => {
  const target = file('link-target', 'untouched\n');
  const link = path.join(scratch, 'link.conf');
  symlinkSync(target, link);
  const refused = `Erro de configuração local: Caminho '${link}' não é um arquivo regular (links simbólicos e arquivos especiais são recusados)`;
  for (const force of [[], ['--force']]) {
    assertFailure(await nina.run(['inject', '--out', link, ...force], { input: '{{ qv://GitHub/password }}' }), refused);
  }
  assert.ok(lstatSync(link).isSymbolicLink());
  assert.equal(readFileSync(target, 'utf8'), 'untouched\n');
});

test('inject: a failing reference leaves no file and writes nothing', async () => {
  const out = path.join(scratch, 'never.conf');
  const cases = [
    ['a={{ qv://GitHub/password }}\nb={{ qv://Nada/password }}\n', "Erro retornado pela API QUELVAR: Registro 'Nada' não encontrado no cofre"],
    ['a={{ qv://GitHub/password }}\n\nb={{ qv://GitHub }}\n',
      'Erro de uso/argumentos: Referência de segredo malformada no modelo, linha 3; use {{ qv://<registro>/<campo> }}'],
  ];
  for (const [template, line] of cases) {
    assertFailure(await nina.run(['inject', '--out', out], { input: template }), line);
    assert.ok(!existsSync(out));
    assertFailure(await nina.run(['inject'], { input: template }), line);
  }
});

test('inject: a template of 16 MiB is rendered, one byte more is refused', async () => {
  const limit = 16 * 1024 * 1024;
  const reference = '{{ qv://GitHub/password }}';
  const template = Buffer.alloc(limit, 'x');
  template.write(reference, limit - reference.length - 1);
  template.write('\n', limit - 1);
  const rendered = await nina.run(['inject'], { input: template });
  assert.equal(rendered.stderr, '');
  assert.equal(rendered.status, 0);
  assert.equal(rendered.stdout.length, limit - reference.length + 'gh-secret'.length);
  assert.ok(rendered.stdout.subarray(-10).equals(Buffer.from('gh-secret\n')));

  const over = Buffer.concat([template, Buffer.from('x')]);
  assertFailure(await nina.run(['inject'], { input: over }), 'Erro de configuração local: Modelo excede o limite de 16 MiB');
  const overFile = file('over.tmpl', over);
  assertFailure(await nina.run(['inject', '--in', overFile]),
    `Erro de configuração local: Modelo '${overFile}' excede o limite de 16 MiB`);
});
