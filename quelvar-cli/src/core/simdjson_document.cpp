#include "core/simdjson_document.h"

#include <cstring>

namespace quelvar {
namespace {

namespace od = simdjson::ondemand;
using foundation::JsonScalar;
using foundation::JsonType;
using foundation::NumberForm;
using simdjson::SUCCESS;

// A scalar's token runs up to the next structural character, white space included.
std::string_view without_trailing_blanks(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

}  // namespace

SimdjsonFeed::Outcome SimdjsonFeed::read(std::string_view text, std::size_t readable) {
  const Outcome outcome = walk(text, readable, 1);
  if (outcome != Outcome::Read) return outcome;
  return decoder_.finish() ? Outcome::Read : Outcome::Refused;
}

SimdjsonFeed::Outcome SimdjsonFeed::read_element(std::string_view text, std::size_t readable) {
  return walk(text, readable, 2);
}

SimdjsonFeed::Outcome SimdjsonFeed::walk(std::string_view text, std::size_t readable, std::size_t depth) {
  if ((byte_fault_ = foundation::find_json_byte_order_mark(text))) return Outcome::NotJson;
  unescaped_end_ = unescaped_;
  od::document document;
  error_code error = parser_.iterate(simdjson::padded_string_view(text.data(), text.size(), readable)).get(document);
  if (!error) error = root(document, depth);
  if (stopped_) return Outcome::Refused;
  // Past the one value only white space may follow.
  if (!error && document.current_location().error() != simdjson::OUT_OF_BOUNDS) error = simdjson::TRAILING_CONTENT;
  if (error) {
    // No text with a NUL byte gets this far: inside a string the parser refuses it
    // when it indexes the text, inside a number or a word the tokens are checked
    // here, and anywhere else it breaks the structure. So the bytes are searched for
    // one only now, to say so in the byte rule's words.
    byte_fault_ = foundation::find_json_nul(text);
    error_ = error;
    return Outcome::NotJson;
  }
  return Outcome::Read;
}

std::string SimdjsonFeed::not_json_reason() const {
  if (byte_fault_) return std::string(byte_fault_->reason);
  if (error_ == simdjson::DEPTH_ERROR) return foundation::json_depth_reason();
  return simdjson::error_message(error_);
}

simdjson::error_code SimdjsonFeed::hand(bool more) {
  if (more) return SUCCESS;
  stopped_ = true;
  return simdjson::UNINITIALIZED;  // ends the walk; read() reports the decoder's stop
}

simdjson::error_code SimdjsonFeed::root(od::document& document, std::size_t depth) {
  od::json_type type;
  if (auto error = document.type().get(type)) return error;
  if (type == od::json_type::object) {
    od::object object;
    if (auto error = document.get_object().get(object)) return error;
    return members(object, depth);
  }
  if (type == od::json_type::array) {
    od::array array;
    if (auto error = document.get_array().get(array)) return error;
    return elements(array, depth);
  }
  return root_scalar(document, type);
}

// A whole document that is one scalar. The parser takes a text such as "falsef" or
// "null1" for the word and sees no trailing content (the characters are one token):
// the token must be the word itself.
simdjson::error_code SimdjsonFeed::root_scalar(od::document& document, od::json_type type) {
  JsonScalar scalar;
  std::string_view token;
  if (auto error = document.raw_json_token().get(token)) return error;
  switch (type) {
    case od::json_type::string:
      scalar.type = JsonType::String;
      used_parser_buffer_ = true;
      if (auto error = document.get_string().get(scalar.text)) return error;
      break;
    case od::json_type::number: {
      od::number value;
      if (auto error = document.get_number().get(value)) return error;
      return number(value, token);
    }
    case od::json_type::boolean: {
      if (auto error = word(token, token.starts_with('t') ? "true" : "false",
                            token.starts_with('t') ? simdjson::T_ATOM_ERROR : simdjson::F_ATOM_ERROR))
        return error;
      scalar.type = JsonType::Boolean;
      if (auto error = document.get_bool().get(scalar.boolean)) return error;
      break;
    }
    case od::json_type::null: {
      if (auto error = word(token, "null", simdjson::N_ATOM_ERROR)) return error;
      bool is_null = false;
      if (auto error = document.is_null().get(is_null)) return error;
      if (!is_null) return simdjson::N_ATOM_ERROR;
      break;
    }
    default: return simdjson::TAPE_ERROR;
  }
  return hand(decoder_.scalar(scalar));
}

// One value of any kind, read to its end, at the given nesting depth.
simdjson::error_code SimdjsonFeed::value(od::value value, std::size_t depth) {
  od::json_type type;
  if (auto error = value.type().get(type)) return error;
  JsonScalar scalar;
  switch (type) {
    case od::json_type::object: {
      if (depth > foundation::kMaxJsonDepth) return simdjson::DEPTH_ERROR;
      od::object object;
      if (auto error = value.get_object().get(object)) return error;
      return members(object, depth);
    }
    case od::json_type::array: {
      if (depth > foundation::kMaxJsonDepth) return simdjson::DEPTH_ERROR;
      od::array array;
      if (auto error = value.get_array().get(array)) return error;
      return elements(array, depth);
    }
    case od::json_type::string:
      scalar.type = JsonType::String;
      if (auto error = string(value, scalar.text)) return error;
      break;
    case od::json_type::number: {
      od::number read;
      if (auto error = value.get_number().get(read)) return error;
      return number(read, value.raw_json_token());
    }
    case od::json_type::boolean:
      scalar.type = JsonType::Boolean;
      if (auto error = value.get_bool().get(scalar.boolean)) return error;
      if (auto error = word(value.raw_json_token(), scalar.boolean ? "true" : "false",
                            scalar.boolean ? simdjson::T_ATOM_ERROR : simdjson::F_ATOM_ERROR))
        return error;
      break;
    case od::json_type::null: {
      bool is_null = false;
      if (auto error = value.is_null().get(is_null)) return error;
      if (!is_null) return simdjson::N_ATOM_ERROR;
      if (auto error = word(value.raw_json_token(), "null", simdjson::N_ATOM_ERROR)) return error;
      break;
    }
    default: return simdjson::TAPE_ERROR;
  }
  return hand(decoder_.scalar(scalar));
}

simdjson::error_code SimdjsonFeed::members(od::object& object, std::size_t depth) {
  if (auto error = hand(decoder_.start_object())) return error;
  for (auto member : object) {
    od::field field;
    if (auto error = std::move(member).get(field)) return error;
    std::string_view name;
    if (auto error = key(field, name)) return error;
    if (auto error = hand(decoder_.key(name))) return error;
    if (auto error = value(field.value(), depth + 1)) return error;
  }
  return hand(decoder_.end_object());
}

simdjson::error_code SimdjsonFeed::elements(od::array& array, std::size_t depth) {
  if (auto error = hand(decoder_.start_array())) return error;
  for (auto element : array) {
    od::value inner;
    if (auto error = std::move(element).get(inner)) return error;
    if (auto error = value(inner, depth + 1)) return error;
  }
  return hand(decoder_.end_array());
}

// A string's text. Without a backslash its bytes between the quotation marks are its
// text, already checked (UTF-8, no raw control character) when the parser indexed
// the document; only a string with an escape is decoded.
simdjson::error_code SimdjsonFeed::string(od::value& value, std::string_view& text) {
  const std::string_view token = without_trailing_blanks(value.raw_json_token());
  if (token.size() >= 2 && token.find('\\') == std::string_view::npos) {
    text = token.substr(1, token.size() - 2);
    return value.get_raw_json_string().error();  // moves past the string
  }
  if (!unescaped_) {
    used_parser_buffer_ = true;
    return value.get_string().get(text);
  }
  od::raw_json_string raw;
  if (auto error = value.get_raw_json_string().get(raw)) return error;
  return parser_.unescape(raw, unescaped_end_).get(text);
}

simdjson::error_code SimdjsonFeed::key(od::field& field, std::string_view& name) {
  const od::raw_json_string raw = field.key();
  const char* start = raw.raw();
  const char* end = start;
  while (*end != '"' && *end != '\\') ++end;  // the closing quotation mark is always there
  if (*end == '"') {
    name = std::string_view(start, static_cast<std::size_t>(end - start));
    return SUCCESS;
  }
  // A key is only compared, never kept: the parser's buffer will do.
  if (!unescaped_) return field.unescaped_key().get(name);
  return parser_.unescape(raw, unescaped_end_).get(name);
}

simdjson::error_code SimdjsonFeed::number(od::number number, std::string_view token) {
  token = without_trailing_blanks(token);
  if (std::memchr(token.data(), 0, token.size())) return simdjson::NUMBER_ERROR;
  JsonScalar scalar;
  scalar.type = JsonType::Number;
  switch (number.get_number_type()) {
    case od::number_type::signed_integer:
      scalar.number = NumberForm::Signed;
      scalar.signed_value = number.get_int64();
      break;
    case od::number_type::unsigned_integer:
      scalar.number = NumberForm::Unsigned;
      scalar.unsigned_value = number.get_uint64();
      break;
    default:
      scalar.number = NumberForm::Floating;
      scalar.floating_value = number.get_double();
      scalar.text = token;  // as it was written, for a message
  }
  return hand(decoder_.scalar(scalar));
}

simdjson::error_code SimdjsonFeed::word(std::string_view token, std::string_view expected, error_code otherwise) {
  return without_trailing_blanks(token) == expected ? SUCCESS : otherwise;
}

}  // namespace quelvar
