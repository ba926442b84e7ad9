#include "platform/path_text.h"

#include <gtest/gtest.h>

namespace quelvar::platform {
namespace {

TEST(PathText, Utf8InUtf8OutJoinedWithBackslashes) {
  // A config folder under a user folder whose name is not ASCII, as XDG_CONFIG_HOME
  // or HOME would give it.
  const std::filesystem::path folder = path_from_text("C:\\Users\\Jo\xc3\xa3o\\.config") / "quelvar" / "session.qvcs1";
  EXPECT_EQ(folder.native(), L"C:\\Users\\Jo\u00e3o\\.config\\quelvar\\session.qvcs1");
  EXPECT_EQ(path_text(folder), "C:\\Users\\Jo\xc3\xa3o\\.config\\quelvar\\session.qvcs1");
  EXPECT_EQ(path_text(std::filesystem::path(L"C:\\x\xD800")), "C:\\x\xed\xa0\x80");
  EXPECT_EQ(path_text(path_from_text("\xf0\x9f\x98\x80")), "\xf0\x9f\x98\x80");
}

}  // namespace
}  // namespace quelvar::platform
