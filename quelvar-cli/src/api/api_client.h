#pragma once
// ApiClient: the normalised API base URL and one HTTP client shared by every request
// of a command (connections reused, HTTP/2 where offered). Requests run on the Asio
// runtime as coroutines.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/result.h"
#include "state/device_key.h"

namespace quelvar {

struct HttpRequest {
  std::string method;  // "GET", "POST", "PUT", ...
  std::string url;     // absolute
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

class HttpTransport;  // the libcurl machinery behind the client

class ApiClient {
 public:
  /// Trims the URL, drops trailing "/", applies the URL policy and creates the HTTP client.
  static Result<ApiClient> create(asio::any_io_executor executor, std::string_view api_url);

  const std::string& base_url() const { return base_url_; }

  /// A token-bearing JSON request: Authorization "DPoP {token}", a fresh proof, an
  /// optional compact JSON body. Non-2xx answers become Api errors labelled with path.
  asio::awaitable<Result<nlohmann::json>> send_authenticated(std::string_view method, std::string_view path,
                                                             std::string_view access_token,
                                                             const DeviceKey& device_key,
                                                             const nlohmann::json* body = nullptr);

  /// Sends one request as given; only transport failures are errors (Network).
  asio::awaitable<Result<HttpResponse>> send(HttpRequest request);

 private:
  ApiClient(std::string base_url, std::shared_ptr<HttpTransport> transport)
      : base_url_(std::move(base_url)), transport_(std::move(transport)) {}

  std::string base_url_;
  std::shared_ptr<HttpTransport> transport_;
};

/// Parses a 2xx body as one JSON value; an empty or non-JSON body is a Network error.
Result<nlohmann::json> read_json_response(const HttpResponse& response);
/// "{label} (HTTP {status}): {detail or body}" as an Api error.
CliError api_error_from_response(std::string_view label, const HttpResponse& response);

}  // namespace quelvar
