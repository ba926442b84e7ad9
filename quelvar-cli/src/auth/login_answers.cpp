/*
 * Decodes the service's login answers in two stages: the body is parsed once into a LoginAnswer, a
 * loose set of members with their JSON types, and then separate functions take from it what one
 * step of the login needs. The start and recovery decoders are strict: the root must be an object
 * and a missing or mistyped required member is a decoding error. The functions for the finish
 * answer treat a member of the wrong type as if it were absent. Reading the body therefore
 * succeeds for answers that a later function refuses.
 */
#include "auth/login_answers.h"

#include "api/api_client.h"
#include "core/json_document.h"
#include "core/text.h"
#include "crypto/secret_json_text.h"

namespace quelvar {
namespace {

using foundation::JsonDecodeError;
using foundation::JsonField;
using foundation::JsonType;
using foundation::NumberForm;
using foundation::value_field;

// Both the upper bound on the wait and the value used when expires_in cannot be taken.
constexpr std::chrono::seconds kLongestApprovalWait{300};

// Every member read from any login answer; any of them named twice is refused.
constexpr JsonField kLoginFields[] = {
    value_field<&LoginAnswer::login_session_id>("login_session_id"),
    value_field<&LoginAnswer::credential_response>("credential_response"),
    value_field<&LoginAnswer::device_approval_required>("device_approval_required"),
    value_field<&LoginAnswer::approval_id>("approval_id"),
    value_field<&LoginAnswer::approval_token>("approval_token"),
    value_field<&LoginAnswer::verification_code>("verification_code"),
    value_field<&LoginAnswer::expires_in>("expires_in"),
    value_field<&LoginAnswer::mfa_required>("mfa_required"),
    value_field<&LoginAnswer::mfa_challenge_id>("mfa_challenge_id"),
    value_field<&LoginAnswer::account_id>("account_id"),
    value_field<&LoginAnswer::access_token>("access_token"),
    value_field<&LoginAnswer::user_encrypted_vault_key>("user_encrypted_vault_key"),
};
// A root that is not an object goes into whole, so that a later type error can show what arrived.
// The cast relies on the decoder being given a LoginAnswer, as read_login_answer_body does.
constexpr foundation::JsonShape kLoginShape{
    .fields = kLoginFields,
    .other_roots = foundation::OtherRoots::Accepted,
    .other_root = [](void* answer) -> foundation::JsonValueSink* { return &static_cast<LoginAnswer*>(answer)->whole; }};

// Returns null for an absent member, a null and any other type alike, so callers give one error
// for all of them.
const LoginMember* text_member(const LoginMember& member) {
  return member.type == JsonType::String ? &member : nullptr;
}

// Only the JSON value true counts; the string "true" or the number 1 does not set a flag.
bool is_true(const LoginMember& member) { return member.type == JsonType::Boolean && member.boolean; }

CliError undecodable(const std::string& reason) {
  // Every piece of the service's text in reason is cut already; the rest is ours.
  return CliError::network("error decoding response body: " + reason);
}

// "invalid type: integer `1`, expected …", the value shown as the client shows it.
CliError wrong_type(const LoginMember& member, std::string_view expected) {
  JsonDecodeError error;
  error.found = *member.type;
  error.expected = expected;
  error.floating = member.number == NumberForm::Floating;
  error.shown = member.shown();
  return undecodable(foundation::word_decode_error(error, foundation::JsonWording::Fields));
}

// A required text member of an answer that must be an object.
Result<std::string> required_text(const LoginMember& member, std::string_view name) {
  // No type means that the member was not in the answer. An explicit null has a type, so it passes
  // this test and is reported as a wrong type below.
  if (!member.type) {
    JsonDecodeError error;
    error.failure = foundation::JsonDecodeFailure::Missing;
    error.member = name;
    return undecodable(foundation::word_decode_error(error, foundation::JsonWording::Fields));
  }
  if (member.type != JsonType::String) return wrong_type(member, "a string");
  return std::string(member.text.view());
}

// type_name goes into the error as the expected type: a body of 1 is reported as an integer where
// that struct was expected.
Result<void> require_object(const LoginAnswer& answer, std::string_view type_name) {
  if (answer.whole.type == JsonType::Object) return {};
  return wrong_type(answer.whole, type_name);
}

}  // namespace

Result<LoginAnswer> read_login_answer(const HttpResponse& response) {
  // Tested before the body is parsed, so a failed transfer is reported as itself and not as bad
  // JSON.
  if (response.body_error) return CliError::network(*response.body_error);
  return read_login_answer_body(response.body);
}

Result<LoginAnswer> read_login_answer_body(std::string_view body) {
  LoginAnswer answer;
  foundation::JsonDecoder decoder(kLoginShape, &answer);
  JsonReadError error;
  if (!decode_json_document<foundation::WipingString>(body, decoder, &error))
    return undecodable_body(error);
  // With an object root the values go to the separate members, so whole gets its type here.
  // Without this line require_object would refuse every object.
  if (decoder.root_type() == JsonType::Object) answer.whole.type = JsonType::Object;
  return answer;
}

Result<LoginStartAnswer> decode_login_start_answer(const LoginAnswer& answer) {
  // The root is checked first, so an array or a number is reported as the wrong type and not as a
  // missing login_session_id.
  if (auto object = require_object(answer, "struct LoginStartResponseDto"); !object) return std::move(object).error();
  auto session_id = required_text(answer.login_session_id, "login_session_id");
  if (!session_id) return std::move(session_id).error();
  auto response = required_text(answer.credential_response, "credential_response");
  if (!response) return std::move(response).error();
  return LoginStartAnswer{std::move(*session_id), std::move(*response)};
}

Result<RecoveryEnvelopeAnswer> decode_recovery_envelope_answer(const LoginAnswer& answer) {
  if (auto object = require_object(answer, "struct RecoveryEnvelopeResponseDto"); !object)
    return std::move(object).error();
  auto account_id = required_text(answer.account_id, "account_id");
  if (!account_id) return std::move(account_id).error();
  RecoveryEnvelopeAnswer out{std::move(*account_id), std::nullopt};
  const LoginMember& envelope = answer.user_encrypted_vault_key;
  // An absent key and a null one both leave the field as nullopt; a value of another type than
  // string is an error, not an absent key.
  if (envelope.type && envelope.type != JsonType::Null) {
    if (envelope.type != JsonType::String) return wrong_type(envelope, "a string");
    out.user_encrypted_vault_key = std::string(envelope.text.view());
  }
  return out;
}

// Has three outcomes: an empty optional when no approval is needed, a gate when it is, and an
// error when the flag is true but the id or the token is missing.
Result<std::optional<DeviceApprovalGate>> device_approval_gate(const LoginAnswer& answer) {
  if (!is_true(answer.device_approval_required)) return std::optional<DeviceApprovalGate>();
  const LoginMember* approval_id = text_member(answer.approval_id);
  if (!approval_id) return CliError::api("Resposta login/finish com device_approval_required sem approval_id");
  const LoginMember* approval_token = text_member(answer.approval_token);
  if (!approval_token) return CliError::api("Resposta login/finish com device_approval_required sem approval_token");
  // Not required, unlike the two above: without a code the gate carries six dashes in its place.
  const LoginMember* code = text_member(answer.verification_code);

  // Only a whole number below the longest wait is taken; anything else (negative,
  // fractional, too large, absent) waits the longest time.
  std::chrono::seconds expires_in = kLongestApprovalWait;
  const LoginMember& wait = answer.expires_in;
  const std::int64_t limit = kLongestApprovalWait.count();
  if (wait.type == JsonType::Number) {
    // The limit itself is excluded but gives the same wait: 120 gives 120 seconds, 0 gives 0, and
    // both 300 and 900 give 300. The value is below 300 when it is cast, so the conversion cannot
    // overflow.
    if (wait.number == NumberForm::Unsigned && wait.unsigned_value < static_cast<std::uint64_t>(limit))
      expires_in = std::chrono::seconds(static_cast<std::int64_t>(wait.unsigned_value));
    // A number held in signed form needs the lower test as well: -5 fails it and leaves the wait
    // at 300 seconds.
    if (wait.number == NumberForm::Signed && wait.signed_value >= 0 && wait.signed_value < limit)
      expires_in = std::chrono::seconds(wait.signed_value);
  }
  return std::optional<DeviceApprovalGate>(
      DeviceApprovalGate{std::string(approval_id->text.view()), foundation::SecretString(approval_token->text.view()),
                         code ? std::string(code->text.view()) : "------", expires_in});
}

// Empty when no second factor is asked for, otherwise the challenge id. An empty optional is a
// success, so callers must test the result and then the optional.
Result<std::optional<std::string>> second_factor_challenge(const LoginAnswer& answer) {
  if (!is_true(answer.mfa_required)) return std::optional<std::string>();
  const LoginMember* challenge = text_member(answer.mfa_challenge_id);
  if (!challenge) return CliError::api("Resposta login/finish com mfa_required=true sem mfa_challenge_id");
  return std::optional<std::string>(std::string(challenge->text.view()));
}

// Looks at neither the approval nor the second-factor flag; an answer that carries one of them
// without tokens fails here with a missing member, so those two functions have to be consulted
// first to tell the cases apart.
Result<LoginTokens> login_tokens(const LoginAnswer& answer) {
  const LoginMember* account_id = text_member(answer.account_id);
  if (!account_id) return CliError::api("Resposta login/finish sem account_id");
  const LoginMember* access_token = text_member(answer.access_token);
  if (!access_token) return CliError::api("Resposta login/finish sem access_token");
  return LoginTokens{std::string(account_id->text.view()), foundation::SecretString(access_token->text.view())};
}

// The code is clipped first and terminal_safe then works on the part that is kept. The text ends
// with its own line feed.
std::string device_approval_notice(std::string_view verification_code) {
  // The code comes from the service: shown bounded and with no control character.
  return "[QUELVAR] Aprovação pré-login de novo dispositivo necessária! Código SAS: " +
         terminal_safe(clip_outside_text(verification_code)) +
         " — aprove em Dispositivos & Sessões no Web Vault.\n";
}

}  // namespace quelvar
