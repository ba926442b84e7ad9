#include "desktop_vault.h"

namespace quelvar_desktop {

void wipe_memory(void* data, std::size_t size) {
  // Stores through a volatile pointer cannot be dropped as dead, on any platform or
  // compiler; the secrets wiped here are a few dozen bytes.
  volatile unsigned char* byte = static_cast<volatile unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) byte[i] = 0;
}

DesktopVault::~DesktopVault() {
  // The destructor body runs before any member is destroyed.
  secret_16.wipe();
  secret_64.wipe();
}

}  // namespace quelvar_desktop
