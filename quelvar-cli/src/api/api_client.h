#pragma once
// ApiClient: the normalised API base URL and one HTTP client shared by every request
// of a command (connections reused, HTTP/2 where offered). Requests run on the Asio
// runtime as coroutines; see http_transport.h for how curl is driven.
//
// Error forms:
//   transport failure, unreadable or non-JSON 2xx body  Network, the HTTP client's text
//   status outside 200..299                             Api, "{label} (HTTP {status}): {explanation}"
//   where the explanation is the string member "detail" of a JSON object body, else the
//   whole body text (UTF-8, invalid sequences replaced).

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "api/arriving_body.h"
#include "api/http_message.h"
#include "core/json_document.h"
#include "core/result.h"
#include "state/device_key.h"

namespace quelvar {

class HttpTransport;  // the libcurl machinery behind the client

/// A request that proves possession of the device key: a fresh DPoP proof made for
/// exactly this method and URL goes in "dpop". With an access token, the token goes in
/// "Authorization" as "DPoP {token}" and the proof binds it (ath); without one (the
/// login steps before a token exists) the proof has no ath and there is no
/// Authorization.
struct AuthenticatedRequest {
  std::string method;
  std::string path;  // appended to base_url as is, query included
  std::optional<std::string_view> access_token;
  /// Sent after Authorization and dpop, for the one endpoint that wants more.
  std::vector<std::pair<std::string, std::string>> headers;
  /// Sent as compact JSON with content-type "application/json"; must outlive the send.
  const nlohmann::json* body = nullptr;
  std::size_t answer_ceiling = kDefaultAnswerCeiling;
  /// As HttpRequest::answer_read_past_end.
  std::size_t answer_read_past_end = 0;
};

class ApiClient {
 public:
  /// Trims the URL, drops trailing "/", applies the URL policy (Config error) and
  /// creates the HTTP client: 20 s per request, embedded roots only, no proxy for
  /// local URLs.
  static Result<ApiClient> create(asio::any_io_executor executor, std::string_view api_url);

  const std::string& base_url() const { return base_url_; }

  /// A token-bearing JSON request to base_url + path: Authorization "DPoP {token}", a
  /// fresh proof in "dpop", an optional compact JSON body. Non-2xx answers become Api
  /// errors labelled with path exactly as given.
  asio::awaitable<Result<nlohmann::json>> send_authenticated(std::string_view method, std::string_view path,
                                                             std::string_view access_token,
                                                             const DeviceKey& device_key,
                                                             const nlohmann::json* body = nullptr);

  /// The one way a proof-bearing request is made and sent (see AuthenticatedRequest).
  /// A proof that cannot be made (clock before 1970) fails before anything is sent;
  /// otherwise only transport failures are errors: judge the answer with
  /// require_success. With a reader, it reads the body as it arrives
  /// (api/arriving_body.h).
  asio::awaitable<Result<HttpResponse>> send_with_proof(AuthenticatedRequest request, const DeviceKey& device_key,
                                                        ArrivingBodyReader* reader = nullptr);

  /// Sends one request as given (absolute URL, caller's headers). Only transport
  /// failures are errors (Network); judge the answer with read_json_response or
  /// api_error_from_response (both honour HttpResponse::body_error).
  ///
  /// Build the request in a named variable and co_await send(std::move(request)):
  /// g++ 12 destroys members of a braced temporary written inside a co_await
  /// expression twice (co_await send(HttpRequest{...}) is a double free).
  asio::awaitable<Result<HttpResponse>> send(HttpRequest request);

 private:
  ApiClient(std::string base_url, std::shared_ptr<HttpTransport> transport)
      : base_url_(std::move(base_url)), transport_(std::move(transport)) {}

  std::string base_url_;
  std::shared_ptr<HttpTransport> transport_;
};

/// The one success check of an answer: a status in 200..299 with its whole body is
/// passed on; any other status is api_error_from_response(label), and a 2xx body that
/// could not be read in full is a Network error with the transport's text. A body not
/// passed on is wiped (login answers carry tokens).
Result<HttpResponse> require_success(Result<HttpResponse> response, std::string_view label);

/// A request body as this system writes every one: compact JSON, members in the
/// object's (sorted) order, text that is not UTF-8 replaced rather than thrown.
std::string compact_json_text(const nlohmann::json& body);

/// Parses a 2xx body as one JSON value; an empty, unreadable or non-JSON body is a
/// Network error. The status is not looked at.
Result<nlohmann::json> read_json_response(const HttpResponse& response);
/// The body's bytes as one JSON document (core/json_document.h: every byte, no
/// byte-order mark, bounded nesting), or the Network error "error decoding response
/// body: …".
Result<nlohmann::json> read_json_body(std::string_view body);
/// The Network error for a 2xx body that is not a readable document: "error decoding
/// response body: " and the reader's reason.
CliError undecodable_body(const JsonReadError& error);
/// "{label} (HTTP {status}): {detail or body}" as an Api error.
CliError api_error_from_response(std::string_view label, const HttpResponse& response);

}  // namespace quelvar
