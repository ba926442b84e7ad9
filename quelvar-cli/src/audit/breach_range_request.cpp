#include "audit/breach_range_request.h"

#include "api/dpop_proof.h"
#include "audit/breach_range.h"

namespace quelvar {
namespace {

constexpr std::string_view kRangePath = "/v1/security/hibp-range/";
constexpr std::string_view kCryptoSuite = "QUELVAR_PQC_V2";

}  // namespace

asio::awaitable<Result<std::string>> fetch_breach_range(ApiClient& client, std::string_view access_token,
                                                        const DeviceKey& device_key, std::string_view prefix) {
  const auto normalised = normalise_breach_prefix(prefix);
  if (!normalised) co_return CliError::security("Prefixo HIBP k-anônimo deve conter exatamente 5 dígitos hex");

  const std::string path = std::string(kRangePath) + *normalised;
  HttpRequest request;
  request.method = "GET";
  request.url = client.base_url() + path;
  auto proof = make_dpop_proof(device_key, request.method, request.url, access_token);
  if (!proof) co_return std::move(proof).error();
  request.headers.emplace_back("Authorization", "DPoP " + std::string(access_token));
  request.headers.emplace_back("dpop", std::move(*proof));
  request.headers.emplace_back("X-Quelvar-Crypto-Suite", std::string(kCryptoSuite));

  auto response = co_await client.send(std::move(request));
  if (!response) co_return std::move(response).error();
  if (response->status < 200 || response->status > 299) co_return api_error_from_response(path, *response);
  if (response->body_error) co_return CliError::network(*response->body_error);
  co_return std::move(response->body);
}

}  // namespace quelvar
