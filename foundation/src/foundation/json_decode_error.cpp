/*
 * Turns a decoding error or a syntax fault into message text. word_decode_error answers most
 * failures straight from its switch, while wrong types and out-of-range values share the code
 * after it, where the dialect selects field_found or member_found. word_syntax_fault passes the
 * "expected" faults through found_at, which names what stands at the offset. Nothing here keeps
 * state between calls.
 */
#include "foundation/json_decode_error.h"

#include "foundation/json_limits.h"

namespace quelvar::foundation {
namespace {

// How the client names a value it did not expect: the type, and with Fields wording
// the scalar itself.
std::string field_found(const JsonDecodeError& error, bool with_value) {
  const auto with = [&](const char* type) {
    // An empty `shown` leaves the bare type, even when values are wanted.
    if (!with_value || error.shown.empty()) return std::string(type);
    // A string arrives as a JSON literal with its own quotes, so it gets no backticks; a number
    // becomes integer `12`.
    if (error.found == JsonType::String) return std::string(type) + " " + error.shown;
    return std::string(type) + " `" + error.shown + "`";
  };
  switch (error.found) {
    case JsonType::Null: return "null";
    case JsonType::Boolean: return with("boolean");
    case JsonType::Number: return with(error.floating ? "floating point" : "integer");
    case JsonType::String: return with("string");
    case JsonType::Array: return "sequence";
    case JsonType::Object: return "map";
  }
  // Reached only by a value outside the enum. Without a default case, compilers can warn when a
  // new enumerator is not handled.
  return {};
}

// How the host names a value it did not expect: the type only.
std::string member_found(JsonType found) {
  switch (found) {
    case JsonType::Null: return "null";
    case JsonType::Boolean: return "a boolean";
    case JsonType::Number: return "a number";
    case JsonType::String: return "a string";
    case JsonType::Array: return "an array";
    case JsonType::Object: return "an object";
  }
  return {};
}

std::string quoted(std::string_view name) { return "`" + std::string(name) + "`"; }

// Taking an unsigned char keeps c >> 4 within 0 to 15, so both lookups stay inside the table: 0x1B
// gives "1B".
std::string hex2(unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return {kHex[c >> 4], kHex[c & 0xF]};
}

std::string found_at(std::string_view text, std::size_t offset) {
  // A text that stops short is reported at its own length, so this test must come before the index
  // below.
  if (offset >= text.size()) return "end of input";
  const auto c = static_cast<unsigned char>(text[offset]);
  // Space is excluded and reads as byte 0x20. Only one byte is examined, so a two-byte character
  // starting with 0xC3 is named by that byte alone.
  if (c > 0x20 && c < 0x7F) return quoted(std::string_view(&text[offset], 1));
  return "byte 0x" + hex2(c);
}

}  // namespace

std::string word_decode_error(const JsonDecodeError& error, JsonWording wording) {
  const bool members = wording == JsonWording::Members;
  const std::string limit = std::to_string(error.most_elements);
  switch (error.failure) {
    case JsonDecodeFailure::Missing:
      return (members ? "missing member " : "missing field ") + quoted(error.member);
    case JsonDecodeFailure::Duplicate:
      return (members ? "duplicate member " : "duplicate field ") + quoted(error.member);
    case JsonDecodeFailure::EmptyArray:
      return "invalid length: empty array, expected 1 to " + limit + " elements";
    case JsonDecodeFailure::TooManyElements:
      return "invalid length: more than " + limit + " elements, expected 1 to " + limit;
    case JsonDecodeFailure::WrongLength:
      return "invalid length " + std::to_string(error.elements) + ", expected " + std::string(error.expected) +
             " with " + limit + " elements";
    // These two leave the switch because their wording depends on the dialect beyond a single
    // noun.
    case JsonDecodeFailure::WrongType:
    case JsonDecodeFailure::OutOfRange: break;
  }
  const char* const problem = error.failure == JsonDecodeFailure::OutOfRange ? "invalid value" : "invalid type";
  if (members) {
    // An empty member means the document itself, so the "for" part is dropped: "invalid type: a
    // number, expected a string".
    const std::string where = error.member.empty() ? "" : " for " + quoted(error.member);
    return problem + where + ": " + member_found(error.found) + ", expected " + std::string(error.expected);
  }
  // Only Fields passes true here, which keeps the found value out of a FieldsWithoutValues
  // message.
  return problem + std::string(": ") + field_found(error, wording == JsonWording::Fields) + ", expected " +
         std::string(error.expected);
}

}  // namespace quelvar::foundation

namespace quelvar::foundation {

std::string word_syntax_fault(JsonSyntaxFault fault, std::string_view text, std::size_t offset) {
  // Runs only for the cases that call it, so the other faults never look at the offset through
  // found_at.
  const auto expected = [&](const char* what) { return std::string("expected ") + what + ", found " + found_at(text, offset); };
  switch (fault) {
    case JsonSyntaxFault::ExpectedValue: return expected("a value");
    case JsonSyntaxFault::ExpectedName: return expected("a member name");
    case JsonSyntaxFault::ExpectedNameOrObjectEnd: return expected("a member name or `}`");
    case JsonSyntaxFault::ExpectedColon: return expected("`:`");
    case JsonSyntaxFault::ExpectedCommaOrObjectEnd: return expected("`,` or `}`");
    case JsonSyntaxFault::ExpectedCommaOrArrayEnd: return expected("`,` or `]`");
    case JsonSyntaxFault::ExpectedEnd: return expected("end of input");
    case JsonSyntaxFault::ExpectedDigit: return expected("a digit");
    case JsonSyntaxFault::InvalidLiteral: return "invalid literal";
    case JsonSyntaxFault::UnterminatedString: return "unterminated string";
    case JsonSyntaxFault::ControlCharacter:
      // Reads the text directly, so the offset must point at the control character. JSON forbids
      // raw characters below 0x20 in strings, so two digits after U+00 suffice: a line feed gives
      // U+000A.
      return "control character U+00" + hex2(static_cast<unsigned char>(text[offset])) + " in a string";
    case JsonSyntaxFault::InvalidUtf8: return "invalid UTF-8 in a string";
    case JsonSyntaxFault::InvalidEscape: return "invalid escape";
    case JsonSyntaxFault::InvalidUnicodeEscape: return "invalid \\u escape";
    case JsonSyntaxFault::UnpairedSurrogate: return "unpaired surrogate";
    case JsonSyntaxFault::TooDeep: return json_depth_reason();
    case JsonSyntaxFault::NumberOutOfRange: return "number out of range";
  }
  return {};
}

}  // namespace quelvar::foundation
