/*
 * Implements the standard stream calls directly on read and write, with no buffer in between; only
 * the input read and the output write report failures.
 */
#include "platform/console.h"

#include <unistd.h>

#include <cerrno>

namespace quelvar::platform {

bool standard_input_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }

SystemResult<std::size_t> read_standard_input(std::span<std::uint8_t> into) {
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, into.data(), into.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return SystemError::from_errno(errno);
  }
}

SystemResult<void> write_standard_output(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemError::from_errno(errno);
    }
    // A write may take only part of the text: if 4 of 10 bytes go out, the next pass sends the
    // other 6.
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

void write_standard_error_at_once(std::string_view text) {
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
}

void write_standard_error(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    // Zero stops the loop as well, since retrying without progress could spin forever.
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace quelvar::platform
