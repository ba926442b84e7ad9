/*
 * Carries a login from the password prompt to the saved session. The password is read before the
 * client is created, login_exchange does all the talking to the service, and its outcome fills the
 * SessionData that save_session stores under session_key. The first step that fails ends the
 * coroutine with its error, so 0 is returned only after both saving and printing worked.
 */
#include "auth/login_command.h"

#include <asio/this_coro.hpp>
#include <nlohmann/json.hpp>

#include "api/api_client.h"
#include "auth/credential_input.h"
#include "auth/login_exchange.h"
#include "core/output.h"
#include "crypto/codec.h"
#include "platform/path_text.h"
#include "state/session_file.h"

namespace quelvar {

asio::awaitable<Result<int>> handle_login(const LoginCommand& command, foundation::SecretBuffer session_key, DeviceKey device_key) {
  const CredentialConsole console = process_console();
  auto password = read_master_password(command.password_env, command.password_stdin, console);
  if (!password) co_return std::move(password).error();

  const auto executor = co_await asio::this_coro::executor;
  auto client = ApiClient::create(executor, command.api_url);
  if (!client) co_return std::move(client).error();

  const SecondFactorOptions second_factor{command.mfa_code, command.mfa_code_env};
  // The exchange holds references to the client, device key, password, options and console, so
  // they must stay in this frame until it has been awaited.
  auto exchange = login_exchange(*client, device_key, command.email, *password, second_factor, console);
  auto outcome = co_await std::move(exchange);
  if (!outcome) co_return std::move(outcome).error();

  // Written only now, after every step succeeded: a failed login leaves any existing
  // session as it was.
  SessionData session{command.api_url,
                      outcome->account_id,
                      command.email,
                      std::move(outcome->access_token),
                      hex_encode_secret(outcome->vault_key.span()),
                      platform::path_text(command.device_key_file)};
  if (auto saved = save_session(command.session_file, session_key, session); !saved) co_return std::move(saved).error();

  // The record names the account and the file but carries neither the token nor the vault key.
  const nlohmann::json record = {{"account_id", outcome->account_id},
                                 {"email", command.email},
                                 {"session_file", path_display(command.session_file)},
                                 {"status", "AUTHENTICATED"}};
  if (auto printed = print_json(record); !printed) co_return std::move(printed).error();
  co_return 0;
}

}  // namespace quelvar
