// Seals vault records exactly as a writing client does, so the command-line
// client can open them:
//   record key  = 32 random bytes, wrapped under the vault key with
//                 AES-256-GCM, AD = "quelvar-record-key-wrap-v1:" + A + ":" + I
//   record      = AES-256-GCM under the record key,
//                 AD = "quelvar-vault-record-v1:" + A + ":" + I + ":" + V + ":" + T
// A = account id, I = item id (both trimmed, A-Z lower-cased), V = version
// (values below 1 written as 1), T = canonical record type name.
// Every ciphertext, nonce and tag travels as padded base64, tags separately.

import { createCipheriv, randomBytes } from 'node:crypto';

export const KEY_WRAP_LABEL = 'quelvar-record-key-wrap-v1:';
export const RECORD_LABEL = 'quelvar-vault-record-v1:';

const TYPE_ALIASES = new Map([
  ['LOGIN', 'LOGIN'], ['NOTE', 'NOTE'], ['CREDIT_CARD', 'CREDIT_CARD'], ['CARD', 'CREDIT_CARD'],
  ['PASSKEY', 'PASSKEY'], ['IDENTITY', 'IDENTITY'], ['ID', 'IDENTITY'],
  ['DOCUMENT', 'DOCUMENT'], ['CUSTOM', 'CUSTOM'],
]);

const asciiUpper = (text) => text.replace(/[a-z]/g, (c) => c.toUpperCase());
const asciiLower = (text) => text.replace(/[A-Z]/g, (c) => c.toLowerCase());

/** Canonical record type for a spelling (alias or any letter case), or null when unknown. */
export function canonicalRecordType(spelling) {
  return TYPE_ALIASES.get(asciiUpper(String(spelling).trim())) ?? null;
}

const bindingPart = (text) => asciiLower(String(text).trim());

/** Version as it enters the associated data: decimal, below 1 counts as 1. */
export function effectiveVersionText(version) {
  const value = BigInt(version);
  return value < 1n ? '1' : value.toString();
}

export function keyWrapAad(accountId, itemId) {
  return Buffer.from(`${KEY_WRAP_LABEL}${bindingPart(accountId)}:${bindingPart(itemId)}`, 'ascii');
}

export function recordAad(accountId, itemId, version, typeName) {
  return Buffer.from(
    `${RECORD_LABEL}${bindingPart(accountId)}:${bindingPart(itemId)}:${effectiveVersionText(version)}:${typeName}`,
    'utf8');
}

/** AES-256-GCM with a fresh 12-byte nonce; ciphertext and tag kept apart. */
export function sealAesGcm(key, plaintext, aad) {
  const nonce = randomBytes(12);
  const cipher = createCipheriv('aes-256-gcm', key, nonce);
  cipher.setAAD(aad);
  const ciphertext = Buffer.concat([cipher.update(plaintext), cipher.final()]);
  return { ciphertext, nonce, tag: cipher.getAuthTag() };
}

/**
 * Seals one record document. `binding` = { accountId, itemId, version, recordType }
 * gives the values bound into the associated data (a test may make them differ
 * from the item's own). Returns the item members as byte buffers.
 */
export function sealVaultRecord(vaultKey, plaintext, binding, recordKeyBytes = 32) {
  const typeName = canonicalRecordType(binding.recordType) ?? asciiUpper(String(binding.recordType).trim());
  const recordKey = randomBytes(32);
  const record = sealAesGcm(recordKey, plaintext, recordAad(binding.accountId, binding.itemId, binding.version, typeName));
  // A test may ask for a wrapped key of another length; the record stays sealed under the real key.
  const wrappedPlain = recordKeyBytes === 32 ? recordKey : randomBytes(recordKeyBytes);
  const wrapped = sealAesGcm(vaultKey, wrappedPlain, keyWrapAad(binding.accountId, binding.itemId));
  recordKey.fill(0);
  return {
    encrypted_blob: record.ciphertext,
    nonce: record.nonce,
    auth_tag: record.tag,
    wrapped_record_key: wrapped.ciphertext,
    key_nonce: wrapped.nonce,
    key_auth_tag: wrapped.tag,
  };
}
