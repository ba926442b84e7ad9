/*
 * Checks the Windows command lines made for child programs. Direct ones are split again by
 * CommandLineToArgvW and must give the original arguments, which tests the quoting by its effect.
 * Batch lines are compared as exact text, since cmd.exe is not run here.
 */
#include "platform/child_command_line_windows.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <vector>

namespace quelvar::platform {
namespace {

std::vector<std::wstring> split_as_windows_does(const std::wstring& line) {
  int count = 0;
  wchar_t** split = ::CommandLineToArgvW(line.c_str(), &count);
  // Copied before LocalFree, which releases the pointers and the strings they point to as one
  // block.
  std::vector<std::wstring> args(split, split + count);
  ::LocalFree(split);
  return args;
}

// The arguments every test of the child's command line uses; the child process test
// runs the same table through a real child and its C runtime.
TEST(ChildCommandLine, SplitsBackIntoTheSameArguments) {
  const std::vector<std::vector<std::wstring>> cases = {
      {L"plain", L"two words", L"tab\there"},
      {L"say \"hi\"", L"\"", L"\"\""},
      {L"a\\b\\\\c", L"back\\\"quote", L"two\\\\\"quotes"},
      {L"trailing\\", L"trailing two\\\\", L"\\", L"C:\\Program Files\\"},
      {L"", L"after empty", L""},
      {L"Jo\u00e3o \u00df \u65e5\u672c \U0001F600", L"line\nbreak"},
  };
  for (const auto& args : cases) {
    auto split = split_as_windows_does(direct_command_line(L"C:\\Program Files\\probe.exe", args));
    ASSERT_FALSE(split.empty());
    EXPECT_EQ(split.front(), L"C:\\Program Files\\probe.exe");
    // The program name is left out because it is checked on its own above.
    EXPECT_EQ(std::vector<std::wstring>(split.begin() + 1, split.end()), args) << direct_command_line(L"p", args).c_str();
  }
}

TEST(ChildCommandLine, TextThatNoCommandLineCarriesIsRefused) {
  EXPECT_EQ(command_line_text("Jo\xc3\xa3o"), std::wstring(L"Jo\u00e3o"));
  EXPECT_EQ(command_line_text(""), std::wstring());
  EXPECT_EQ(command_line_text("bad \xc3"), std::nullopt);
  // The length of 10 keeps the part after the NUL; without it the string would be just "nul" and
  // would be accepted.
  EXPECT_EQ(command_line_text(std::string("nul\0inside", 10)), std::nullopt);
}

TEST(ChildCommandLine, BatchFilesAreKnownByTheirExtension) {
  // "run.Bat. . " counts once its trailing dots and spaces are dropped. ".cmd" has just the four
  // characters needed, while "bat" is too short.
  const std::pair<const wchar_t*, bool> cases[] = {
      {L"C:\\t\\run.bat", true}, {L"C:\\t\\RUN.CMD", true}, {L"run.Bat. . ", true}, {L"run.exe", false},
      {L"run.bat.exe", false},   {L"bat", false},           {L".cmd", true},
  };
  for (const auto& [path, batch] : cases) EXPECT_EQ(is_batch_file(path), batch) << path;
}

TEST(ChildCommandLine, BatchArgumentsAreQuotedOrRefused) {
  // The second value says whether the text can be carried, the opposite of what batch_cannot_carry
  // returns.
  const std::pair<const wchar_t*, bool> carried[] = {
      {L"a&b", true},       {L"x|y", true},       {L"^", true},        {L"(a)<b>", true},     {L"!v!", true},
      {L"%PATH%", false},   {L"50%", false},      {L"say \"hi", false}, {L"one\r\ntwo", false},
  };
  for (const auto& [text, can] : carried) EXPECT_EQ(!batch_cannot_carry(text), can) << text;

  const std::vector<std::wstring> args = {L"plain", L"a&b", L"two words", L"", L"x=y", L"C:\\dir\\",
                                          L"C:\\out dir\\", L"a b\\\\", L"\\ \\"};
  EXPECT_EQ(batch_command_line(L"C:\\my tools\\run.bat", args),
            L"cmd.exe /d /v:off /s /c \"\"C:\\my tools\\run.bat\" plain \"a&b\" \"two words\" \"\" \"x=y\" "
            L"C:\\dir\\ \"C:\\out dir\\\\\" \"a b\\\\\\\\\" \"\\ \\\\\"\"");
}

}  // namespace
}  // namespace quelvar::platform
