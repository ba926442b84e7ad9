#pragma once
// Paths as text: built from the UTF-8 text quelvar holds (an environment variable, a
// session file's field) and written back as UTF-8, whatever the system's own form of a
// path is (bytes on POSIX, UTF-16 on Windows).

#include <filesystem>
#include <string>
#include <string_view>

namespace quelvar::platform {

/// The path text names. POSIX: the bytes as they are. Windows: text as UTF-16.
std::filesystem::path path_from_text(std::string_view text);

/// path as UTF-8 text. POSIX: its bytes as they are (maybe not UTF-8). Windows: UTF-16
/// converted, a lone surrogate kept as bytes no UTF-8 reader accepts.
std::string path_text(const std::filesystem::path& path);

}  // namespace quelvar::platform
