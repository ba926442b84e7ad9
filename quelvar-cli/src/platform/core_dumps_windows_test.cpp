/*
 * Applies the process hardening to the test binary itself, then reads the error mode and the
 * process's DACL back from Windows to check both.
 */
#include "platform/core_dumps.h"

#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <gtest/gtest.h>

namespace quelvar::platform {
namespace {

TEST(CoreDumps, NoFaultDialogAndMemoryClosedToTheUsersOtherProcesses) {
  ASSERT_TRUE(keep_secrets_out_of_core_dumps());
  const UINT mode = GetErrorMode();
  EXPECT_TRUE(mode & SEM_NOGPFAULTERRORBOX);
  EXPECT_TRUE(mode & SEM_FAILCRITICALERRORS);

  // The process's own DACL as set: two entries, neither granting memory access.
  ACL* dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetSecurityInfo(GetCurrentProcess(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                            nullptr, &descriptor),
            DWORD{ERROR_SUCCESS});
  // A null DACL would grant everyone full access, unlike an empty one, which grants none.
  ASSERT_NE(dacl, nullptr);
  EXPECT_EQ(dacl->AceCount, 2);
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &entry));
    // The cast fits because both entries were added with AddAccessAllowedAce.
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    EXPECT_EQ(allowed->Mask & (PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_DUP_HANDLE | WRITE_DAC), 0u);
  }
  // dacl points into this block, so it is freed only after the loop, and dacl never separately.
  LocalFree(descriptor);
}

}  // namespace
}  // namespace quelvar::platform
