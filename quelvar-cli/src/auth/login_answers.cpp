#include "auth/login_answers.h"

#include <array>

#include "api/api_client.h"
#include "core/text.h"

namespace quelvar {
namespace {

using nlohmann::json;

constexpr std::chrono::seconds kLongestApprovalWait{300};

// Every member read from any login answer.
constexpr std::array<std::string_view, 12> kReadMembers = {
    "login_session_id", "credential_response", "device_approval_required", "approval_id", "approval_token",
    "verification_code", "expires_in", "mfa_required", "mfa_challenge_id", "account_id", "access_token",
    "user_encrypted_vault_key"};

// The member when the answer is an object that has it.
const json* member(const json& answer, const char* name) {
  if (!answer.is_object()) return nullptr;
  const auto found = answer.find(name);
  return found == answer.end() ? nullptr : &*found;
}

const std::string* text_member(const json& answer, const char* name) {
  const json* value = member(answer, name);
  return value && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

bool is_true(const json& answer, const char* name) {
  const json* value = member(answer, name);
  return value && value->is_boolean() && value->get<bool>();
}

// How the decoder names a JSON value it did not expect.
std::string describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case json::value_t::string:
      // Cut before it is quoted: the service's text counts by its own characters.
      return "string " + json(clip_outside_text(value.get_ref<const std::string&>()))
                             .dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::array: return "sequence";
    default: return "map";
  }
}

CliError undecodable(const std::string& reason) {
  // Every piece of the service's text in reason is cut already; the rest is ours.
  return CliError::network("error decoding response body: " + reason);
}

// A required text member of an answer that require_object has already accepted.
Result<std::string> required_text(const json& answer, const char* name) {
  const json* value = member(answer, name);
  if (!value) return undecodable("missing field `" + std::string(name) + "`");
  if (!value->is_string()) return undecodable("invalid type: " + describe(*value) + ", expected a string");
  return value->get<std::string>();
}

Result<void> require_object(const json& answer, const char* type_name) {
  if (answer.is_object()) return {};
  return undecodable("invalid type: " + describe(answer) + ", expected struct " + type_name);
}

}  // namespace

Result<json> read_login_answer(const HttpResponse& response) {
  if (response.body_error) return CliError::network(*response.body_error);
  return read_login_answer_body(response.body);
}

Result<json> read_login_answer_body(std::string_view body) { return read_json_body(body, kReadMembers); }

Result<LoginStartAnswer> decode_login_start_answer(const json& answer) {
  if (auto object = require_object(answer, "LoginStartResponseDto"); !object) return std::move(object).error();
  auto session_id = required_text(answer, "login_session_id");
  if (!session_id) return std::move(session_id).error();
  auto response = required_text(answer, "credential_response");
  if (!response) return std::move(response).error();
  return LoginStartAnswer{std::move(*session_id), std::move(*response)};
}

Result<RecoveryEnvelopeAnswer> decode_recovery_envelope_answer(const json& answer) {
  if (auto object = require_object(answer, "RecoveryEnvelopeResponseDto"); !object) return std::move(object).error();
  auto account_id = required_text(answer, "account_id");
  if (!account_id) return std::move(account_id).error();
  RecoveryEnvelopeAnswer out{std::move(*account_id), std::nullopt};
  if (const json* envelope = member(answer, "user_encrypted_vault_key"); envelope && !envelope->is_null()) {
    if (!envelope->is_string()) return undecodable("invalid type: " + describe(*envelope) + ", expected a string");
    out.user_encrypted_vault_key = envelope->get<std::string>();
  }
  return out;
}

Result<std::optional<DeviceApprovalGate>> device_approval_gate(const json& answer) {
  if (!is_true(answer, "device_approval_required")) return std::optional<DeviceApprovalGate>();
  const std::string* approval_id = text_member(answer, "approval_id");
  if (!approval_id) return CliError::api("Resposta login/finish com device_approval_required sem approval_id");
  const std::string* approval_token = text_member(answer, "approval_token");
  if (!approval_token) return CliError::api("Resposta login/finish com device_approval_required sem approval_token");
  const std::string* code = text_member(answer, "verification_code");

  // Only a whole number below the longest wait is taken; anything else (negative,
  // fractional, too large, absent) waits the longest time.
  std::chrono::seconds expires_in = kLongestApprovalWait;
  if (const json* value = member(answer, "expires_in"); value && value->is_number_integer()) {
    const std::int64_t limit = kLongestApprovalWait.count();
    const bool usable = value->is_number_unsigned()
                            ? value->get<std::uint64_t>() < static_cast<std::uint64_t>(limit)
                            : value->get<std::int64_t>() >= 0 && value->get<std::int64_t>() < limit;
    if (usable) expires_in = std::chrono::seconds(value->get<std::int64_t>());
  }
  return std::optional<DeviceApprovalGate>(DeviceApprovalGate{
      *approval_id, SecretString(std::string_view(*approval_token)), code ? *code : "------", expires_in});
}

Result<std::optional<std::string>> second_factor_challenge(const json& answer) {
  if (!is_true(answer, "mfa_required")) return std::optional<std::string>();
  const std::string* challenge = text_member(answer, "mfa_challenge_id");
  if (!challenge) return CliError::api("Resposta login/finish com mfa_required=true sem mfa_challenge_id");
  return std::optional<std::string>(*challenge);
}

Result<LoginTokens> login_tokens(const json& answer) {
  const std::string* account_id = text_member(answer, "account_id");
  if (!account_id) return CliError::api("Resposta login/finish sem account_id");
  const std::string* access_token = text_member(answer, "access_token");
  if (!access_token) return CliError::api("Resposta login/finish sem access_token");
  return LoginTokens{*account_id, SecretString(std::string_view(*access_token))};
}

std::string device_approval_notice(std::string_view verification_code) {
  // The code comes from the service: shown bounded and with no control character.
  return "[QUELVAR] Aprovação pré-login de novo dispositivo necessária! Código SAS: " +
         terminal_safe(clip_outside_text(verification_code)) +
         " — aprove em Dispositivos & Sessões no Web Vault.\n";
}

}  // namespace quelvar
