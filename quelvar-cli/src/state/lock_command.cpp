/*
 * Wipes the session file and reports it as JSON; a missing file still counts as locked, with
 * wiped_existing_session false, so repeating the command is no error.
 */
#include "state/lock_command.h"

#include <nlohmann/json.hpp>

#include "core/output.h"
#include "state/session_file.h"

namespace quelvar {

Result<int> handle_lock(const LockCommand& command) {
  auto wiped = wipe_session(command.session_file);
  if (!wiped) return std::move(wiped).error();
  const nlohmann::json output = {
      {"locked", true},
      {"session_file", path_display(command.session_file)},
      {"wiped_existing_session", *wiped},
  };
  if (auto printed = print_json(output); !printed) return std::move(printed).error();
  return 0;
}

}  // namespace quelvar
