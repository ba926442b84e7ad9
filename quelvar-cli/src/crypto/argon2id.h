#pragma once
// Argon2id (RFC 9106, version 0x13) through the reference library libargon2, which
// unlike libsodium takes a lane count above one, a secret and associated data.
// The working memory is mapped once per call and overwritten before it is unmapped.

#include <cstdint>
#include <optional>
#include <span>

#include "foundation/bytes.h"
#include "foundation/secret_buffer.h"

namespace quelvar {

struct Argon2idParams {
  std::uint32_t memory_kib = 0;
  std::uint32_t passes = 0;
  std::uint32_t lanes = 0;
  /// Threads filling the lanes; the tag does not depend on it.
  std::uint32_t threads = 0;
  std::size_t output_length = 0;
};

struct Argon2idInput {
  foundation::ByteView password;
  foundation::ByteView salt;
  foundation::ByteView secret = {};
  foundation::ByteView associated_data = {};
};

/// The tag, or nullopt when libargon2 refuses the parameters or cannot allocate.
[[nodiscard]] std::optional<foundation::SecretBuffer> argon2id_hash(const Argon2idInput& input, const Argon2idParams& params);

}  // namespace quelvar
