#pragma once
// The prime-order group ristretto255 (RFC 9496) through libsodium, plus the
// expand_message_xmd construction of RFC 9380 over SHA-512 that hashes bytes to
// group elements and scalars (RFC 9497 suite ristretto255-SHA512).
//
// Scalars are 32 little-endian bytes already reduced modulo the group order;
// elements are 32-byte canonical encodings. Results that may be secret (scalars,
// products with a secret scalar, uniform bytes from a password) come back in
// wiping buffers.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "foundation/bytes.h"
#include "foundation/secret_buffer.h"

namespace quelvar {

inline constexpr std::size_t kRistrettoElementSize = 32;
inline constexpr std::size_t kRistrettoScalarSize = 32;
/// Input size of the one-way map and of wide scalar reduction.
inline constexpr std::size_t kRistrettoUniformSize = 64;

using RistrettoElement = std::array<std::uint8_t, kRistrettoElementSize>;

/// RFC 9380 section 5.3.1 with SHA-512. nullopt when the request is outside the
/// construction's limits (output over 255 blocks or 65535 bytes, DST over 255 bytes).
std::optional<foundation::SecretBuffer> expand_message_xmd_sha512(foundation::ByteView message, foundation::ByteView dst, std::size_t length);

/// True for a canonical encoding of an element other than the identity. The
/// identity is refused because a peer that sends it could force a known product.
[[nodiscard]] bool ristretto255_is_valid_element(foundation::ByteView encoding);

/// The one-way map of RFC 9496 section 4.3.4 from 64 uniform bytes.
RistrettoElement ristretto255_from_uniform(foundation::ByteView uniform64);
/// HashToGroup: expand_message_xmd to 64 bytes, then the one-way map. Wiped on
/// release: the element of a password is as good as the password to a guesser.
foundation::SecretBuffer ristretto255_hash_to_group(foundation::ByteView message, foundation::ByteView dst);
/// HashToScalar: expand_message_xmd to 64 bytes, reduced modulo the group order.
foundation::SecretBuffer ristretto255_hash_to_scalar(foundation::ByteView message, foundation::ByteView dst);

/// 64 bytes reduced modulo the group order.
foundation::SecretBuffer ristretto255_scalar_reduce(foundation::ByteView wide64);
[[nodiscard]] bool ristretto255_scalar_is_zero(foundation::ByteView scalar);
/// The inverse modulo the group order; nullopt for zero.
std::optional<foundation::SecretBuffer> ristretto255_scalar_invert(foundation::ByteView scalar);

/// scalar · element. nullopt when the element is not a valid encoding or the
/// product is the identity (a zero scalar, or a peer's degenerate input).
std::optional<foundation::SecretBuffer> ristretto255_scalarmult(foundation::ByteView scalar, foundation::ByteView element);
/// scalar · generator; nullopt for a zero scalar.
std::optional<foundation::SecretBuffer> ristretto255_scalarmult_base(foundation::ByteView scalar);

}  // namespace quelvar
