#pragma once
// Reading one JSON document that came from outside: a service answer, the session
// file's plaintext, a decrypted record. This is the JSON library's side of the one
// decoder (foundation/json_decoder.h); core/simdjson_document.h is the other reader,
// for the vault items answer and the record documents. Both keep the rules of
// foundation/json_limits.h, so they agree on what a document is:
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
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/json_decoder.h"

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

/// "description at line L column C": the reader's explanation without the JSON
/// library's own wording of the position, then the position of the byte it stopped at.
std::string describe_json_error(std::string_view text, const JsonReadError& error);

namespace json_document_detail {

void record_library_error(JsonReadError& error, std::size_t position, const char* message);

// A character iterator that leaves, in a place its owner can see, how far the JSON
// library has read: its events carry no position, so a stop by the decoder (a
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

// The decoder's reader adapter: the JSON library's public event interface turned into
// the decoder's events, nesting counted (past kMaxJsonDepth reading stops) and the
// library's explanation of a syntax error kept. A string's bytes are zeroed in the
// library's token buffer once the decoder has taken them.
template <class BasicJson>
class DecoderEvents {
 public:
  using number_integer_t = typename BasicJson::number_integer_t;
  using number_unsigned_t = typename BasicJson::number_unsigned_t;
  using number_float_t = typename BasicJson::number_float_t;
  using string_t = typename BasicJson::string_t;
  using binary_t = typename BasicJson::binary_t;
  using Scalar = foundation::JsonScalar;
  using Type = foundation::JsonType;
  using Form = foundation::NumberForm;

  // `begin` is the first byte of the text and `*furthest` one past the last byte the
  // library has read so far.
  DecoderEvents(foundation::JsonDecoder& decoder, JsonReadError* error, const char* begin,
                const char* const* furthest)
      : decoder_(decoder), error_(error), begin_(begin), furthest_(furthest) {}

  bool null() { return decoder_.scalar(Scalar{}); }
  bool boolean(bool value) {
    Scalar scalar;
    scalar.type = Type::Boolean;
    scalar.boolean = value;
    return decoder_.scalar(scalar);
  }
  bool number_integer(number_integer_t value) {
    Scalar scalar;
    scalar.type = Type::Number;
    scalar.number = Form::Signed;
    scalar.signed_value = value;
    return decoder_.scalar(scalar);
  }
  bool number_unsigned(number_unsigned_t value) {
    Scalar scalar;
    scalar.type = Type::Number;
    scalar.number = Form::Unsigned;
    scalar.unsigned_value = value;
    return decoder_.scalar(scalar);
  }
  // A template: the library's binary formats, compiled in beside JSON, pass a plain
  // std::string here whatever the string type.
  template <class Text>
  bool number_float(number_float_t value, const Text& text) {
    Scalar scalar;
    scalar.type = Type::Number;
    scalar.number = Form::Floating;
    scalar.floating_value = value;
    scalar.text = std::string_view(text);
    return decoder_.scalar(scalar);
  }
  bool string(string_t& value) {
    Scalar scalar;
    scalar.type = Type::String;
    scalar.text = std::string_view(value.data(), value.size());
    const bool more = decoder_.scalar(scalar);
    // The library reuses this buffer for the next token; the value may be a secret.
    if (value.capacity() > 0) std::memset(value.data(), 0, value.capacity());
    return more;
  }
  bool binary(binary_t&) { return false; }  // JSON text has no binary values
  bool key(string_t& name) { return decoder_.key(std::string_view(name.data(), name.size())); }
  bool start_object(std::size_t) { return enter() && decoder_.start_object(); }
  bool end_object() {
    --depth_;
    return decoder_.end_object();
  }
  bool start_array(std::size_t) { return enter() && decoder_.start_array(); }
  bool end_array() {
    --depth_;
    return decoder_.end_array();
  }
  bool parse_error(std::size_t position, const std::string&, const typename BasicJson::exception& ex) {
    reported_ = true;
    if (error_) record_library_error(*error_, position, ex.what());
    return false;
  }

