#include <csignal>
#include <cstdlib>

#include "platform/process_edges.h"

namespace quelvar_desktop::platform {

void prepare_standard_streams() {
  // A browser that closes our output must surface as a write error (and the error
  // line), not as a silent death by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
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
