#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace quelvar::platform {
namespace {

bool output_was_closed = false;

bool is_open(int descriptor) { return ::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF; }

// The null device (or, where there is none, the root folder) opened so that the
// descriptor cannot be used the way its stream is: standard input write-only,
// output and error read-only. Reads from and writes to it then fail with EBADF, as
// they did while it was closed. The lowest free number is the one just found closed.
bool fill(int descriptor) {
  const int mode = descriptor == STDIN_FILENO ? O_WRONLY : O_RDONLY;
  int opened = ::open("/dev/null", mode | O_CLOEXEC | O_NOCTTY);
  if (opened < 0) opened = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (opened == descriptor) return true;
  if (opened >= 0) ::close(opened);
  return false;
}

}  // namespace

bool guard_standard_streams() {
  bool filled = true;
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (is_open(descriptor)) continue;
    if (descriptor == STDOUT_FILENO) output_was_closed = true;
    filled = fill(descriptor) && filled;
  }
  return filled;
}

bool standard_output_was_closed() { return output_was_closed; }

SystemResult<void> require_standard_output() {
  if (output_was_closed) return SystemError::from_errno(EBADF);
  return {};
}

bool standard_output_is_terminal() { return !output_was_closed && ::isatty(STDOUT_FILENO) == 1; }

}  // namespace quelvar::platform
