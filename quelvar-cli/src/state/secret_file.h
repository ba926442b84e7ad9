#pragma once
// File-system steps shared by the two files that hold secrets (the session file and
// the device key): read whole, create, overwrite in place, destroy.
//   - Reading follows a symbolic link to the regular file it ends at (configuration
//     kept in a linked tree of dotfiles, a key on another volume) and reads at most a
//     stated number of bytes. Anything but a regular file (a pipe, a device) is
//     refused unopened, so nothing can hang or flood the command.
//   - Writing and destroying never follow a link in the last component of the path
//     and touch nothing but a regular file: a link planted where a secret file
//     belongs would otherwise have the secret written to, or zeros written over,
//     whatever it points at.
// Every file-system failure is the operating system's own error as an Io CliError.

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "core/result.h"
#include "foundation/secret_buffer.h"

namespace quelvar {

/// The Config error for a path to read that ends at something other than a regular
/// file or folder (a pipe, a device, a socket), naming the path.
CliError not_a_regular_file(const std::filesystem::path& path);
/// The Config error for a path to write or destroy that is a symbolic link or names
/// something other than a regular file, naming the path.
CliError refused_for_writing(const std::filesystem::path& path);
/// Creates the parent folder of path with its ancestors; nothing when it has none.
Result<void> create_parent_directories(const std::filesystem::path& path);
/// The whole regular file at path (a link followed), in a buffer that wipes itself.
/// nullopt when there is no file to read: nothing can be examined at path, a link
/// leads nowhere, a folder is there, or the path holds a NUL byte (no file has such a
/// name). A file of more than size_limit bytes gives too_large, its bytes unread.
Result<std::optional<foundation::SecretBuffer>> read_secret_file(const std::filesystem::path& path, std::size_t size_limit,
                                                     const CliError& too_large);
/// The whole regular file at path, read as read_secret_file reads, for a file the user
/// names as input. Every failure is a Config error of the form "{what} '{path}' ..."
/// (not found, more than limit_text, unreadable with the system's reason).
Result<foundation::SecretBuffer> read_named_file(const std::filesystem::path& path, std::size_t size_limit, std::string_view what,
                                     std::string_view limit_text);
/// Nothing when overwrite_secret_file could write at path as things stand (nothing
/// there yet, or a regular file); refused_for_writing for a link, a folder or a
/// special file.
Result<void> check_secret_file_writable(const std::filesystem::path& path);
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
