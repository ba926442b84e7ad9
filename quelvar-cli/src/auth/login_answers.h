#pragma once
// What the client reads from the service's login answers: the start answer
// {login_session_id, credential_response}, the gates and tokens of the login answer
// (the finish answer, replaced in turn by the approval and second-factor answers) and
// the recovery answer {account_id, user_encrypted_vault_key}. Members not named here
// are ignored; lookups on an answer that is not an object find nothing.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/json_decoder.h"

#include "api/http_message.h"
#include "core/json_member.h"
#include "core/result.h"
#include "foundation/secret_buffer.h"

namespace quelvar {

/// One member of a login answer. Strings are kept in wiping storage: the answers
/// carry the access token and the approval token.
using LoginMember = JsonMember<foundation::SecretString>;

/// A login answer (start, finish, approval, second factor, envelope): the members the
/// client reads from any of them. An answer that is not an object has none of them.
struct LoginAnswer {
  /// The answer itself; for an object only its type is kept.
  LoginMember whole;
  LoginMember login_session_id, credential_response, device_approval_required, approval_id, approval_token,
      verification_code, expires_in, mfa_required, mfa_challenge_id, account_id, access_token,
      user_encrypted_vault_key;
};

/// A 2xx login answer, read by the document rules of read_json_response, and no member
/// this file reads named twice (Network error "error decoding response body:
/// duplicate field `x`"): the service must not leave open which of two tokens or
/// identifiers it meant.
Result<LoginAnswer> read_login_answer(const HttpResponse& response);
/// The same for the body's bytes alone.
Result<LoginAnswer> read_login_answer_body(std::string_view body);

struct LoginStartAnswer {
  std::string login_session_id;
  std::string credential_response;
};

/// Both members required as text; a mismatch is a Network error (undecodable body).
Result<LoginStartAnswer> decode_login_start_answer(const LoginAnswer& answer);

struct RecoveryEnvelopeAnswer {
  std::string account_id;
  /// Absent or null: the account has no envelope.
  std::optional<std::string> user_encrypted_vault_key;
};

Result<RecoveryEnvelopeAnswer> decode_recovery_envelope_answer(const LoginAnswer& answer);

struct DeviceApprovalGate {
  std::string approval_id;
  foundation::SecretString approval_token;
  std::string verification_code;  // "------" when absent or not text
  std::chrono::seconds expires_in;
};

/// The approval gate when device_approval_required is true; Api error when it lacks
/// approval_id or approval_token as text.
Result<std::optional<DeviceApprovalGate>> device_approval_gate(const LoginAnswer& answer);

/// The challenge identifier when mfa_required is true; Api error without one.
Result<std::optional<std::string>> second_factor_challenge(const LoginAnswer& answer);

struct LoginTokens {
  std::string account_id;
  foundation::SecretString access_token;
};

/// account_id, then access_token, each required as text (Api errors).
Result<LoginTokens> login_tokens(const LoginAnswer& answer);

/// The notice shown on standard error while the approval is pending.
std::string device_approval_notice(std::string_view verification_code);

}  // namespace quelvar
