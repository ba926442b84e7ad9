#include "auth/login_exchange.h"

#include <chrono>

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "foundation/white_space.h"
#include "auth/login_answers.h"
#include "auth/opaque_client.h"
#include "auth/vault_key_envelope.h"
#include "core/text.h"

// Every awaitable here is made in one statement and awaited in the next, so no
// temporary with a destructor shares a full-expression with a co_await: g++ 12
// mishandles such temporaries across the suspension.

namespace quelvar {
namespace {

using nlohmann::json;

constexpr std::string_view kStartPath = "/v1/auth/login/start";
constexpr std::string_view kFinishPath = "/v1/auth/login/finish";
constexpr std::string_view kApprovalPath = "/v1/auth/login/device-approval/complete";
constexpr std::string_view kSecondFactorPath = "/v1/auth/login/mfa";
constexpr std::string_view kEnvelopePath = "/v1/auth/recovery/envelope";
constexpr auto kApprovalPollInterval = std::chrono::seconds(2);
constexpr long kApprovalPending = 202;

std::string label_of(std::string_view method, std::string_view path) {
  return std::string(method) + " " + std::string(path);
}

// The login requests of one exchange: all to the same service, all but the first
// carrying a proof of the device key.
class LoginRequests {
 public:
  LoginRequests(ApiClient& client, const DeviceKey& device_key) : client_(client), device_key_(device_key) {}

  /// POST of a compact JSON body with no proof: the first request of the exchange.
  asio::awaitable<Result<HttpResponse>> post_without_proof(std::string_view path, const json& body) {
    HttpRequest request;
    request.method = "POST";
    request.url = client_.base_url() + std::string(path);
    request.body = compact_json_text(body);
    auto sending = client_.send(std::move(request));
    co_return co_await std::move(sending);
  }

  /// POST of a compact JSON body with a proof of the device key (no token, so no ath).
  asio::awaitable<Result<HttpResponse>> post_with_proof(std::string_view path, const json& body) {
    AuthenticatedRequest request;
    request.method = "POST";
    request.path = std::string(path);
    request.body = &body;
    auto sending = client_.send_with_proof(std::move(request), device_key_);
    co_return co_await std::move(sending);
  }

  /// GET with the access token and a proof bound to it.
  asio::awaitable<Result<HttpResponse>> get_with_token(std::string_view path, const foundation::SecretString& access_token) {
    AuthenticatedRequest request;
    request.method = "GET";
    request.path = std::string(path);
    request.access_token = access_token.view();
    auto sending = client_.send_with_proof(std::move(request), device_key_);
    co_return co_await std::move(sending);
  }

 private:
  ApiClient& client_;
  const DeviceKey& device_key_;
};

// A 2xx answer decoded, any other status as the Api error for label. The body is
// wiped once read: login answers carry the access token.
Result<LoginAnswer> login_answer(Result<HttpResponse> response, std::string_view label) {
  auto answer = require_success(std::move(response), label);
  if (!answer) return std::move(answer).error();
  auto value = read_login_answer(*answer);
  answer->body.clear();
  return value;
}

asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration interval) {
  const auto executor = co_await asio::this_coro::executor;
  asio::steady_timer timer(executor, interval);
  std::error_code ignored;  // only a cancellation, which ends the wait early
  auto waiting = timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  co_await std::move(waiting);
}

// A request body that holds a secret member: the member's text is wiped when the
// body is dropped, however the step ends.
class BodyWithSecret {
 public:
  BodyWithSecret(json body, const char* secret) : body_(std::move(body)), secret_(secret) {}
  BodyWithSecret(const BodyWithSecret&) = delete;
  BodyWithSecret& operator=(const BodyWithSecret&) = delete;
  ~BodyWithSecret() { foundation::wipe_string(body_[secret_].get_ref<std::string&>()); }
  const json& get() const { return body_; }

