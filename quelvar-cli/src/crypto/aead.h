#pragma once
// AES-256-GCM with a 12-byte nonce and a 16-byte tag carried beside the ciphertext
// (OpenSSL libcrypto). Every caller names its key, nonce source and associated data.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/secret_buffer.h"

namespace quelvar {

constexpr std::size_t kAesKeySize = 32;
constexpr std::size_t kGcmNonceSize = 12;
constexpr std::size_t kGcmTagSize = 16;

struct SealedBox {
  std::vector<std::uint8_t> ciphertext;  // same length as the plaintext
  std::array<std::uint8_t, kGcmTagSize> tag;
};

/// nullopt only when the cipher refuses (wrong key or nonce size, message too long).
[[nodiscard]] std::optional<SealedBox> aes256gcm_seal(foundation::ByteView key, foundation::ByteView nonce, foundation::ByteView associated_data,
                                                      foundation::ByteView plaintext);

/// The plaintext in a wiping buffer, or nullopt when the tag does not verify (the
/// comparison inside the cipher is constant-time) or the sizes are wrong.
[[nodiscard]] std::optional<foundation::SecretBuffer> aes256gcm_open(foundation::ByteView key, foundation::ByteView nonce, foundation::ByteView associated_data,
                                                         foundation::ByteView ciphertext, foundation::ByteView tag);

/// Opens many sealed boxes one after another with one cipher context. The cipher is
/// looked up once per process and the context is set up once; each box then only
/// loads its key and nonce, which is most of the cost of a box of a few hundred bytes.
class Aes256GcmOpener {
 public:
  Aes256GcmOpener();
  ~Aes256GcmOpener();
  Aes256GcmOpener(const Aes256GcmOpener&) = delete;
  Aes256GcmOpener& operator=(const Aes256GcmOpener&) = delete;

  /// Writes the plaintext (ciphertext.size() bytes) to out, which must be at least
  /// that long. False when the tag does not verify or a size is wrong; out may then
  /// hold unauthenticated bytes, which the caller wipes or overwrites.
  [[nodiscard]] bool open(foundation::ByteView key, foundation::ByteView nonce, foundation::ByteView associated_data, foundation::ByteView ciphertext, foundation::ByteView tag,
                          std::span<std::uint8_t> out);

  /// The same for a key used over many boxes (the vault key over every item): the
  /// opener keeps it expanded and expands again only when another key comes. The kept
  /// copy is wiped when the opener goes.
  [[nodiscard]] bool open_with_kept_key(foundation::ByteView key, foundation::ByteView nonce, foundation::ByteView associated_data, foundation::ByteView ciphertext,
                                        foundation::ByteView tag, std::span<std::uint8_t> out);

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace quelvar
