#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <span>

#include "platform/file_loops.h"

namespace quelvar::platform {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  /// Closes now so that a failing close is reported, not lost.
  int close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// The operating system reads a path up to its first NUL byte: a path holding one would
// name another file than the one given.
bool holds_nul(const std::filesystem::path& path) { return path.native().find('\0') != std::string::npos; }

// Opened without following a link in the last component and without blocking (a pipe
// planted there must not hang the command); no terminal becomes ours.
constexpr int kOpenFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

PathHolds examine(const std::filesystem::path& path, struct stat& info) {
  if (holds_nul(path) || ::lstat(path.c_str(), &info) != 0) return PathHolds::Nothing;
  if (S_ISREG(info.st_mode)) return PathHolds::RegularFile;
  if (S_ISDIR(info.st_mode)) return PathHolds::Folder;
  return PathHolds::Other;
}

// Opens path with flags for writing or destroying; a link or special file that
// appeared there since it was examined is refused (nullopt), not used.
SystemResult<std::optional<int>> open_regular(const std::filesystem::path& path, int flags, struct stat& info) {
  const int fd = ::open(path.c_str(), flags | kOpenFlags, 0600);
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP) return std::optional<int>();
    return SystemError::from_errno(error);
  }
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return SystemError::from_errno(error);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::optional<int>();
  }
  return std::optional<int>(fd);
}

SystemResult<std::size_t> read_some(int fd, std::span<std::uint8_t> into) {
  for (;;) {
    const ssize_t n = ::read(fd, into.data(), into.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return SystemError::from_errno(errno);
  }
}

SystemResult<std::size_t> write_some(int fd, std::span<const std::uint8_t> bytes) {
  for (;;) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return SystemError::from_errno(errno);
  }
}

// The file loops over fd.
auto reader(int fd) {
  return [fd](std::span<std::uint8_t> into) { return read_some(fd, into); };
}
auto writer(int fd) {
  return [fd](std::span<const std::uint8_t> bytes) { return write_some(fd, bytes); };
}

SystemResult<void> flush_and_close(FileDescriptor& fd) {
  if (::fsync(fd.get()) != 0) return SystemError::from_errno(errno);
  if (fd.close() != 0) return SystemError::from_errno(errno);
  return {};
}

}  // namespace

PathHolds examine_path(const std::filesystem::path& path) {
  struct stat info;
  return examine(path, info);
}

bool anything_at(const std::filesystem::path& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

SystemResult<BoundedFile> read_regular_file(const std::filesystem::path& path, std::size_t size_limit) {
  // Examined through any link: only what it ends at counts.
  struct stat info;
  if (holds_nul(path) || ::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
    return unread_file(FileRead::Missing);
  if (!S_ISREG(info.st_mode)) return unread_file(FileRead::NotRegularFile);
  if (static_cast<std::uint64_t>(info.st_size) > size_limit) return unread_file(FileRead::TooLarge);
  // Without O_NOFOLLOW: the link is followed here too. Whatever was swapped in since
  // is checked again on the open descriptor.
  const int opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (opened < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return unread_file(FileRead::Missing);
    return SystemError::from_errno(error);
  }
  FileDescriptor fd(opened);
  if (::fstat(fd.get(), &info) != 0) return SystemError::from_errno(errno);
  if (S_ISDIR(info.st_mode)) return unread_file(FileRead::Missing);
  if (!S_ISREG(info.st_mode)) return unread_file(FileRead::NotRegularFile);
  if (static_cast<std::uint64_t>(info.st_size) > size_limit) return unread_file(FileRead::TooLarge);
  auto content = read_at_most(static_cast<std::size_t>(info.st_size), size_limit, reader(fd.get()));
  if (!content) return std::move(content).error();
  if (!*content) return unread_file(FileRead::TooLarge);
  return BoundedFile{FileRead::Read, std::move(**content)};
}

SystemResult<void> create_owner_only_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  if (holds_nul(path)) return SystemError::from_errno(ENOENT);
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, 0600));
  if (fd.get() < 0) return SystemError::from_errno(errno);
  SystemResult<void> written = write_all(bytes, writer(fd.get()));
  if (written) written = flush_and_close(fd);
  if (!written) {
    // Created above by this very call (O_EXCL), so it is ours to remove.
    if (fd.get() >= 0) fd.close();
    ::unlink(path.c_str());
  }
  return written;
}

SystemResult<bool> rewrite_owner_only_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  if (holds_nul(path)) return SystemError::from_errno(ENOENT);
  struct stat info;
  const PathHolds found = examine(path, info);
  if (found == PathHolds::Folder || found == PathHolds::Other) return false;
  auto opened = open_regular(path, O_WRONLY | O_CREAT, info);
  if (!opened) return std::move(opened).error();
  if (!*opened) return false;
  FileDescriptor fd(**opened);
  // A file made earlier with looser permissions (or by another program) is brought to
  // owner-only before the secret goes in.
  if ((info.st_mode & 07777) != 0600 && ::fchmod(fd.get(), 0600) != 0) return SystemError::from_errno(errno);
  if (auto written = write_all(bytes, writer(fd.get())); !written) return std::move(written).error();
  const auto old_size = static_cast<std::uint64_t>(info.st_size);
  if (old_size > bytes.size()) {
    if (auto zeroed = write_zeros(old_size - bytes.size(), writer(fd.get())); !zeroed) return std::move(zeroed).error();
    if (::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0) return SystemError::from_errno(errno);
  }
  if (auto closed = flush_and_close(fd); !closed) return std::move(closed).error();
  return true;
}

SystemResult<FileRemoval> zero_and_remove_file(const std::filesystem::path& path) {
  struct stat info;
  switch (examine(path, info)) {
    case PathHolds::Nothing: return FileRemoval::Nothing;
    case PathHolds::Folder:
    case PathHolds::Other: return FileRemoval::NotRegularFile;
    case PathHolds::RegularFile: break;
  }
  if (info.st_size > 0) {
    auto opened = open_regular(path, O_WRONLY, info);
    if (!opened) return std::move(opened).error();
    if (!*opened) return FileRemoval::NotRegularFile;
    FileDescriptor fd(**opened);
    if (auto zeroed = write_zeros(static_cast<std::uint64_t>(info.st_size), writer(fd.get())); !zeroed)
      return std::move(zeroed).error();
    if (auto closed = flush_and_close(fd); !closed) return std::move(closed).error();
  }
  // unlink removes a link itself, never what it points at.
  if (::unlink(path.c_str()) != 0) return SystemError::from_errno(errno);
  return FileRemoval::Removed;
}

}  // namespace quelvar::platform
