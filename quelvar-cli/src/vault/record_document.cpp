#include "vault/record_document.h"

#include <simdjson.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_document.h"
#include "core/text.h"
#include "crypto/secret_buffer.h"
#include "crypto/wiping_allocator.h"

namespace quelvar {
namespace {

namespace od = simdjson::ondemand;
using Json = nlohmann::json;
using simdjson::error_code;
using simdjson::SUCCESS;

// The members a record takes its texts from. Each holds the member's text when the
// document is an object and the member is a string; numbers, booleans, objects and
// null count as absent, never turned into text. A repeated member counts by its last
// occurrence, as in the document tree that `get --field json` shows.
struct Members {
  std::optional<std::string_view> title, username, password, url, notes, content;

  void take(std::string_view name, std::optional<std::string_view> text) {
    if (name == "title") title = text;
    else if (name == "username") username = text;
    else if (name == "password") password = text;
    else if (name == "url") url = text;
    else if (name == "notes") notes = text;
    else if (name == "content") content = text;
  }
};

void fill_texts(VaultRecord& record, const Members& members, RecordContent content, RecordTexts& texts) {
  record.title = members.title && !members.title->empty() ? texts.keep(*members.title) : record.id;
  record.username = texts.keep(members.username.value_or(std::string_view()));
  record.url = texts.keep(members.url.value_or(std::string_view()));
  if (content == RecordContent::Listing) return;
  record.password = texts.keep(members.password.value_or(std::string_view()));
  if (members.notes && !members.notes->empty()) record.notes = texts.keep(*members.notes);
  else record.notes = texts.keep(members.content.value_or(std::string_view()));
}

Members members_of(const Json& document) {
  Members members;
  if (!document.is_object()) return members;
  for (const auto& [name, value] : document.items())
    members.take(name, value.is_string() ? std::optional<std::string_view>(value.get_ref<const std::string&>())
                                         : std::nullopt);
  return members;
}

Json substitute_object(std::string_view id, std::string_view text) {
  Json substitute = Json::object();
  substitute["notes"] = utf8_lossy(text);
  substitute["title"] = std::string(id);
  return substitute;
}

std::string_view without_trailing_blanks(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

}  // namespace

const std::size_t RecordDocumentReader::kPadding = simdjson::SIMDJSON_PADDING;

// simdjson's on-demand parser, set up once for the largest document so far. Its own
// buffers only ever hold positions: every string is read where it lies in the
// document, and a string with an escape is decoded into `decoded`, which belongs to
// this reader and is wiped after each document. Numbers are read to check them and
// not kept.
struct RecordDocumentReader::Parser {
  od::parser parser;
  std::size_t capacity = 0;  // the longest document the parser is sized for
  WipingBytes decoded;       // escaped strings of the current document, decoded
  std::uint8_t* decoded_end = nullptr;

  ~Parser() { wipe_decoded(); }

  void wipe_decoded() {
    if (decoded_end && decoded_end != decoded.data())
      sodium_memzero(decoded.data(), static_cast<std::size_t>(decoded_end - decoded.data()));
    decoded_end = decoded.data();
  }

  bool make_room(std::size_t size) {
    if (decoded.size() < size + simdjson::SIMDJSON_PADDING) {
      wipe_decoded();
      decoded = WipingBytes();  // the old block is wiped as it goes
      decoded.resize(std::max(size + simdjson::SIMDJSON_PADDING, 2 * decoded.capacity()));
    }
    decoded_end = decoded.data();
    if (size <= capacity) return true;
    const std::size_t grown = std::max({size, 2 * capacity, std::size_t{4096}});
    if (parser.allocate(grown, kMaxJsonDepth + 1) != SUCCESS) {
      capacity = 0;
      return false;
    }
    capacity = grown;
    return true;
  }

  // The members of a document the quick reading accepts: one JSON object, read to
  // its end. nullopt for anything else, which the general reader then judges.
  std::optional<Members> members(std::string_view text) {
    if (text.empty() || !json_document_detail::check_bytes(text, nullptr) || !make_room(text.size()))
      return std::nullopt;
    od::document document;
    const simdjson::padded_string_view padded(text.data(), text.size(), text.size() + kPadding);
    if (parser.iterate(padded).get(document) != SUCCESS) return std::nullopt;
    od::json_type type;
    if (document.type().get(type) != SUCCESS || type != od::json_type::object) return std::nullopt;
    od::object object;
    if (document.get_object().get(object) != SUCCESS) return std::nullopt;
    Members members;
    if (each_member(object, 1, &members) != SUCCESS) return std::nullopt;
    if (document.current_location().error() != simdjson::OUT_OF_BOUNDS) return std::nullopt;
    return members;
  }

