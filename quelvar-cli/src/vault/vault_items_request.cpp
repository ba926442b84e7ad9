#include "vault/vault_items_request.h"

#include "api/dpop_proof.h"

namespace quelvar {
namespace {

// The headers of every token-bearing request: the token under the DPoP scheme and a
// proof made for exactly this method and URL.
Result<HttpRequest> authenticated_get(const ApiClient& client, std::string_view path, std::string_view access_token,
                                      const DeviceKey& device_key) {
  HttpRequest request;
  request.method = "GET";
  request.url = client.base_url() + std::string(path);
  auto proof = make_dpop_proof(device_key, request.method, request.url, access_token);
  if (!proof) return std::move(proof).error();
  request.headers.emplace_back("Authorization", "DPoP " + std::string(access_token));
  request.headers.emplace_back("dpop", std::move(*proof));
  return request;
}

}  // namespace

asio::awaitable<Result<VaultItems>> fetch_vault_items(ApiClient& client, std::string_view path,
                                                                     std::string_view access_token,
                                                                     const DeviceKey& device_key) {
  auto request = authenticated_get(client, path, access_token, device_key);
  if (!request) co_return std::move(request).error();
  // The raw body is read here rather than through a parsed document: a document
  // keeps only the last of two members with the same name, and a repeated member
  // must be refused. It also spares a second copy of a large answer.
  auto response = co_await client.send(std::move(*request));
  if (!response) co_return std::move(response).error();
  if (response->status < 200 || response->status > 299) co_return api_error_from_response(path, *response);

  if (response->body_error) response->body.clear();  // a cut answer reads as no answer
  auto items = read_vault_items_in_place(response->body);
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
