// The service half of OPAQUE (RFC 9807: ristretto255-SHA512, 3DH, Argon2id
// m=64 MiB t=3 p=2, empty context, no identities) on top of
// @serenity-kit/opaque, plus the vault-key envelope that only the password's
// export key opens:
//   envelope key = HKDF-SHA-256(salt = empty, IKM = export key,
//                               info = "quelvar-opaque-export-key-v1", 32 bytes)
//   envelope     = nonce (12) || AES-256-GCM(vault key) (32) || tag (16),
//                  AD = "quelvar-user-encrypted-vault-key-v1"
// The library speaks base64url; the wire speaks hex, so every message is
// converted at this boundary.

import * as opaque from '@serenity-kit/opaque';
import { hkdfSync } from 'node:crypto';
import { sealAesGcm } from './vault_sealing.mjs';
import { base64urlToHex, decodeHex } from './encoding.mjs';

export const KEY_STRETCHING = { 'argon2id-custom': { memory: 65536, iterations: 3, parallelism: 2 } };
export const ENVELOPE_KEY_INFO = 'quelvar-opaque-export-key-v1';
export const ENVELOPE_LABEL = 'quelvar-user-encrypted-vault-key-v1';
const KE1_BYTES = 96;
const KE3_BYTES = 64;

export const opaqueReady = opaque.ready;

export function envelopeKeyFromExportKey(exportKey) {
  return Buffer.from(hkdfSync('sha256', exportKey, Buffer.alloc(0), Buffer.from(ENVELOPE_KEY_INFO, 'ascii'), 32));
}

/** Seals the vault key under the envelope key; returns the 60 envelope bytes. */
export function sealVaultKeyEnvelope(envelopeKey, vaultKey) {
  const { ciphertext, nonce, tag } = sealAesGcm(envelopeKey, vaultKey, Buffer.from(ENVELOPE_LABEL, 'ascii'));
  return Buffer.concat([nonce, ciphertext, tag]);
}

export class OpaqueService {
  #serverSetup = opaque.server.createSetup();

  /**
   * Registers a password the way a registering client would (the library's
   * client with the product's key stretching). Returns the registration
   * record and the export key bytes. Argon2id makes this take a few hundred ms.
   */
  register(userIdentifier, password) {
    const { clientRegistrationState, registrationRequest } = opaque.client.startRegistration({ password });
    const { registrationResponse } = opaque.server.createRegistrationResponse({
      serverSetup: this.#serverSetup, userIdentifier, registrationRequest,
    });
    const { registrationRecord, exportKey } = opaque.client.finishRegistration({
      clientRegistrationState, registrationResponse, password, keyStretching: KEY_STRETCHING,
    });
    return { registrationRecord, exportKey: Buffer.from(exportKey, 'base64url') };
  }

  /**
   * Answers KE1 (hex). With a null record the library answers with a fake
   * credential response, so an unknown user looks like a wrong password.
   * Returns { serverLoginState, ke2Hex } or null when KE1 is malformed.
   */
  startLogin(userIdentifier, registrationRecord, ke1Hex) {
    const ke1 = decodeHex(ke1Hex);
    if (ke1 === null || ke1.length !== KE1_BYTES) return null;
    try {
      const { serverLoginState, loginResponse } = opaque.server.startLogin({
        serverSetup: this.#serverSetup, userIdentifier, registrationRecord,
        startLoginRequest: ke1.toString('base64url'),
      });
      return { serverLoginState, ke2Hex: base64urlToHex(loginResponse) };
    } catch {
      return null;
    }
  }

  /** Checks KE3 (hex) against the login state; true when the client proved the password. */
  finishLogin(serverLoginState, ke3Hex) {
    const ke3 = decodeHex(ke3Hex);
    if (ke3 === null || ke3.length !== KE3_BYTES) return false;
    try {
      opaque.server.finishLogin({ serverLoginState, finishLoginRequest: ke3.toString('base64url') });
      return true;
    } catch {
      return false;
    }
  }
}
