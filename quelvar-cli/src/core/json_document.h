#pragma once
// Reading one JSON document that came from outside: a service answer, the session
// file's plaintext, a decrypted record. Every such reader goes through here, so they
// all agree on what a document is:
//   - exactly the given bytes, to the last one: a NUL byte is not an end (no JSON text
//     can hold a raw NUL, so a document with one is refused, never cut short);
//   - white space around the one value, nothing else after it;
//   - no byte-order mark (it is not JSON, and silently skipping it would let two
//     readers of the same bytes disagree);
//   - at most kMaxJsonDepth nested arrays and objects, so that no later walk over the
//     value (printing, wiping, copying) can recurse without bound.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quelvar {

/// The deepest nesting of arrays and objects accepted in any document from outside.
inline constexpr std::size_t kMaxJsonDepth = 128;

/// Why a document was refused. `reason` is the reader's whole explanation (without the
/// JSON library's "[json.exception…]" tag, but with its "parse error at line L, column C: "
/// where it gives one); `description` is the same without any position; `offset` is the
/// byte at which reading stopped.
struct JsonReadError {
  std::string reason;
  std::string description;
  std::size_t offset = 0;
};

/// 1-based line and column of a byte offset in text, counting "\n" as the line break.
struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 1;
};
TextPosition text_position(std::string_view text, std::size_t offset);

/// Reads `text` as one JSON document into `out`. On failure `out` is left discarded
/// and, when `error` is given, it says why.
[[nodiscard]] bool read_json_document(std::string_view text, nlohmann::json& out, JsonReadError* error = nullptr);
[[nodiscard]] bool read_json_document(std::string_view text, nlohmann::ordered_json& out,
                                      JsonReadError* error = nullptr);

namespace json_document_detail {

// Checks the byte-level rules (BOM, NUL) that the JSON library does not.
bool check_bytes(std::string_view text, JsonReadError* error);
void record_library_error(JsonReadError& error, std::size_t position, const char* message);
std::string depth_reason();

// Forwards every event to `Inner` while counting nesting; past kMaxJsonDepth reading
// stops. Keeps the library's explanation of a syntax error.
template <class BasicJson, class Inner>
class DepthBoundSax {
 public:
  using number_integer_t = typename BasicJson::number_integer_t;
  using number_unsigned_t = typename BasicJson::number_unsigned_t;
  using number_float_t = typename BasicJson::number_float_t;
  using string_t = typename BasicJson::string_t;
  using binary_t = typename BasicJson::binary_t;

  DepthBoundSax(Inner& inner, JsonReadError* error) : inner_(inner), error_(error) {}

  bool null() { return inner_.null(); }
  bool boolean(bool value) { return inner_.boolean(value); }
  bool number_integer(number_integer_t value) { return inner_.number_integer(value); }
  bool number_unsigned(number_unsigned_t value) { return inner_.number_unsigned(value); }
  bool number_float(number_float_t value, const string_t& text) { return inner_.number_float(value, text); }
  bool string(string_t& value) { return inner_.string(value); }
  bool binary(binary_t& value) { return inner_.binary(value); }
  bool key(string_t& value) { return inner_.key(value); }
  bool start_object(std::size_t size) { return enter() && inner_.start_object(size); }
  bool end_object() { --depth_; return inner_.end_object(); }
  bool start_array(std::size_t size) { return enter() && inner_.start_array(size); }
  bool end_array() { --depth_; return inner_.end_array(); }
  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& ex) {
    if (error_) record_library_error(*error_, position, ex.what());
    inner_.parse_error(position, token, ex);
    return false;
  }

 private:
  bool enter() {
    if (++depth_ <= kMaxJsonDepth) return true;
    if (error_) error_->reason = error_->description = depth_reason();
    return false;
  }

  Inner& inner_;
  JsonReadError* error_;
  std::size_t depth_ = 0;
};

}  // namespace json_document_detail

/// Streams `text` as one JSON document into a SAX consumer (nlohmann's SAX interface),
/// with the rules above. Returns false when the bytes, the syntax, the depth or the
/// consumer refused; `error` then holds the reason unless the consumer stopped on its
/// own (its reason is its own business).
template <class BasicJson = nlohmann::json, class Sax>
[[nodiscard]] bool sax_read_json_document(std::string_view text, Sax& sax, JsonReadError* error = nullptr) {
  if (!json_document_detail::check_bytes(text, error)) return false;
  json_document_detail::DepthBoundSax<BasicJson, Sax> bounded(sax, error);
  return BasicJson::sax_parse(text.begin(), text.end(), &bounded, BasicJson::input_format_t::json,
                              /*strict=*/true, /*ignore_comments=*/false);
}

}  // namespace quelvar
