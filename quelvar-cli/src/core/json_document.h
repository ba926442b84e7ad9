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

#include "foundation/json_limits.h"
#include "foundation/text_position.h"

#include <cstddef>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quelvar {

/// The deepest nesting of arrays and objects accepted in any document from outside.
inline constexpr std::size_t kMaxJsonDepth = foundation::kMaxJsonDepth;

/// Why a document was refused. `reason` is the reader's whole explanation (without the
/// JSON library's "[json.exception…]" tag, but with its "parse error at line L, column C: "
/// where it gives one); `description` is the same without any position; `offset` is the
/// byte at which reading stopped.
struct JsonReadError {
  std::string reason;
  std::string description;
  std::size_t offset = 0;
};

using foundation::text_position;
using foundation::TextPosition;

/// Reads `text` as one JSON document into `out`. On failure `out` is left discarded
/// and, when `error` is given, it says why.
[[nodiscard]] bool read_json_document(std::string_view text, nlohmann::json& out, JsonReadError* error = nullptr);
[[nodiscard]] bool read_json_document(std::string_view text, nlohmann::ordered_json& out,
                                      JsonReadError* error = nullptr);

/// "description at line L column C": the reader's explanation without the JSON
/// library's own wording of the position, then the position of the byte it stopped at.
std::string describe_json_error(std::string_view text, const JsonReadError& error);

/// Reads like read_json_document, and also refuses a document whose top-level object
/// names one of `unique_members` more than once (description "duplicate field `x`"):
/// for answers whose members the client reads, a repeated one is ambiguous.
[[nodiscard]] bool read_json_document(std::string_view text, nlohmann::json& out,
                                      std::span<const std::string_view> unique_members,
                                      JsonReadError* error = nullptr);

namespace json_document_detail {

// Checks the byte-level rules (BOM, NUL) that the JSON library does not.
bool check_bytes(std::string_view text, JsonReadError* error);
void record_library_error(JsonReadError& error, std::size_t position, const char* message);
std::string depth_reason();

// A character iterator that leaves, in a place its owner can see, how far the JSON
// library has read: the SAX events carry no position, so a consumer that stops (a
// duplicate member, a wrong type) is located from here.
class TrackedChars {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackedChars(const char* at, const char** furthest) : at_(at), furthest_(furthest) {}
  reference operator*() const { return *at_; }
  TrackedChars& operator++() {
    *furthest_ = ++at_;
    return *this;
  }
  TrackedChars operator++(int) {
    TrackedChars before = *this;
    ++*this;
    return before;
  }
  bool operator==(const TrackedChars& other) const { return at_ == other.at_; }

 private:
  const char* at_;
  const char** furthest_;
};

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

  // `begin` is the first byte of the text and `*furthest` one past the last byte the
  // library has read so far.
  DepthBoundSax(Inner& inner, JsonReadError* error, const char* begin, const char* const* furthest)
      : inner_(inner), error_(error), begin_(begin), furthest_(furthest) {}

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
    reported_ = true;
    if (error_) record_library_error(*error_, position, ex.what());
    inner_.parse_error(position, token, ex);
    return false;
  }

  /// True when reading stopped for a reason recorded here (syntax or depth), false
  /// when the consumer stopped it.
  bool reported() const { return reported_; }
  /// Offset of the last byte the library has read.
  std::size_t last_read() const {
    const auto read = static_cast<std::size_t>(*furthest_ - begin_);
    return read > 0 ? read - 1 : 0;
  }

 private:
  bool enter() {
    if (++depth_ <= kMaxJsonDepth) return true;
    reported_ = true;
    if (error_) {
      error_->reason = error_->description = depth_reason();
      error_->offset = last_read();
    }
    return false;
  }

  Inner& inner_;
  JsonReadError* error_;
  const char* begin_;
  const char* const* furthest_;
  std::size_t depth_ = 0;
  bool reported_ = false;
};

}  // namespace json_document_detail

/// Streams `text` as one JSON document into a SAX consumer (nlohmann's SAX interface),
/// with the rules above. Returns false when the bytes, the syntax, the depth or the
/// consumer refused. `error` then holds the reason and offset; when the consumer
/// stopped on its own, the reason is whatever the consumer wrote into `error` (it may
/// fill reason and description before returning false) and the offset is the last byte
/// read before it stopped.
template <class BasicJson = nlohmann::json, class Sax>
[[nodiscard]] bool sax_read_json_document(std::string_view text, Sax& sax, JsonReadError* error = nullptr) {
  if (error) *error = JsonReadError{};
  if (!json_document_detail::check_bytes(text, error)) return false;
  const char* furthest = text.data();
  json_document_detail::DepthBoundSax<BasicJson, Sax> bounded(sax, error, text.data(), &furthest);
  const json_document_detail::TrackedChars first(text.data(), &furthest);
  const json_document_detail::TrackedChars last(text.data() + text.size(), &furthest);
  const bool read = BasicJson::sax_parse(first, last, &bounded, BasicJson::input_format_t::json,
                                         /*strict=*/true, /*ignore_comments=*/false);
  if (!read && error && !bounded.reported()) error->offset = bounded.last_read();
  return read;
}

}  // namespace quelvar
