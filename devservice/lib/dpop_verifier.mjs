// Verification of DPoP proofs (compact JWS signed by the device's Ed25519 key).
// A proof is accepted only for the exact method and URL it came with, within
// a minute of its iat, once (jti), carrying the hash of the presented access
// token (or no hash when no token is presented), and made with the device key
// the token is bound to.

import { createHash } from 'node:crypto';
import { jwtVerify, EmbeddedJWK } from 'jose';

export const MAX_CLOCK_SKEW_S = 60;

/** Remembers the jti of every accepted proof for as long as its iat keeps it acceptable. */
export class JtiRegistry {
  #seen = new Map(); // jti -> unix second after which it can be forgotten

  has(jti) {
    return this.#seen.has(jti);
  }

  remember(jti, iat, nowS) {
    this.#seen.set(jti, Math.max(iat, nowS) + MAX_CLOCK_SKEW_S + 1);
    if (this.#seen.size % 256 === 0) this.#forgetExpired(nowS);
  }

  #forgetExpired(nowS) {
    for (const [jti, until] of this.#seen) if (until < nowS) this.#seen.delete(jti);
  }
}

export const accessTokenHash = (token) =>
  createHash('sha256').update(token, 'utf8').digest('base64url');

/** The htu a proof must name: scheme, the Host the client addressed, the path without query. */
export function requestHtu(req, scheme) {
  const target = req.url ?? '/';
  const cut = target.search(/[?#]/);
  return `${scheme}://${req.headers.host ?? ''}${cut < 0 ? target : target.slice(0, cut)}`;
}

/**
 * Verifies one proof. Returns { ok: true, keyX, claims } or { ok: false, detail }.
 * `boundKeyX` is the base64url Ed25519 public key the presented token belongs to (or null).
 */
export async function verifyDpopProof({ proof, method, htu, accessToken, boundKeyX, jtis, nowS }) {
  const refuse = (detail) => ({ ok: false, detail: `DPoP proof refused: ${detail}` });
  if (typeof proof !== 'string' || proof === '') return refuse('missing dpop header');

  let verified;
  try {
    verified = await jwtVerify(proof, EmbeddedJWK, { typ: 'dpop+jwt', algorithms: ['EdDSA'] });
  } catch (error) {
    return refuse(`${error.code ?? 'ERR_INVALID'}: ${error.message}`);
  }
  const { payload: claims, protectedHeader: header } = verified;
  // jose compares typ loosely (case, "application/" prefix); the client writes it exactly.
  if (header.typ !== 'dpop+jwt') return refuse(`typ ${JSON.stringify(header.typ)} is not "dpop+jwt"`);
  const jwk = header.jwk;
  if (jwk.kty !== 'OKP' || jwk.crv !== 'Ed25519' || typeof jwk.x !== 'string'
      || Buffer.from(jwk.x, 'base64url').length !== 32) {
    return refuse('jwk is not an Ed25519 public key');
  }
  if (claims.htm !== method) return refuse(`htm ${JSON.stringify(claims.htm)} does not match ${method}`);
  if (claims.htu !== htu) return refuse(`htu ${JSON.stringify(claims.htu)} does not match ${htu}`);
  if (!Number.isInteger(claims.iat)) return refuse('iat missing or not an integer');
  if (Math.abs(nowS - claims.iat) > MAX_CLOCK_SKEW_S) return refuse('iat outside the accepted window');
  if (accessToken === null) {
    if (claims.ath !== undefined) return refuse('ath present on a request without access token');
  } else if (claims.ath !== accessTokenHash(accessToken)) {
    return refuse('ath does not match the access token');
  }
  if (typeof claims.jti !== 'string' || claims.jti === '') return refuse('jti missing');
  if (jtis.has(claims.jti)) return refuse('jti already used');
  if (boundKeyX !== null && jwk.x !== boundKeyX) {
    return refuse('proof key is not the device key bound to this token');
  }
  jtis.remember(claims.jti, claims.iat, nowS);
  return { ok: true, keyX: jwk.x, claims };
}
