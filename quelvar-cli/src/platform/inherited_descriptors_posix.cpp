#include "platform/inherited_descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

namespace quelvar::platform {
namespace {

struct OpenFile {
  int descriptor;
  dev_t device;
  ino_t inode;
  bool operator==(const OpenFile&) const = default;
};

// Written once by main before any other thread exists, read afterwards.
std::vector<OpenFile>& noted_files() {
  static std::vector<OpenFile> files;
  return files;
}
bool noted = false;

std::optional<OpenFile> open_file(int descriptor) {
  struct stat info;
  if (::fstat(descriptor, &info) != 0) return std::nullopt;
  return OpenFile{descriptor, info.st_dev, info.st_ino};
}

// Every open descriptor, read from /proc/self/fd; without /proc, by asking each
// number up to the descriptor limit (capped, as the limit may be huge).
std::vector<int> open_descriptors() {
  std::vector<int> descriptors;
  if (DIR* directory = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(directory);
    while (const dirent* entry = ::readdir(directory)) {
      const std::string_view name(entry->d_name);
      int descriptor = -1;
      const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), descriptor);
      if (error == std::errc() && end == name.data() + name.size() && descriptor != own)
        descriptors.push_back(descriptor);
    }
    ::closedir(directory);
    return descriptors;
  }
  const long limit = std::min(::sysconf(_SC_OPEN_MAX), 65536L);
  for (int descriptor = 0; descriptor < limit; ++descriptor)
    if (::fcntl(descriptor, F_GETFD) != -1) descriptors.push_back(descriptor);
  return descriptors;
}

bool is_inherited(int descriptor) {
  if (!noted) return descriptor <= STDERR_FILENO;
  const auto now = open_file(descriptor);
  const auto& files = noted_files();
  return now && std::find(files.begin(), files.end(), *now) != files.end();
}

}  // namespace

void note_inherited_descriptors() {
  auto& files = noted_files();
  files.clear();
  for (const int descriptor : open_descriptors())
    if (const auto file = open_file(descriptor)) files.push_back(*file);
  noted = true;
}

void close_on_exec_all_but_inherited() {
  for (const int descriptor : open_descriptors()) {
    if (is_inherited(descriptor)) continue;
    const int flags = ::fcntl(descriptor, F_GETFD);
    if (flags != -1 && (flags & FD_CLOEXEC) == 0) ::fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC);
  }
}

}  // namespace quelvar::platform
