#include "state/secret_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quelvar {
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

}  // namespace

bool is_existing_regular_file(const std::filesystem::path& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Result<void> create_parent_directories(const std::filesystem::path& path) {
  const std::filesystem::path parent = path.parent_path();
  if (parent.empty()) return {};
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  if (error) return CliError::io_errno(error.value());
  return {};
}

Result<SecretBuffer> read_secret_file(const std::filesystem::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return CliError::io_errno(errno);
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return CliError::io_errno(errno);
  // Sized from fstat, then grown if the file was longer than it said; never
  // reallocated through a plain container that would leave copies behind.
  SecretBuffer content(static_cast<std::size_t>(info.st_size));
  std::size_t filled = 0;
  for (;;) {
    if (filled == content.size()) {
      SecretBuffer larger(content.size() * 2 + 4096);
      std::copy(content.data(), content.data() + filled, larger.data());
      content = std::move(larger);
    }
    const ssize_t n = ::read(fd.get(), content.data() + filled, content.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return CliError::io_errno(errno);
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  if (filled == content.size()) return content;
  return SecretBuffer(content.data(), filled);
}

Result<void> write_secret_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, WriteMode mode) {
  int flags = O_WRONLY | O_CLOEXEC;
  if (mode == WriteMode::CreateExclusive) flags |= O_CREAT | O_EXCL;
  if (mode == WriteMode::CreateOrTruncate) flags |= O_CREAT | O_TRUNC;
  FileDescriptor fd(::open(path.c_str(), flags, 0600));
  if (fd.get() < 0) return CliError::io_errno(errno);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return CliError::io_errno(errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  if (::fsync(fd.get()) != 0) return CliError::io_errno(errno);
  if (fd.close() != 0) return CliError::io_errno(errno);
  return {};
}

}  // namespace quelvar
