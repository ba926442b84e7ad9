#pragma once
// The device key: the 32-byte Ed25519 seed of this installation, kept in a text file
// of 64 lower-case hexadecimal digits and a line feed, created once with mode 0600.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/command.h"
#include "core/result.h"
#include "crypto/secret_buffer.h"

namespace quelvar {

/// The 32-byte seed; wiped when released.
using DeviceKey = SecretBuffer;

struct EnsuredDeviceKey {
  DeviceKey key;
  bool created = false;
};

Result<DeviceKey> load_device_key(const std::filesystem::path& path);
/// The seed from the text of a device key file (white space around it allowed).
Result<DeviceKey> parse_device_key_text(std::string_view text);
Result<EnsuredDeviceKey> ensure_device_key(const std::filesystem::path& path);
std::string device_public_key_hex(const DeviceKey& key);

/// `device init`: prints {created, device_key_file, device_public_key_hex}.
Result<int> handle_device_init(const DeviceInitCommand& command);

}  // namespace quelvar
