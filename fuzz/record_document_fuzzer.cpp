// libFuzzer target: a decrypted record document, differential. Any device of the
// account can write one, so it is outside input like the service's answers. The
// record reader takes its texts with simdjson and falls back on the general JSON
// reader; the general reader's tree, read here on its own, must say the same: the
// document is JSON exactly when the reader says so, and the record's texts are the
// tree's members. The record is then printed as `list`, `list --json` and
// `get --field json` would.

#include "core/json_document.h"
#include "fuzz_support.h"
#include "vault/record_document.h"
#include "vault/record_output.h"

using namespace quelvar;

namespace {

using nlohmann::json;

constexpr std::string_view kId = "0b1f6a52-7c3e-4d91-8a2f-5e6d7c8b9a01";

// The member when it is a string, else empty (absent, or of another type).
std::string_view text_member(const json& tree, const char* name) {
  if (!tree.is_object()) return {};
  const auto member = tree.find(name);
  return member != tree.end() && member->is_string() ? std::string_view(member->get_ref<const std::string&>())
                                                     : std::string_view();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  VaultItemDto item;
  item.id = kId;
  item.record_type = "LOGIN";
  item.version = 4;
  const VaultRecords records = record_from_document(item, {data, size});
  const VaultRecord& record = records[0];

  json tree;
  const bool is_json = read_json_document(fuzz::as_text(data, size), tree);
  fuzz::check(record.document_is_json == is_json, "the record reader and the general reader disagree on JSON");
  if (is_json) {
    const std::string_view title = text_member(tree, "title");
    const std::string_view notes = text_member(tree, "notes");
    fuzz::check(record.title == (title.empty() ? kId : title), "the title differs from the general reader's");
    fuzz::check(record.username == text_member(tree, "username"), "the username differs from the general reader's");
    fuzz::check(record.password == text_member(tree, "password"), "the password differs from the general reader's");
    fuzz::check(record.url == text_member(tree, "url"), "the url differs from the general reader's");
    fuzz::check(record.notes == (notes.empty() ? text_member(tree, "content") : notes),
                "the notes differ from the general reader's");
    wipe_json(tree);
  } else {
    fuzz::check(record.title == kId, "a record that is not JSON without its id as title");
  }
  (void)write_listing_text(records, TextDestination::Terminal, fuzz::discard_listing);
  (void)write_listing_json(records, fuzz::discard_listing);
  (void)record_json_form(record);
  (void)record_document_json(record);
  return 0;
}
