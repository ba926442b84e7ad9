#pragma once
// The user's encrypted vault key as the service keeps it: hexadecimal text of
//   nonce (12) ‖ AES-256-GCM ciphertext of the 32-byte vault key (32) ‖ tag (16),
// sealed under the key derived from the OPAQUE export key, with the associated data
// "quelvar-user-encrypted-vault-key-v1". Only the password can produce that key, so
// the service cannot open what it stores.

#include <string_view>

#include "core/result.h"
#include "foundation/secret_buffer.h"

namespace quelvar {

inline constexpr std::size_t kVaultKeyEnvelopeSize = 60;
inline constexpr std::string_view kVaultKeyEnvelopeLabel = "quelvar-user-encrypted-vault-key-v1";

/// The 32-byte vault key. Crypto errors: not hexadecimal (after trimming surrounding
/// white space), not 60 bytes, or a tag that does not verify.
Result<foundation::SecretBuffer> open_vault_key_envelope(std::string_view envelope_hex, const foundation::SecretBuffer& envelope_key);

}  // namespace quelvar
