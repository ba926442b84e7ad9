#include "platform/core_dumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quelvar::platform {
namespace {

// In a child process, so that the test binary itself stays dumpable.
TEST(CoreDumps, TheProcessBecomesNonDumpableWithNoCoreSize) {
  struct rlimit before;
  ASSERT_EQ(::getrlimit(RLIMIT_CORE, &before), 0);
  if (before.rlim_cur == 0 && before.rlim_max != 0) {
    // Started with no core size: start from a limit the restore can be seen to bring back.
    before.rlim_cur = before.rlim_max == RLIM_INFINITY ? 4096 : before.rlim_max;
  }
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::setrlimit(RLIMIT_CORE, &before) != 0) ::_exit(9);
    if (::prctl(PR_GET_DUMPABLE) != 1) ::_exit(10);
    if (!keep_secrets_out_of_core_dumps()) ::_exit(11);
    if (::prctl(PR_GET_DUMPABLE) != 0) ::_exit(12);
    struct rlimit after;
    if (::getrlimit(RLIMIT_CORE, &after) != 0 || after.rlim_cur != 0) ::_exit(13);
    if (after.rlim_max != before.rlim_max) ::_exit(14);
    // A program this process starts gets back the limit it started with.
    restore_starting_core_limit();
    if (::getrlimit(RLIMIT_CORE, &after) != 0 || after.rlim_cur != before.rlim_cur) ::_exit(15);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace quelvar::platform
