#pragma once
// One HttpRequest as a curl easy handle: the checks that keep a request from being
// put on the wire in a form other than the one given, the client's fixed settings
// (time-out, TLS roots, proxy rule, no headers of our own), and the buffers curl
// fills while the transfer runs. The transport drives these handles; this file only
// shapes them.

#include <curl/curl.h>

#include <optional>
#include <string>

#include "api/http_message.h"
#include "api/http_transport.h"

namespace quelvar {

struct CurlTransfer {
  CurlTransfer() = default;
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;
  ~CurlTransfer();

  CURL* easy = nullptr;  // owned by the transport, not by this record
  curl_slist* headers = nullptr;
  std::string body;
  std::string response;
  /// The status line and headers of the final (non-1xx) answer have all arrived.
  bool final_headers_seen = false;
  char error[CURL_ERROR_SIZE] = {};

  /// curl's own text for a failed transfer: its error buffer, else the code's text.
  std::string error_text(CURLcode code) const;
};

/// The Network-error text when the request cannot be sent as given (a method or
/// header name that is not an HTTP token, a header value with control characters),
/// nullopt when it can. Header values never appear in the text.
std::optional<std::string> request_defect(const HttpRequest& request);

/// Applies the request and the client's settings to transfer.easy, moving the body
/// into the transfer. The request must have passed request_defect.
CURLcode configure_transfer(CurlTransfer& transfer, HttpRequest& request, const HttpTransportSettings& settings);

}  // namespace quelvar
