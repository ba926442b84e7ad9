#include "desktop_vault.h"

namespace quelvar_desktop {

DesktopVault::~DesktopVault() {
  // The destructor body runs before any member is destroyed.
  secret_16.wipe();
  secret_64.wipe();
}

}  // namespace quelvar_desktop
