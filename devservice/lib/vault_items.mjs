// The vault of one seeded account as the items endpoint lists it. Plaintext
// records from the seed are sealed once, when the account is created, so the
// same ciphertext is served on every request. Error scenarios are built from
// the same entries: members replaced, omitted, repeated or tampered with, an
// item written as a nine-element array, or raw JSON text spliced in as is.
//
// Seed entry forms:
//   { "raw": "<JSON text>", "record_type": "LOGIN"? }       spliced verbatim
//   { "id"?, "record_type", "version"?, <document members>,   sealed record
//     "document"? | "plaintext"? | "plaintext_base64"?, "seal"? }

import { randomUUID } from 'node:crypto';
import { canonicalRecordType, sealVaultRecord } from './vault_sealing.mjs';
import { toBase64 } from './encoding.mjs';

export const ITEM_MEMBERS = ['id', 'record_type', 'encrypted_blob', 'nonce', 'auth_tag',
  'wrapped_record_key', 'key_nonce', 'key_auth_tag', 'version'];
const BYTE_MEMBERS = ITEM_MEMBERS.slice(2, 8);
const RESERVED = new Set(['id', 'record_type', 'version', 'document', 'plaintext', 'plaintext_base64', 'seal']);
const SEAL_OPTIONS = new Set(['as_array', 'tamper', 'override', 'override_raw', 'omit', 'duplicate',
  'extra', 'seal_as', 'record_key_bytes']);

export class SeedError extends Error {}

/** The record document bytes: explicit plaintext, an explicit document, or the entry's own members. */
function plaintextOf(entry) {
  if (typeof entry.plaintext === 'string') return Buffer.from(entry.plaintext, 'utf8');
  if (typeof entry.plaintext_base64 === 'string') return Buffer.from(entry.plaintext_base64, 'base64');
  if ('document' in entry) return Buffer.from(JSON.stringify(entry.document), 'utf8');
  const document = {};
  for (const [name, value] of Object.entries(entry)) if (!RESERVED.has(name)) document[name] = value;
  return Buffer.from(JSON.stringify(document), 'utf8');
}

function versionText(version) {
  if (version === undefined) return '1';
  if (Number.isInteger(version)) return String(version);
  if (typeof version === 'string' && /^-?\d+$/.test(version)) return version;
  throw new SeedError(`record version must be an integer (or a decimal string), got ${JSON.stringify(version)}`);
}

function flipOneBit(bytes) {
  const copy = Buffer.from(bytes);
  if (copy.length > 0) copy[copy.length - 1] ^= 0x01;
  return copy;
}

/** Builds the JSON text of one sealed item from a seed entry. */
function sealedItemText(entry, accountId, vaultKey) {
  if (typeof entry.record_type !== 'string') throw new SeedError('a vault record needs a "record_type" string');
  const seal = entry.seal ?? {};
  for (const name of Object.keys(seal)) {
    if (!SEAL_OPTIONS.has(name)) throw new SeedError(`unknown seal option "${name}"`);
  }
  const id = entry.id ?? randomUUID();
  const version = versionText(entry.version);
  const as = seal.seal_as ?? {};
  const sealed = sealVaultRecord(vaultKey, plaintextOf(entry), {
    accountId: as.account_id ?? accountId,
    itemId: as.id ?? id,
    version: versionText(as.version ?? version),
    recordType: as.record_type ?? entry.record_type,
  }, seal.record_key_bytes ?? 32);
  for (const member of seal.tamper ?? []) {
    if (!BYTE_MEMBERS.includes(member)) throw new SeedError(`cannot tamper with "${member}"`);
    sealed[member] = flipOneBit(sealed[member]);
  }

  const members = new Map([['id', JSON.stringify(id)], ['record_type', JSON.stringify(entry.record_type)]]);
  for (const member of BYTE_MEMBERS) members.set(member, JSON.stringify(toBase64(sealed[member])));
  members.set('version', version);
  for (const [member, value] of Object.entries(seal.override ?? {})) members.set(member, JSON.stringify(value));
  for (const [member, text] of Object.entries(seal.override_raw ?? {})) members.set(member, String(text));
  for (const member of seal.omit ?? []) members.delete(member);

  if (seal.as_array) return { id, text: `[${[...members.values()].join(',')}]` };
  const parts = [...members].map(([name, text]) => `${JSON.stringify(name)}:${text}`);
  for (const member of seal.duplicate ?? []) {
    if (members.has(member)) parts.push(`${JSON.stringify(member)}:${members.get(member)}`);
  }
  for (const [name, value] of Object.entries(seal.extra ?? {})) parts.push(`${JSON.stringify(name)}:${JSON.stringify(value)}`);
  return { id, text: `{${parts.join(',')}}` };
}

/** Turns the seed's vault entries into listable items: { id, typeName, text }. */
export function buildVaultItems(entries, accountId, vaultKey) {
  if (!Array.isArray(entries)) throw new SeedError('"records" must be an array');
  return entries.map((entry) => {
    if (entry === null || typeof entry !== 'object') throw new SeedError('a vault entry must be an object');
    if ('raw' in entry) {
      if (typeof entry.raw !== 'string') throw new SeedError('"raw" must be JSON text');
      return { id: null, typeName: entry.record_type ? canonicalRecordType(entry.record_type) : null, text: entry.raw };
    }
    const { id, text } = sealedItemText(entry, accountId, vaultKey);
    return { id, typeName: canonicalRecordType(entry.record_type), text };
  });
}

/**
 * The answer text for a listing. With a filter (already canonical) only items
 * of that type are listed; raw entries join a filtered listing only when they
 * declare a matching "record_type".
 */
export function vaultListingText(items, filterType) {
  const chosen = filterType === null ? items : items.filter((item) => item.typeName === filterType);
  return `[${chosen.map((item) => item.text).join(',')}]`;
}
