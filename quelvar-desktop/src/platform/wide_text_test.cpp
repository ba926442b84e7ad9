/*
 * Checks the two conversions against each other and on input that is ill-formed in either
 * encoding.
 */
#include "platform/wide_text.h"

#include <gtest/gtest.h>

#include "unicode_text.h"

namespace quelvar_desktop::platform {
namespace {

TEST(WideText, RoundTripsUnicode) {
  const std::wstring wide = L"Jo\u00e3o \u00df \U0001F600 chrome-extension://x";
  const std::string text = wide_to_utf8(wide);
  EXPECT_EQ(text, "João ß 😀 chrome-extension://x");
  EXPECT_EQ(utf8_to_wide(text), wide);
}

TEST(WideText, LoneSurrogatesStayInvalid) {
  // A high surrogate at the end, a low one with nothing before it, and two high ones in a row.
  for (const std::wstring& wide : {std::wstring(L"a\xD800"), std::wstring(L"\xDC00z"), std::wstring(L"\xDBFF\xDBFF")}) {
    EXPECT_FALSE(is_valid_utf8(wide_to_utf8(wide)));
  }
  EXPECT_EQ(utf8_to_wide("a\xff"), L"a\xFFFD");
}

}  // namespace
}  // namespace quelvar_desktop::platform
