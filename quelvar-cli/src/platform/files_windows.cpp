#include "platform/files.h"

#include <algorithm>
#include <span>
#include <utility>

#include "platform/file_loops.h"
#include "platform/files_windows.h"
#include "platform/owner_only_access_windows.h"
#include "platform/system_error_windows.h"

namespace quelvar::platform {

OpenFileCall open_file_call = CreateFileW;

namespace {

class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() {
    if (is_open()) CloseHandle(handle_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE get() const { return handle_; }
  bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }
  /// Hands the handle over to the caller.
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  /// Closes now so that a failing close is reported, not lost.
  bool close() {
    const BOOL closed = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed != 0;
  }

 private:
  HANDLE handle_;
};

// Other readers and writers are not locked out, as they are not on POSIX.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Writing and destroying open a reparse point itself, never what it leads to.
constexpr DWORD kWriteFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;

// The system reads a path up to its first NUL: a path holding one would name another file.
bool holds_nul(const std::filesystem::path& path) { return path.native().find(L'\0') != std::wstring::npos; }

// Attributes of what stands at the path itself: a link in its last component is not
// followed (GetFileAttributesW reports the reparse point, not its target).
PathHolds examine(const std::filesystem::path& path) {
  if (holds_nul(path)) return PathHolds::Nothing;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathHolds::Nothing;
  if (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) return PathHolds::Other;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathHolds::Folder;
  return PathHolds::RegularFile;
}

bool names_nothing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
         error == ERROR_BAD_NETPATH || error == ERROR_CANT_RESOLVE_FILENAME;
}

struct HandleFacts {
  bool plain = false;
  std::uint64_t size = 0;
};

SystemResult<HandleFacts> facts_of(HANDLE handle) {
  SetLastError(ERROR_SUCCESS);
  const DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != ERROR_SUCCESS) return last_windows_error();
  if (type != FILE_TYPE_DISK) return HandleFacts{};
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information)) return last_windows_error();
  return HandleFacts{is_plain_disk_file(type, information.dwFileAttributes),
                     (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow};
}

// Opens path for writing or destroying; a link, folder or device that appeared there
// since it was examined is refused (nullopt), not used.
SystemResult<std::optional<HANDLE>> open_plain(const std::filesystem::path& path, DWORD access, DWORD disposition,
                                         SECURITY_ATTRIBUTES* attributes, std::uint64_t& size) {
  const HANDLE handle = open_file_call(path.c_str(), access, kShareAll, attributes, disposition, kWriteFlags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A folder cannot be opened as a file: it was refused the same way above.
    if (error == ERROR_ACCESS_DENIED && examine(path) == PathHolds::Folder) return std::optional<HANDLE>();
    return windows_error(error);
  }
  FileHandle opened(handle);
  auto facts = facts_of(handle);
  if (!facts) return std::move(facts).error();
  if (!facts->plain) return std::optional<HANDLE>();
  size = facts->size;
  return std::optional<HANDLE>(opened.release());
}

// ReadFile and WriteFile take a DWORD count: at most a gigabyte moves per call.
SystemResult<std::size_t> read_some(HANDLE handle, std::span<std::uint8_t> into) {
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(into.size(), 1u << 30));
  DWORD got = 0;
  if (!ReadFile(handle, into.data(), want, &got, nullptr)) return last_windows_error();
  return std::size_t{got};
}

SystemResult<std::size_t> write_some(HANDLE handle, std::span<const std::uint8_t> bytes) {
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
  DWORD written = 0;
  if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return last_windows_error();
  return std::size_t{written};
}

// The file loops over handle.
auto reader(HANDLE handle) {
  return [handle](std::span<std::uint8_t> into) { return read_some(handle, into); };
}
auto writer(HANDLE handle) {
  return [handle](std::span<const std::uint8_t> bytes) { return write_some(handle, bytes); };
}

SystemResult<void> flush_and_close(FileHandle& file) {
  if (!FlushFileBuffers(file.get())) return last_windows_error();
  if (!file.close()) return last_windows_error();
  return {};
}

}  // namespace

