/*
 * Turns a session record into an encrypted file and back. Saving writes the record as JSON, seals
 * it and joins magic, nonce, ciphertext and tag; loading derives the key, reads the file, checks
 * the layout, opens the seal and only then parses the JSON. Both directions share the layout
 * constants and the label, so changing one of them makes existing files unreadable. save_session
 * expects a key already derived, and the file opens later only under that same key.
 */
#include "state/session_file.h"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "foundation/white_space.h"
#include "core/json_document.h"
#include "core/output.h"
#include "core/text.h"
#include "foundation/json_text.h"
#include "crypto/aead.h"
#include "crypto/codec.h"
#include "crypto/hash.h"
#include "crypto/random.h"
#include "crypto/secret_json_text.h"
#include "platform/environment.h"
#include "state/secret_file.h"

namespace quelvar {
namespace {

constexpr std::string_view kMagic = "QVCS1";
constexpr std::string_view kSessionLabel = "quelvar-cli-session-v1";
constexpr std::size_t kHeaderSize = kMagic.size() + kGcmNonceSize;  // 17

// Sealing and opening must pass the same associated data, or the tag check fails even with the
// right key.
std::string aad_text() { return std::string(kSessionLabel); }

CliError format_error() { return CliError::crypto("Formato ou cabeçalho QVCS1 inválido no arquivo de sessão"); }

using foundation::JsonField;
using foundation::Need;
using foundation::Repeat;
using foundation::text_field;

// The six members may come in any order and unknown ones are ignored; each must appear
// exactly once, as a string. Messages name the type of a wrong value, never the value.
constexpr JsonField kSessionFields[] = {
    text_field<&SessionData::api_url>("api_url", Need::Required, Repeat::RefusedAtValue),
    text_field<&SessionData::account_id>("account_id", Need::Required, Repeat::RefusedAtValue),
    text_field<&SessionData::email>("email", Need::Required, Repeat::RefusedAtValue),
    text_field<&SessionData::access_token>("access_token", Need::Required, Repeat::RefusedAtValue),
    text_field<&SessionData::vault_key_hex>("vault_key_hex", Need::Required, Repeat::RefusedAtValue),
    text_field<&SessionData::device_key_file>("device_key_file", Need::Required, Repeat::RefusedAtValue),
};
constexpr foundation::JsonShape kSessionShape{.expected = "struct SessionData",
                                              .fields = kSessionFields,
                                              .wording = foundation::JsonWording::FieldsWithoutValues,
                                              .judging = foundation::Judging::MissingAtEnd};

}  // namespace

Result<SessionData> read_session_record(std::string_view text) {
  SessionData session;
  // The decoder fills session through this pointer as it reads; on an error the partly filled
  // record is dropped.
  foundation::JsonDecoder decoder(kSessionShape, &session);
  JsonReadError error;
  if (!decode_json_document<foundation::WipingString>(text, decoder, &error))
    return CliError::crypto(describe_json_error(text, error));
  return session;
}

Result<foundation::SecretBuffer> derive_session_key(std::string_view variable_name) {
  const std::string name(foundation::trim_white_space(variable_name));
  if (name.empty()) return CliError::config("Nome de variável --session-key-env não pode ser vazio");
  const std::optional<foundation::SecretString> value = platform::environment_variable(name);
  if (!value)
    return CliError::config("Variável de ambiente '" + name +
                            "' não definida para proteger/abrir a sessão cifrada (defina um segredo forte).");
  // White space around the secret does not count, so a value with a trailing line feed gives the
  // same key as one without, and a value of nothing but white space is refused as empty.
  const std::string_view secret = foundation::trim_white_space(value->view());
  if (secret.empty()) return CliError::config("Variável de ambiente '" + name + "' está vazia");
  // Hashing gives the 32 bytes AES-256 needs, whatever the length of the secret.
  return sha256_secret(as_bytes(secret));
}

Result<SessionData> load_session(const std::filesystem::path& path, std::string_view variable_name) {
  // The key comes first, so an unset variable is reported even when the session file is missing
  // too.
  auto key = derive_session_key(variable_name);
  if (!key) return std::move(key).error();
  auto read = read_secret_file(path, kSessionFileSizeLimit, format_error());
  if (!read) return std::move(read).error();
  if (!*read)
    return CliError::config("Sessão não encontrada em '" + path_display(path) +
                            "'. Execute 'quelvar login' primeiro.");
  const foundation::SecretBuffer file = std::move(**read);
  return open_session_bytes(file.span(), *key);
}

Result<SessionData> open_session_bytes(std::span<const std::uint8_t> bytes, const foundation::SecretBuffer& session_key) {
  // Refuses anything up to 17 + 16 - 1 = 32 bytes; 33 is the least that holds header and tag, with
  // an empty ciphertext. The size must be tested before the magic is read, and the subtraction for
  // the ciphertext below would wrap around on a shorter file.
  if (bytes.size() <= kHeaderSize + kGcmTagSize - 1 ||
      std::string_view(reinterpret_cast<const char*>(bytes.data()), kMagic.size()) != kMagic)
    return format_error();
  const auto nonce = bytes.subspan(kMagic.size(), kGcmNonceSize);
  // In a file of 100 bytes the ciphertext is the 67 bytes from offset 17, and the tag starts at
  // 84.
  const auto ciphertext = bytes.subspan(kHeaderSize, bytes.size() - kHeaderSize - kGcmTagSize);
  const auto tag = bytes.subspan(bytes.size() - kGcmTagSize);
  const std::string aad = aad_text();
  auto plaintext = aes256gcm_open(session_key, nonce, as_bytes(aad), ciphertext, tag);
  // A wrong key and altered bytes fail the same tag check and cannot be told apart, so one message
  // covers both.
  if (!plaintext) return CliError::crypto("Falha ao decifrar sessão CLI (chave incorreta ou arquivo adulterado)");
  return read_session_record(plaintext->as_text());
}

Result<void> save_session(const std::filesystem::path& path, const foundation::SecretBuffer& session_key,
                          const SessionData& session) {
  if (auto made = create_parent_directories(path); !made) return std::move(made).error();
  // Written member by member straight into wiping storage, in the file's fixed order.
  const std::pair<std::string_view, std::string_view> members[] = {
      {"api_url", session.api_url},           {"account_id", session.account_id},
      {"email", session.email},               {"access_token", session.access_token.view()},
      {"vault_key_hex", session.vault_key_hex.view()}, {"device_key_file", session.device_key_file}};
  foundation::SecretString json;
  json.push_back('{');
  for (const auto& [name, value] : members) {
    // Only the opening brace is there before the first member, so a size above 1 means a member
    // precedes and needs a comma.
    if (json.size() > 1) json.push_back(',');
    foundation::append_json_string(json, name);
    json.push_back(':');
    foundation::append_json_string(json, value);
  }
  json.push_back('}');

  std::array<std::uint8_t, kGcmNonceSize> nonce;
  // Each save needs a new nonce: GCM loses both secrecy and authenticity when one is repeated
  // under the same key.
  fill_random(nonce);
  const std::string aad = aad_text();
  auto sealed = aes256gcm_seal(session_key, nonce, as_bytes(aad), as_bytes(json.view()));
  if (!sealed) return CliError::crypto("Falha ao cifrar sessão CLI");

  std::vector<std::uint8_t> content;
  content.reserve(kHeaderSize + sealed->ciphertext.size() + kGcmTagSize);
  // The order here must match the offsets in open_session_bytes, which finds the tag by counting
  // back from the end.
  content.insert(content.end(), kMagic.begin(), kMagic.end());
  content.insert(content.end(), nonce.begin(), nonce.end());
  content.insert(content.end(), sealed->ciphertext.begin(), sealed->ciphertext.end());
  content.insert(content.end(), sealed->tag.begin(), sealed->tag.end());
  return overwrite_secret_file(path, content);
}

Result<void> check_session_writable(const std::filesystem::path& path) { return check_secret_file_writable(path); }

Result<bool> wipe_session(const std::filesystem::path& path) { return destroy_secret_file(path); }

}  // namespace quelvar
