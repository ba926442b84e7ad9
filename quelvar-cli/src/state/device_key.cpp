#include "state/device_key.h"

#include <sys/stat.h>

#include "core/output.h"
#include "core/text.h"
#include "crypto/codec.h"
#include "crypto/ed25519.h"
#include "crypto/random.h"
#include "state/secret_file.h"

namespace quelvar {
Result<DeviceKey> load_device_key(const std::filesystem::path& path) {
  if (!is_existing_regular_file(path))
    return CliError::config("Chave de dispositivo não encontrada em '" + path_display(path) +
                            "'. Execute 'quelvar device init'.");
  auto content = read_secret_file(path);
  if (!content) return std::move(content).error();
  return parse_device_key_text(content->as_text());
}

Result<DeviceKey> parse_device_key_text(std::string_view text) {
  if (!is_valid_utf8(text)) return CliError::io_invalid_utf8();
  auto seed = hex_decode_secret(trim_ascii_blanks(text));
  if (!seed) return CliError::config("Chave de dispositivo hex inválida");
  if (seed->size() != kEd25519SeedSize)
    return CliError::config("Chave de dispositivo deve possuir exatamente 32 bytes (64 hex)");
  return std::move(*seed);
}

Result<EnsuredDeviceKey> ensure_device_key(const std::filesystem::path& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) == 0) {
    // Something is there already: load it, and never replace it, even when malformed.
    auto existing = load_device_key(path);
    if (!existing) return std::move(existing).error();
    return EnsuredDeviceKey{std::move(*existing), false};
  }
  if (auto made = create_parent_directories(path); !made) return std::move(made).error();
  DeviceKey seed = random_secret(kEd25519SeedSize);
  const SecretString hex = hex_encode_secret(seed);
  SecretString text;
  text.mutable_str().reserve(hex.size() + 1);  // sized before the secret goes in: no stray copy
  text.mutable_str().append(hex.view()).push_back('\n');
  if (auto written = write_secret_file(path, text.bytes(), WriteMode::CreateExclusive); !written)
    return std::move(written).error();
  return EnsuredDeviceKey{std::move(seed), true};
}

std::string device_public_key_hex(const DeviceKey& key) { return hex_encode(ed25519_public_key(key)); }

Result<int> handle_device_init(const DeviceInitCommand& command) {
  auto ensured = ensure_device_key(command.device_key_file);
  if (!ensured) return std::move(ensured).error();
  const nlohmann::json output = {
      {"created", ensured->created},
      {"device_key_file", path_display(command.device_key_file)},
      {"device_public_key_hex", device_public_key_hex(ensured->key)},
  };
  if (auto printed = print_json(output); !printed) return std::move(printed).error();
  return 0;
}

}  // namespace quelvar
