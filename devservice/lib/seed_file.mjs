// Reading the seed file that describes accounts, vaults and the breach corpus
// (format in devservice/README.md). Relative paths in it are resolved against
// the seed file's own folder.

import { readFileSync } from 'node:fs';
import path from 'node:path';
import { BreachCorpus } from './breach_corpus.mjs';
import { SeedError } from './vault_items.mjs';

export function loadSeed(seedPath) {
  if (seedPath === null) return { accounts: [], breachCorpus: BreachCorpus.fromSeed(undefined, {}, '.') };
  let seed;
  try {
    seed = JSON.parse(readFileSync(seedPath, 'utf8'));
  } catch (error) {
    throw new SeedError(`cannot read seed ${seedPath}: ${error.message}`);
  }
  if (seed === null || typeof seed !== 'object' || Array.isArray(seed)) throw new SeedError('the seed must be a JSON object');
  const accounts = seed.accounts ?? [];
  if (!Array.isArray(accounts)) throw new SeedError('"accounts" must be an array');
  const breachCorpus = BreachCorpus.fromSeed(seed.breach_corpus, seed.breached_passwords, path.dirname(path.resolve(seedPath)));
  return { accounts, breachCorpus };
}
