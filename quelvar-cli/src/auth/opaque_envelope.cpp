/*
 * Turns the password-derived key and the masked part of the server's answer into the client's
 * long-term credentials. The steps form a chain: the masking key yields the pad, the pad uncovers
 * the envelope nonce, and that nonce enters the derivation of the remaining keys. Different labels
 * keep keys expanded from the same randomized password independent. Nothing recovered on the way
 * is authenticated until the tag comparison at the end, so a failure returns nullopt and no
 * partial result.
 */
#include "auth/opaque_envelope.h"

#include <algorithm>
#include <string_view>

#include "crypto/codec.h"
#include "crypto/constant_time.h"
#include "crypto/hash.h"
#include "crypto/oprf_ristretto255.h"

namespace quelvar {
namespace {

// nonce ‖ label: the info of the envelope's HKDF expansions.
std::vector<std::uint8_t> nonce_and_label(foundation::ByteView nonce, std::string_view label) {
  std::vector<std::uint8_t> info(nonce.begin(), nonce.end());
  info.insert(info.end(), label.begin(), label.end());
  return info;
}

// Writes a two-byte big-endian length first, so the input may have at most 65535 bytes; 300 bytes
// give 0x01, 0x2c.
void append_with_length(std::vector<std::uint8_t>& out, foundation::ByteView bytes) {
  out.push_back(static_cast<std::uint8_t>(bytes.size() >> 8));
  out.push_back(static_cast<std::uint8_t>(bytes.size() & 0xff));
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

std::optional<RecoveredCredentials> recover_credentials(foundation::ByteView randomized_password, foundation::ByteView masking_nonce,
                                                        foundation::ByteView masked_response, const OpaqueIdentities& identities) {
  // The XOR loop below reads 128 bytes of the response, so its size must be settled first.
  if (masking_nonce.size() != kOpaqueNonceSize || masked_response.size() != kOpaqueMaskedResponseSize)
    return std::nullopt;

  const foundation::SecretBuffer masking_key = hkdf_sha512_expand(randomized_password, as_bytes("MaskingKey"), kOpaqueHashSize);
  const foundation::SecretBuffer pad = hkdf_sha512_expand(masking_key.span(), nonce_and_label(masking_nonce, "CredentialResponsePad"),
                                              kOpaqueMaskedResponseSize);
  foundation::SecretBuffer unmasked(kOpaqueMaskedResponseSize);
  for (std::size_t i = 0; i < unmasked.size(); ++i) unmasked[i] = pad[i] ^ masked_response[i];

  RecoveredCredentials out;
  std::copy_n(unmasked.data(), out.server_public_key.size(), out.server_public_key.begin());
  // Of the 128 unmasked bytes, 0 to 31 are the public key, 32 to 63 the envelope nonce and 64 to
  // 127 the tag.
  const foundation::ByteView envelope = unmasked.span().subspan(kRistrettoElementSize);
  const foundation::ByteView envelope_nonce = envelope.first(kOpaqueNonceSize);
  const foundation::ByteView envelope_tag = envelope.subspan(kOpaqueNonceSize);

  const foundation::SecretBuffer auth_key =
      hkdf_sha512_expand(randomized_password, nonce_and_label(envelope_nonce, "AuthKey"), kOpaqueHashSize);
  out.export_key = hkdf_sha512_expand(randomized_password, nonce_and_label(envelope_nonce, "ExportKey"), kOpaqueHashSize);
  // The envelope does not carry the private key: the same password key and nonce rebuild the same
  // seed, hence the same key pair.
  const foundation::SecretBuffer seed =
      hkdf_sha512_expand(randomized_password, nonce_and_label(envelope_nonce, "PrivateKey"), kOpaqueNonceSize);
  auto key_pair = oprf_derive_key_pair(seed.span(), as_bytes("OPAQUE-DeriveDiffieHellmanKeyPair"));
  if (!key_pair) return std::nullopt;
  out.client_private_key = std::move(key_pair->private_key);
  out.client_public_key = key_pair->public_key;

  // Defaults must be filled in before the tag is computed, as it covers the resulting identities.
  out.server_identity = identities.server.value_or(
      std::vector<std::uint8_t>(out.server_public_key.begin(), out.server_public_key.end()));
  out.client_identity = identities.client.value_or(
      std::vector<std::uint8_t>(out.client_public_key.begin(), out.client_public_key.end()));

  // The tag covers the nonce and the cleartext credentials: the server's public key
  // and both identities, so a substituted server key cannot pass.
  std::vector<std::uint8_t> authenticated(envelope_nonce.begin(), envelope_nonce.end());
  authenticated.insert(authenticated.end(), out.server_public_key.begin(), out.server_public_key.end());
  // Identities vary in length. Without the prefixes, "ab" then "c" and "a" then "bc" would give
  // the same bytes.
  append_with_length(authenticated, out.server_identity);
  append_with_length(authenticated, out.client_identity);
  const foundation::SecretBuffer expected_tag = hmac_sha512(auth_key.span(), authenticated);
  // The comparison is constant-time so that its duration does not tell how many leading bytes
  // matched.
  if (!constant_time_equal(expected_tag.span(), envelope_tag)) return std::nullopt;
  return out;
}

}  // namespace quelvar