 private:
  // A string's text: its bytes between the quotation marks when it has no escape
  // (already checked as UTF-8 without raw control characters when the document was
  // indexed), else decoded into `decoded`.
  error_code string(od::value& value, std::string_view& text) {
    const std::string_view token = without_trailing_blanks(value.raw_json_token());
    if (token.size() >= 2 && token.find('\\') == std::string_view::npos) {
      text = token.substr(1, token.size() - 2);
      return value.get_raw_json_string().error();  // moves past the string
    }
    od::raw_json_string raw;
    if (auto error = value.get_raw_json_string().get(raw)) return error;
    return parser.unescape(raw, decoded_end).get(text);
  }

  error_code key(od::field& field, std::string_view& name) {
    const od::raw_json_string raw = field.key();
    const char* start = raw.raw();
    const char* end = start;
    while (*end != '"' && *end != '\\') ++end;  // the closing quotation mark is always there
    if (*end == '"') {
      name = std::string_view(start, static_cast<std::size_t>(end - start));
      return SUCCESS;
    }
    return parser.unescape(raw, decoded_end).get(name);
  }

  // Reads one value of any kind to its end, at the given nesting depth; its text
  // when it is a string.
  error_code read(od::value value, std::size_t depth, std::optional<std::string_view>& text) {
    od::json_type type;
    if (auto error = value.type().get(type)) return error;
    switch (type) {
      case od::json_type::object: {
        if (depth > kMaxJsonDepth) return simdjson::DEPTH_ERROR;
        od::object object;
        if (auto error = value.get_object().get(object)) return error;
        return each_member(object, depth, nullptr);
      }
      case od::json_type::array: {
        if (depth > kMaxJsonDepth) return simdjson::DEPTH_ERROR;
        od::array array;
        if (auto error = value.get_array().get(array)) return error;
        for (auto element : array) {
          od::value inner;
          if (auto error = std::move(element).get(inner)) return error;
          std::optional<std::string_view> ignored;
          if (auto error = read(inner, depth + 1, ignored)) return error;
        }
        return SUCCESS;
      }
      case od::json_type::string: {
        std::string_view string_text;
        if (auto error = string(value, string_text)) return error;
        text = string_text;
        return SUCCESS;
      }
      case od::json_type::number: return value.get_number().error();
      case od::json_type::boolean: return value.get_bool().error();
      case od::json_type::null: {
        bool is_null = false;
        if (auto error = value.is_null().get(is_null)) return error;
        return is_null ? SUCCESS : simdjson::N_ATOM_ERROR;
      }
    }
    return simdjson::TAPE_ERROR;
  }

  error_code each_member(od::object& object, std::size_t depth, Members* members) {
    for (auto member : object) {
      od::field field;
      if (auto error = std::move(member).get(field)) return error;
      std::string_view name;
      if (auto error = key(field, name)) return error;
      std::optional<std::string_view> text;
      if (auto error = read(field.value(), depth + 1, text)) return error;
      if (members) members->take(name, text);
    }
    return SUCCESS;
  }
};

RecordDocumentReader::RecordDocumentReader() : parser_(std::make_unique<Parser>()) {}
RecordDocumentReader::~RecordDocumentReader() = default;

VaultRecord RecordDocumentReader::read(const VaultItemDto& item, std::span<const std::uint8_t> document,
                                       RecordTexts& texts, RecordContent content) {
  const std::string_view text(reinterpret_cast<const char*>(document.data()), document.size());
  VaultRecord record;
  record.id = texts.keep(item.id);
  record.record_type = texts.keep(item.record_type);
  record.version = item.version;
  if (content == RecordContent::Everything) record.document = texts.keep(text);

  // The quick reading accepts no document that the general reader refuses (both keep
  // the same rules: no NUL, no byte-order mark, nesting up to kMaxJsonDepth). It
  // takes objects only and refuses a few that the general reader accepts, integers
  // beyond 64 bits among them, so its refusal is not the last word.
  const auto members = parser_->members(text);
  if (members) {
    record.document_is_json = true;
    fill_texts(record, *members, content, texts);
  }
  parser_->wipe_decoded();
  if (members) return record;

  Json tree;
  if (read_json_document(text, tree)) {
    record.document_is_json = true;
    fill_texts(record, members_of(tree), content, texts);
    wipe_json(tree);
    return record;
  }
  record.title = record.id;
  if (content != RecordContent::Listing) {
    std::string notes = utf8_lossy(text);
    record.notes = texts.keep(notes);
    wipe_string(notes);
  }
  return record;
}

VaultRecords record_from_document(const VaultItemDto& item, std::span<const std::uint8_t> plaintext) {
  SecretBuffer padded(plaintext.size() + RecordDocumentReader::kPadding);
  std::copy(plaintext.begin(), plaintext.end(), padded.data());
  RecordDocumentReader reader;
  RecordTexts texts;
  VaultRecordList records;
  records.push_back(reader.read(item, padded.span().first(plaintext.size()), texts));
  return VaultRecords(std::move(records), std::move(texts));
}

Json record_document_json(const VaultRecord& record) {
  if (record.document_is_json) {
    Json document;
    if (read_json_document(record.document, document)) return document;
  }
  return substitute_object(record.id, record.document);
}

}  // namespace quelvar
