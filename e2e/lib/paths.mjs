// Where the harness finds the repository and the built client.

import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const REPO_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

/** The client binary: $QUELVAR_BIN, or the default build output. */
export const quelvarBinary = () =>
  process.env.QUELVAR_BIN || path.join(REPO_ROOT, 'build', 'quelvar-cli', 'quelvar');
