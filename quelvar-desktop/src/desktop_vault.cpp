#include "desktop_vault.h"

#include <string.h>

namespace quelvar_desktop {

void wipe_memory(void* data, std::size_t size) { explicit_bzero(data, size); }

DesktopVault::~DesktopVault() {
  // The destructor body runs before any member is destroyed.
  secret_16.wipe();
  secret_64.wipe();
}

}  // namespace quelvar_desktop
