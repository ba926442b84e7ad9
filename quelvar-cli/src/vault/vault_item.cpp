#include "vault/vault_item.h"

#include <simdjson.h>

#include <array>
#include <bitset>
#include <cstring>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/json_document.h"

namespace quelvar {

struct VaultItems::Storage {
  simdjson::dom::parser parser;
};

VaultItems::VaultItems() = default;
VaultItems::VaultItems(VaultItems&&) noexcept = default;
VaultItems& VaultItems::operator=(VaultItems&&) noexcept = default;
VaultItems::~VaultItems() = default;

namespace {

using Element = simdjson::dom::element;
using ElementType = simdjson::dom::element_type;

// Members in declaration order; the array form takes its values in the same order.
constexpr std::array<std::string_view, 9> kFieldNames = {
    "id", "record_type", "encrypted_blob", "nonce", "auth_tag", "wrapped_record_key", "key_nonce", "key_auth_tag",
    "version"};
constexpr std::size_t kVersionField = 8;
constexpr std::size_t kNoField = kFieldNames.size();
constexpr std::size_t kNowhere = std::numeric_limits<std::size_t>::max();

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

// Where a value sits: the whole answer, an item, or a value inside an item (by its
// position among the item's members or elements, repeated members counted).
struct Place {
  std::size_t item = kNowhere;
  std::size_t member = kNowhere;
};

class Shape {
 public:
  Shape(simdjson::padded_string_view body, std::vector<VaultItemDto>& items) : body_(body), items_(items) {}

  // nullopt when every item reads, else the first problem in reading order.
  std::optional<std::string> read(Element answer) {
    simdjson::dom::array array;
    if (answer.get_array().get(array) != simdjson::SUCCESS)
      return "invalid type: " + describe(answer, {}) + ", expected a sequence";
    items_.reserve(array.size());
    std::size_t index = 0;
    for (Element element : array) {
      const Place place{index++, kNowhere};
      VaultItemDto& item = items_.emplace_back();
      std::optional<std::string> problem;
      if (element.type() == ElementType::OBJECT) problem = object_item(element.get_object().value_unsafe(), place, item);
      else if (element.type() == ElementType::ARRAY) problem = array_item(element.get_array().value_unsafe(), place, item);
      else problem = "invalid type: " + describe(element, place) + ", expected struct VaultItemDto";
      if (problem) return problem;
    }
    return std::nullopt;
  }

 private:
  std::optional<std::string> object_item(simdjson::dom::object object, Place place, VaultItemDto& item) {
    std::bitset<kFieldNames.size()> seen;
    place.member = 0;
    for (const auto& member : object) {
      const std::size_t field = field_index(member.key);
      if (field != kNoField) {
        if (seen[field]) return "duplicate field `" + std::string(kFieldNames[field]) + "`";
        if (auto problem = store(member.value, field, place, item)) return problem;
        seen[field] = true;
      }
      ++place.member;  // unknown members are ignored, whatever their value
    }
    for (std::size_t field = 0; field < kFieldNames.size(); ++field)
      if (!seen[field]) return "missing field `" + std::string(kFieldNames[field]) + "`";
    return std::nullopt;
  }

  std::optional<std::string> array_item(simdjson::dom::array array, Place place, VaultItemDto& item) {
    place.member = 0;
    for (Element value : array) {
      if (place.member == kFieldNames.size()) return wrong_length(kFieldNames.size() + 1);
      if (auto problem = store(value, place.member, place, item)) return problem;
      ++place.member;
    }
    if (place.member != kFieldNames.size()) return wrong_length(place.member);
    return std::nullopt;
  }

  std::optional<std::string> store(Element value, std::size_t field, Place place, VaultItemDto& item) {
    if (field == kVersionField) {
      if (value.type() == ElementType::INT64) {
        item.version = value.get_int64().value_unsafe();
        return std::nullopt;
      }
      if (value.type() == ElementType::UINT64)  // above the largest signed value
        return "invalid value: integer `" + std::to_string(value.get_uint64().value_unsafe()) + "`, expected i64";
      return "invalid type: " + describe(value, place) + ", expected i64";
    }
    if (value.type() != ElementType::STRING) return "invalid type: " + describe(value, place) + ", expected a string";
    *text_field(item, field) = value.get_string().value_unsafe();
    return std::nullopt;
  }

