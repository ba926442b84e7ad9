#pragma once
// One HTTP request as the service client sends it and the answer it gets back.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quelvar {

struct HttpRequest {
  std::string method;  // "GET", "POST", "PUT", ... (an HTTP token)
  std::string url;     // absolute
  /// Sent exactly as given, names in any case. A request with a body and no
  /// content-type gets "application/json": every body in this system is JSON.
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
};

struct HttpResponse {
  long status = 0;
  std::string body;
  /// Set when the status and headers arrived but the body could not be read in full
  /// (connection lost, time-out): the transport's error text. body is then partial.
  std::optional<std::string> body_error;
};

}  // namespace quelvar
