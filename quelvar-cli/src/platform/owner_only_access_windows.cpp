/*
 * Builds an access list from the SID in the process token, wraps it in a security descriptor, and
 * points the creation attributes at that. These parts hold pointers to one another inside one
 * object, so it lives on the heap and isn't copied.
 */
#include "platform/owner_only_access_windows.h"

#include <aclapi.h>

#include "platform/system_error_windows.h"

namespace quelvar::platform {
namespace {

// The SID of the user the process runs as, copied out of its token.
SystemResult<std::vector<std::uint8_t>> process_user() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return last_windows_error();
  DWORD size = 0;
  // Asks for the size alone: this call fails for want of a buffer but sets size.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<std::uint8_t> information(size);
  const BOOL read = size > 0 && GetTokenInformation(token, TokenUser, information.data(), size, &size);
  // Saved before CloseHandle, which may replace the last error.
  const DWORD error = GetLastError();
  CloseHandle(token);
  if (!read) return windows_error(error);
  const PSID sid = reinterpret_cast<TOKEN_USER*>(information.data())->User.Sid;
  const auto* first = static_cast<const std::uint8_t*>(sid);
  // The SID lies inside information, which ends with this function, so its bytes are copied.
  return std::vector<std::uint8_t>(first, first + GetLengthSid(sid));
}

}  // namespace

SystemResult<std::unique_ptr<OwnerOnlyAccess>> OwnerOnlyAccess::for_current_user() {
  auto user = process_user();
  if (!user) return std::move(user).error();
  std::unique_ptr<OwnerOnlyAccess> access(new OwnerOnlyAccess());
  access->user_ = std::move(*user);
  // ACCESS_ALLOWED_ACE already counts the first DWORD of the SID, hence the subtraction: a 28-byte
  // SID gives 8 + 12 - 4 + 28 = 44. The next line rounds up to a multiple of four.
  const DWORD acl_size =
      sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + static_cast<DWORD>(access->user_.size());
  access->acl_.assign((acl_size + 3) & ~DWORD{3}, 0);
  // No inheritance flags on the entry: it is the file's own, and nothing below it.
  if (!InitializeAcl(access->access_list(), static_cast<DWORD>(access->acl_.size()), ACL_REVISION) ||
      !AddAccessAllowedAceEx(access->access_list(), ACL_REVISION, 0, FILE_ALL_ACCESS, access->user()) ||
      !InitializeSecurityDescriptor(&access->descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&access->descriptor_, TRUE, access->access_list(), FALSE) ||
      !SetSecurityDescriptorControl(&access->descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
    return last_windows_error();
  access->attributes_ = SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), &access->descriptor_, FALSE};
  return access;
}

SystemResult<void> OwnerOnlyAccess::apply_to(HANDLE file) {
  // Owner, group and audit list stay as they are, since the flags name the DACL alone. The error
  // is the return value, not the last error.
  const DWORD error = SetSecurityInfo(file, SE_FILE_OBJECT,
                                      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                      nullptr, access_list(), nullptr);
  if (error != ERROR_SUCCESS) return windows_error(error);
  return {};
}

}  // namespace quelvar::platform
