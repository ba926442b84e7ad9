#include "platform/core_dumps.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace quelvar::platform {
namespace {

TEST(CoreDumps, NoFaultDialogNorCriticalErrorBox) {
  ASSERT_TRUE(keep_secrets_out_of_core_dumps());
  const UINT mode = GetErrorMode();
  EXPECT_TRUE(mode & SEM_NOGPFAULTERRORBOX);
  EXPECT_TRUE(mode & SEM_FAILCRITICALERRORS);
}

}  // namespace
}  // namespace quelvar::platform
