#include "platform/standard_streams.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

namespace quelvar::platform {
namespace {

// Each case runs in a child process with some standard descriptors closed, as a
// caller's `>&-` would leave them; the child checks and reports a step number.
int run_with_closed(const std::initializer_list<int>& closed, int (*check)()) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (const int descriptor : closed) ::close(descriptor);
    ::_exit(check());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// Filled close-on-exec, and every use fails as the closed stream would have.
int filled_but_unusable(int descriptor) {
  const int flags = ::fcntl(descriptor, F_GETFD);
  if (flags == -1 || (flags & FD_CLOEXEC) == 0) return 1;
  char byte = 'x';
  if (descriptor == STDIN_FILENO) {
    if (::read(descriptor, &byte, 1) != -1 || errno != EBADF) return 2;
  } else if (::write(descriptor, &byte, 1) != -1 || errno != EBADF) {
    return 3;
  }
  return 0;
}

TEST(StandardStreams, ClosedOnesAreFilledSoNoFileTakesTheirNumbers) {
  const auto all_closed = [] {
    if (!guard_standard_streams()) return 10;
    for (int descriptor = 0; descriptor <= 2; ++descriptor)
      if (const int failed = filled_but_unusable(descriptor)) return 10 + 3 * descriptor + failed;
    if (!standard_output_was_closed() || require_standard_output().ok()) return 20;
    if (require_standard_output().error().text != "Bad file descriptor (os error 9)") return 21;
    if (standard_output_is_terminal()) return 22;
    // The next file opened gets a number above the standard ones.
    const int next = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    return next > STDERR_FILENO ? 0 : 23;
  };
  EXPECT_EQ(run_with_closed({0, 1, 2}, all_closed), 0);

  const auto only_error_closed = [] {
    if (!guard_standard_streams()) return 10;
    if (const int failed = filled_but_unusable(STDERR_FILENO)) return 10 + failed;
    if (standard_output_was_closed() || !require_standard_output().ok()) return 20;
    // Standard output was left as it was given.
    return (::fcntl(STDOUT_FILENO, F_GETFD) & FD_CLOEXEC) == 0 ? 0 : 21;
  };
  EXPECT_EQ(run_with_closed({2}, only_error_closed), 0);

  const auto none_closed = [] {
    if (!guard_standard_streams() || standard_output_was_closed()) return 10;
    for (int descriptor = 0; descriptor <= 2; ++descriptor)
      if ((::fcntl(descriptor, F_GETFD) & FD_CLOEXEC) != 0) return 11;
    return 0;
  };
  EXPECT_EQ(run_with_closed({}, none_closed), 0);
}

}  // namespace
}  // namespace quelvar::platform
