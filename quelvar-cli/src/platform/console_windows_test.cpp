#include "platform/console_windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// What a run of ReadConsoleW calls gave, read by read, as the bytes standard input
// yields, with false marking where the input ended.
struct ConsoleReads {
  std::string bytes;
  std::vector<bool> more;
};

ConsoleReads read_as_standard_input(const std::vector<std::wstring>& reads) {
  ConsoleReadCarry carry;
  ConsoleReads result;
  for (const std::wstring& read : reads) {
    foundation::SecretString out;
    result.more.push_back(append_console_read(read, carry, out));
    result.bytes.append(out.data(), out.size());
  }
  return result;
}

TEST(ConsoleInput, ReadsBecomeUtf8WithLineEndsAsOnPosix) {
  const struct {
    std::vector<std::wstring> reads;
    std::string bytes;
    std::vector<bool> more;
  } cases[] = {
      {{L"hunter2\r\n"}, "hunter2\n", {true}},
      {{L"Jo\u00e3o \U0001F511\r\n"}, "Jo\xc3\xa3o \xf0\x9f\x94\x91\n", {true}},
      // A pair cut in two by the end of one read is joined with the next.
      {{L"key \xD83D", L"\xDD11\r\n"}, "key \xf0\x9f\x94\x91\n", {true, true}},
      {{L"\xD83D", L"\xDD11", L"\r\n"}, "\xf0\x9f\x94\x91\n", {true, true, true}},
      // A lone half stays recognisably broken (the reader refuses it as not UTF-8).
      {{L"\xD83D", L"x\r\n"}, "\xed\xa0\xbdx\n", {true, true}},
      {{L"\xDD11\r\n"}, "\xed\xb4\x91\n", {true}},
      // A CR without its LF is kept.
      {{L"a\rb\r\n"}, "a\rb\n", {true}},
  };
  for (const auto& c : cases) {
    const ConsoleReads got = read_as_standard_input(c.reads);
    EXPECT_EQ(got.bytes, c.bytes) << c.bytes;
    EXPECT_EQ(got.more, c.more) << c.bytes;
  }
}

// Wine drops a typed Ctrl-Z; Windows gives it as 0x1A, and the C runtime takes a line
// that begins with it for the end of the input at a console.
TEST(ConsoleInput, ALineBeginningWithCtrlZEndsTheInput) {
  const struct {
    std::vector<std::wstring> reads;
    std::string bytes;
    std::vector<bool> more;
  } cases[] = {
      {{L"\x1A\r\n"}, "", {false}},
      {{L"secret\r\n", L"\x1A\r\n"}, "secret\n", {true, false}},
      {{L"secret\r\n\x1A ignored\r\n"}, "secret\n", {false}},
      // Anywhere else it is a character like any other.
      {{L"a\x1A\r\n"}, "a\x1A\n", {true}},
      {{L"long line ", L"\x1A\r\n"}, "long line \x1A\n", {true, true}},
      // After the end, the next read begins a line again.
      {{L"\x1A\r\n", L"\x1A\r\n"}, "", {false, false}},
      {{L"\x1A\r\n", L"again\r\n"}, "again\n", {false, true}},
  };
  for (const auto& c : cases) {
    const ConsoleReads got = read_as_standard_input(c.reads);
    EXPECT_EQ(got.bytes, c.bytes) << c.bytes;
    EXPECT_EQ(got.more, c.more) << c.bytes;
  }
}

TEST(ConsoleOutput, WritesNeverSplitASurrogatePair) {
  const std::wstring pair = L"\U0001F511";
  const struct {
    std::wstring text;
    std::size_t limit;
    std::size_t chunk;
  } cases[] = {
      {L"abc", 8, 3},
      {L"abcdefgh", 8, 8},
      {L"abcdefghi", 8, 8},
      {L"abcdefg" + pair, 8, 7},   // the pair would straddle the limit
      {L"abcdef" + pair + L"x", 8, 8},  // it ends exactly at the limit
      {pair + pair, 3, 2},
      {pair, 2, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(console_write_chunk(c.text, c.limit), c.chunk) << c.text.size();

  // Cut as the console writer cuts it, any text reassembles with every pair whole.
  std::wstring text;
  for (int i = 0; i < 5000; ++i) text += (i % 3 == 0) ? pair : L"x";
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t chunk = console_write_chunk(std::wstring_view(text).substr(at), 8192);
    ASSERT_GT(chunk, 0u);
    at += chunk;
    if (at < text.size()) {
      EXPECT_FALSE(text[at] >= 0xDC00 && text[at] <= 0xDFFF) << at;
    }
  }
}

}  // namespace
}  // namespace quelvar::platform
