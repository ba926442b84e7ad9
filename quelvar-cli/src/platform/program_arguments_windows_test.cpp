#include "platform/program_arguments.h"

#include <gtest/gtest.h>

#include "platform/test_child_windows.h"

namespace quelvar::platform {
namespace {

TEST(ProgramArguments, FromTheWideCommandLineAsUtf8) {
  // Characters outside any ANSI code page, split the way the C runtime splits, and a
  // lone surrogate kept as bytes no UTF-8 reader accepts.
  const auto run = testing::run_child(L"arguments",
                                      L"--email jo\u00e3o@exemplo.com \"C:\\Users\\Jo\u00e3o\\a b\" "
                                      L"\u4e2d\u6587\xD83D\xDE00 \"\" x\xD800",
                                      "");
  EXPECT_EQ(run.exit_code, 0u) << run.err;
  EXPECT_EQ(run.out,
            "--email\njo\xc3\xa3o@exemplo.com\nC:\\Users\\Jo\xc3\xa3o\\a b\n\xe4\xb8\xad\xe6\x96\x87\xf0\x9f\x98\x80\n"
            "\nx\xed\xa0\x80\n");
}

}  // namespace
}  // namespace quelvar::platform
