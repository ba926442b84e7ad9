#pragma once
// One HttpRequest as a curl easy handle: the checks that keep a request from being
// put on the wire in a form other than the one given, the client's fixed settings
// (time-out, TLS roots, proxy rule, no headers of our own), and the buffers curl
// fills while the transfer runs. The transport drives these handles; this file only
// shapes them.
//
// Two curl defaults are overridden here because they break promises the client makes:
// - curl silently sends a request again on a fresh connection when a reused one dies
//   before any answer byte. The request (and its one-time DPoP proof) would then reach
//   the service twice: a share created twice, a range asked twice. Every transfer
//   counts the times it is about to go on the wire and refuses the second.
// - curl buffers nothing itself, but the write callback would keep whatever the
//   server sends. Each transfer has a ceiling on the answer body; past it the transfer
//   stops at once.

#include <curl/curl.h>

#include <cstddef>
#include <optional>
#include <string>

#include "api/answer_buffer.h"
#include "api/arriving_body.h"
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
  /// The answer body, with the read-ahead room the request asked for.
  AnswerBuffer response;
  /// Told of every piece of the body once it lies where it stays (none: nobody reads
  /// it before the transfer ends).
  std::shared_ptr<AnswerArrival> arrival;
  std::size_t answer_ceiling = kDefaultAnswerCeiling;
  /// The length the final answer announced (0: none).
  std::size_t declared_size = 0;
  /// The status line and headers of the final (non-1xx) answer have all arrived.
  bool final_headers_seen = false;
  /// The answer announced or sent more than answer_ceiling bytes; the transfer was stopped.
  bool answer_too_large = false;
  /// No memory could be had for the answer body; the transfer was stopped.
  bool answer_out_of_memory = false;
  /// How often the request was about to be sent; curl tries again after a reused
  /// connection died, and that second attempt is refused.
  int send_attempts = 0;
  char error[CURL_ERROR_SIZE] = {};

  /// The text of a failed transfer: ours for a refused repetition or an oversized
  /// answer, else curl's error buffer, else the code's text.
  std::string error_text(CURLcode code) const;
};

/// The Network-error text for an answer body longer than ceiling bytes.
std::string answer_too_large_text(std::size_t ceiling);

/// The Network-error text when the request cannot be sent as given (a method or
/// header name that is not an HTTP token, a header value with control characters),
/// nullopt when it can. Header values never appear in the text.
std::optional<std::string> request_defect(const HttpRequest& request);

/// Who opens and closes the transfer's sockets (curl never does it itself): owner is
/// handed to both callbacks and must outlive every connection curl keeps.
struct SocketHooks {
  curl_opensocket_callback open;
  curl_closesocket_callback close;
  void* owner;
};

/// Applies the request, the client's settings and the socket hooks to transfer.easy,
/// moving the body into the transfer. The request must have passed request_defect.
CURLcode configure_transfer(CurlTransfer& transfer, HttpRequest& request, const HttpTransportSettings& settings,
                            const SocketHooks& sockets);

}  // namespace quelvar
