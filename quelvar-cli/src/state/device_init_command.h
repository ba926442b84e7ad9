#pragma once
// `device init`: creates the device key once, or finds the existing one.

#include "core/command.h"
#include "core/result.h"

namespace quelvar {

/// Prints {created, device_key_file, device_public_key_hex}.
Result<int> handle_device_init(const DeviceInitCommand& command);

}  // namespace quelvar
