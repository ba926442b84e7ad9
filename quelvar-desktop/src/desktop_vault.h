#pragma once
// The desktop vault slot's content: an unlocked vault held in RAM. Nothing in this
// version fills the slot; emptying it (LOCK_NOW, end of the process) must still wipe
// the key material before the memory goes back to the allocator.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/wipe_memory.h"

namespace quelvar_desktop {

/// Fixed-size key material, zeroed when destroyed. Not copyable, so no stray copy
/// outlives the wipe.
template <std::size_t N>
class SecretBytes {
 public:
  SecretBytes() = default;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes() { wipe(); }

  void wipe() { quelvar::foundation::wipe_memory(bytes_.data(), bytes_.size()); }
  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  static constexpr std::size_t size() { return N; }

 private:
  std::array<std::uint8_t, N> bytes_{};
};

struct DesktopVault {
  DesktopVault() = default;
  DesktopVault(const DesktopVault&) = delete;
  DesktopVault& operator=(const DesktopVault&) = delete;
  /// Wipes both secrets first, then the members release their memory.
  ~DesktopVault();

  std::vector<std::string> items;
  SecretBytes<16> secret_16;
  SecretBytes<64> secret_64;
};

}  // namespace quelvar_desktop
