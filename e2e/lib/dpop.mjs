// Device keys and DPoP proofs made in JS, for tests that talk to the service
// directly. The proof has exactly the client's layout: header
// {"typ":"dpop+jwt","alg":"EdDSA","jwk":{"kty":"OKP","crv":"Ed25519","x":X}},
// claims {"jti","htm","htu","iat"[,"ath"]}.

import { createHash, createPrivateKey, createPublicKey, randomBytes, randomUUID, sign } from 'node:crypto';

// PKCS#8 wrapping of a raw 32-byte Ed25519 seed (RFC 8410).
const PKCS8_ED25519_PREFIX = Buffer.from('302e020100300506032b657004220420', 'hex');

/** The Ed25519 key pair of a 32-byte seed: { seedHex, privateKey, publicKeyHex, x }. */
export function deviceKeyFromSeed(seed = randomBytes(32)) {
  const privateKey = createPrivateKey({ key: Buffer.concat([PKCS8_ED25519_PREFIX, seed]), format: 'der', type: 'pkcs8' });
  const x = createPublicKey(privateKey).export({ format: 'jwk' }).x;
  return { seedHex: seed.toString('hex'), privateKey, x, publicKeyHex: Buffer.from(x, 'base64url').toString('hex') };
}

/** A DPoP proof for one request; `overrides` replaces claims (or removes them when undefined). */
export function makeDpopProof(deviceKey, method, url, accessToken = null, overrides = {}) {
  const header = { typ: 'dpop+jwt', alg: 'EdDSA', jwk: { kty: 'OKP', crv: 'Ed25519', x: deviceKey.x } };
  const claims = {
    jti: randomUUID(),
    htm: method,
    htu: url.split(/[?#]/)[0],
    iat: Math.floor(Date.now() / 1000),
    ...(accessToken === null ? {} : { ath: createHash('sha256').update(accessToken, 'utf8').digest('base64url') }),
  };
  for (const [name, value] of Object.entries(overrides)) {
    if (value === undefined) delete claims[name];
    else claims[name] = value;
  }
  const encode = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
  const signingInput = `${encode(header)}.${encode(claims)}`;
  const signature = sign(null, Buffer.from(signingInput, 'ascii'), deviceKey.privateKey);
  return `${signingInput}.${signature.toString('base64url')}`;
}
