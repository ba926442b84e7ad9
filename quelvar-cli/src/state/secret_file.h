#pragma once
// File-system steps shared by the two files that hold secrets (the session file and
// the device key): read whole, create, overwrite in place, destroy. None of them
// follows a symbolic link in the last component of the path or touches anything but
// a regular file: a link planted where a secret file belongs would otherwise have the
// secret written to, or zeros written over, whatever it points at. Every file-system
// failure is the operating system's own error as an Io CliError.

#include <filesystem>
#include <optional>
#include <span>

#include "core/result.h"
#include "crypto/secret_buffer.h"

namespace quelvar {

/// The Config error for a path that is a symbolic link or names something other than a
/// regular file, naming the path.
CliError not_a_regular_file(const std::filesystem::path& path);
/// Creates the parent folder of path with its ancestors; nothing when it has none.
Result<void> create_parent_directories(const std::filesystem::path& path);
/// The whole regular file at path, in a buffer that wipes itself. nullopt when there is
/// no file to read: nothing can be examined at path, a folder is there, or the path
/// holds a NUL byte (no file has such a name).
Result<std::optional<SecretBuffer>> read_secret_file(const std::filesystem::path& path);
/// Creates the file exclusively with mode 0600, writes all bytes, flushes them to
/// stable storage and closes it. If anything fails after the file was created, the
/// file is removed: a half-written secret file would later read as a damaged one.
Result<void> create_secret_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
/// Writes bytes over the file from its start, where the old content lies (no temporary
/// file, no rename), zeroes what is left of a longer old content and cuts it off, then
/// flushes. Creates the file when missing. Either way the file ends with mode 0600.
Result<void> overwrite_secret_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
/// Overwrites the file with zeros, flushes, and removes it. false when nothing can be
/// examined at path.
Result<bool> destroy_secret_file(const std::filesystem::path& path);

}  // namespace quelvar
