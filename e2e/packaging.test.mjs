// The shell completions load in each shell and complete command names and the options
// of one command; the manual page renders without warnings.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import { notOnWindows } from './lib/index.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const completions = path.join(root, 'packaging/completions');
// Files of the Linux package, which the Windows run of the suite has nothing to add to.
const LINUX_PACKAGE = { skip: notOnWindows('the Linux package (completions, manual page)') };
const run = (program, args, options = {}) =>
  execFileSync(program, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], ...options });

test('bash completes commands and the options of list', LINUX_PACKAGE, () => {
  const script = `
    set -e
    source "${completions}/quelvar.bash"
    complete -p quelvar
    COMP_WORDS=(quelvar s); COMP_CWORD=1; _quelvar; echo "commands: \${COMPREPLY[*]}"
    COMP_WORDS=(quelvar list --); COMP_CWORD=2; _quelvar; echo "options: \${COMPREPLY[*]}"
    COMP_WORDS=(quelvar get x --field ""); COMP_CWORD=4; _quelvar; echo "fields: \${COMPREPLY[*]}"`;
  const out = run('bash', ['-c', script]);
  assert.match(out, /^commands: status share$/m);
  assert.match(out, /^options: --type --json --session-file --session-key-env$/m);
  assert.match(out, /^fields: password username notes url json$/m);
});

test('zsh completion defines its function and offers commands and audit options', LINUX_PACKAGE, () => {
  // The completion system's helpers are replaced by stand-ins that print what they
  // were asked to offer.
  const script = `
    _describe() { local name=\${@[-1]}; local -a items; items=("\${(@P)name}"); print -r -- "commands: \${(j: :)\${(@)items%%:*}}"; }
    _values() { print -r -- "values: \${*[2,-1]}"; }
    _arguments() { print -r -- "options: \${(j: :)\${@%%\\[*}}"; }
    _normal() { print -r -- normal; }
    source "${completions}/_quelvar"
    words=(quelvar ""); CURRENT=2; _quelvar
    words=(quelvar audit ""); CURRENT=3; _quelvar`;
  const out = run('zsh', ['-f', '-c', script]);
  assert.match(out, /^commands: device login status lock list get run share audit inject help$/m);
  assert.match(out, /^options: --no-hibp --save-summary --json --fail-on-compromised --session-file --session-key-env$/m);
});

test('fish completes commands and the options of audit', LINUX_PACKAGE, () => {
  const out = run('fish', ['--no-config', '-c', `source "${completions}/quelvar.fish"; complete -C "quelvar au"; complete -C "quelvar audit --"`]);
  assert.match(out, /^audit\t/m);
  for (const option of ['--no-hibp', '--save-summary', '--json', '--fail-on-compromised', '--session-file']) {
    assert.match(out, new RegExp(`^${option}$`, 'm'));
  }
});

test('the manual page renders without warnings', LINUX_PACKAGE, () => {
  const page = path.join(root, 'packaging/man/quelvar.1');
  const result = execFileSync('man', ['--warnings', '-E', 'UTF-8', '-l', page], {
    encoding: 'utf8', env: { ...process.env, MANWIDTH: '80', LC_ALL: 'C.UTF-8' }, stdio: ['ignore', 'pipe', 'pipe'],
  });
  assert.match(result, /quelvar - cliente de linha de comando/);
  const warnings = run('sh', ['-c', `LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "${page}" 2>&1 >/dev/null`]);
  assert.equal(warnings, '');
});
