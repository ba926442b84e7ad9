#include "state/session_file.h"

#include <array>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/json_document.h"
#include "core/output.h"
#include "core/text.h"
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

constexpr const char* kMembers[] = {"api_url", "account_id", "email", "access_token", "vault_key_hex",
                                    "device_key_file"};

std::string aad_text() { return std::string(kSessionLabel); }

CliError format_error() { return CliError::crypto("Formato ou cabeçalho QVCS1 inválido no arquivo de sessão"); }

// Collects the six members: they may come in any order and unknown ones are ignored;
// each of the six must appear exactly once, as a string. The values go straight into
// wiping strings.
class SessionRecordSax {
 public:
  using json = nlohmann::json;
  explicit SessionRecordSax(JsonReadError& error) : error_(error) {}

  bool null() { return value("null"); }
  bool boolean(bool) { return value("boolean"); }
  bool number_integer(json::number_integer_t) { return value("integer"); }
  bool number_unsigned(json::number_unsigned_t) { return value("integer"); }
  bool number_float(json::number_float_t, const json::string_t&) { return value("floating point"); }
  bool string(json::string_t& text) {
    if (depth_ == 0) return fail("invalid type: string, expected struct SessionData");
    if (depth_ == 1) {
      if (const int index = member_index(); index >= 0) {
        if (values_[index]) return fail("duplicate field `" + current_key_ + "`");
        values_[index] = SecretString(std::move(text));
      }
    }
    wipe_string(text);
    return true;
  }
  bool binary(json::binary_t&) { return value("bytes"); }
  bool start_object(std::size_t) {
    if (depth_ == 1 && member_index() >= 0) return fail("invalid type: map, expected a string");
    ++depth_;
    return true;
  }
  bool end_object() {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) {
    if (depth_ == 0) return fail("invalid type: sequence, expected struct SessionData");
    if (depth_ == 1 && member_index() >= 0) return fail("invalid type: sequence, expected a string");
    ++depth_;
    return true;
  }
  bool end_array() {
    --depth_;
    return true;
  }
  bool key(json::string_t& name) {
    if (depth_ == 1) current_key_ = name;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  /// The index in kMembers of the first member that never came, or -1.
  int first_missing() const {
    for (int i = 0; i < 6; ++i)
      if (!values_[i]) return i;
    return -1;
  }
  SessionData take() {
    auto& v = values_;
    return SessionData{v[0]->str(), v[1]->str(), v[2]->str(), std::move(*v[3]), std::move(*v[4]), v[5]->str()};
  }

 private:
  int member_index() const {
    for (int i = 0; i < 6; ++i)
      if (current_key_ == kMembers[i]) return i;
    return -1;
  }
  bool fail(std::string message) {
    error_.reason = error_.description = std::move(message);
    return false;
  }
  bool value(std::string_view type) {
    if (depth_ == 0) return fail("invalid type: " + std::string(type) + ", expected struct SessionData");
    if (depth_ == 1 && member_index() >= 0) return fail("invalid type: " + std::string(type) + ", expected a string");
    return true;
  }

  JsonReadError& error_;
  int depth_ = 0;
  std::string current_key_;
  std::array<std::optional<SecretString>, 6> values_;
};

}  // namespace

Result<SessionData> read_session_record(std::string_view text) {
  JsonReadError error;
  SessionRecordSax record(error);
  if (!sax_read_json_document(text, record, &error)) return CliError::crypto(describe_json_error(text, error));
  if (const int missing = record.first_missing(); missing >= 0) {
    // Found missing once the whole text was read: located at its last byte.
    error.description = "missing field `" + std::string(kMembers[missing]) + "`";
    error.offset = text.empty() ? 0 : text.size() - 1;
    return CliError::crypto(describe_json_error(text, error));
  }
  return record.take();
}

Result<SecretBuffer> derive_session_key(std::string_view variable_name) {
  const std::string name(trim_white_space(variable_name));
  if (name.empty()) return CliError::config("Nome de variável --session-key-env não pode ser vazio");
  const std::optional<SecretString> value = platform::environment_variable(name);
  if (!value)
    return CliError::config("Variável de ambiente '" + name +
                            "' não definida para proteger/abrir a sessão cifrada (defina um segredo forte).");
  const std::string_view secret = trim_white_space(value->view());
  if (secret.empty()) return CliError::config("Variável de ambiente '" + name + "' está vazia");
  return sha256_secret(as_bytes(secret));
}

Result<SessionData> load_session(const std::filesystem::path& path, std::string_view variable_name) {
  auto key = derive_session_key(variable_name);
  if (!key) return std::move(key).error();
  auto read = read_secret_file(path, kSessionFileSizeLimit, format_error());
  if (!read) return std::move(read).error();
  if (!*read)
    return CliError::config("Sessão não encontrada em '" + path_display(path) +
                            "'. Execute 'quelvar login' primeiro.");
  const SecretBuffer file = std::move(**read);
  return open_session_bytes(file.span(), *key);
}

Result<SessionData> open_session_bytes(std::span<const std::uint8_t> bytes, const SecretBuffer& session_key) {
  if (bytes.size() <= kHeaderSize + kGcmTagSize - 1 ||
      std::string_view(reinterpret_cast<const char*>(bytes.data()), kMagic.size()) != kMagic)
    return format_error();
  const auto nonce = bytes.subspan(kMagic.size(), kGcmNonceSize);
  const auto ciphertext = bytes.subspan(kHeaderSize, bytes.size() - kHeaderSize - kGcmTagSize);
  const auto tag = bytes.subspan(bytes.size() - kGcmTagSize);
  const std::string aad = aad_text();
  auto plaintext = aes256gcm_open(session_key, nonce, as_bytes(aad), ciphertext, tag);
  if (!plaintext) return CliError::crypto("Falha ao decifrar sessão CLI (chave incorreta ou arquivo adulterado)");
  return read_session_record(plaintext->as_text());
}

Result<void> save_session(const std::filesystem::path& path, const SecretBuffer& session_key,
                          const SessionData& session) {
  if (auto made = create_parent_directories(path); !made) return std::move(made).error();
  nlohmann::ordered_json record;
  record["api_url"] = session.api_url;
  record["account_id"] = session.account_id;
  record["email"] = session.email;
  record["access_token"] = session.access_token.str();
  record["vault_key_hex"] = session.vault_key_hex.str();
  record["device_key_file"] = session.device_key_file;
  const SecretString json = dump_json_secret(record);
  for (const char* secret : {"access_token", "vault_key_hex"}) wipe_string(record[secret].get_ref<std::string&>());

  std::array<std::uint8_t, kGcmNonceSize> nonce;
  fill_random(nonce);
  const std::string aad = aad_text();
  auto sealed = aes256gcm_seal(session_key, nonce, as_bytes(aad), json.bytes());
  if (!sealed) return CliError::crypto("Falha ao cifrar sessão CLI");

  std::vector<std::uint8_t> content;
  content.reserve(kHeaderSize + sealed->ciphertext.size() + kGcmTagSize);
  content.insert(content.end(), kMagic.begin(), kMagic.end());
  content.insert(content.end(), nonce.begin(), nonce.end());
  content.insert(content.end(), sealed->ciphertext.begin(), sealed->ciphertext.end());
  content.insert(content.end(), sealed->tag.begin(), sealed->tag.end());
  return overwrite_secret_file(path, content);
}

Result<void> check_session_writable(const std::filesystem::path& path) { return check_secret_file_writable(path); }

Result<bool> wipe_session(const std::filesystem::path& path) { return destroy_secret_file(path); }

}  // namespace quelvar
