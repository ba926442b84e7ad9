#include "vault/vault_items_request.h"

namespace quelvar {
namespace {

// 100,000 items of about 650 bytes each make some 62 MiB; twice the room is left. An
// answer that never ends is stopped here, long before it could exhaust memory.
constexpr std::size_t kVaultListingAnswerCeiling = std::size_t{128} << 20;

}  // namespace

asio::awaitable<Result<VaultItems>> fetch_vault_items(ApiClient& client, std::string_view path,
                                                      std::string_view access_token,
                                                      const DeviceKey& device_key) {
  AuthenticatedRequest request;
  request.method = "GET";
  request.path = std::string(path);
  request.access_token = access_token;
  request.answer_ceiling = kVaultListingAnswerCeiling;
  request.answer_read_past_end = kVaultItemsReadPastEnd;
  // The raw body is read here rather than through a parsed document: a document
  // keeps only the last of two members with the same name, and a repeated member
  // must be refused. It also spares a second copy of a large answer.
  // Each item is read as soon as it has arrived; the items are judged only once the
  // whole answer is in and the transfer has succeeded.
  ArrivingVaultItems reader;
  auto sending = client.send_with_proof(std::move(request), device_key, &reader);
  auto sent = co_await std::move(sending);
  auto response = require_success(std::move(sent), path);
  if (!response) co_return std::move(response).error();
  // Identifiers, record types and sealed boxes: nothing the service does not hold.
  response->body.holds_no_secret();

  auto items = reader.finish(response->body);
  if (!items && items.error().category() == ErrorCategory::Network) {
    // Not JSON at all: reported in the transport's own words, as for any answer.
    auto judged = read_json_response(*response);
    if (!judged) co_return std::move(judged).error();
  }
  // On success the items have taken the answer over; they go with it once the
  // records are made.
  co_return items;
}

}  // namespace quelvar
