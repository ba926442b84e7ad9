#include "core/json_document.h"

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

// Builds the library's value from the decoder's events: the "any JSON value" of a
// document that is passed on whole. A member given twice keeps the last value, as the
// library's own reading does.
template <class BasicJson>
class JsonTreeBuilder final : public foundation::JsonValueSink {
 public:
  explicit JsonTreeBuilder(BasicJson& root) : root_(root) {}

  bool scalar(const foundation::JsonScalar& value) override {
    using foundation::JsonType;
    using foundation::NumberForm;
    switch (value.type) {
      case JsonType::Null: place(BasicJson(nullptr)); break;
      case JsonType::Boolean: place(BasicJson(value.boolean)); break;
      case JsonType::String: place(BasicJson(std::string(value.text))); break;
      default:
        if (value.number == NumberForm::Signed) place(BasicJson(value.signed_value));
        else if (value.number == NumberForm::Unsigned) place(BasicJson(value.unsigned_value));
        else place(BasicJson(value.floating_value));
    }
    return true;
  }
  bool start_object() override {
    open_.push_back(place(BasicJson::object()));
    return true;
  }
  bool key(std::string_view name) override {
    key_.assign(name);
    return true;
  }
  bool end_object() override {
    open_.pop_back();
    return true;
  }
  bool start_array() override {
    open_.push_back(place(BasicJson::array()));
    return true;
  }
  bool end_array() override {
    open_.pop_back();
    return true;
  }

 private:
  BasicJson* place(BasicJson&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    BasicJson& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    BasicJson& member = parent[key_];
    member = std::move(value);
    return &member;
  }

  BasicJson& root_;
  std::vector<BasicJson*> open_;
  std::string key_;
};

template <class BasicJson>
bool read_document(std::string_view text, BasicJson& out, JsonReadError* error) {
  out = BasicJson(BasicJson::value_t::discarded);
  BasicJson result;
  JsonTreeBuilder<BasicJson> builder(result);
  foundation::JsonDecoder decoder(builder);
  if (!decode_json_document(text, decoder, error)) return false;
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
