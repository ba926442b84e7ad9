#pragma once
// Digests, HMAC and HKDF, all from libsodium: SHA-2 and HMAC directly, HKDF (RFC 5869)
// written here on top of its HMAC. SHA-1, needed only for the breach-range prefix,
// lives in sha1_secret.h.

#include <array>
#include <cstdint>
#include <span>

#include "core/bytes.h"
#include "crypto/secret_buffer.h"

namespace quelvar {

std::array<std::uint8_t, 32> sha256(ByteView data);
std::array<std::uint8_t, 64> sha512(ByteView data);

/// SHA-256 into a wiping buffer, for digests that are themselves keys.
SecretBuffer sha256_secret(ByteView data);

SecretBuffer hmac_sha256(ByteView key, ByteView message);
SecretBuffer hmac_sha512(ByteView key, ByteView message);

/// RFC 5869 HKDF; an empty salt means HashLen zero bytes.
SecretBuffer hkdf_sha256_extract(ByteView salt, ByteView ikm);
SecretBuffer hkdf_sha256_expand(ByteView prk, ByteView info, std::size_t length);
SecretBuffer hkdf_sha256(ByteView salt, ByteView ikm, ByteView info, std::size_t length);
SecretBuffer hkdf_sha512_extract(ByteView salt, ByteView ikm);
SecretBuffer hkdf_sha512_expand(ByteView prk, ByteView info, std::size_t length);

}  // namespace quelvar
