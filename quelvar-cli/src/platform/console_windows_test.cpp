#include "platform/console_windows.h"

#include <gtest/gtest.h>

#include <string>

namespace quelvar::platform {
namespace {

TEST(ConsoleDetection, TerminalPipeNames) {
  const struct {
    const wchar_t* name;
    bool terminal;
  } cases[] = {
      {L"\\Device\\NamedPipe\\msys-1888ae32e00d56aa-pty0-from-master", true},
      {L"\\msys-dd50a72ab4668b33-pty1-to-master", true},
      {L"cygwin-e022582115c10879-pty4-from-master", true},
      {L"\\\\.\\pipe\\msys-x-pty", true},
      {L"\\msys-1888ae32e00d56aa-13676-pipe-0x3", false},  // a plain MSYS pipe
      {L"\\cygwin-e022582115c10879-pipe-nt-0x2", false},
      {L"\\msys-pt", false},
      {L"\\xmsys-1-pty0", false},                          // the prefix must lead
      {L"\\msys-pty\\quelvar", false},                      // only the last component counts
      {L"\\MSYS-1-pty0", false},
      {L"\\mintty-pty0", false},
      {L"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(names_terminal_pipe(c.name), c.terminal) << std::wstring(c.name).size();
}

// A named pipe of that name, opened as a client, as standard input would be.
bool pipe_counts_as_terminal(const std::wstring& name) {
  const std::wstring path = L"\\\\.\\pipe\\" + name;
  const HANDLE server =
      CreateNamedPipeW(path.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  EXPECT_NE(server, INVALID_HANDLE_VALUE);
  const HANDLE client = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(client, INVALID_HANDLE_VALUE);
  const bool terminal = handle_is_terminal(client);
  CloseHandle(client);
  CloseHandle(server);
  return terminal;
}

TEST(ConsoleDetection, RealNamedPipes) {
  const std::wstring id = std::to_wstring(GetCurrentProcessId());
  EXPECT_TRUE(pipe_counts_as_terminal(L"msys-" + id + L"-pty0-from-master"));
  EXPECT_TRUE(pipe_counts_as_terminal(L"cygwin-" + id + L"-pty3-to-master"));
  EXPECT_FALSE(pipe_counts_as_terminal(L"msys-" + id + L"-pipe-0x1"));
  EXPECT_FALSE(pipe_counts_as_terminal(L"quelvar-" + id + L"-pty0"));
  // An anonymous pipe and a file are not terminals either.
  HANDLE read_end, write_end;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  EXPECT_FALSE(handle_is_terminal(read_end));
  CloseHandle(read_end);
  CloseHandle(write_end);
  EXPECT_FALSE(handle_is_terminal(nullptr));
  EXPECT_FALSE(handle_is_terminal(INVALID_HANDLE_VALUE));
}

}  // namespace
}  // namespace quelvar::platform
