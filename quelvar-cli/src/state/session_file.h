#pragma once
// The session file: "QVCS1" ‖ 12-byte nonce ‖ AES-256-GCM ciphertext of the compact
// JSON session record ‖ 16-byte tag. The key is the SHA-256 of a secret kept in an
// environment variable; the associated data is the fixed session label.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "core/result.h"
#include "foundation/secret_buffer.h"
#include "state/session_data.h"

namespace quelvar {

/// 32-byte session key from the secret in the named environment variable.
Result<foundation::SecretBuffer> derive_session_key(std::string_view variable_name);
/// The decrypted session record: members in any order, unknown ones ignored, each of
/// the six exactly once as text. A Crypto error "description at line L column C"
/// otherwise.
Result<SessionData> read_session_record(std::string_view text);
/// The largest session file read. login writes far less: its two texts from the
/// service come from answers of at most 1 MiB each, the rest from its command line.
inline constexpr std::size_t kSessionFileSizeLimit = 4 * 1024 * 1024;
/// The session in the file at path (a link followed to a regular file). A larger file
/// than kSessionFileSizeLimit gets the format error, unread.
Result<SessionData> load_session(const std::filesystem::path& path, std::string_view variable_name);
/// Whether save_session could write at path: the login's preamble asks before any
/// request, as a session that cannot be saved must fail the login early.
Result<void> check_session_writable(const std::filesystem::path& path);
/// The session in the bytes of a session file (what load_session reads from disk).
Result<SessionData> open_session_bytes(std::span<const std::uint8_t> file_bytes, const foundation::SecretBuffer& session_key);
Result<void> save_session(const std::filesystem::path& path, const foundation::SecretBuffer& session_key,
                          const SessionData& session);
/// Overwrites the file with zeros and removes it; false when there was no file.
Result<bool> wipe_session(const std::filesystem::path& path);

}  // namespace quelvar
