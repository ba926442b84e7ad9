#pragma once
// The session file: "QVCS1" ‖ 12-byte nonce ‖ AES-256-GCM ciphertext of the compact
// JSON session record ‖ 16-byte tag. The key is the SHA-256 of a secret kept in an
// environment variable; the associated data is the fixed session label.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "core/result.h"
#include "crypto/secret_buffer.h"
#include "state/session_data.h"

namespace quelvar {

/// 32-byte session key from the secret in the named environment variable.
Result<SecretBuffer> derive_session_key(std::string_view variable_name);
/// The decrypted session record: members in any order, unknown ones ignored, each of
/// the six exactly once as text. A Crypto error "description at line L column C"
/// otherwise.
Result<SessionData> read_session_record(std::string_view text);
Result<SessionData> load_session(const std::filesystem::path& path, std::string_view variable_name);
/// The session in the bytes of a session file (what load_session reads from disk).
Result<SessionData> open_session_bytes(std::span<const std::uint8_t> file_bytes, const SecretBuffer& session_key);
Result<void> save_session(const std::filesystem::path& path, const SecretBuffer& session_key,
                          const SessionData& session);
/// Overwrites the file with zeros and removes it; false when there was no file.
Result<bool> wipe_session(const std::filesystem::path& path);

}  // namespace quelvar
