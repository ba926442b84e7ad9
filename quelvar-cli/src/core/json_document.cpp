#include "core/json_document.h"

#include <algorithm>
#include <cstring>
#include <vector>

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

bool check_bytes(std::string_view text, JsonReadError* error) {
  auto refuse = [&](std::string reason, std::size_t offset) {
    if (error) *error = JsonReadError{reason, reason, offset};
    return false;
  };
  if (text.starts_with(foundation::kUtf8ByteOrderMark)) return refuse("a byte-order mark is not JSON", 0);
  if (const void* nul = text.empty() ? nullptr : std::memchr(text.data(), 0, text.size()))
    return refuse("NUL byte in JSON text", static_cast<const char*>(nul) - text.data());
  return true;
}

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

std::string depth_reason() { return "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"; }

}  // namespace json_document_detail

std::string describe_json_error(std::string_view text, const JsonReadError& error) {
  return foundation::described_at(error.description, text, error.offset);
}

namespace {

using DomBuilder = nlohmann::detail::json_sax_dom_parser<nlohmann::json>;

// Builds the value while watching the members of the top-level object: the first
// repeat of a watched name stops reading.
class UniqueMembersSax {
 public:
  using json = nlohmann::json;
  UniqueMembersSax(DomBuilder& inner, std::span<const std::string_view> watched, JsonReadError* error)
      : inner_(inner), watched_(watched), seen_(watched.size(), false), error_(error) {}

  bool null() { return inner_.null(); }
  bool boolean(bool value) { return inner_.boolean(value); }
  bool number_integer(json::number_integer_t value) { return inner_.number_integer(value); }
  bool number_unsigned(json::number_unsigned_t value) { return inner_.number_unsigned(value); }
  bool number_float(json::number_float_t value, const json::string_t& text) { return inner_.number_float(value, text); }
  bool string(json::string_t& value) { return inner_.string(value); }
  bool binary(json::binary_t& value) { return inner_.binary(value); }
  bool start_object(std::size_t size) { ++depth_; return inner_.start_object(size); }
  bool end_object() { --depth_; return inner_.end_object(); }
  bool start_array(std::size_t size) { ++depth_; return inner_.start_array(size); }
  bool end_array() { --depth_; return inner_.end_array(); }
  bool key(json::string_t& name) {
    if (depth_ == 1) {
      const auto found = std::find(watched_.begin(), watched_.end(), name);
      if (found != watched_.end()) {
        const auto index = static_cast<std::size_t>(found - watched_.begin());
        if (seen_[index]) {
          if (error_) error_->reason = error_->description = "duplicate field `" + name + "`";
          return false;
        }
        seen_[index] = true;
      }
    }
    return inner_.key(name);
  }
  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& ex) {
    return inner_.parse_error(position, token, ex);
  }

 private:
  DomBuilder& inner_;
  std::span<const std::string_view> watched_;
  std::vector<bool> seen_;
  JsonReadError* error_;
  std::size_t depth_ = 0;
};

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

bool read_json_document(std::string_view text, nlohmann::json& out,
                        std::span<const std::string_view> unique_members, JsonReadError* error) {
  out = nlohmann::json(nlohmann::json::value_t::discarded);
  nlohmann::json result;
  DomBuilder builder(result, /*allow_exceptions=*/false);
  UniqueMembersSax watcher(builder, unique_members, error);
  if (!sax_read_json_document<nlohmann::json>(text, watcher, error) || result.is_discarded()) return false;
  out = std::move(result);
  return true;
}

}  // namespace quelvar
