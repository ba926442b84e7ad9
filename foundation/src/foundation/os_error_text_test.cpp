/*
 * Checks both wordings of an operating-system error: the text looked up from the number, and the
 * text handed in by the caller.
 */
#include "foundation/os_error_text.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace quelvar::foundation {
namespace {

TEST(OsErrorText, SystemTextThenTheNumber) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
  EXPECT_EQ(os_error_text("Access is denied.", 5), "Access is denied. (os error 5)");
}

}  // namespace
}  // namespace quelvar::foundation
