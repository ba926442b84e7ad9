/*
 * Checks windows_error on three codes: the kind, the number, and a text without line breaks that
 * ends in the code.
 */
#include "platform/system_error_windows.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace quelvar::platform {
namespace {

TEST(WindowsError, SystemTextThenTheNumber) {
  for (const unsigned long code : {DWORD{ERROR_FILE_NOT_FOUND}, DWORD{ERROR_ACCESS_DENIED}, DWORD{0xDEAD}}) {
    const SystemError error = windows_error(code);
    EXPECT_EQ(error.kind, SystemError::Kind::System);
    EXPECT_EQ(error.number, code);
    const std::string suffix = " (os error " + std::to_string(code) + ")";
    // Strictly longer, so some description must stand before the suffix; the "Unknown error"
    // fallback would satisfy this too.
    ASSERT_GT(error.text.size(), suffix.size());
    EXPECT_TRUE(error.text.ends_with(suffix)) << error.text;
    EXPECT_EQ(error.text.find_first_of("\r\n"), std::string::npos) << error.text;
  }
}

}  // namespace
}  // namespace quelvar::platform
