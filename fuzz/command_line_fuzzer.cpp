// libFuzzer target: the command line. The input is cut at NUL bytes into arguments
// (the way the kernel hands them over: no argument can hold a NUL). Every outcome is
// one Command or one Usage error.

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "shell/command_line.h"

using namespace quelvar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments;
  std::string_view text = fuzz::as_text(data, size);
  while (!text.empty()) {
    const std::size_t end = text.find('\0');
    arguments.emplace_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  const auto command = parse_command_line(arguments);
  if (!command) fuzz::check(command.error().category() == ErrorCategory::Usage, "a command line error that is not Usage");
  return 0;
}