  /// True when reading stopped for a reason recorded here (syntax or depth), false
  /// when the decoder stopped it.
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
      error_->reason = error_->description = foundation::json_depth_reason();
      error_->offset = last_read();
    }
    return false;
  }

  foundation::JsonDecoder& decoder_;
  JsonReadError* error_;
  const char* begin_;
  const char* const* furthest_;
  std::size_t depth_ = 0;
  bool reported_ = false;
};

}  // namespace json_document_detail

/// Reads `text` as one JSON document, with the rules above, into `decoder`, then lets
/// the decoder judge what it has. Returns false when the bytes, the syntax, the depth
/// or the decoder refused; `error` then holds the reason and offset. A stop by the
/// decoder is located at the last byte read before it; a record found incomplete once
/// the whole text was read, at the text's last byte. BasicJson chooses the library's
/// string type, which holds every token while it is read: documents with secrets pass
/// one whose storage is wiped.
template <class BasicJson = nlohmann::json>
[[nodiscard]] bool decode_json_document(std::string_view text, foundation::JsonDecoder& decoder,
                                        JsonReadError* error = nullptr) {
  if (error) *error = JsonReadError{};
  // The byte rules, which the JSON library does not keep.
  if (const auto fault = foundation::find_json_byte_fault(text)) {
    if (error) *error = JsonReadError{std::string(fault->reason), std::string(fault->reason), fault->offset};
    return false;
  }
  const char* furthest = text.data();
  json_document_detail::DecoderEvents<BasicJson> events(decoder, error, text.data(), &furthest);
  const json_document_detail::TrackedChars first(text.data(), &furthest);
  const json_document_detail::TrackedChars last(text.data() + text.size(), &furthest);
  const bool read = BasicJson::sax_parse(first, last, &events, BasicJson::input_format_t::json,
                                         /*strict=*/true, /*ignore_comments=*/false);
  if (read && decoder.finish()) return true;
  if (error && !events.reported()) {
    error->reason = error->description = decoder.error();
    error->offset = read ? (text.empty() ? 0 : text.size() - 1) : events.last_read();
  }
  return false;
}

namespace json_document_detail {

// Builds the library's value from the decoder's events: the "any JSON value" of a
// document that is passed on whole. A member given twice keeps the last value, as the
// library's own reading does. Strings and names are made in the value's own string
// type, so a value with wiping strings never holds a text in a plain one.
template <class BasicJson>
class JsonTreeBuilder final : public foundation::JsonValueSink {
 public:
  using Text = typename BasicJson::string_t;

  explicit JsonTreeBuilder(BasicJson& root) : root_(root) {}

  bool scalar(const foundation::JsonScalar& value) override {
    using foundation::JsonType;
    using foundation::NumberForm;
    switch (value.type) {
      case JsonType::Null: place(BasicJson(nullptr)); break;
      case JsonType::Boolean: place(BasicJson(value.boolean)); break;
      case JsonType::String: place(BasicJson(Text(value.text.data(), value.text.size()))); break;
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
    key_.assign(name.data(), name.size());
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
  Text key_;
};

}  // namespace json_document_detail

/// Reads `text` as one JSON document into `out`. On failure `out` is left discarded
/// and, when `error` is given, it says why. BasicJson as for decode_json_document.
template <class BasicJson>
[[nodiscard]] bool read_json_document(std::string_view text, BasicJson& out, JsonReadError* error = nullptr) {
  out = BasicJson(BasicJson::value_t::discarded);
  BasicJson result;
  json_document_detail::JsonTreeBuilder<BasicJson> builder(result);
  foundation::JsonDecoder decoder(builder);
  if (!decode_json_document<BasicJson>(text, decoder, error)) return false;
  out = std::move(result);
  return true;
}

}  // namespace quelvar
