#include "core/json_document.h"

#include <cstring>

namespace quelvar {
namespace json_document_detail {

bool check_bytes(std::string_view text, JsonReadError* error) {
  auto refuse = [&](std::string reason, std::size_t offset) {
    if (error) *error = JsonReadError{reason, reason, offset};
    return false;
  };
  if (text.starts_with("\xEF\xBB\xBF")) return refuse("a byte-order mark is not JSON", 0);
  if (const void* nul = std::memchr(text.data(), 0, text.size()))
    return refuse("NUL byte in JSON text", static_cast<const char*>(nul) - text.data());
  return true;
}

void record_library_error(JsonReadError& error, std::size_t position, const char* message) {
  std::string reason = message;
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

std::string depth_reason() { return "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"; }

}  // namespace json_document_detail

TextPosition text_position(std::string_view text, std::size_t offset) {
  TextPosition position;
  const std::size_t end = offset < text.size() ? offset : text.size();
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++position.line;
      position.column = 1;
    } else {
      ++position.column;
    }
  }
  return position;
}

namespace {

template <class BasicJson>
bool read_document(std::string_view text, BasicJson& out, JsonReadError* error) {
  out = BasicJson(BasicJson::value_t::discarded);
  BasicJson result;
  nlohmann::detail::json_sax_dom_parser<BasicJson> builder(result, /*allow_exceptions=*/false);
  if (!sax_read_json_document<BasicJson>(text, builder, error) || result.is_discarded()) return false;
  out = std::move(result);
  return true;
}

}  // namespace

bool read_json_document(std::string_view text, nlohmann::json& out, JsonReadError* error) {
  return read_document(text, out, error);
}

bool read_json_document(std::string_view text, nlohmann::ordered_json& out, JsonReadError* error) {
  return read_document(text, out, error);
}

}  // namespace quelvar
