/*
 * Loads, checks and creates the device key file. Every key read from disk passes through
 * read_device_key_text, whether it was asked for directly or found by ensure_device_key. A new key
 * is made only when nothing at all is at the path.
 */
#include "state/device_key.h"

#include "foundation/white_space.h"
#include "foundation/utf8.h"
#include "core/output.h"
#include "core/text.h"
#include "crypto/codec.h"
#include "crypto/ed25519.h"
#include "crypto/random.h"
#include "platform/files.h"
#include "state/secret_file.h"

namespace quelvar {
namespace {

CliError malformed_key() { return CliError::config("Chave de dispositivo hex inválida"); }

}  // namespace

Result<DeviceKey> load_device_key(const std::filesystem::path& path) {
  auto read = read_secret_file(path, kDeviceKeyFileSizeLimit, malformed_key());
  if (!read) return std::move(read).error();
  if (!*read)
    return CliError::config("Chave de dispositivo não encontrada em '" + path_display(path) +
                            "'. Execute 'quelvar device init'.");
  return read_device_key_text(read->value().as_text());
}

Result<DeviceKey> read_device_key_text(std::string_view content) {
  if (!foundation::is_valid_utf8(content)) return CliError::io_invalid_utf8();
  const std::string_view text = foundation::trim_white_space(content);
  // An odd count of digits fails here, while 62 digits decode to 31 bytes and an empty file to
  // none, and those fail the size check below.
  auto seed = hex_decode_secret(text);
  if (!seed) return malformed_key();
  if (seed->size() != kEd25519SeedSize)
    return CliError::config("Chave de dispositivo deve possuir exatamente 32 bytes (64 hex)");
  return std::move(*seed);
}

Result<EnsuredDeviceKey> ensure_device_key(const std::filesystem::path& path) {
  // A link that leads nowhere also counts as something, so it ends in the not-found error instead
  // of a new key.
  if (platform::anything_at(path)) {
    // Something is there already: load it, and never replace it, even when malformed.
    auto existing = load_device_key(path);
    if (!existing) return std::move(existing).error();
    return EnsuredDeviceKey{std::move(*existing), false};
  }
  if (auto made = create_parent_directories(path); !made) return std::move(made).error();
  DeviceKey seed = random_secret(kEd25519SeedSize);
  const foundation::SecretString hex = hex_encode_secret(seed);
  foundation::SecretString text;
  // Room for 64 digits and the line feed up front, so that appending need not move the secret to
  // larger storage.
  text.reserve(hex.size() + 1);
  text.append(hex.view());
  text.push_back('\n');
  // Creation is exclusive: a file that appeared since the check above makes this fail and is not
  // overwritten.
  if (auto written = create_secret_file(path, as_bytes(text.view())); !written)
    return std::move(written).error();
  return EnsuredDeviceKey{std::move(seed), true};
}

std::string device_public_key_hex(const DeviceKey& key) { return hex_encode(ed25519_public_key(key)); }

}  // namespace quelvar
