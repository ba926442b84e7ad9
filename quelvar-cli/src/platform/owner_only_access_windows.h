#pragma once
// The Windows form of mode 0600: a security descriptor whose DACL is protected (no
// entry inherited from the folder) and holds one entry, full access for the user the
// process runs as. Given to CreateFileW when a file is made, and set again on the open
// handle of every rewrite.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/system_error.h"

namespace quelvar::platform {

class OwnerOnlyAccess {
 public:
  /// For the user of the process's token; the system's error when it cannot be read.
  static SystemResult<std::unique_ptr<OwnerOnlyAccess>> for_current_user();

  OwnerOnlyAccess(const OwnerOnlyAccess&) = delete;
  OwnerOnlyAccess& operator=(const OwnerOnlyAccess&) = delete;

  /// For CreateFileW: the descriptor, not inheritable as a handle.
  SECURITY_ATTRIBUTES* creation_attributes() { return &attributes_; }
  SECURITY_DESCRIPTOR* descriptor() { return &descriptor_; }
  ACL* access_list() { return reinterpret_cast<ACL*>(acl_.data()); }
  SID* user() { return reinterpret_cast<SID*>(user_.data()); }

  /// Sets the protected owner-only DACL on an open handle (opened with WRITE_DAC).
  SystemResult<void> apply_to(HANDLE file);

 private:
  OwnerOnlyAccess() = default;
  std::vector<std::uint8_t> user_;
  // DWORD-aligned storage for the ACL.
  std::vector<std::uint8_t> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace quelvar::platform
