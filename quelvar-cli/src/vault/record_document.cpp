#include "vault/record_document.h"

#include <simdjson.h>
#include <sodium.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/json_document.h"
#include "core/text.h"

namespace quelvar {
namespace {

using Json = nlohmann::json;

static_assert(RecordDocumentReader::kPadding >= simdjson::SIMDJSON_PADDING);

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

void fill_texts(VaultRecord& record, const Members& members, RecordContent content) {
  record.title = members.title && !members.title->empty() ? *members.title : std::string_view(record.id);
  record.username = members.username.value_or(std::string_view());
  record.url = members.url.value_or(std::string_view());
  if (content == RecordContent::Listing) return;
  record.password = members.password.value_or(std::string_view());
  if (members.notes && !members.notes->empty()) record.notes = *members.notes;
  else record.notes = members.content.value_or(std::string_view());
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

}  // namespace

// simdjson's document parser, set up once for the largest document so far. It copies
// every string of a document (unescaped) into its string buffer and every number into
// its tape, so both hold secrets; they are wiped before they are given up.
struct RecordDocumentReader::Parser {
  simdjson::dom::parser dom;
  std::size_t capacity = 0;  // the longest document the buffers are sized for
  std::size_t longest = 0;   // the longest document read into the current buffers

  ~Parser() { wipe(); }

  // What a document of n bytes can fill, by the parser's own sizing rules: strings
  // take at most 5n/3 bytes plus padding, the tape at most n + 3 entries.
  void wipe() {
    if (capacity == 0 || longest == 0) return;
    sodium_memzero(dom.doc.string_buf.get(), 5 * longest / 3 + simdjson::SIMDJSON_PADDING);
    sodium_memzero(dom.doc.tape.get(), (longest + 3) * sizeof(std::uint64_t));
    longest = 0;
  }

  bool make_room(std::size_t size) {
    if (size <= capacity) return true;
    wipe();
    const std::size_t grown = std::max({size, 2 * capacity, std::size_t{4096}});
    if (dom.allocate(grown, kMaxJsonDepth) != simdjson::SUCCESS) {
      capacity = 0;
      return false;
    }
    capacity = grown;
    return true;
  }

  // The members of a document the quick parser accepts; nullopt for anything else,
  // which the general reader then judges.
  std::optional<Members> members(std::string_view text) {
    if (text.empty() || !make_room(text.size())) return std::nullopt;
    longest = std::max(longest, text.size());
    simdjson::dom::element root;
    if (dom.parse(text.data(), text.size(), false).get(root) != simdjson::SUCCESS) return std::nullopt;
    Members members;
    simdjson::dom::object object;
    if (root.get_object().get(object) != simdjson::SUCCESS) return members;
    for (const auto& member : object) {
      std::string_view value;
      members.take(member.key, member.value.get_string().get(value) == simdjson::SUCCESS
                                   ? std::optional<std::string_view>(value)
                                   : std::nullopt);
    }
    return members;
  }
};

RecordDocumentReader::RecordDocumentReader() : parser_(std::make_unique<Parser>()) {}
RecordDocumentReader::~RecordDocumentReader() = default;

VaultRecord RecordDocumentReader::read(const VaultItemDto& item, std::span<const std::uint8_t> document,
                                       RecordContent content) {
  const std::string_view text(reinterpret_cast<const char*>(document.data()), document.size());
  VaultRecord record;
  record.id = item.id;
  record.record_type = item.record_type;
  record.version = item.version;
  if (content == RecordContent::Everything) record.document = SecretString(text);

  // The quick parser accepts no document that the general reader refuses (both keep
  // the same rules: no NUL, no byte-order mark, nesting up to kMaxJsonDepth). It
  // refuses a few that the general reader accepts, integers beyond 64 bits among
  // them, so its refusal is not the last word.
  if (auto members = parser_->members(text)) {
    record.document_is_json = true;
    fill_texts(record, *members, content);
    return record;
  }
  Json tree;
  if (read_json_document(text, tree)) {
    record.document_is_json = true;
    fill_texts(record, members_of(tree), content);
    wipe_json(tree);
    return record;
  }
  record.title = record.id;
  if (content != RecordContent::Listing) record.notes = utf8_lossy(text);
  return record;
}

VaultRecord record_from_document(const VaultItemDto& item, std::span<const std::uint8_t> plaintext) {
  SecretBuffer padded(plaintext.size() + RecordDocumentReader::kPadding);
  std::copy(plaintext.begin(), plaintext.end(), padded.data());
  RecordDocumentReader reader;
  return reader.read(item, padded.span().first(plaintext.size()));
}

Json record_document_json(const VaultRecord& record) {
  if (record.document_is_json) {
    Json document;
    if (read_json_document(record.document.view(), document)) return document;
  }
  return substitute_object(record.id, record.document.view());
}

}  // namespace quelvar
