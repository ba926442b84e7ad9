#include "vault/record_output.h"

#include <nlohmann/json.hpp>

#include "core/text.h"
#include "crypto/secret_buffer.h"
#include "crypto/secret_json_text.h"
#include "vault/record_document.h"

namespace quelvar {
namespace {

using Json = nlohmann::json;

constexpr int kIndent = 2;

std::string dumped(const Json& value, int indent = -1) {
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// Appends text as a JSON string literal, byte for byte as the JSON writer prints it
// (control characters escaped, UTF-8 kept as it is). Text that is not UTF-8 goes
// through the writer itself, which replaces the invalid sequences.
void append_json_string(std::string& out, const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  if (!is_valid_utf8(text)) {
    out += dumped(Json(text));
    return;
  }
  out += '"';
  // Runs of bytes that need no escape are copied whole.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0x0f];
    }
  }
  out.append(text, run, text.size() - run);
  out += '"';
}

void append_string_member(std::string& out, const char* name, const std::string& text) {
  out += "  \"";
  out += name;
  out += "\": ";
  append_json_string(out, text);
  out += ",\n";
}

}  // namespace

std::string listing_text(const std::vector<VaultRecord>& records, ListingDestination destination) {
  std::size_t room = 0;
  for (const VaultRecord& record : records)
    room += 32 + record.id.size() + record.record_type.size() + record.title.size() + record.username.size();
  std::string out;
  out.reserve(room);
  const bool terminal = destination == ListingDestination::Terminal;
  auto append = [&](std::string_view text) {
    if (terminal) out += terminal_safe(text);
    else out += text;
  };
  for (const VaultRecord& record : records) {
    append(record.id);
    out += '\t';
    append(record.record_type);
    out += "\tv";
    out += std::to_string(record.version);
    out += '\t';
    append(record.title);
    out += '\t';
    append(record.username);
    out += '\n';
  }
  return out;
}

std::string listing_json(const std::vector<VaultRecord>& records) {
  if (records.empty()) return "[]\n";
  // Written straight out rather than through a document tree: a large vault would
  // otherwise hold every summary twice. The members come in name order, as the
  // writer's sorted object type prints them.
  std::size_t room = 2;
  for (const VaultRecord& record : records)
    room += 160 + record.id.size() + record.record_type.size() + record.title.size() + record.url.size() +
            record.username.size();
  std::string out;
  out.reserve(room);
  out += "[\n";
  for (const VaultRecord& record : records) {
    if (&record != &records.front()) out += ",\n";
    out += "  {\n    \"id\": ";
    append_json_string(out, record.id);
    out += ",\n    \"record_type\": ";
    append_json_string(out, record.record_type);
    out += ",\n    \"title\": ";
    append_json_string(out, record.title);
    out += ",\n    \"url\": ";
    append_json_string(out, record.url);
    out += ",\n    \"username\": ";
    append_json_string(out, record.username);
    out += ",\n    \"version\": ";
    out += std::to_string(record.version);
    out += "\n  }";
  }
  out += "\n]\n";
  return out;
}

SecretString record_json_form(const VaultRecord& record) {
  nlohmann::json tree = record_document_json(record);
  const SecretString document = dump_json_secret(tree, kIndent);
  wipe_json(tree);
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
  for (const char c : document.view()) {
    out += c;
    if (c == '\n') out.append(kIndent, ' ');
  }
  out += "\n}\n";
  return SecretString(std::move(out));
}

}  // namespace quelvar
