#include "foundation/json_decode_error.h"

namespace quelvar::foundation {
namespace {

// How the client names a value it did not expect: the type, and with Fields wording
// the scalar itself.
std::string field_found(const JsonDecodeError& error, bool with_value) {
  const auto with = [&](const char* type) {
    if (!with_value || error.shown.empty()) return std::string(type);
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
    case JsonDecodeFailure::WrongType:
    case JsonDecodeFailure::OutOfRange: break;
  }
  const char* const problem = error.failure == JsonDecodeFailure::OutOfRange ? "invalid value" : "invalid type";
  if (members) {
    const std::string where = error.member.empty() ? "" : " for " + quoted(error.member);
    return problem + where + ": " + member_found(error.found) + ", expected " + std::string(error.expected);
  }
  return problem + std::string(": ") + field_found(error, wording == JsonWording::Fields) + ", expected " +
         std::string(error.expected);
}

}  // namespace quelvar::foundation
