#pragma once
// The client side of the RFC 9497 OPRF, suite ristretto255-SHA512 in base mode
// (mode 0x00), and that RFC's DeriveKeyPair, which OPAQUE also uses for its
// Diffie-Hellman key pairs.

#include <optional>

#include "crypto/ristretto255.h"
#include "foundation/secret_buffer.h"

namespace quelvar {

inline constexpr std::size_t kOprfOutputSize = 64;

/// "OPRFV1-" ‖ 0x00 ‖ "-ristretto255-SHA512".
foundation::ByteView oprf_context_string();

/// A blind drawn from the random source: 64 bytes reduced modulo the group order,
/// drawn again until it is not zero.
foundation::SecretBuffer oprf_random_blind();

/// blind · HashToGroup(input). nullopt when input hashes to the identity or the
/// blind is zero.
std::optional<RistrettoElement> oprf_blind(foundation::ByteView input, foundation::ByteView blind);

/// SHA-512 over the input and blind⁻¹ · evaluated_element, each with a two-byte
/// length, then "Finalize": the 64-byte OPRF output. nullopt when the evaluated
/// element is not a valid non-identity encoding.
std::optional<foundation::SecretBuffer> oprf_finalize(foundation::ByteView input, foundation::ByteView blind, foundation::ByteView evaluated_element);

struct DerivedKeyPair {
  foundation::SecretBuffer private_key;  // a non-zero scalar
  RistrettoElement public_key;
};

/// DeriveKeyPair(seed, info); nullopt only if 256 counters all gave zero.
std::optional<DerivedKeyPair> oprf_derive_key_pair(foundation::ByteView seed, foundation::ByteView info);

}  // namespace quelvar
