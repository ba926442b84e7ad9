#pragma once
// The one JSON reader of both programs: one JSON text (RFC 8259) read from its exact
// bytes and handed to a JsonDecoder as events. Outside documents need what a
// general-purpose reader does not give:
//   - every byte counts: a NUL is never the end of the text, and a byte-order mark is
//     not JSON (both refused in the byte rules' words, foundation/json_limits.h);
//   - nesting is bounded by kMaxJsonDepth and kept on an explicit stack; nothing
//     recurses;
//   - numbers are checked against the grammar; converting them is the caller's choice,
//     so that a member nobody reads may hold any number at all;
//   - no copy of the text: a string without an escape is handed over where it lies,
//     one with an escape is unescaped into a scratch string of the caller's type (a
//     wiping one for documents that hold secrets), overwritten once the event is over.
// A fault is worded by foundation/json_decode_error.h and located at the byte where
// reading stopped.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/json_decode_error.h"
#include "foundation/json_decoder.h"
#include "foundation/json_limits.h"
#include "foundation/utf8.h"

namespace quelvar::foundation {

/// How numbers are handed on: checked only (NumberForm::Unread), or converted: a whole
/// number that fits 64 bits as Signed or Unsigned, any other as Floating with its text.
/// A converted number too large for a double is refused.
enum class JsonNumbers : std::uint8_t { Checked, Converted };

/// Why a read failed. `not_json`: the text broke the grammar, the byte rules or the
/// depth bound, and `description` is the reader's own; otherwise the decoder refused
/// it and `description` is the decoder's error (empty when one of its sinks stopped).
/// `offset` is the byte where reading stopped.
struct JsonReadFault {
  bool not_json = true;
  std::string description;
  std::size_t offset = 0;

  /// "description at line L column C".
  std::string described(std::string_view text) const;
};

namespace json_reader_detail {

/// Converts a number token that the grammar accepted; false when a double cannot hold it.
bool convert_number(std::string_view token, JsonScalar& scalar);

class ReaderCore {
 protected:
  ReaderCore(std::string_view text, JsonDecoder& decoder, JsonNumbers numbers)
      : text_(text), decoder_(decoder), numbers_(numbers) {}

  static constexpr int kEnd = -1;

  int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : kEnd; }
  void skip_white_space();
  std::optional<JsonReadFault> fail(JsonSyntaxFault fault) const { return fail_at(pos_, fault); }
  std::optional<JsonReadFault> fail_at(std::size_t offset, JsonSyntaxFault fault) const {
    return JsonReadFault{true, word_syntax_fault(fault, text_, offset), offset};
  }
  // The decoder refused the token that ends just before pos_.
  std::optional<JsonReadFault> stopped() const {
    return JsonReadFault{false, decoder_.error(), pos_ > 0 ? pos_ - 1 : 0};
  }
  std::optional<JsonReadFault> read_number();
  std::optional<JsonReadFault> read_literal();
  std::optional<JsonReadFault> open_container(char bracket);
  std::optional<JsonReadFault> close_container();
  std::optional<JsonReadFault> finish();

