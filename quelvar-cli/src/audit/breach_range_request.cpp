/*
 * Fetches one breach range: the prefix is normalised, becomes the last segment of the path, and
 * the body of a successful answer is returned as text. A bad prefix ends the call before a request
 * is built.
 */
#include "audit/breach_range_request.h"

#include "audit/breach_range.h"
#include "foundation/protocol_values.h"

namespace quelvar {
namespace {

constexpr std::string_view kRangePath = "/v1/security/hibp-range/";

}  // namespace

asio::awaitable<Result<std::string>> fetch_breach_range(ApiClient& client, std::string_view access_token,
                                                        const DeviceKey& device_key, std::string_view prefix) {
  const auto normalised = normalise_breach_prefix(prefix);
  if (!normalised) co_return CliError::security("Prefixo HIBP k-anônimo deve conter exatamente 5 dígitos hex");

  AuthenticatedRequest request;
  request.method = "GET";
  request.path = std::string(kRangePath) + *normalised;
  request.access_token = access_token;
  request.headers.emplace_back("X-Quelvar-Crypto-Suite", std::string(foundation::kCryptoSuiteHeaderValue));
  // Copied first, because the request is moved into the call below and the label is still needed
  // for the error afterwards.
  const std::string label = request.path;
  auto sending = client.send_with_proof(std::move(request), device_key);
  auto sent = co_await std::move(sending);
  auto response = require_success(std::move(sent), label);
  if (!response) co_return std::move(response).error();
  // Copies the body, since the response ends with this coroutine.
  co_return std::string(response->body.view());
}

}  // namespace quelvar
