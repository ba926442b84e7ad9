#include "api/status_command.h"

#include <asio/this_coro.hpp>
#include <nlohmann/json.hpp>

#include "api/api_client.h"
#include "core/output.h"

namespace quelvar {

// `status`: the account record and the subscription record, printed together only
// when both requests succeeded. Both answers are passed through whole; the sorted
// JSON object type orders their members at every depth.
asio::awaitable<Result<int>> handle_status(const StatusCommand&, LoadedSession& loaded) {
  auto client = ApiClient::create(co_await asio::this_coro::executor, loaded.session.api_url);
  if (!client) co_return std::move(client).error();

  const std::string_view token = loaded.session.access_token.view();
  auto account = co_await client->send_authenticated("GET", "/v1/account/me", token, loaded.device_key);
  if (!account) co_return std::move(account).error();
  auto subscription = co_await client->send_authenticated("GET", "/v1/billing/subscription", token, loaded.device_key);
  if (!subscription) co_return std::move(subscription).error();

  nlohmann::json output = nlohmann::json::object();
  output["account"] = std::move(*account);
  output["subscription"] = std::move(*subscription);
  auto written = print_json(output);
  if (!written) co_return std::move(written).error();
  co_return 0;
}

}  // namespace quelvar
