#pragma once
// File-system steps shared by the two files that hold secrets: read whole, write in
// full and flush to stable storage, create parent folders. Every failure is the
// operating system's own error as an Io CliError.

#include <filesystem>
#include <span>

#include "core/result.h"
#include "crypto/secret_buffer.h"

namespace quelvar {

enum class WriteMode {
  CreateExclusive,  // fails when anything exists at the path
  CreateOrTruncate,
  ExistingInPlace,  // neither creates nor truncates
};

/// True when the path names an existing regular file (symbolic links followed).
bool is_existing_regular_file(const std::filesystem::path& path);
/// Creates the parent folder of path with its ancestors; nothing when it has none.
Result<void> create_parent_directories(const std::filesystem::path& path);
/// The whole file, in a buffer that wipes itself.
Result<SecretBuffer> read_secret_file(const std::filesystem::path& path);
/// Writes all bytes from the start (resuming short writes), fsyncs, closes. New
/// files get mode 0600.
Result<void> write_secret_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, WriteMode mode);

}  // namespace quelvar
