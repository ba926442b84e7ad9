#include "state/device_key.h"

namespace quelvar {

Result<DeviceKey> load_device_key(const std::filesystem::path&) { return CliError::config("não implementado"); }
Result<EnsuredDeviceKey> ensure_device_key(const std::filesystem::path&) { return CliError::config("não implementado"); }
std::string device_public_key_hex(const DeviceKey&) { return {}; }
Result<int> handle_device_init(const DeviceInitCommand&) { return CliError::config("não implementado"); }

}  // namespace quelvar
