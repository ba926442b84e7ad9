// Opening what the service serves, independently of the service's own code:
// vault items (record key unwrapped under the vault key, then the record) and
// one-time shares (AES-256-GCM under the key of the link).

import { createDecipheriv } from 'node:crypto';

const CANONICAL_TYPES = { LOGIN: 'LOGIN', NOTE: 'NOTE', CREDIT_CARD: 'CREDIT_CARD', CARD: 'CREDIT_CARD',
  PASSKEY: 'PASSKEY', IDENTITY: 'IDENTITY', ID: 'IDENTITY', DOCUMENT: 'DOCUMENT', CUSTOM: 'CUSTOM' };

const bind = (text) => text.trim().replace(/[A-Z]/g, (c) => c.toLowerCase());

function openGcm(key, ciphertext, nonce, tag, aad) {
  const decipher = createDecipheriv('aes-256-gcm', key, nonce);
  decipher.setAAD(Buffer.from(aad, 'utf8'));
  decipher.setAuthTag(tag);
  return Buffer.concat([decipher.update(ciphertext), decipher.final()]);
}

/** Decrypts one vault item object; throws when any layer fails to authenticate. */
export function openVaultItem(item, vaultKeyHex, accountId) {
  const b64 = (member) => Buffer.from(item[member], 'base64');
  const recordKey = openGcm(Buffer.from(vaultKeyHex, 'hex'), b64('wrapped_record_key'), b64('key_nonce'),
    b64('key_auth_tag'), `quelvar-record-key-wrap-v1:${bind(accountId)}:${bind(item.id)}`);
  const type = CANONICAL_TYPES[item.record_type.trim().toUpperCase()];
  const version = item.version < 1 ? 1 : item.version;
  return openGcm(recordKey, b64('encrypted_blob'), b64('nonce'), b64('auth_tag'),
    `quelvar-vault-record-v1:${bind(accountId)}:${bind(item.id)}:${version}:${type}`);
}

/** Decrypts a stored one-time share body with the key from a share link's #k= fragment. */
export function openShare(shareBody, keyBase64url) {
  return openGcm(Buffer.from(keyBase64url, 'base64url'), Buffer.from(shareBody.encrypted_payload_b64, 'base64'),
    Buffer.from(shareBody.nonce_b64, 'base64'), Buffer.from(shareBody.auth_tag_b64, 'base64'), shareBody.aad);
}
