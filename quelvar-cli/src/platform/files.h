#pragma once
// The file-system steps behind the files that hold secrets, as the operating system
// offers them: read a regular file whole up to a bound, create one exclusively for
// its owner alone, rewrite one in place, overwrite one with zeros and remove it.
//   - Reading follows a symbolic link to what it ends at; anything but a regular file
//     (a pipe, a device) is refused unopened, so nothing can hang or flood the caller.
//   - Writing and destroying never follow a link in the last component of the path
//     and touch nothing but a regular file.
// Which of these refusals becomes which message is the caller's business; every other
// failure is the operating system's own error, a SystemError.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "platform/system_error.h"
#include "foundation/secret_buffer.h"

namespace quelvar::platform {

/// What stands at a path itself, a link in its last component not followed (a link
/// is Other). Nothing when nothing can be examined there or the path holds a NUL byte.
enum class PathHolds { Nothing, RegularFile, Folder, Other };
PathHolds examine_path(const std::filesystem::path& path);

/// Whether anything at all (a dangling link included) can be examined at path.
bool anything_at(const std::filesystem::path& path);

/// How a bounded read of a regular file ended.
enum class FileRead {
  Read,            // content holds the whole file
  Missing,         // nothing to read: nothing there, a link to nowhere, a folder, a NUL in the path
  NotRegularFile,  // a pipe, a device, a socket: left unopened
  TooLarge,        // more than the bound, its bytes unread
};
struct BoundedFile {
  FileRead outcome = FileRead::Missing;
  foundation::SecretBuffer content;  // wipes itself; filled only for Read
};
/// Reads the regular file path leads to (a link followed), at most size_limit bytes.
SystemResult<BoundedFile> read_regular_file(const std::filesystem::path& path, std::size_t size_limit);

/// Creates the file exclusively, readable and writable by its owner alone, writes all
/// bytes, flushes them to stable storage and closes it. If anything fails after the
/// file was created, the file is removed.
SystemResult<void> create_owner_only_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

/// Writes bytes over the file from its start (no temporary file, no rename), zeroes what
/// is left of a longer old content and cuts it off, then flushes. Creates the file when
/// missing; either way it ends readable and writable by its owner alone. false, with
/// nothing written, when the path is a link, a folder or a special file.
SystemResult<bool> rewrite_owner_only_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

/// How zero_and_remove_file ended.
enum class FileRemoval { Removed, Nothing, NotRegularFile };
/// Overwrites the regular file at path with zeros, flushes, and removes it. Nothing
/// when nothing can be examined at path; NotRegularFile, untouched, for a link, a
/// folder or a special file.
SystemResult<FileRemoval> zero_and_remove_file(const std::filesystem::path& path);

}  // namespace quelvar::platform
