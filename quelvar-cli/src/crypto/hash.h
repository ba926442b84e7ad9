#pragma once
// Digests, HMAC and HKDF, all from libsodium: SHA-2 and HMAC directly, HKDF (RFC 5869)
// written here on top of its HMAC. SHA-1, needed only for the breach-range prefix,
// lives in sha1_secret.h.

#include <array>
#include <cstdint>
#include <span>

#include "foundation/bytes.h"
#include "foundation/secret_buffer.h"

namespace quelvar {

std::array<std::uint8_t, 32> sha256(foundation::ByteView data);
std::array<std::uint8_t, 64> sha512(foundation::ByteView data);

/// SHA-256 into a wiping buffer, for digests that are themselves keys.
foundation::SecretBuffer sha256_secret(foundation::ByteView data);

foundation::SecretBuffer hmac_sha256(foundation::ByteView key, foundation::ByteView message);
foundation::SecretBuffer hmac_sha512(foundation::ByteView key, foundation::ByteView message);

/// RFC 5869 HKDF; an empty salt means HashLen zero bytes.
foundation::SecretBuffer hkdf_sha256_extract(foundation::ByteView salt, foundation::ByteView ikm);
foundation::SecretBuffer hkdf_sha256_expand(foundation::ByteView prk, foundation::ByteView info, std::size_t length);
foundation::SecretBuffer hkdf_sha256(foundation::ByteView salt, foundation::ByteView ikm, foundation::ByteView info, std::size_t length);
foundation::SecretBuffer hkdf_sha512_extract(foundation::ByteView salt, foundation::ByteView ikm);
foundation::SecretBuffer hkdf_sha512_expand(foundation::ByteView prk, foundation::ByteView info, std::size_t length);

}  // namespace quelvar
