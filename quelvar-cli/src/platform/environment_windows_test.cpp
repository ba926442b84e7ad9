/*
 * Sets one variable to a series of values through the wide Windows call and checks the UTF-8 text,
 * or its absence, that environment_variable returns.
 */
#include "platform/environment.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace quelvar::platform {
namespace {

TEST(EnvironmentVariable, ReadThroughTheWideEnvironment) {
  // 5000 characters overflow the first room of 256: the call returns 5001, counting the NUL, and
  // the loop asks again with room 5002.
  const std::wstring long_value(5000, L'\u00e7');
  std::string long_utf8;
  for (int i = 0; i < 5000; ++i) long_utf8 += "\xc3\xa7";
  const struct {
    const wchar_t* value;  // nullptr: unset
    std::optional<std::string> read;
  } cases[] = {
      {nullptr, std::nullopt},
      {L"", ""},
      {L"senha-Jo\u00e3o-\u20ac", "senha-Jo\xc3\xa3o-\xe2\x82\xac"},
      {L"\xD83D\xDE00", "\xf0\x9f\x98\x80"},
      {L"abc\xD800", std::nullopt},  // a lone surrogate is not valid Unicode: not set
      {L"\xDC00xyz", std::nullopt},
      {long_value.c_str(), long_utf8},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"QUELVAR_PLATFORM_TEST", c.value));
    const auto read = environment_variable("QUELVAR_PLATFORM_TEST");
    // Fatal on a mismatch, so *c.read below is not reached empty.
    ASSERT_EQ(read.has_value(), c.read.has_value());
    if (read) {
      EXPECT_EQ(read->view(), *c.read);
    }
  }
  SetEnvironmentVariableW(L"QUELVAR_PLATFORM_TEST", nullptr);
}

}  // namespace
}  // namespace quelvar::platform
