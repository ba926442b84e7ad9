#include "vault/vault_item.h"

#include <simdjson.h>

#include <array>
#include <bitset>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/json_document.h"
#include "core/text.h"

namespace quelvar {

namespace od = simdjson::ondemand;

// The answer itself, and simdjson's parser over it: the items' texts are views into
// the answer (a string with an escape sequence is unescaped into the parser's own
// buffer, so the parser stays only when some text lives there).
struct VaultItems::Storage {
  AnswerBuffer body;
  std::optional<od::parser> parser;
};

VaultItems::VaultItems() = default;
VaultItems::VaultItems(VaultItems&&) noexcept = default;
VaultItems& VaultItems::operator=(VaultItems&&) noexcept = default;
VaultItems::~VaultItems() = default;

void VaultItems::discard_front(std::size_t count) {
  if (count == 0 || count >= items_.size() || !storage_) return;
  // The answer lists items in order, so every text of the items still to come lies
  // past the lowest text of the next one (or in the parser's own buffer).
  const VaultItemDto& next = items_[count];
  const char* start = storage_->body.data();
  const char* end = start + storage_->body.size();
  const char* lowest = end;
  for (std::string_view text : {next.id, next.record_type, next.encrypted_blob, next.nonce, next.auth_tag,
                                next.wrapped_record_key, next.key_nonce, next.key_auth_tag})
    if (text.data() >= start && text.data() < lowest) lowest = text.data();
  storage_->body.discard_front(static_cast<std::size_t>(lowest - start));
  if (items_.capacity() * sizeof(VaultItemDto) >= LargeBlockAllocator<VaultItemDto>::kPagedFrom)
    discard_pages(reinterpret_cast<char*>(items_.data()), count * sizeof(VaultItemDto));
}

namespace {

using simdjson::error_code;
using simdjson::SUCCESS;

// Members in declaration order; the array form takes its values in the same order.
constexpr std::array<std::string_view, 9> kFieldNames = {
    "id", "record_type", "encrypted_blob", "nonce", "auth_tag", "wrapped_record_key", "key_nonce", "key_auth_tag",
    "version"};
constexpr std::size_t kVersionField = 8;
constexpr std::size_t kNoField = kFieldNames.size();

std::string_view* text_field(VaultItemDto& item, std::size_t field) {
  std::string_view* fields[] = {&item.id,        &item.record_type,        &item.encrypted_blob,
                                &item.nonce,     &item.auth_tag,           &item.wrapped_record_key,
                                &item.key_nonce, &item.key_auth_tag};
  return fields[field];
}

std::size_t field_index(std::string_view name) {
  std::size_t field = 0;
  while (field < kFieldNames.size() && kFieldNames[field] != name) ++field;
  return field;
}

std::string json_quoted(std::string_view text) {
  // Wrong-type messages quote the offending text the way JSON writes a string.
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string wrong_length(std::size_t length) {
  return "invalid length " + std::to_string(length) + ", expected struct VaultItemDto with 9 elements";
}

std::string_view without_trailing_blanks(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

// One value as read: its kind, and for scalars what the messages and the items need.
struct Seen {
  od::json_type type = od::json_type::null;
  std::string_view text;  // a string's text, or a number as it was written
  od::number_type number_type = od::number_type::signed_integer;
  std::int64_t integer = 0;
  std::uint64_t unsigned_integer = 0;
  bool boolean = false;

  // As the messages name a value: its kind, and for scalars the value itself.
  std::string described() const {
    switch (type) {
      case od::json_type::null: return "null";
      case od::json_type::boolean: return std::string("boolean `") + (boolean ? "true" : "false") + "`";
      case od::json_type::number:
        if (number_type == od::number_type::signed_integer) return "integer `" + std::to_string(integer) + "`";
        if (number_type == od::number_type::unsigned_integer)
          return "integer `" + std::to_string(unsigned_integer) + "`";
        return "floating point `" + std::string(text) + "`";
      case od::json_type::string: return "string " + json_quoted(text);
      case od::json_type::object: return "map";
      case od::json_type::array: return "sequence";
    }
    return "value";
  }
};

// Reads the whole answer in one pass. Every value is read to its end, those of ignored
// members too, so that the answer is judged as JSON over all of its bytes; the first
// shape problem in reading order is kept while reading goes on, because a body that
// is not JSON at all is reported as such even after one.
class Walk {
 public:
  explicit Walk(VaultItemList& items) : items_(items) {}

  std::optional<std::string> shape_error;
  bool uses_parser_buffer = false;  // some item text was unescaped into the parser

  error_code answer(od::document& document) {
    od::json_type type;
    if (auto error = document.type().get(type)) return error;
    if (type != od::json_type::array) return whole_answer_of_wrong_type(document, type);
    od::array answer;
    if (auto error = document.get_array().get(answer)) return error;
    for (auto element : answer) {
      od::value value;
      if (auto error = std::move(element).get(value)) return error;
      if (auto error = item(value)) return error;
    }
    return SUCCESS;
  }

 private:
  static constexpr std::size_t kItemDepth = 2;

  void shape(std::string problem) {
    if (!shape_error) shape_error = std::move(problem);
  }

  error_code whole_answer_of_wrong_type(od::document& document, od::json_type type) {
    Seen seen;
    seen.type = type;
    error_code error = SUCCESS;
    switch (type) {
      case od::json_type::object: {
        od::object object;
        if ((error = document.get_object().get(object))) return error;
        error = each_member(object, 1);
        break;
      }
      case od::json_type::string:
        error = document.get_string().get(seen.text);
        break;
      case od::json_type::number: {
        od::number number;
        if ((error = document.get_number().get(number))) return error;
        std::string_view token;
        if ((error = document.raw_json_token().get(token))) return error;
        note_number(seen, number, token);
        break;
      }
      case od::json_type::boolean: {
        // The parser takes a whole answer such as "falsef" for `false` and sees no
        // trailing content: the letters are one token. The token must be the word.
        std::string_view token;
        if ((error = document.raw_json_token().get(token))) return error;
        token = without_trailing_blanks(token);
        if (token != "true" && token != "false") return token.starts_with('t') ? simdjson::T_ATOM_ERROR : simdjson::F_ATOM_ERROR;
        error = document.get_bool().get(seen.boolean);
        break;
      }
      case od::json_type::null: {
        // Likewise "null1": the word run on into a digit is one bad token.
        std::string_view token;
        if ((error = document.raw_json_token().get(token))) return error;
        if (without_trailing_blanks(token) != "null") return simdjson::N_ATOM_ERROR;
        bool is_null = false;
        if ((error = document.is_null().get(is_null))) return error;
        if (!is_null) return simdjson::N_ATOM_ERROR;
        break;
      }
      default: break;
    }
    if (error) return error;
    shape("invalid type: " + seen.described() + ", expected a sequence");
    return SUCCESS;
  }

  error_code item(od::value& value) {
    Seen seen;
    od::json_type type;
    if (auto error = value.type().get(type)) return error;
    VaultItemDto& item = items_.emplace_back();
    if (type == od::json_type::object) {
      od::object object;
      if (auto error = value.get_object().get(object)) return error;
      return object_item(object, item);
    }
    if (type == od::json_type::array) {
      od::array array;
      if (auto error = value.get_array().get(array)) return error;
      return array_item(array, item);
    }
    if (auto error = read(value, kItemDepth, seen)) return error;
    shape("invalid type: " + seen.described() + ", expected struct VaultItemDto");
    return SUCCESS;
  }

  error_code object_item(od::object& object, VaultItemDto& item) {
    std::bitset<kFieldNames.size()> seen_fields;
    for (auto member : object) {
      od::field field;
      if (auto error = std::move(member).get(field)) return error;
      std::string_view name;
      if (auto error = field.unescaped_key().get(name)) return error;
      const std::size_t index = field_index(name);
      Seen seen;
      if (auto error = read(field.value(), kItemDepth + 1, seen)) return error;
      if (index == kNoField) continue;  // unknown members are ignored, whatever their value
      if (seen_fields[index]) shape("duplicate field `" + std::string(kFieldNames[index]) + "`");
      store(seen, index, item);
      seen_fields[index] = true;
    }
    for (std::size_t field = 0; field < kFieldNames.size(); ++field)
      if (!seen_fields[field]) shape("missing field `" + std::string(kFieldNames[field]) + "`");
    return SUCCESS;
  }

  error_code array_item(od::array& array, VaultItemDto& item) {
    std::size_t position = 0;
    for (auto element : array) {
      od::value value;
      if (auto error = std::move(element).get(value)) return error;
      Seen seen;
      if (auto error = read(value, kItemDepth + 1, seen)) return error;
      if (position == kFieldNames.size()) shape(wrong_length(kFieldNames.size() + 1));
      else store(seen, position, item);
      ++position;
    }
    if (position < kFieldNames.size()) shape(wrong_length(position));
    return SUCCESS;
  }

  void store(const Seen& seen, std::size_t field, VaultItemDto& item) {
    if (shape_error) return;
    if (field == kVersionField) {
      if (seen.type == od::json_type::number && seen.number_type == od::number_type::signed_integer) {
        item.version = seen.integer;
      } else if (seen.type == od::json_type::number && seen.number_type == od::number_type::unsigned_integer) {
        shape("invalid value: integer `" + std::to_string(seen.unsigned_integer) + "`, expected i64");
      } else {
        shape("invalid type: " + seen.described() + ", expected i64");
      }
      return;
    }
    if (seen.type != od::json_type::string) return shape("invalid type: " + seen.described() + ", expected a string");
    *text_field(item, field) = seen.text;
  }

  static void note_number(Seen& seen, od::number number, std::string_view token) {
    seen.number_type = number.get_number_type();
    if (seen.number_type == od::number_type::signed_integer) seen.integer = number.get_int64();
    else if (seen.number_type == od::number_type::unsigned_integer) seen.unsigned_integer = number.get_uint64();
    seen.text = without_trailing_blanks(token);
  }

  // Reads one value of any kind to its end, nested containers included, at the given
  // nesting depth. A container deeper than kMaxJsonDepth ends reading.
  error_code read(od::value value, std::size_t depth, Seen& seen) {
    if (auto error = value.type().get(seen.type)) return error;
    switch (seen.type) {
      case od::json_type::object: {
        if (depth > kMaxJsonDepth) return simdjson::DEPTH_ERROR;
        od::object object;
        if (auto error = value.get_object().get(object)) return error;
        return each_member(object, depth);
      }
      case od::json_type::array: {
        if (depth > kMaxJsonDepth) return simdjson::DEPTH_ERROR;
        od::array array;
        if (auto error = value.get_array().get(array)) return error;
        for (auto element : array) {
          od::value inner;
          if (auto error = std::move(element).get(inner)) return error;
          Seen ignored;
          if (auto error = read(inner, depth + 1, ignored)) return error;
        }
        return SUCCESS;
      }
      case od::json_type::string: return string(value, seen.text);
      case od::json_type::number: {
        od::number number;
        if (auto error = value.get_number().get(number)) return error;
        note_number(seen, number, value.raw_json_token());
        return SUCCESS;
      }
      case od::json_type::boolean: return value.get_bool().get(seen.boolean);
      case od::json_type::null: {
        bool is_null = false;
        if (auto error = value.is_null().get(is_null)) return error;
        return is_null ? SUCCESS : simdjson::N_ATOM_ERROR;
      }
    }
    return simdjson::TAPE_ERROR;
  }

  error_code each_member(od::object& object, std::size_t depth) {
    for (auto member : object) {
      od::field field;
      if (auto error = std::move(member).get(field)) return error;
      std::string_view name;
      if (auto error = field.unescaped_key().get(name)) return error;
      Seen ignored;
      if (auto error = read(field.value(), depth + 1, ignored)) return error;
    }
    return SUCCESS;
  }

  // A string's text. Without a backslash its bytes between the quotation marks are
  // its text, already checked (UTF-8, no raw control character) when the parser
  // indexed the answer; only a string with an escape is decoded into the parser.
  error_code string(od::value& value, std::string_view& text) {
    const std::string_view token = without_trailing_blanks(value.raw_json_token());
    if (token.size() >= 2 && token.find('\\') == std::string_view::npos) {
      text = token.substr(1, token.size() - 2);
      return value.get_raw_json_string().error();  // moves past the string
    }
    uses_parser_buffer = true;
    return value.get_string().get(text);
  }

  VaultItemList& items_;
};

}  // namespace

// Reads storage.body, which has at least SIMDJSON_PADDING readable bytes past its end.
class VaultItemsReading {
 public:
  static Result<VaultItems> read(std::unique_ptr<VaultItems::Storage>& storage) {
    const std::string_view body = storage->body.view();
    JsonReadError refused;
    // The parser refuses both as well, but in its own words; these are the words
    // every reader of outside JSON uses.
    if (!json_document_detail::check_bytes(body, &refused)) return CliError::network(refused.reason);
    od::parser& parser = storage->parser.emplace();
    if (auto error = parser.allocate(body.size(), kMaxJsonDepth + 1)) return not_json(error);
    od::document document;
    const simdjson::padded_string_view padded(body.data(), body.size(), body.size() + storage->body.read_past_end());
    if (auto error = parser.iterate(padded).get(document)) return not_json(error);

    VaultItems result;
    // An item (a record of a few hundred bytes) takes more answer text than this, so
    // the list rarely moves while it grows and is never reserved far beyond its size.
    constexpr std::size_t kSmallestUsualItem = 512;
    result.items_.reserve(body.size() / kSmallestUsualItem);
    Walk walk(result.items_);
    if (auto error = walk.answer(document)) return not_json(error);
    // Past the one value only white space may follow.
    if (document.current_location().error() != simdjson::OUT_OF_BOUNDS) return not_json(simdjson::TRAILING_CONTENT);
    // A wrong-type explanation quotes the answer: only a bounded piece of it.
    if (walk.shape_error) return CliError::api(clip_outside_text(*walk.shape_error));
    if (!walk.uses_parser_buffer) storage->parser.reset();  // its index is no longer needed
    result.storage_ = std::move(storage);
    return result;
  }

  static Result<VaultItems> read_taking(AnswerBuffer& body) {
    auto storage = std::make_unique<VaultItems::Storage>();
    storage->body = std::move(body);
    auto items = read(storage);
    if (!items) body = std::move(storage->body);
    return items;
  }

 private:
  static CliError not_json(error_code error) {
    if (error == simdjson::DEPTH_ERROR) return CliError::network(json_document_detail::depth_reason());
    return CliError::network(simdjson::error_message(error));
  }
};

const std::size_t kVaultItemsReadPastEnd = simdjson::SIMDJSON_PADDING;

Result<VaultItems> read_vault_items(std::string_view body) {
  AnswerBuffer copy(body, kVaultItemsReadPastEnd);
  if (copy.size() != body.size()) return CliError::network(simdjson::error_message(simdjson::MEMALLOC));
  return read_vault_items_in_place(copy);
}

Result<VaultItems> read_vault_items_in_place(AnswerBuffer& body) {
  // The parser reads whole blocks: past the last byte it needs padding it may read
  // but never uses. A body received without that room is copied once to get it.
  if (body.read_past_end() < kVaultItemsReadPastEnd) {
    AnswerBuffer padded(body.view(), kVaultItemsReadPastEnd);
    if (padded.size() != body.size()) return CliError::network(simdjson::error_message(simdjson::MEMALLOC));
    auto items = VaultItemsReading::read_taking(padded);
    if (items) body.clear();
    return items;
  }
  return VaultItemsReading::read_taking(body);
}

}  // namespace quelvar
