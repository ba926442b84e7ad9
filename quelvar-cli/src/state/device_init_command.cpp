/*
 * Ensures the device key exists and prints its path and public half as JSON.
 */
#include "state/device_init_command.h"

#include <nlohmann/json.hpp>

#include "core/output.h"
#include "state/device_key.h"

namespace quelvar {

Result<int> handle_device_init(const DeviceInitCommand& command) {
  auto ensured = ensure_device_key(command.device_key_file);
  if (!ensured) return std::move(ensured).error();
  const nlohmann::json output = {
      {"created", ensured->created},
      {"device_key_file", path_display(command.device_key_file)},
      {"device_public_key_hex", device_public_key_hex(ensured->key)},
  };
  // By now the key is on disk; after a failed print, a second run finds it and reports created as
  // false.
  if (auto printed = print_json(output); !printed) return std::move(printed).error();
  return 0;
}

}  // namespace quelvar
