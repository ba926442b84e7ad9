/*
 * Turns a request into headers and a body for the shared transport, and turns the answer into JSON
 * or a typed error. send_authenticated shows the whole path: send_with_proof adds the proof and
 * token and sends, require_success judges status and completeness, and read_json_response parses.
 * A transport failure passes through this chain unchanged. Callers of send or send_with_proof
 * alone get an answer of whatever status and must judge it themselves.
 */
#include "api/api_client.h"

#include "foundation/utf8.h"
#include "api/api_url.h"
#include "api/dpop_proof.h"
#include "api/http_transport.h"
#include "core/json_document.h"
#include "core/text.h"
#include "foundation/secret_buffer.h"
#include "crypto/secret_json_text.h"

namespace quelvar {
using nlohmann::json;

CliError undecodable_body(const JsonReadError& error) {
  return CliError::network("error decoding response body: " + error.reason);
}

Result<ApiClient> ApiClient::create(asio::any_io_executor executor, std::string_view api_url) {
  auto base_url = normalise_api_url(api_url);
  if (!base_url) return std::move(base_url).error();
  HttpTransportSettings settings;
  settings.total_timeout = std::chrono::seconds(20);
  settings.use_environment_proxies = !bypasses_proxy(*base_url);
  auto transport = HttpTransport::create(std::move(executor), settings);
  if (!transport) return std::move(transport).error();
  return ApiClient(std::move(*base_url), std::move(*transport));
}

// path, access_token, device_key and body are views, references or pointers held across the
// suspension, so the caller must keep what they refer to alive until the result is back. path is
// read again after the send, as the error label.
asio::awaitable<Result<json>> ApiClient::send_authenticated(std::string_view method, std::string_view path,
                                                            std::string_view access_token, const DeviceKey& device_key,
                                                            const json* body) {
  AuthenticatedRequest request;
  request.method = std::string(method);
  request.path = std::string(path);
  request.access_token = access_token;
  request.body = body;
  auto sending = send_with_proof(std::move(request), device_key);
  auto sent = co_await std::move(sending);
  auto response = require_success(std::move(sent), path);
  if (!response) co_return std::move(response).error();
  co_return read_json_response(*response);
}

asio::awaitable<Result<HttpResponse>> ApiClient::send_with_proof(AuthenticatedRequest request,
                                                                 const DeviceKey& device_key,
                                                                 ArrivingBodyReader* reader) {
  HttpRequest http;
  http.method = std::move(request.method);
  http.url = base_url_ + request.path;
  // The proof is made from http.method and http.url, the strings handed to the transport;
  // request.method has been moved from by now.
  auto proof = make_dpop_proof(device_key, http.method, http.url, request.access_token);
  if (!proof) co_return std::move(proof).error();
  http.headers.reserve(2 + request.headers.size());
  if (request.access_token) {
    // Sized once, so no outgrown copy of the token is freed along the way; the
    // transport wipes the header values once curl has its own copy.
    std::string authorization;
    // Five characters for the "DPoP " prefix, so a 100-character token reserves 105.
    authorization.reserve(5 + request.access_token->size());
    authorization.append("DPoP ").append(*request.access_token);
    http.headers.emplace_back("Authorization", std::move(authorization));
  }
  http.headers.emplace_back("dpop", std::move(*proof));
  for (auto& header : request.headers) http.headers.push_back(std::move(header));
  if (request.body) http.body = compact_json_text(*request.body);
  http.answer_ceiling = request.answer_ceiling;
  http.answer_read_past_end = request.answer_read_past_end;
  if (reader) co_return co_await transport_->perform(std::move(http), *reader);
  co_return co_await transport_->perform(std::move(http));
}

asio::awaitable<Result<HttpResponse>> ApiClient::send(HttpRequest request) {
  co_return co_await transport_->perform(std::move(request));
}

Result<HttpResponse> require_success(Result<HttpResponse> response, std::string_view label) {
  if (!response) return std::move(response).error();
  // Status is judged before body_error, so a 503 cut short is an Api error while a 200 cut short
  // is a Network error.
  if (response->status < 200 || response->status > 299) {
    // Built before the body is cleared, because the explanation is read from it.
    CliError refusal = api_error_from_response(label, *response);
    response->body.clear();
    return refusal;
  }
  if (response->body_error) {
    response->body.clear();
    return CliError::network(*response->body_error);
  }
  return response;
}

std::string compact_json_text(const json& body) {
  // Bodies may carry login material: written into wiping storage, then copied once
  // into a string of exactly its size, which the transport wipes after sending.
  const foundation::SecretString text = dump_json_secret(body);
  return std::string(text.view());
}

Result<json> read_json_response(const HttpResponse& response) {
  // Checked before parsing because a cut body can still be valid JSON: 123 cut to 12 would read as
  // a number.
  if (response.body_error) return CliError::network(*response.body_error);
  return read_json_body(response.body);
}

Result<json> read_json_body(std::string_view body) {
  json value;
  JsonReadError error;
  if (!read_json_document(body, value, &error)) return undecodable_body(error);
  return value;
}

CliError api_error_from_response(std::string_view label, const HttpResponse& response) {
  // A body that was cut short contributes nothing: the text, and with it the explanation, starts
  // out empty and stays so.
  const std::string text = response.body_error ? std::string() : foundation::utf8_lossy(response.body);
  std::string explanation = text;
  json parsed;
  if (read_json_document(text, parsed) && parsed.is_object()) {
    // {"detail":"expired"} gives the explanation expired, while {"detail":5} or a JSON array keeps
    // the whole body text.
    if (const auto detail = parsed.find("detail"); detail != parsed.end() && detail->is_string())
      explanation = detail->get<std::string>();
  }
  return CliError::api(std::string(label) + " (HTTP " + std::to_string(response.status) + "): " +
                       clip_outside_text(explanation));
}

}  // namespace quelvar
