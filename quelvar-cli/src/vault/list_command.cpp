#include "vault/list_command.h"

#include <asio/this_coro.hpp>

#include "core/output.h"
#include "platform/standard_streams.h"
#include "vault/fetch_vault_records.h"
#include "vault/record_output.h"

namespace quelvar {

asio::awaitable<Result<int>> handle_list(const ListCommand& command, LoadedSession& loaded) {
  auto client = ApiClient::create(co_await asio::this_coro::executor, loaded.session.api_url);
  if (!client) co_return std::move(client).error();
  std::optional<std::string_view> filter;
  if (command.record_type) filter = *command.record_type;
  auto records =
      co_await fetch_vault_records(*client, loaded.session, loaded.device_key, filter, RecordContent::Listing);
  if (!records) co_return std::move(records).error();

  // Every record has opened before the first byte is written; the listing then goes
  // out in blocks as it is made.
  const auto destination = platform::standard_output_is_terminal() ? TextDestination::Terminal : TextDestination::Stream;
  // Blocks end between records, so no character is split across two of them.
  const ListingSink to_stdout = [json = command.json](std::string_view block) {
    return json ? write_json_stdout(block) : write_stdout(block);
  };
  auto written = command.json ? write_listing_json(*records, to_stdout)
                              : write_listing_text(*records, destination, to_stdout);
  if (!written) co_return std::move(written).error();
  co_return 0;
}

}  // namespace quelvar
