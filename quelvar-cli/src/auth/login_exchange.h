#pragma once
// The login conversation with the service, from the OPAQUE start to the opened vault
// key:
//   POST /v1/auth/login/start     {credential_request, username}           no proof
//   POST /v1/auth/login/finish    {credential_finalization, device_name,
//                                  login_session_id, platform}              proof, no ath
//   [POST /v1/auth/login/device-approval/complete {approval_id, approval_token}
//                                  every 2 s while 202, until expires_in]   proof, no ath
//   [POST /v1/auth/login/mfa      {mfa_challenge_id, totp_code}]            proof, no ath
//   GET  /v1/auth/recovery/envelope                                          token + proof with ath
// The finish answer is the current login answer; an approval or second-factor answer
// replaces it. The device key reaches the service only as the proofs' public key,
// which binds the access token to this device.

#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "api/api_client.h"
#include "auth/credential_input.h"
#include "core/result.h"
#include "foundation/secret_buffer.h"
#include "state/device_key.h"

namespace quelvar {

struct SecondFactorOptions {
  std::optional<std::string> mfa_code;
  std::optional<std::string> mfa_code_env;
};

struct LoginOutcome {
  std::string account_id;
  foundation::SecretString access_token;
  foundation::SecretBuffer vault_key;  // 32 bytes
};

/// Runs the whole exchange; nothing is retried. The second-factor options (and the
/// console) are consulted only if the service asks for a second factor.
asio::awaitable<Result<LoginOutcome>> login_exchange(ApiClient& client, const DeviceKey& device_key,
                                                     std::string_view email, const foundation::SecretString& password,
                                                     const SecondFactorOptions& second_factor,
                                                     const CredentialConsole& console);

}  // namespace quelvar