 private:
  json body_;
  const char* secret_;
};

// Polls until the approval answer arrives, the service refuses, or time runs out.
asio::awaitable<Result<LoginAnswer>> await_device_approval(LoginRequests& requests, const DeviceApprovalGate& gate,
                                                    const CredentialConsole& console) {
  console.write_stderr(device_approval_notice(gate.verification_code));
  const auto deadline = std::chrono::steady_clock::now() + gate.expires_in;
  const BodyWithSecret body(
      {{"approval_id", gate.approval_id}, {"approval_token", std::string(gate.approval_token.view())}},
      "approval_token");
  const std::string label = label_of("POST", kApprovalPath);
  for (;;) {
    auto sleeping = sleep_for(kApprovalPollInterval);
    co_await std::move(sleeping);
    auto posting = requests.post_with_proof(kApprovalPath, body.get());
    auto response = co_await std::move(posting);
    if (response && response->status == kApprovalPending) {
      if (std::chrono::steady_clock::now() >= deadline)
        co_return CliError::api("Tempo limite aguardando aprovação pré-login do novo dispositivo.");
      continue;
    }
    co_return login_answer(std::move(response), label);
  }
}

}  // namespace

asio::awaitable<Result<LoginOutcome>> login_exchange(ApiClient& client, const DeviceKey& device_key,
                                                     std::string_view email, const foundation::SecretString& password,
                                                     const SecondFactorOptions& second_factor,
                                                     const CredentialConsole& console) {
  LoginRequests requests(client, device_key);

  auto state = opaque_login_start(as_bytes(password.view()));
  if (!state) co_return std::move(state).error();
  const json start_body = {{"credential_request", opaque_message_hex(state->ke1)},
                           {"username", std::string(foundation::trim_white_space(email))}};
  auto starting = requests.post_without_proof(kStartPath, start_body);
  auto start_response = co_await std::move(starting);
  auto start_json = login_answer(std::move(start_response), label_of("POST", kStartPath));
  if (!start_json) co_return std::move(start_json).error();
  auto start = decode_login_start_answer(*start_json);
  if (!start) co_return std::move(start).error();

  auto ke2 = decode_credential_response(start->credential_response);
  if (!ke2) co_return std::move(ke2).error();
  auto finished = opaque_login_finish(std::move(*state), *ke2);
  if (!finished) co_return std::move(finished).error();

  const json finish_body = {{"credential_finalization", opaque_message_hex(finished->ke3)},
                            {"device_name", "QUELVAR CLI"},
                            {"login_session_id", start->login_session_id},
                            {"platform", "CLI"}};
  auto finishing = requests.post_with_proof(kFinishPath, finish_body);
  auto finish_response = co_await std::move(finishing);
  auto answer = login_answer(std::move(finish_response), label_of("POST", kFinishPath));
  if (!answer) co_return std::move(answer).error();

  auto approval = device_approval_gate(*answer);
  if (!approval) co_return std::move(approval).error();
  if (*approval) {
    auto approving = await_device_approval(requests, **approval, console);
    auto approved = co_await std::move(approving);
    if (!approved) co_return std::move(approved).error();
    answer = std::move(approved);
  }

  auto challenge = second_factor_challenge(*answer);
  if (!challenge) co_return std::move(challenge).error();
  if (*challenge) {
    auto code = read_second_factor_code(second_factor.mfa_code, second_factor.mfa_code_env, console);
    if (!code) co_return std::move(code).error();
    const BodyWithSecret body({{"mfa_challenge_id", **challenge}, {"totp_code", std::string(code->view())}},
                              "totp_code");
    auto verifying = requests.post_with_proof(kSecondFactorPath, body.get());
    auto code_response = co_await std::move(verifying);
    auto verified = login_answer(std::move(code_response), label_of("POST", kSecondFactorPath));
    if (!verified) co_return std::move(verified).error();
    answer = std::move(verified);
  }

  auto tokens = login_tokens(*answer);
  if (!tokens) co_return std::move(tokens).error();

  auto fetching = requests.get_with_token(kEnvelopePath, tokens->access_token);
  auto envelope_response = co_await std::move(fetching);
  auto envelope_json = login_answer(std::move(envelope_response), label_of("GET", kEnvelopePath));
  if (!envelope_json) co_return std::move(envelope_json).error();
  auto envelope = decode_recovery_envelope_answer(*envelope_json);
  if (!envelope) co_return std::move(envelope).error();
  if (!envelope->user_encrypted_vault_key)
    co_return CliError::crypto(
        "Conta não possui user_encrypted_vault_key configurado em /v1/auth/recovery/envelope");
  auto vault_key = open_vault_key_envelope(*envelope->user_encrypted_vault_key, finished->envelope_key);
  if (!vault_key) co_return std::move(vault_key).error();

  co_return LoginOutcome{std::move(tokens->account_id), std::move(tokens->access_token), std::move(*vault_key)};
}

}  // namespace quelvar
