#include "share/share_command.h"

#include <asio/this_coro.hpp>

#include "api/api_client.h"
#include "core/output.h"
#include "crypto/codec.h"
#include "share/one_time_share.h"
#include "vault/fetch_vault_records.h"
#include "vault/select_record.h"

namespace quelvar {
namespace {

constexpr std::string_view kSharePath = "/v1/shares/one-time";

struct SharePayload {
  foundation::SecretString bytes;
  std::optional<std::string> record_id;
};

}  // namespace

// One command, one share, never retried: a failure after the request was sent may
// leave a share at the service whose link was never shown, which is harmless because
// only this process ever held its key.
asio::awaitable<Result<int>> handle_share_create(const ShareCreateCommand& command, LoadedSession& loaded) {
  const SessionData& session = loaded.session;
  auto client = ApiClient::create(co_await asio::this_coro::executor, session.api_url);
  if (!client) co_return std::move(client).error();

  SharePayload payload;
  if (command.text) {
    payload.bytes = foundation::SecretString(std::string_view(*command.text));
  } else if (command.record) {
    auto records = co_await fetch_vault_records(*client, session, loaded.device_key, std::nullopt);
    if (!records) co_return std::move(records).error();
    auto selected = select_record(*records, *command.record);
    if (!selected) co_return std::move(selected).error();
    payload.bytes = record_share_payload(**selected);
    payload.record_id = (*selected)->id;
  } else {
    co_return CliError::usage("Origem de share ausente");
  }
  const std::string_view web_base = command.web_url ? std::string_view(*command.web_url)
                                                    : std::string_view(session.api_url);

  // The key lives in sealed.key (a wiping buffer) from here on and dies with it on
  // every path out of this function.
  auto sealed = seal_share_payload(as_bytes(payload.bytes.view()));
  if (!sealed) co_return std::move(sealed).error();
  const nlohmann::json body =
      share_request_body(*sealed, command.max_views, command.ttl_minutes, command.device_lock,
                         payload.record_id ? std::optional<std::string_view>(*payload.record_id) : std::nullopt);
  payload = {};

  AuthenticatedRequest request;
  request.method = "POST";
  request.path = std::string(kSharePath);
  request.access_token = session.access_token.view();
  request.body = &body;
  auto sending = client->send_with_proof(std::move(request), loaded.device_key);
  auto sent = co_await std::move(sending);
  auto response = require_success(std::move(sent), kSharePath);
  if (!response) co_return std::move(response).error();
  auto answer = read_share_answer(response->body);
  if (!answer) co_return std::move(answer).error();

  foundation::SecretString output;
  {
    const foundation::SecretString link = share_link(web_base, answer->share_id, sealed->key);
    sealed->key.wipe();
    output = share_output_text(*answer, link, command.max_views, command.device_lock);
  }
  auto written = write_json_stdout(output.view());
  if (!written) co_return std::move(written).error();
  co_return 0;
}

}  // namespace quelvar
