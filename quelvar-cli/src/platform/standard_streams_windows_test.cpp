#include "platform/standard_streams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/program_arguments.h"
#include "platform/test_child_windows.h"

namespace quelvar::platform {
namespace {

using testing::ChildOutput;
using testing::run_child;

// The child side of test_child_windows.h, run before the tests when this program is
// started as a child: each mode is a few steps of quelvar's own start.
void run_as_child(std::string_view mode) {
  if (!guard_standard_streams()) ExitProcess(3);
  if (mode == "arguments") {
    for (const std::string& argument : program_arguments(0, nullptr)) {
      if (!write_standard_output(argument + "\n")) ExitProcess(4);
    }
  } else if (mode == "echo") {
    // Standard input to its end through the platform, then a line through the C
    // runtime's own stream, which must not turn LF into CR LF.
    std::uint8_t buffer[7];
    for (;;) {
      auto n = read_standard_input(buffer);
      if (!n) ExitProcess(5);
      if (*n == 0) break;
      if (!write_standard_output(std::string_view(reinterpret_cast<char*>(buffer), *n))) ExitProcess(6);
    }
    std::fputs("crt\n", stdout);
    std::fflush(stdout);
  } else if (mode == "closed") {
    auto output = require_standard_output();
    write_standard_error(output ? "open\n" : output.error().text + "\n");
    // A handle value given but not valid here is forgotten, so no handle opened later
    // can be taken for standard output.
    write_standard_error(GetStdHandle(STD_OUTPUT_HANDLE) == nullptr ? "none\n" : "kept\n");
    const bool written = static_cast<bool>(write_standard_output("lost\n"));
    write_standard_error(written ? "written\n" : "refused\n");
  }
  ExitProcess(0);
}

const bool started_as_child = [] {
  char mode[32];
  const DWORD length = GetEnvironmentVariableA("QUELVAR_PLATFORM_CHILD", mode, sizeof mode);
  if (length > 0 && length < sizeof mode) run_as_child(std::string_view(mode, length));
  return false;
}();

TEST(StandardStreams, BinaryFromTheStartNoCrLfNoCtrlZ) {
  // CR LF, a lone LF and Ctrl-Z come out exactly as they went in, and the bytes after
  // Ctrl-Z are still read.
  const std::string input = "line\r\nnext\nctrl-z \x1a after\x1a\nend";
  const auto run = run_child(L"echo", L"", input);
  EXPECT_EQ(run.exit_code, 0u) << run.err;
  EXPECT_EQ(run.out, input + "crt\n");
}

TEST(StandardStreams, AStreamNotGivenFailsAsAClosedOne) {
  for (const ChildOutput output : {ChildOutput::None, ChildOutput::StaleValue}) {
    const auto run = run_child(L"closed", L"", "", false, output);
    EXPECT_EQ(run.exit_code, 0u);
    EXPECT_TRUE(run.err.ends_with(" (os error 6)\nnone\nrefused\n")) << run.err;
  }
  const auto open = run_child(L"closed", L"", "");
  EXPECT_EQ(open.err, "open\nkept\nwritten\n");
  EXPECT_EQ(open.out, "lost\n");
}

}  // namespace
}  // namespace quelvar::platform
