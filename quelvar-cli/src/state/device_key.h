#pragma once
// The device key: the 32-byte Ed25519 seed of this installation, kept in a text file
// of 64 lower-case hexadecimal digits and a line feed, created once with mode 0600.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"
#include "foundation/secret_buffer.h"

namespace quelvar {

/// The 32-byte seed; wiped when released.
using DeviceKey = foundation::SecretBuffer;

struct EnsuredDeviceKey {
  DeviceKey key;
  bool created = false;
};

/// The largest device key file read: a key is 65 bytes.
inline constexpr std::size_t kDeviceKeyFileSizeLimit = 64 * 1024;
/// The key in the file at path (a link followed to a regular file): "not found"
/// (Config) when there is no regular file to read, a pipe or device refused (Config),
/// a file larger than kDeviceKeyFileSizeLimit malformed, unread.
Result<DeviceKey> load_device_key(const std::filesystem::path& path);
/// The key in the file's content: UTF-8, then hexadecimal digits between any Unicode
/// white space, 32 bytes.
Result<DeviceKey> read_device_key_text(std::string_view content);
Result<EnsuredDeviceKey> ensure_device_key(const std::filesystem::path& path);
std::string device_public_key_hex(const DeviceKey& key);

}  // namespace quelvar
