#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/process_edges.h"

namespace quelvar_desktop::platform {

void prepare_standard_streams() {
  // A browser that closes our output must surface as a write error (and the error
  // line), not as a silent death by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
}

quelvar::foundation::Result<std::size_t, ErrorNumber> read_some(int descriptor, std::uint8_t* data, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(descriptor, data, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return ErrorNumber{errno};
  }
}

quelvar::foundation::Result<std::size_t, ErrorNumber> write_some(int descriptor, const std::uint8_t* data,
                                                                  std::size_t size) {
  for (;;) {
    const ssize_t n = ::write(descriptor, data, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return ErrorNumber{errno};
  }
}

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::optional<std::string> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace quelvar_desktop::platform
