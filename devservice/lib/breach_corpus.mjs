// The breach corpus behind the k-anonymous range endpoint. Corpus lines are
// full SHA-1 digests in hex followed by ":" and a count, separated by CRLF or
// LF; "#" starts a comment line. A range answer holds, for every corpus line
// whose first five characters equal the prefix (ignoring case), the rest of
// that line, joined with CRLF. Lines of another shape are served the same way,
// so a corpus can carry the malformed lines a client must skip.

import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { SeedError } from './vault_items.mjs';

export class BreachCorpus {
  #lines = [];

  /** `source`: a file path (relative to baseDir) or an array of lines; `passwords`: { password: count }. */
  static fromSeed(source, passwords, baseDir) {
    const corpus = new BreachCorpus();
    if (typeof source === 'string') {
      let text;
      try {
        text = readFileSync(path.resolve(baseDir, source), 'utf8');
      } catch (error) {
        throw new SeedError(`cannot read breach corpus ${source}: ${error.message}`);
      }
      corpus.addLines(text.split(/\r?\n/));
    } else if (Array.isArray(source)) {
      corpus.addLines(source.map(String));
    } else if (source !== undefined) {
      throw new SeedError('"breach_corpus" must be a file path or an array of lines');
    }
    for (const [password, count] of Object.entries(passwords ?? {})) {
      const digest = createHash('sha1').update(password, 'utf8').digest('hex').toUpperCase();
      corpus.addLines([`${digest}:${count}`]);
    }
    return corpus;
  }

  addLines(lines) {
    for (const line of lines) {
      if (line.length >= 5 && !line.startsWith('#')) this.#lines.push(line);
    }
  }

  /** The range text for a 5-hex-digit prefix (case-insensitive). */
  range(prefix) {
    const wanted = prefix.toUpperCase();
    return this.#lines
      .filter((line) => line.slice(0, 5).toUpperCase() === wanted)
      .map((line) => line.slice(5))
      .join('\r\n');
  }
}
