#include "vault/record_output.h"

#include <nlohmann/json.hpp>

#include "crypto/secret_buffer.h"

namespace quelvar {
namespace {

using Json = nlohmann::json;

constexpr int kIndent = 2;

std::string dumped(const Json& value, int indent = -1) {
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// A JSON string literal for text that may be secret; the temporary value is wiped.
void append_string_member(std::string& out, const char* name, const std::string& text) {
  Json value(text);
  std::string literal = dumped(value);
  out += "  \"";
  out += name;
  out += "\": ";
  out += literal;
  out += ",\n";
  wipe_string(literal);
  wipe_string(value.get_ref<std::string&>());
}

}  // namespace

std::string listing_text(const std::vector<VaultRecord>& records) {
  std::string out;
  for (const VaultRecord& record : records) {
    out += record.id;
    out += '\t';
    out += record.record_type;
    out += "\tv";
    out += std::to_string(record.version);
    out += '\t';
    out += record.title;
    out += '\t';
    out += record.username;
    out += '\n';
  }
  return out;
}

std::string listing_json(const std::vector<VaultRecord>& records) {
  Json listing = Json::array();
  listing.get_ref<Json::array_t&>().reserve(records.size());
  for (const VaultRecord& record : records) {
    // The object type keeps members sorted by name, which is the order printed.
    listing.push_back(Json{{"id", record.id},
                           {"record_type", record.record_type},
                           {"title", record.title},
                           {"url", record.url},
                           {"username", record.username},
                           {"version", record.version}});
  }
  std::string out = dumped(listing, kIndent);
  out += '\n';
  wipe_json(listing);
  return out;
}

std::string record_json_form(const VaultRecord& record) {
  std::string document = dumped(record.raw_json, kIndent);
  // Reserved once for the worst case (every byte escaped as \u00XX, every document
  // line indented), so no partial copy of the secrets is left behind by a regrowth.
  std::size_t room = 256 + document.size() * (1 + kIndent);
  for (const std::string* text :
       {&record.id, &record.record_type, &record.title, &record.username, &record.password, &record.url, &record.notes})
    room += text->size() * 6;
  std::string out;
  out.reserve(room);

  out += "{\n";
  append_string_member(out, "id", record.id);
  append_string_member(out, "record_type", record.record_type);
  out += "  \"version\": " + std::to_string(record.version) + ",\n";
  append_string_member(out, "title", record.title);
  append_string_member(out, "username", record.username);
  append_string_member(out, "password", record.password);
  append_string_member(out, "url", record.url);
  append_string_member(out, "notes", record.notes);
  out += "  \"raw_json\": ";
  // The document is nested one level deeper: every line after its first gets the
  // extra indentation. A line feed never occurs inside a JSON string literal.
  for (const char c : document) {
    out += c;
    if (c == '\n') out.append(kIndent, ' ');
  }
  wipe_string(document);
  out += "\n}\n";
  return out;
}

}  // namespace quelvar
