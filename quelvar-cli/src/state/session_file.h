#pragma once
// The session file: "QVCS1" ‖ 12-byte nonce ‖ AES-256-GCM ciphertext of the compact
// JSON session record ‖ 16-byte tag. The key is the SHA-256 of a secret kept in an
// environment variable; the associated data is the fixed session label.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "core/command.h"
#include "core/result.h"
#include "crypto/secret_buffer.h"
#include "state/session_data.h"

namespace quelvar {

/// 32-byte session key from the secret in the named environment variable.
Result<SecretBuffer> derive_session_key(std::string_view variable_name);
Result<SessionData> load_session(const std::filesystem::path& path, std::string_view variable_name);
/// The session in the bytes of a session file (what load_session reads from disk).
Result<SessionData> open_session_bytes(std::span<const std::uint8_t> file_bytes, const SecretBuffer& session_key);
/// The session record from its decrypted JSON text.
Result<SessionData> parse_session_record(std::string_view json_text);
Result<void> save_session(const std::filesystem::path& path, const SecretBuffer& session_key,
                          const SessionData& session);
/// Overwrites the file with zeros and removes it; false when there was no file.
Result<bool> wipe_session(const std::filesystem::path& path);

/// `lock`: prints {locked, session_file, wiped_existing_session}.
Result<int> handle_lock(const LockCommand& command);

}  // namespace quelvar
