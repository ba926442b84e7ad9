#pragma once
// Ed25519 (RFC 8032, pure, no context) from a 32-byte seed, via libsodium.

#include <array>
#include <cstdint>
#include <span>

#include "foundation/bytes.h"

namespace quelvar {

constexpr std::size_t kEd25519SeedSize = 32;

/// The public key of a 32-byte seed.
std::array<std::uint8_t, 32> ed25519_public_key(foundation::ByteView seed);
/// Deterministic signature of message with the key of seed.
std::array<std::uint8_t, 64> ed25519_sign(foundation::ByteView seed, foundation::ByteView message);
/// A key expanded once for many signatures (each expansion costs as much as a
/// signature). The expanded secret key is wiped when the signer goes.
class Ed25519Signer {
 public:
  explicit Ed25519Signer(foundation::ByteView seed);
  ~Ed25519Signer();
  Ed25519Signer(const Ed25519Signer&) = delete;
  Ed25519Signer& operator=(const Ed25519Signer&) = delete;

  /// Whether seed is the seed this signer was made from (compared in constant time).
  bool made_from(foundation::ByteView seed) const;
  const std::array<std::uint8_t, 32>& public_key() const { return public_key_; }
  std::array<std::uint8_t, 64> sign(foundation::ByteView message) const;

 private:
  std::array<std::uint8_t, 32> public_key_;
  std::array<std::uint8_t, 64> secret_key_;  // seed ‖ public key
};

[[nodiscard]] bool ed25519_verify(foundation::ByteView public_key, foundation::ByteView message, foundation::ByteView signature);

}  // namespace quelvar
