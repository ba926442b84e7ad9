#include "vault/record_output.h"

#include <cstdint>
#include <cstring>

#include "core/text.h"
#include "foundation/json_text.h"
#include "foundation/secret_buffer.h"
#include "crypto/secret_json_text.h"
#include "vault/record_document.h"

namespace quelvar {
namespace {

using foundation::append_json_string;

constexpr int kIndent = 2;

void append_string_member(std::string& out, const char* name, std::string_view text) {
  out += "  \"";
  out += name;
  out += "\": ";
  append_json_string(out, text);
  out += ",\n";
}

// Text made in blocks: a full block is handed to the sink and the next one starts in
// the same memory.
class BlockWriter {
 public:
  explicit BlockWriter(const ListingSink& sink) : sink_(sink) { out.reserve(kBlock + kBlock / 4); }

  std::string out;

  // Called after each record: hands the block on once it is full.
  void record_done() {
    if (out.size() >= kBlock) flush();
  }
  Result<void> finish() {
    if (!out.empty()) flush();
    return status_;
  }
  bool failed() const { return !status_.ok(); }

 private:
  static constexpr std::size_t kBlock = std::size_t{64} << 10;

  void flush() {
    if (status_) status_ = sink_(out);
    out.clear();
  }

  const ListingSink& sink_;
  Result<void> status_;
};

void listing_text_into(std::span<const VaultRecord> records, TextDestination destination, BlockWriter& writer) {
  std::string& out = writer.out;
  const bool terminal = destination == TextDestination::Terminal;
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
    writer.record_done();
    if (writer.failed()) return;
  }
}

void listing_json_into(std::span<const VaultRecord> records, BlockWriter& writer) {
  std::string& out = writer.out;
  if (records.empty()) {
    out += "[]\n";
    return;
  }
  // Written straight out rather than through a document tree: a large vault would
  // otherwise hold every summary twice. The members come in name order, as the
  // writer's sorted object type prints them.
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
    writer.record_done();
    if (writer.failed()) return;
  }
  out += "\n]\n";
}

}  // namespace

Result<void> write_listing_text(std::span<const VaultRecord> records, TextDestination destination,
                                const ListingSink& sink) {
  BlockWriter writer(sink);
  listing_text_into(records, destination, writer);
  return writer.finish();
}

Result<void> write_listing_json(std::span<const VaultRecord> records, const ListingSink& sink) {
  BlockWriter writer(sink);
  listing_json_into(records, writer);
  return writer.finish();
}

foundation::SecretString record_json_form(const VaultRecord& record) {
  const foundation::SecretString document = dump_json_secret(record_document_json(record), kIndent);
  // Reserved once for the worst case (every byte escaped as \u00XX, every document
  // line indented), so no partial copy of the secrets is left behind by a regrowth.
  std::size_t room = 256 + document.size() * (1 + kIndent);
  for (const std::string_view* text :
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
  return foundation::SecretString(std::move(out));
}

}  // namespace quelvar
