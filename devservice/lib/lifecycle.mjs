// The service lives only as long as whoever started it: it stops on SIGTERM,
// SIGINT or SIGHUP, when its standard input (a pipe from the parent) closes,
// and when its parent process is gone (the parent id changes on re-parenting).
// A standard input that is a terminal or /dev/null is not watched, so the
// service can also be run by hand or in the background of a shell script.

import { fstatSync } from 'node:fs';

export function stopWithParent(stop) {
  for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) process.on(signal, () => stop(signal));

  let stdinIsPipe = false;
  try {
    const stat = fstatSync(0);
    stdinIsPipe = stat.isFIFO() || stat.isSocket();
  } catch {
    stdinIsPipe = false;
  }
  if (stdinIsPipe) {
    process.stdin.on('data', () => {});
    process.stdin.on('end', () => stop('stdin closed'));
    process.stdin.on('error', () => stop('stdin error'));
  }

  const parentId = process.ppid;
  const watch = setInterval(() => {
    if (process.ppid !== parentId) stop('parent exited');
  }, 1000);
  watch.unref();
}
