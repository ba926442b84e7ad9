#pragma once
// Ed25519 (RFC 8032, pure, no context) from a 32-byte seed, via libsodium.

#include <array>
#include <cstdint>
#include <span>

#include "core/bytes.h"

namespace quelvar {

constexpr std::size_t kEd25519SeedSize = 32;

/// The public key of a 32-byte seed.
std::array<std::uint8_t, 32> ed25519_public_key(ByteView seed);
/// Deterministic signature of message with the key of seed.
std::array<std::uint8_t, 64> ed25519_sign(ByteView seed, ByteView message);
[[nodiscard]] bool ed25519_verify(ByteView public_key, ByteView message, ByteView signature);

}  // namespace quelvar
