// `quelvar run` with a child that reports the environment it was given: node on
// POSIX systems, the Windows build's probe program (QUELVAR_CHILD_PROBE) under wine.

import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { UNDER_WINE } from './paths.mjs';

// Child that prints every variable whose name is in QV_SHOW (separated by ","),
// one NAME=value line each, "-" for an absent one.
const SHOW_ENV = [
  'node', '-e',
  'for (const n of process.env.QV_SHOW.split(",")) console.log(`${n}=${process.env[n] ?? "-"}`)',
];

/**
 * Runs `quelvar run ARGS -- <child>` for session; the result's stdout holds one
 * NAME=value line per name of show, in that order ("-" for a variable the child
 * did not get).
 */
export async function runWithChildEnvironment(session, args, show, options = {}) {
  if (!UNDER_WINE) {
    return session.run(['run', ...args, '--', ...SHOW_ENV], { ...options, env: { QV_SHOW: show.join(','), ...(options.env ?? {}) } });
  }
  const dir = mkdtempSync(path.join(os.tmpdir(), 'quelvar-env-'));
  try {
    const report = path.join(dir, 'environment');
    const result = await session.run(['run', ...args, '--', process.env.QUELVAR_CHILD_PROBE, 'env', report], options);
    const seen = new Map();
    if (existsSync(report)) {
      for (const entry of readFileSync(report, 'utf8').split('\n')) {
        const equals = entry.indexOf('=', 1);
        if (equals > 0) seen.set(entry.slice(0, equals), entry.slice(equals + 1));
      }
    }
    result.stdout = Buffer.from(show.map((name) => `${name}=${seen.get(name) ?? '-'}\n`).join(''));
    return result;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
