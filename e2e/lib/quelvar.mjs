// Runs the built `quelvar` client as a black box.

import { spawn } from 'node:child_process';
import { quelvarBinary } from './paths.mjs';

const DEFAULT_TIMEOUT_MS = 60_000;

/**
 * Runs quelvar with `args`. `env` is added to this process's environment (a
 * value of undefined removes a variable; inherited QUELVAR_* variables are
 * dropped so the developer's own shell cannot leak into a test). `input` is
 * written to standard input, which is then closed. `through` is a command that
 * runs quelvar as its last arguments (a tracer, say). Resolves to
 * { status, signal, stdout: Buffer, stderr: string }.
 */
export function runQuelvar(args, { env = {}, input, cwd, through = [], timeoutMs = DEFAULT_TIMEOUT_MS } = {}) {
  const childEnv = {};
  for (const [name, value] of Object.entries(process.env)) {
    if (!name.startsWith('QUELVAR_') || name === 'QUELVAR_BIN') childEnv[name] = value;
  }
  for (const [name, value] of Object.entries(env)) {
    if (value === undefined || value === null) delete childEnv[name];
    else childEnv[name] = String(value);
  }
  return new Promise((resolve, reject) => {
    const [program, ...programArgs] = [...through, quelvarBinary(), ...args];
    const child = spawn(program, programArgs, { env: childEnv, cwd, stdio: ['pipe', 'pipe', 'pipe'] });
    const out = [];
    const err = [];
    child.stdout.on('data', (chunk) => out.push(chunk));
    child.stderr.on('data', (chunk) => err.push(chunk));
    const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    child.on('error', (error) => {
      clearTimeout(timer);
      reject(new Error(`cannot start ${quelvarBinary()}: ${error.message}`));
    });
    child.on('close', (status, signal) => {
      clearTimeout(timer);
      resolve({ status, signal, stdout: Buffer.concat(out), stderr: Buffer.concat(err).toString('utf8') });
    });
    child.stdin.on('error', () => {}); // the client may exit without reading its input
    child.stdin.end(input ?? undefined);
  });
}
