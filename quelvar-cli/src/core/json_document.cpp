#include "core/json_document.h"

#include "core/text.h"

namespace quelvar {
namespace {

// The reader quotes what it read last ("; last read: '…'"), which can be a whole
// string from outside: cut like every other quoted piece.
std::string clip_last_read(std::string message) {
  static constexpr std::string_view kOpen = "; last read: '";
  const auto open = message.find(kOpen);
  if (open == std::string::npos) return message;
  const auto start = open + kOpen.size();
  auto end = message.rfind("'; expected ");
  if (end == std::string::npos || end < start) end = message.rfind('\'');
  if (end == std::string::npos || end < start) return message;
  return message.substr(0, start) + clip_outside_text(std::string_view(message).substr(start, end - start)) +
         message.substr(end);
}

}  // namespace

namespace json_document_detail {

void record_library_error(JsonReadError& error, std::size_t position, const char* message) {
  std::string reason = clip_last_read(message);
  if (reason.starts_with('[')) {
    if (const auto end = reason.find("] "); end != std::string::npos) reason.erase(0, end + 2);
  }
  std::string description = reason;
  if (description.starts_with("parse error")) {
    if (const auto end = description.find(": "); end != std::string::npos) description.erase(0, end + 2);
  }
  error.reason = std::move(reason);
  error.description = std::move(description);
  // The library counts the offending character itself; report where it starts.
  error.offset = position > 0 ? position - 1 : 0;
}

}  // namespace json_document_detail

std::string describe_json_error(std::string_view text, const JsonReadError& error) {
  return foundation::described_at(error.description, text, error.offset);
}

}  // namespace quelvar
