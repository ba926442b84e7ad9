#pragma once
// Reading one JSON document that came from outside: a service answer, the session
// file's plaintext, a decrypted record. The reader is the foundation's
// (foundation/json_reader.h), numbers converted; core/simdjson_document.h feeds the
// same decoder where speed counts (the vault items answer and the record documents).
// Both keep the rules of foundation/json_limits.h, so they agree on what a document is:
//   - exactly the given bytes, to the last one: a NUL byte is not an end (no JSON text
//     can hold a raw NUL, so a document with one is refused, never cut short);
//   - white space around the one value, nothing else after it;
//   - no byte-order mark (it is not JSON, and silently skipping it would let two
//     readers of the same bytes disagree);
//   - at most kMaxJsonDepth nested arrays and objects, so that no later walk over the
//     value (printing, wiping, copying) can recurse without bound.
// The JSON library only builds values from the reader's events (read_json_document):
// its own parser never sees outside text.

#include "foundation/json_limits.h"
#include "foundation/json_reader.h"
#include "foundation/text_position.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/json_decoder.h"

namespace quelvar {

/// The deepest nesting of arrays and objects accepted in any document from outside.
inline constexpr std::size_t kMaxJsonDepth = foundation::kMaxJsonDepth;

/// Why a document was refused. `description` is the reader's or the decoder's
/// explanation and `offset` the byte at which reading stopped; `reason` is the
/// description as an answer's error shows it: with " at line L column C" when the
/// text is not JSON, without when the decoder refused it.
struct JsonReadError {
  std::string reason;
  std::string description;
  std::size_t offset = 0;
};

using foundation::text_position;
using foundation::TextPosition;

/// "description at line L column C".
std::string describe_json_error(std::string_view text, const JsonReadError& error);

namespace json_document_detail {
JsonReadError read_error(std::string_view text, const foundation::JsonReadFault& fault);
}  // namespace json_document_detail

/// Reads `text` as one JSON document, with the rules above, into `decoder`, then lets
/// the decoder judge what it has. Returns false when the bytes, the syntax, the depth
/// or the decoder refused; `error` then holds the reason and offset. A stop by the
/// decoder is located at the last byte of the token it refused; a record found
/// incomplete once the whole text was read, at the text's last byte. Text is the
/// string type escaped strings are unescaped into: documents with secrets pass a
/// wiping one.
template <class Text = std::string>
[[nodiscard]] bool decode_json_document(std::string_view text, foundation::JsonDecoder& decoder,
                                        JsonReadError* error = nullptr) {
  const auto fault = foundation::read_json<Text>(text, decoder, foundation::JsonNumbers::Converted);
  if (!fault) return true;
  if (error) *error = json_document_detail::read_error(text, *fault);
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
/// and, when `error` is given, it says why. Escaped strings are unescaped into
/// BasicJson's own string type.
template <class BasicJson>
[[nodiscard]] bool read_json_document(std::string_view text, BasicJson& out, JsonReadError* error = nullptr) {
  out = BasicJson(BasicJson::value_t::discarded);
  BasicJson result;
  json_document_detail::JsonTreeBuilder<BasicJson> builder(result);
  foundation::JsonDecoder decoder(builder);
  if (!decode_json_document<typename BasicJson::string_t>(text, decoder, error)) return false;
  out = std::move(result);
  return true;
}

}  // namespace quelvar
