// Where the harness finds the repository and the built client.

import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const REPO_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

/** The client binary: $QUELVAR_BIN, or the default build output. */
export const quelvarBinary = () =>
  process.env.QUELVAR_BIN || path.join(REPO_ROOT, 'build', 'quelvar-cli', 'quelvar');

/** Set by `make windows-e2e-test`: the client is quelvar.exe, run under wine. */
export const UNDER_WINE = process.env.QUELVAR_WINDOWS === '1';

/**
 * A test's `skip` option for a behaviour that cannot hold on Windows: the reason when
 * the client is the Windows build, false otherwise.
 */
export const notOnWindows = (reason) => (UNDER_WINE ? `not on Windows: ${reason}` : false);
