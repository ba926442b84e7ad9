#pragma once
// HostState: everything quelvar-desktop keeps from one request to the next. Created
// once at start-up and owned by the request loop until the process ends.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop_vault.h"

namespace quelvar_desktop {

struct HostState {
  /// The first command-line argument that looks like an extension origin, as passed.
  std::optional<std::string> launch_origin;
  /// Allow-list entries, trimmed and non-empty; empty means no allow-list.
  std::vector<std::string> allowed_origins;
  /// The allow-list variable was set but is not UTF-8. An allow-list the host cannot
  /// read must not turn into "accept everything", so every origin is then refused.
  bool allow_list_unreadable = false;
  /// The desktop vault slot; empty means locked. Held by pointer so the vault itself
  /// never moves (a move would leave an unwiped copy of its secrets behind).
  std::unique_ptr<DesktopVault> vault;
};

}  // namespace quelvar_desktop
