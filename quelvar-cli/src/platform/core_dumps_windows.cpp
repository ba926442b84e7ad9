#include "platform/core_dumps.h"

#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <cstdint>
#include <vector>

#include "platform/system_error_windows.h"

// The toolchain's werapi.h does not compile on its own; kernel32 exports the function.
extern "C" HRESULT WINAPI WerSetFlags(DWORD flags);

namespace quelvar::platform {
namespace {

constexpr DWORD kWerFaultReportingNoUi = 0x20;  // WER_FAULT_REPORTING_NO_UI

// What other processes of the same user may still do with this one: wait for it, see
// that it runs, and end it. Reading or writing its memory, duplicating its handles and
// debugging it are no longer among them.
constexpr DWORD kUserProcessAccess = SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE;

// The process's DACL: the user as above, and "OWNER RIGHTS" limited to reading the
// DACL, so that the owner's implicit right to rewrite it (and then grant itself the
// rest) is gone.
SystemResult<void> close_process_to_other_processes() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return last_windows_error();
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<std::uint8_t> user(size);
  const BOOL read = size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
  const DWORD token_error = GetLastError();
  CloseHandle(token);
  if (!read) return windows_error(token_error);
  const PSID user_sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;

  SID_IDENTIFIER_AUTHORITY creator = SECURITY_CREATOR_SID_AUTHORITY;
  PSID owner_rights = nullptr;
  if (!AllocateAndInitializeSid(&creator, 1, SECURITY_CREATOR_OWNER_RIGHTS_RID, 0, 0, 0, 0, 0, 0, 0, &owner_rights))
    return last_windows_error();
  const DWORD acl_size = sizeof(ACL) + 2 * (sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD)) + GetLengthSid(user_sid) +
                         GetLengthSid(owner_rights);
  std::vector<DWORD> acl_storage((acl_size + sizeof(DWORD) - 1) / sizeof(DWORD));
  auto* acl = reinterpret_cast<ACL*>(acl_storage.data());
  const bool built = InitializeAcl(acl, static_cast<DWORD>(acl_storage.size() * sizeof(DWORD)), ACL_REVISION) &&
                     AddAccessAllowedAce(acl, ACL_REVISION, kUserProcessAccess, user_sid) &&
                     AddAccessAllowedAce(acl, ACL_REVISION, READ_CONTROL, owner_rights);
  const DWORD build_error = GetLastError();
  DWORD error = ERROR_SUCCESS;
  if (built)
    error = SetSecurityInfo(GetCurrentProcess(), SE_KERNEL_OBJECT,
                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, acl,
                            nullptr);
  FreeSid(owner_rights);
  if (!built) return windows_error(build_error);
  if (error != ERROR_SUCCESS) return windows_error(error);
  return {};
}

}  // namespace

SystemResult<void> keep_secrets_out_of_core_dumps() {
  // A crash ends the process at once: no error box waiting on the desktop with the
  // process (and its memory) kept alive, and no report or dump through Windows Error
  // Reporting's dialog.
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  WerSetFlags(kWerFaultReportingNoUi);
  return close_process_to_other_processes();
}

// The error mode passes to a child unless it is started with CREATE_DEFAULT_ERROR_MODE,
// which is how the child of `run` gets the system's default back; nothing to do here.
void restore_starting_core_limit() {}

}  // namespace quelvar::platform
