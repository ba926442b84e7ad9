#pragma once
// The wording of every decoding error of both programs: a text that is not JSON (the
// reader's syntax faults, worded once for both), a member missing or given twice, a
// value of the wrong type, an array of the wrong length. A document's shape is worded
// in one of the two dialects the programs speak:
//   - Fields: the command-line client's "invalid type: integer `1`, expected a
//     string", "invalid value: integer `1`, expected i64", "missing field `x`",
//     "duplicate field `x`", "invalid length 8, expected struct X with 9 elements";
//   - FieldsWithoutValues: the same, naming only the type of an unexpected value
//     (documents that hold secrets, whose values must not reach a message);
//   - Members: the desktop host's "invalid type for `x`: a number, expected a
//     string", "missing member `x`", "duplicate member `x`".

#include <cstdint>
#include <string>
#include <string_view>

namespace quelvar::foundation {

/// The kinds of JSON value a reader reports.
enum class JsonType : std::uint8_t { Null, Boolean, Number, String, Object, Array };

enum class JsonWording : std::uint8_t { Fields, FieldsWithoutValues, Members };

enum class JsonDecodeFailure : std::uint8_t {
  WrongType,
  /// A number of the right kind that the expected type cannot hold.
  OutOfRange,
  Missing,
  Duplicate,
  EmptyArray,
  TooManyElements,
  /// A positional form that must hold every field, with another count.
  WrongLength,
};

/// One decoding error, before it is worded.
struct JsonDecodeError {
  JsonDecodeFailure failure = JsonDecodeFailure::WrongType;
  /// The member concerned; empty for the document itself.
  std::string_view member;
  /// WrongType: what was found, and how the expected value is named ("a string",
  /// "struct SessionData").
  JsonType found = JsonType::Null;
  /// WrongType, Fields wording: the found scalar as the client shows it: `true`,
  /// `12`, or the string as a JSON string literal.
  std::string shown;
  /// WrongType, a number: whether the reader took it as a floating-point number.
  bool floating = false;
  std::string_view expected;
  /// TooManyElements, EmptyArray, WrongLength: the most elements a positional form takes.
  std::size_t most_elements = 0;
  /// WrongLength: how many elements the array had (counted up to one too many).
  std::size_t elements = 0;
};

/// The message, in the given dialect.
std::string word_decode_error(const JsonDecodeError& error, JsonWording wording);

/// Why a text is not JSON, as foundation/json_reader.h finds it.
enum class JsonSyntaxFault : std::uint8_t {
  ExpectedValue,
  ExpectedName,
  ExpectedNameOrObjectEnd,
  ExpectedColon,
  ExpectedCommaOrObjectEnd,
  ExpectedCommaOrArrayEnd,
  ExpectedEnd,
  ExpectedDigit,
  InvalidLiteral,
  UnterminatedString,
  ControlCharacter,
  InvalidUtf8,
  InvalidEscape,
  InvalidUnicodeEscape,
  UnpairedSurrogate,
  TooDeep,
  NumberOutOfRange,
};

/// The description of a syntax fault at `offset` in `text`, without its position. What
/// stands there is named, never quoted raw: end of input, a printable ASCII character
/// in backticks, or a byte's value.
std::string word_syntax_fault(JsonSyntaxFault fault, std::string_view text, std::size_t offset);

}  // namespace quelvar::foundation
