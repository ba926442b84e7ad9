#include "api/api_client.h"

namespace quelvar {

Result<ApiClient> ApiClient::create(asio::any_io_executor, std::string_view) {
  return CliError::network("não implementado");
}

asio::awaitable<Result<nlohmann::json>> ApiClient::send_authenticated(std::string_view, std::string_view,
                                                                      std::string_view, const DeviceKey&,
                                                                      const nlohmann::json*) {
  co_return CliError::network("não implementado");
}

asio::awaitable<Result<HttpResponse>> ApiClient::send(HttpRequest) { co_return CliError::network("não implementado"); }

Result<nlohmann::json> read_json_response(const HttpResponse&) { return CliError::network("não implementado"); }
CliError api_error_from_response(std::string_view, const HttpResponse&) { return CliError::api("não implementado"); }

}  // namespace quelvar
