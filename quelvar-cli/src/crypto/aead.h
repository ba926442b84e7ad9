#pragma once
// AES-256-GCM with a 12-byte nonce and a 16-byte tag carried beside the ciphertext
// (OpenSSL libcrypto). Every caller names its key, nonce source and associated data.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/bytes.h"
#include "crypto/secret_buffer.h"

namespace quelvar {

constexpr std::size_t kAesKeySize = 32;
constexpr std::size_t kGcmNonceSize = 12;
constexpr std::size_t kGcmTagSize = 16;

struct SealedBox {
  std::vector<std::uint8_t> ciphertext;  // same length as the plaintext
  std::array<std::uint8_t, kGcmTagSize> tag;
};

/// nullopt only when the cipher refuses (wrong key or nonce size, message too long).
[[nodiscard]] std::optional<SealedBox> aes256gcm_seal(ByteView key, ByteView nonce, ByteView associated_data,
                                                      ByteView plaintext);

/// The plaintext in a wiping buffer, or nullopt when the tag does not verify (the
/// comparison inside the cipher is constant-time) or the sizes are wrong.
[[nodiscard]] std::optional<SecretBuffer> aes256gcm_open(ByteView key, ByteView nonce, ByteView associated_data,
                                                         ByteView ciphertext, ByteView tag);

}  // namespace quelvar