  // A value as the messages name it: its kind, and for scalars the value itself.
  std::string describe(Element value, Place place) {
    switch (value.type()) {
      case ElementType::NULL_VALUE: return "null";
      case ElementType::BOOL: return std::string("boolean `") + (value.get_bool().value_unsafe() ? "true" : "false") + "`";
      case ElementType::INT64: return "integer `" + std::to_string(value.get_int64().value_unsafe()) + "`";
      case ElementType::UINT64: return "integer `" + std::to_string(value.get_uint64().value_unsafe()) + "`";
      case ElementType::DOUBLE: return "floating point `" + number_text(place, value.get_double().value_unsafe()) + "`";
      case ElementType::STRING: return "string " + json_quoted(value.get_string().value_unsafe());
      case ElementType::OBJECT: return "map";
      case ElementType::ARRAY: return "sequence";
    }
    return "value";
  }

  // A fraction is quoted as it was written (3.0, 1e3), which the parsed document no
  // longer knows; the body is walked again to the same place for its text. Only a
  // refused answer gets here.
  std::string number_text(Place place, double value) {
    simdjson::ondemand::parser walker;
    simdjson::ondemand::document document;
    std::string_view text;
    if (walker.iterate(body_).get(document) == simdjson::SUCCESS) {
      if (place.item == kNowhere) {
        if (document.raw_json_token().get(text) == simdjson::SUCCESS) return std::string(without_trailing_blanks(text));
      } else if (auto found = value_at(document, place)) {
        return std::string(without_trailing_blanks(*found));
      }
    }
    return std::to_string(value);
  }

  static std::optional<std::string_view> token(simdjson::ondemand::value& value) { return value.raw_json_token(); }

  static std::optional<std::string_view> value_at(simdjson::ondemand::document& document, Place place) {
    simdjson::ondemand::array answer;
    if (document.get_array().get(answer) != simdjson::SUCCESS) return std::nullopt;
    std::size_t index = 0;
    for (auto element : answer) {
      simdjson::ondemand::value item;
      if (std::move(element).get(item) != simdjson::SUCCESS) return std::nullopt;
      if (index++ != place.item) continue;
      if (place.member == kNowhere) return token(item);
      std::size_t position = 0;
      simdjson::ondemand::json_type type;
      if (item.type().get(type) != simdjson::SUCCESS) return std::nullopt;
      if (type == simdjson::ondemand::json_type::object) {
        for (auto member : item.get_object()) {
          simdjson::ondemand::field field;
          if (std::move(member).get(field) != simdjson::SUCCESS) return std::nullopt;
          if (position++ == place.member) return token(field.value());
        }
      } else {
        for (auto element_value : item.get_array()) {
          simdjson::ondemand::value value;
          if (std::move(element_value).get(value) != simdjson::SUCCESS) return std::nullopt;
          if (position++ == place.member) return token(value);
        }
      }
      return std::nullopt;
    }
    return std::nullopt;
  }

  simdjson::padded_string_view body_;
  std::vector<VaultItemDto>& items_;
};

}  // namespace

// Reads a body that has at least SIMDJSON_PADDING readable bytes after its end.
class VaultItemsReading {
 public:
  static Result<VaultItems> read(simdjson::padded_string_view body) {
    JsonReadError refused;
    // The parser below refuses both as well, but in its own words; these are the
    // words every reader of outside JSON uses.
    if (!json_document_detail::check_bytes(body, &refused)) return CliError::network(refused.reason);
    VaultItems result;
    result.storage_ = std::make_unique<VaultItems::Storage>();
    simdjson::dom::parser& parser = result.storage_->parser;
    if (const auto error = parser.allocate(body.length(), kMaxJsonDepth))
      return CliError::network(simdjson::error_message(error));
    Element answer;
    if (const auto error = parser.parse(body.data(), body.length(), false).get(answer))
      return CliError::network(simdjson::error_message(error));
    if (auto problem = Shape(body, result.items_).read(answer)) return CliError::api(std::move(*problem));
    return result;
  }
};

Result<VaultItems> read_vault_items(std::string_view body) {
  const simdjson::padded_string padded(body);
  return VaultItemsReading::read(padded);
}

Result<VaultItems> read_vault_items_in_place(std::string& body) {
  // The parser reads whole blocks: past the last byte it needs padding it may read
  // but never uses. Room for it is made once; an answer is already most of a large
  // allocation, and a copy beside it would double the peak.
  if (body.capacity() < body.size() + simdjson::SIMDJSON_PADDING) body.reserve(body.size() + simdjson::SIMDJSON_PADDING);
  return VaultItemsReading::read(simdjson::padded_string_view(body.data(), body.size(), body.capacity()));
}

}  // namespace quelvar
