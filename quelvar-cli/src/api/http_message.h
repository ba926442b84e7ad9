#pragma once
// One HTTP request as the service client sends it and the answer it gets back.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/answer_buffer.h"

namespace quelvar {

class AnswerArrival;

/// The most bytes an answer body may have unless the request says otherwise: every
/// answer but the vault listing is a small JSON document or a breach range of a few
/// tens of kilobytes.
inline constexpr std::size_t kDefaultAnswerCeiling = std::size_t{1} << 20;  // 1 MiB

struct HttpRequest {
  std::string method;  // "GET", "POST", "PUT", ... (an HTTP token)
  std::string url;     // absolute
  /// Sent exactly as given, names in any case. A request with a body and no
  /// content-type gets "application/json": every body in this system is JSON.
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  /// A longer answer body ends the transfer at once as a Network error: a service
  /// that never stops sending must not take the client's memory with it.
  std::size_t answer_ceiling = kDefaultAnswerCeiling;
  /// Readable bytes the answer's reader needs after the end of the body (a reader
  /// that reads whole blocks says how many); the body is received with them in place.
  std::size_t answer_read_past_end = 0;
  /// Set by the transport for a body read while it arrives (api/arriving_body.h).
  std::shared_ptr<AnswerArrival> arrival = nullptr;
};

struct HttpResponse {
  long status = 0;
  AnswerBuffer body;
  /// Set when the status and headers arrived but the body could not be read in full
  /// (connection lost, time-out): the transport's error text. body is then partial.
  std::optional<std::string> body_error;
};

}  // namespace quelvar
