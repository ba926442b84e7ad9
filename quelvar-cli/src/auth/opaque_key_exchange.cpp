/*
 * Completes the handshake: three Diffie-Hellman products give the keying material, and the hashed
 * transcript ties the keys derived from it to this exchange. Both sides must build the same
 * transcript byte for byte, or the MACs will not match. The server's MAC is checked before the
 * client's is computed, so an unverified server gets neither KE3 nor a session key.
 */
#include "auth/opaque_key_exchange.h"

#include <string_view>
#include <vector>

#include "crypto/codec.h"
#include "crypto/constant_time.h"
#include "crypto/hash.h"

namespace quelvar {
namespace {

void append(std::vector<std::uint8_t>& out, foundation::ByteView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// The length takes two big-endian bytes, which limits the input to 65535 bytes.
void append_with_length(std::vector<std::uint8_t>& out, foundation::ByteView bytes) {
  out.push_back(static_cast<std::uint8_t>(bytes.size() >> 8));
  out.push_back(static_cast<std::uint8_t>(bytes.size() & 0xff));
  append(out, bytes);
}

// Expand-Label: HKDF-Expand with info I2OSP(length, 2) ‖ I2OSP(len, 1) ‖ "OPAQUE-" label ‖ I2OSP(len, 1) ‖ context.
foundation::SecretBuffer expand_label(foundation::ByteView secret, std::string_view label, foundation::ByteView context, std::size_t length) {
  static constexpr std::string_view kPrefix = "OPAQUE-";
  // For "ServerMAC" and 64 output bytes, the info begins 0, 64, 16: the last counts the 7 prefix
  // and 9 label characters together.
  std::vector<std::uint8_t> info{static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xff),
                                 static_cast<std::uint8_t>(kPrefix.size() + label.size())};
  append(info, as_bytes(kPrefix));
  append(info, as_bytes(label));
  // One byte holds the length, so a context may have at most 255 bytes; here it is a 64-byte hash
  // or empty.
  info.push_back(static_cast<std::uint8_t>(context.size()));
  append(info, context);
  return hkdf_sha512_expand(secret, info, length);
}

// The order is fixed by the protocol, with KE1 between the two identities. Only the context and
// the identities vary in length, so only they carry a length prefix.
std::vector<std::uint8_t> preamble_of(const ClientHandshakeInput& in) {
  std::vector<std::uint8_t> preamble;
  append(preamble, as_bytes("OPAQUEv1-"));
  append_with_length(preamble, in.context);
  append_with_length(preamble, in.client_identity);
  append(preamble, in.ke1);
  append_with_length(preamble, in.server_identity);
  append(preamble, in.credential_response);
  append(preamble, in.server_nonce);
  append(preamble, in.server_keyshare);
  return preamble;
}

// dh1 ‖ dh2 ‖ dh3: ephemeral·ephemeral, ephemeral·static, static·ephemeral.
std::optional<foundation::SecretBuffer> three_dh_keying_material(const ClientHandshakeInput& in) {
  auto dh1 = ristretto255_scalarmult(in.client_ephemeral_secret, in.server_keyshare);
  auto dh2 = ristretto255_scalarmult(in.client_ephemeral_secret, in.server_public_key);
  auto dh3 = ristretto255_scalarmult(in.client_private_key, in.server_keyshare);
  // One unusable product ends the handshake, so no keys are derived from partial material.
  if (!dh1 || !dh2 || !dh3) return std::nullopt;
  foundation::SecretBuffer ikm(3 * kRistrettoElementSize);
  std::copy(dh1->data(), dh1->data() + kRistrettoElementSize, ikm.data());
  std::copy(dh2->data(), dh2->data() + kRistrettoElementSize, ikm.data() + kRistrettoElementSize);
  std::copy(dh3->data(), dh3->data() + kRistrettoElementSize, ikm.data() + 2 * kRistrettoElementSize);
  return ikm;
}

}  // namespace

std::optional<ClientHandshakeOutput> finish_client_handshake(const ClientHandshakeInput& input) {
  auto ikm = three_dh_keying_material(input);
  if (!ikm) return std::nullopt;

  std::vector<std::uint8_t> preamble = preamble_of(input);
  // Taken before the server's MAC is appended below; the key schedule and that MAC need this
  // shorter transcript.
  const auto preamble_hash = sha512(preamble);
  const foundation::SecretBuffer prk = hkdf_sha512_extract({}, ikm->span());
  const foundation::SecretBuffer handshake_secret = expand_label(prk.span(), "HandshakeSecret", preamble_hash, kOpaqueMacSize);
  foundation::SecretBuffer session_key = expand_label(prk.span(), "SessionKey", preamble_hash, kOpaqueMacSize);
  // The context can be empty because the handshake secret already depends on the transcript hash.
  const foundation::SecretBuffer server_mac_key = expand_label(handshake_secret.span(), "ServerMAC", {}, kOpaqueMacSize);
  const foundation::SecretBuffer client_mac_key = expand_label(handshake_secret.span(), "ClientMAC", {}, kOpaqueMacSize);

  const foundation::SecretBuffer expected_server_mac = hmac_sha512(server_mac_key.span(), preamble_hash);
  if (!constant_time_equal(expected_server_mac.span(), input.server_mac)) return std::nullopt;

  // The client's MAC covers the transcript and the server's MAC.
  append(preamble, expected_server_mac.span());
  // Hashes the preamble again, now longer by the 64 bytes of the server's MAC, so this digest
  // differs from the earlier one.
  foundation::SecretBuffer client_mac = hmac_sha512(client_mac_key.span(), sha512(preamble));
  return ClientHandshakeOutput{std::move(client_mac), std::move(session_key)};
}

}  // namespace quelvar
