#include "state/session_file.h"

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/output.h"
#include "core/text.h"
#include "core/white_space.h"
#include "crypto/aead.h"
#include "crypto/codec.h"
#include "crypto/hash.h"
#include "crypto/random.h"
#include "state/secret_file.h"

namespace quelvar {
namespace {

constexpr std::string_view kMagic = "QVCS1";
constexpr std::string_view kSessionLabel = "quelvar-cli-session-v1";
constexpr std::size_t kHeaderSize = kMagic.size() + kGcmNonceSize;  // 17

constexpr const char* kMembers[] = {"api_url", "account_id", "email", "access_token", "vault_key_hex",
                                    "device_key_file"};

std::string aad_text() { return std::string(kSessionLabel); }

// " at line L column C" of the end of text: where the reader stood when it found a
// member missing.
std::string position_of_end(std::string_view text) {
  std::size_t line = 1, column = 0;
  for (const char c : text) {
    if (c == '\n') ++line, column = 0;
    else ++column;
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Members may come in any order and unknown ones are ignored; each of the six must
// appear exactly once, as a string.
Result<SessionData> parse_session_json(std::string_view text) {
  struct Collector : nlohmann::json_sax<nlohmann::json> {
    std::string error;
    int depth = 0;
    std::string current_key;
    std::array<std::optional<SecretString>, 6> values;

    int member_index() const {
      for (int i = 0; i < 6; ++i)
        if (current_key == kMembers[i]) return i;
      return -1;
    }
    bool fail(std::string message) {
      error = std::move(message);
      return false;
    }
    bool value(std::string_view type) {
      if (depth == 1 && member_index() >= 0)
        return fail("invalid type: " + std::string(type) + ", expected a string");
      return true;
    }
    bool null() override { return value("null"); }
    bool boolean(bool) override { return value("boolean"); }
    bool number_integer(number_integer_t) override { return value("integer"); }
    bool number_unsigned(number_unsigned_t) override { return value("integer"); }
    bool number_float(number_float_t, const string_t&) override { return value("floating point"); }
    bool string(string_t& text) override {
      if (depth == 0) return fail("invalid type: string, expected struct SessionData");
      if (depth == 1) {
        const int index = member_index();
        if (index >= 0) {
          if (values[index]) return fail("duplicate field `" + current_key + "`");
          values[index] = SecretString(std::move(text));
        }
      }
      wipe_string(text);
      return true;
    }
    bool binary(binary_t&) override { return value("bytes"); }
    bool start_object(std::size_t) override {
      if (depth == 1 && member_index() >= 0) return fail("invalid type: map, expected a string");
      ++depth;
      return true;
    }
    bool end_object() override {
      --depth;
      return true;
    }
    bool start_array(std::size_t) override {
      if (depth == 0) return fail("invalid type: sequence, expected struct SessionData");
      if (depth == 1 && member_index() >= 0) return fail("invalid type: sequence, expected a string");
      ++depth;
      return true;
    }
    bool end_array() override {
      --depth;
      return true;
    }
    bool key(string_t& name) override {
      if (depth == 1) current_key = name;
      return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
      return fail(e.what());
    }
  };

  Collector collector;
  const bool parsed = nlohmann::json::sax_parse(text, &collector, nlohmann::json::input_format_t::json, true, true);
  if (!parsed) return CliError::crypto(collector.error);
  if (collector.depth != 0 || !collector.error.empty()) return CliError::crypto(collector.error);
  for (int i = 0; i < 6; ++i)
    if (!collector.values[i])
      return CliError::crypto("missing field `" + std::string(kMembers[i]) + "`" + position_of_end(text));
  auto& v = collector.values;
  return SessionData{v[0]->str(), v[1]->str(), v[2]->str(), std::move(*v[3]), std::move(*v[4]), v[5]->str()};
}

}  // namespace

Result<SecretBuffer> derive_session_key(std::string_view variable_name) {
  const std::string name(trim_white_space(variable_name));
  if (name.empty()) return CliError::config("Nome de variável --session-key-env não pode ser vazio");
  const char* raw = std::getenv(name.c_str());
  if (raw == nullptr || !is_valid_utf8(raw))
    return CliError::config("Variável de ambiente '" + name +
                            "' não definida para proteger/abrir a sessão cifrada (defina um segredo forte).");
  const SecretString value{std::string_view(raw)};
  const std::string_view secret = trim_white_space(value.view());
  if (secret.empty()) return CliError::config("Variável de ambiente '" + name + "' está vazia");
  return sha256_secret(as_bytes(secret));
}

Result<SessionData> load_session(const std::filesystem::path& path, std::string_view variable_name) {
  auto key = derive_session_key(variable_name);
  if (!key) return std::move(key).error();
  if (!is_existing_regular_file(path))
    return CliError::config("Sessão não encontrada em '" + path_display(path) +
                            "'. Execute 'quelvar login' primeiro.");
  auto file = read_secret_file(path);
  if (!file) return std::move(file).error();
  return open_session_bytes(file->span(), *key);
}

Result<SessionData> open_session_bytes(std::span<const std::uint8_t> bytes, const SecretBuffer& session_key) {
  if (bytes.size() <= kHeaderSize + kGcmTagSize - 1 ||
      std::string_view(reinterpret_cast<const char*>(bytes.data()), kMagic.size()) != kMagic)
    return CliError::crypto("Formato ou cabeçalho QVCS1 inválido no arquivo de sessão");
  const auto nonce = bytes.subspan(kMagic.size(), kGcmNonceSize);
  const auto ciphertext = bytes.subspan(kHeaderSize, bytes.size() - kHeaderSize - kGcmTagSize);
  const auto tag = bytes.subspan(bytes.size() - kGcmTagSize);
  const std::string aad = aad_text();
  auto plaintext = aes256gcm_open(session_key, nonce, as_bytes(aad), ciphertext, tag);
  if (!plaintext) return CliError::crypto("Falha ao decifrar sessão CLI (chave incorreta ou arquivo adulterado)");
  return parse_session_json(plaintext->as_text());
}

Result<SessionData> parse_session_record(std::string_view json_text) { return parse_session_json(json_text); }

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
  SecretString json{record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)};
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
  return write_secret_file(path, content, WriteMode::CreateOrTruncate);
}

Result<bool> wipe_session(const std::filesystem::path& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return false;
  if (info.st_size > 0) {
    const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(info.st_size), 0);
    if (auto written = write_secret_file(path, zeros, WriteMode::ExistingInPlace); !written)
      return std::move(written).error();
  }
  std::error_code error;
  if (!std::filesystem::remove(path, error) && error) return CliError::io_errno(error.value());
  return true;
}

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
