/*
 * Checks both conversions against fixed strings, lone surrogates and broken byte sequences
 * included, and the text windows_error builds.
 */
#include "platform/wide_text.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/system_error_windows.h"

namespace quelvar::platform {
namespace {

TEST(WideText, Utf16ToUtf8KeepsLoneSurrogatesRecognisable) {
  // Some literals are split because b is a hex digit: unsplit, it would be read as part of the
  // escape before it.
  const struct {
    std::wstring wide;
    std::string utf8;
  } cases[] = {
      {L"", ""},
      {L"plain", "plain"},
      {L"Jo\u00e3o \u20ac", "Jo\xc3\xa3o \xe2\x82\xac"},
      {L"\xD83D\xDE00", "\xf0\x9f\x98\x80"},         // a surrogate pair: one character
      {L"a\xD800" L"b", "a\xed\xa0\x80" "b"},          // lone high surrogate
      {L"\xDC00", "\xed\xb0\x80"},                     // lone low surrogate
      {L"x\xD83D", "x\xed\xa0\xbd"},                   // high surrogate at the end
  };
  for (const auto& c : cases) EXPECT_EQ(wide_to_utf8(c.wide), c.utf8);
}

TEST(WideText, Utf8ToUtf16ReplacesIllFormedBytes) {
  EXPECT_EQ(utf8_to_wide("Jo\xc3\xa3o \xf0\x9f\x98\x80"), L"Jo\u00e3o \xD83D\xDE00");
  // E2 82 opens a three-byte character that never ends, so both bytes together become one U+FFFD.
  EXPECT_EQ(utf8_to_wide("a\xff" "b\xe2\x82"), L"a\xFFFD" L"b\xFFFD");
  // After ED only 80 to 9F may follow, so the three bytes are replaced singly; a lone surrogate
  // written by wide_to_utf8 does not survive the way back.
  EXPECT_EQ(utf8_to_wide("\xed\xa0\x80"), L"\xFFFD\xFFFD\xFFFD");
}

TEST(WindowsError, SystemTextThenTheNumber) {
  for (const unsigned long code : {DWORD{ERROR_FILE_NOT_FOUND}, DWORD{ERROR_ACCESS_DENIED}, DWORD{0xDEAD}}) {
    const SystemError error = windows_error(code);
    EXPECT_EQ(error.kind, SystemError::Kind::System);
    EXPECT_EQ(error.number, code);
    const std::string suffix = " (os error " + std::to_string(code) + ")";
    ASSERT_GT(error.text.size(), suffix.size());
    EXPECT_TRUE(error.text.ends_with(suffix)) << error.text;
    EXPECT_EQ(error.text.find_first_of("\r\n"), std::string::npos) << error.text;
  }
}

}  // namespace
}  // namespace quelvar::platform
