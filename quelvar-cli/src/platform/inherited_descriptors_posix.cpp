/*
 * Records which file each descriptor names at startup, as number, device and inode, and later
 * divides the descriptors then open by comparing them with that record. The order matters: the
 * noting comes first, descriptors_for_child runs before the fork because it allocates, and
 * close_all_but then works in the child from the finished lists.
 */
#include "platform/inherited_descriptors_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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
// Tells a start with no descriptors open, where the record is rightly empty, from a record never
// taken.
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
    // The listing includes the descriptor that reads it, which is gone once closedir runs. The
    // entries "." and ".." drop out because they don't parse as numbers.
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

DescriptorsForChild descriptors_for_child() {
  DescriptorsForChild descriptors;
  for (const int descriptor : open_descriptors())
    (is_inherited(descriptor) ? descriptors.kept : descriptors.others).push_back(descriptor);
  // readdir promises no order, and close_all_but needs ascending numbers: one below next is
  // skipped as already dealt with.
  std::sort(descriptors.kept.begin(), descriptors.kept.end());
  return descriptors;
}

void close_all_but(const DescriptorsForChild& descriptors, int also_kept) {
  constexpr unsigned kUnshare = 1U << 1;  // CLOSE_RANGE_UNSHARE
  bool ranges_work = true;
  unsigned next = 0;  // the lowest number not dealt with yet
  // Closes the gap from next up to descriptor, then steps past it. With 0, 1, 2 and 5 kept and
  // also_kept 7, it closes 3 to 4, then 6, and the last call closes from 8 up. A negative
  // also_kept, or one already in kept, changes nothing.
  const auto keep = [&](int descriptor) {
    if (descriptor < 0 || static_cast<unsigned>(descriptor) < next) return;
    if (ranges_work && static_cast<unsigned>(descriptor) > next &&
        ::syscall(SYS_close_range, next, static_cast<unsigned>(descriptor) - 1, kUnshare) != 0)
      ranges_work = false;
    next = static_cast<unsigned>(descriptor) + 1;
  };
  // also_kept is merged in at its place in the ascending order; taken late, it would already be
  // closed.
  bool also_kept_done = false;
  for (const int descriptor : descriptors.kept) {
    if (!also_kept_done && also_kept < descriptor) {
      keep(also_kept);
      also_kept_done = true;
    }
    keep(descriptor);
  }
  if (!also_kept_done) keep(also_kept);
  if (ranges_work && ::syscall(SYS_close_range, next, ~0U, kUnshare) == 0) return;
  // An older kernel: the list made before the fork.
  for (const int descriptor : descriptors.others)
    if (descriptor != also_kept) ::close(descriptor);
}

}  // namespace quelvar::platform
