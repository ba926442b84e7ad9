#include "vault/record_document.h"

#include <string_view>

#include <nlohmann/json.hpp>

#include "core/text.h"

namespace quelvar {
namespace {

using Json = nlohmann::json;

// The JSON reader would skip a byte-order mark; a document that starts with one is
// not plain JSON and is kept as text like any other non-JSON plaintext.
bool starts_with_byte_order_mark(std::string_view text) { return text.starts_with("\xef\xbb\xbf"); }

Json parse_document(const VaultItemDto& item, std::string_view text) {
  if (!starts_with_byte_order_mark(text)) {
    Json document = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (!document.is_discarded()) return document;
  }
  Json substitute = Json::object();
  substitute["notes"] = utf8_lossy(text);
  substitute["title"] = item.id;
  return substitute;
}

// A member counts only when the document is an object and the member is a string;
// numbers, booleans, objects and null are never turned into text.
const std::string* string_member(const Json& document, const char* name) {
  if (!document.is_object()) return nullptr;
  const auto member = document.find(name);
  if (member == document.end() || !member->is_string()) return nullptr;
  return &member->get_ref<const std::string&>();
}

std::string string_member_or_empty(const Json& document, const char* name) {
  const std::string* value = string_member(document, name);
  return value ? *value : std::string();
}

}  // namespace

VaultRecord record_from_document(const VaultItemDto& item, std::span<const std::uint8_t> plaintext) {
  VaultRecord record;
  record.id = item.id;
  record.record_type = item.record_type;
  record.version = item.version;
  record.raw_json = parse_document(item, {reinterpret_cast<const char*>(plaintext.data()), plaintext.size()});

  const Json& document = record.raw_json;
  const std::string* title = string_member(document, "title");
  record.title = title && !title->empty() ? *title : item.id;
  record.username = string_member_or_empty(document, "username");
  record.password = string_member_or_empty(document, "password");
  record.url = string_member_or_empty(document, "url");
  const std::string* notes = string_member(document, "notes");
  if (notes && !notes->empty()) record.notes = *notes;
  else record.notes = string_member_or_empty(document, "content");
  return record;
}

}  // namespace quelvar