  std::string_view text_;
  JsonDecoder& decoder_;
  JsonNumbers numbers_;
  std::size_t pos_ = 0;
  // "{" or "[" for each container not yet closed; at most kMaxJsonDepth.
  char open_[kMaxJsonDepth] = {};
  std::size_t depth_ = 0;
};

template <class Text>
class Reader : ReaderCore {
 public:
  Reader(std::string_view text, JsonDecoder& decoder, JsonNumbers numbers) : ReaderCore(text, decoder, numbers) {}
  ~Reader() { overwrite(); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  std::optional<JsonReadFault> read();

 private:
  enum class Expect : std::uint8_t { Value, ValueOrArrayEnd, NameOrObjectEnd, Name, Colon, CommaOrEnd, EndOfText };

  Expect after_value() const { return depth_ == 0 ? Expect::EndOfText : Expect::CommaOrEnd; }
  std::optional<JsonReadFault> read_value(Expect& expect);
  std::optional<JsonReadFault> read_string(std::string_view& out);
  std::optional<JsonReadFault> read_escape();
  std::optional<JsonReadFault> read_hex4(std::size_t escape, char32_t& value);
  void overwrite() {
    std::fill_n(scratch_.data(), scratch_.size(), '\0');
    scratch_.clear();
  }

  Text scratch_;
};

template <class Text>
std::optional<JsonReadFault> Reader<Text>::read() {
  if (const auto fault = find_json_byte_fault(text_))
    return JsonReadFault{true, std::string(fault->reason), fault->offset};
  Expect expect = Expect::Value;
  for (;;) {
    skip_white_space();
    const int c = peek();
    switch (expect) {
      case Expect::EndOfText:
        if (c == kEnd) return finish();
        return fail(JsonSyntaxFault::ExpectedEnd);
      case Expect::ValueOrArrayEnd:
      case Expect::NameOrObjectEnd:
        if (c == (expect == Expect::ValueOrArrayEnd ? ']' : '}')) {
          if (auto fault = close_container()) return fault;
          expect = after_value();
          continue;
        }
        if (expect == Expect::NameOrObjectEnd) {
          if (c != '"') return fail(JsonSyntaxFault::ExpectedNameOrObjectEnd);
          expect = Expect::Name;
          continue;
        }
        [[fallthrough]];
      case Expect::Value:
        if (auto fault = read_value(expect)) return fault;
        continue;
      case Expect::Name: {
        if (c != '"') return fail(JsonSyntaxFault::ExpectedName);
        std::string_view name;
        if (auto fault = read_string(name)) return fault;
        const bool more = decoder_.key(name);
        overwrite();
        if (!more) return stopped();
        expect = Expect::Colon;
        continue;
      }
      case Expect::Colon:
        if (c != ':') return fail(JsonSyntaxFault::ExpectedColon);
        ++pos_;
        expect = Expect::Value;
        continue;
      case Expect::CommaOrEnd: {
        const bool in_object = open_[depth_ - 1] == '{';
        if (c == ',') {
          ++pos_;
          expect = in_object ? Expect::Name : Expect::Value;
          continue;
        }
        if (c != (in_object ? '}' : ']'))
          return fail(in_object ? JsonSyntaxFault::ExpectedCommaOrObjectEnd : JsonSyntaxFault::ExpectedCommaOrArrayEnd);
        if (auto fault = close_container()) return fault;
        expect = after_value();
        continue;
      }
    }
  }
}

template <class Text>
std::optional<JsonReadFault> Reader<Text>::read_value(Expect& expect) {
  const int c = peek();
  if (c == '{' || c == '[') {
    if (auto fault = open_container(static_cast<char>(c))) return fault;
    expect = c == '{' ? Expect::NameOrObjectEnd : Expect::ValueOrArrayEnd;
    return std::nullopt;
  }
  if (c == '"') {
    JsonScalar scalar;
    scalar.type = JsonType::String;
    if (auto fault = read_string(scalar.text)) return fault;
    const bool more = decoder_.scalar(scalar);
    overwrite();
    if (!more) return stopped();
  } else if (c == '-' || (c >= '0' && c <= '9')) {
    if (auto fault = read_number()) return fault;
  } else if (c == 't' || c == 'f' || c == 'n') {
    if (auto fault = read_literal()) return fault;
  } else {
    return fail(JsonSyntaxFault::ExpectedValue);
  }
  expect = after_value();
  return std::nullopt;
}

// Reads the string whose opening quote is at pos_. Without an escape, `out` is its
// bytes in the text; with one, the unescaped text in the scratch string.
template <class Text>
std::optional<JsonReadFault> Reader<Text>::read_string(std::string_view& out) {
  const std::size_t start = ++pos_;
  bool escaped = false;
  for (;;) {
    const int c = peek();
    if (c == kEnd) return fail(JsonSyntaxFault::UnterminatedString);
    if (c == '"') break;
    if (c < 0x20) return fail(JsonSyntaxFault::ControlCharacter);
    if (c == '\\') {
      if (!escaped) {
        escaped = true;
        overwrite();
        scratch_.append(text_.data() + start, pos_ - start);
      }
      if (auto fault = read_escape()) return fault;
      continue;
    }
    std::size_t length = 1;
    if (c >= 0x80) {
      const auto character = decode_utf8(text_.substr(pos_));
      if (!character) return fail(JsonSyntaxFault::InvalidUtf8);
      length = character->length;
    }
    if (escaped) scratch_.append(text_.data() + pos_, length);
    pos_ += length;
  }
  out = escaped ? std::string_view(scratch_.data(), scratch_.size()) : text_.substr(start, pos_ - start);
  ++pos_;
  return std::nullopt;
}

// Reads the escape at pos_ (its backslash) and appends what it stands for.
template <class Text>
std::optional<JsonReadFault> Reader<Text>::read_escape() {
  const std::size_t start = pos_++;
  char simple = 0;
  switch (peek()) {
    case '"': simple = '"'; break;
    case '\\': simple = '\\'; break;
    case '/': simple = '/'; break;
    case 'b': simple = '\b'; break;
    case 'f': simple = '\f'; break;
    case 'n': simple = '\n'; break;
    case 'r': simple = '\r'; break;
    case 't': simple = '\t'; break;
    case 'u': break;
    default: return fail_at(start, JsonSyntaxFault::InvalidEscape);
  }
  ++pos_;
  if (simple != 0) {
    scratch_.push_back(simple);
    return std::nullopt;
  }
  char32_t code_point = 0;
  if (auto fault = read_hex4(start, code_point)) return fault;
  if (code_point >= 0xDC00 && code_point <= 0xDFFF) return fail_at(start, JsonSyntaxFault::UnpairedSurrogate);
  if (code_point >= 0xD800 && code_point <= 0xDBFF) {
    // A high surrogate counts only with the low one right after it.
    if (text_.substr(pos_, 2) != "\\u") return fail_at(start, JsonSyntaxFault::UnpairedSurrogate);
    pos_ += 2;
    char32_t low = 0;
    if (auto fault = read_hex4(pos_ - 2, low)) return fault;
    if (low < 0xDC00 || low > 0xDFFF) return fail_at(start, JsonSyntaxFault::UnpairedSurrogate);
    code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
  }
  append_utf8(scratch_, code_point);
  return std::nullopt;
}

// The four hexadecimal digits at pos_ of the \u escape that starts at `escape`.
template <class Text>
std::optional<JsonReadFault> Reader<Text>::read_hex4(std::size_t escape, char32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    const int c = peek();
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return fail_at(escape, JsonSyntaxFault::InvalidUnicodeEscape);
    value = (value << 4) | static_cast<char32_t>(digit);
    ++pos_;
  }
  return std::nullopt;
}

}  // namespace json_reader_detail

/// Reads `text` as exactly one JSON value with optional white space (space, tab, line
/// feed, carriage return) around it into `decoder`, then lets the decoder judge what it
/// has (finish()). Text is the string type escaped strings are unescaped into.
template <class Text = std::string>
std::optional<JsonReadFault> read_json(std::string_view text, JsonDecoder& decoder,
                                       JsonNumbers numbers = JsonNumbers::Checked) {
  return json_reader_detail::Reader<Text>(text, decoder, numbers).read();
}

}  // namespace quelvar::foundation