bool is_plain_disk_file(DWORD file_type, DWORD attributes) {
  return file_type == FILE_TYPE_DISK &&
         (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

PathHolds examine_path(const std::filesystem::path& path) { return examine(path); }

bool anything_at(const std::filesystem::path& path) {
  return !holds_nul(path) && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

SystemResult<BoundedFile> read_regular_file(const std::filesystem::path& path, std::size_t size_limit) {
  if (holds_nul(path)) return unread_file(FileRead::Missing);
  // Without FILE_FLAG_OPEN_REPARSE_POINT: a symbolic link or junction is followed, and
  // only what it ends at counts, checked on the open handle.
  FileHandle file(open_file_call(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.is_open()) {
    const DWORD error = GetLastError();
    if (names_nothing(error)) return unread_file(FileRead::Missing);
    // A folder (or a link to one) cannot be opened as a file.
    if (error == ERROR_ACCESS_DENIED) {
      const DWORD attributes = GetFileAttributesW(path.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return unread_file(FileRead::Missing);
    }
    return windows_error(error);
  }
  SetLastError(ERROR_SUCCESS);
  const DWORD type = GetFileType(file.get());
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != ERROR_SUCCESS) return last_windows_error();
  if (type != FILE_TYPE_DISK) return unread_file(FileRead::NotRegularFile);
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file.get(), &information)) return last_windows_error();
  if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return unread_file(FileRead::Missing);
  const std::uint64_t size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
  if (size > size_limit) return unread_file(FileRead::TooLarge);
  auto content = read_at_most(static_cast<std::size_t>(size), size_limit, reader(file.get()));
  if (!content) return std::move(content).error();
  if (!*content) return unread_file(FileRead::TooLarge);
  return BoundedFile{FileRead::Read, std::move(**content)};
}

SystemResult<void> create_owner_only_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  if (holds_nul(path)) return windows_error(ERROR_INVALID_NAME);
  auto access = OwnerOnlyAccess::for_current_user();
  if (!access) return std::move(access).error();
  // CREATE_NEW fails on anything already there, a link to nowhere included (the
  // reparse flag keeps a dangling link from being followed to create its target).
  FileHandle file(open_file_call(path.c_str(), GENERIC_WRITE, kShareAll, (*access)->creation_attributes(),
                                 CREATE_NEW, kWriteFlags, nullptr));
  if (!file.is_open()) return last_windows_error();
  SystemResult<void> written = write_all(bytes, writer(file.get()));
  if (written) written = flush_and_close(file);
  if (!written) {
    // Created above by this very call (CREATE_NEW), so it is ours to remove.
    if (file.is_open()) file.close();
    DeleteFileW(path.c_str());
  }
  return written;
}

SystemResult<bool> rewrite_owner_only_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  if (holds_nul(path)) return windows_error(ERROR_INVALID_NAME);
  const PathHolds found = examine(path);
  if (found == PathHolds::Folder || found == PathHolds::Other) return false;
  auto access = OwnerOnlyAccess::for_current_user();
  if (!access) return std::move(access).error();
  std::uint64_t old_size = 0;
  auto opened = open_plain(path, GENERIC_WRITE | READ_CONTROL | WRITE_DAC, OPEN_ALWAYS,
                           (*access)->creation_attributes(), old_size);
  if (!opened) return std::move(opened).error();
  if (!*opened) return false;
  FileHandle file(**opened);
  // Made owner-only again before the secret goes in, whoever made the file and
  // whatever access it had.
  if (auto restricted = (*access)->apply_to(file.get()); !restricted) return std::move(restricted).error();
  if (auto written = write_all(bytes, writer(file.get())); !written) return std::move(written).error();
  if (old_size > bytes.size()) {
    if (auto zeroed = write_zeros(old_size - bytes.size(), writer(file.get())); !zeroed) return std::move(zeroed).error();
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(bytes.size());
    if (!SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get()))
      return last_windows_error();
  }
  if (auto closed = flush_and_close(file); !closed) return std::move(closed).error();
  return true;
}

SystemResult<FileRemoval> zero_and_remove_file(const std::filesystem::path& path) {
  switch (examine(path)) {
    case PathHolds::Nothing: return FileRemoval::Nothing;
    case PathHolds::Folder:
    case PathHolds::Other: return FileRemoval::NotRegularFile;
    case PathHolds::RegularFile: break;
  }
  std::uint64_t size = 0;
  auto opened = open_plain(path, GENERIC_WRITE | DELETE, OPEN_EXISTING, nullptr, size);
  if (!opened) return std::move(opened).error();
  if (!*opened) return FileRemoval::NotRegularFile;
  FileHandle file(**opened);
  if (auto zeroed = write_zeros(size, writer(file.get())); !zeroed) return std::move(zeroed).error();
  if (!FlushFileBuffers(file.get())) return last_windows_error();
  // Removed through the handle just written, so the name cannot have been swapped for
  // something else in between; it goes when the handle closes.
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (!SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof disposition))
    return last_windows_error();
  if (!file.close()) return last_windows_error();
  return FileRemoval::Removed;
}

}  // namespace quelvar::platform
