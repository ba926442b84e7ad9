// libFuzzer target: the vault items answer, differential. The program has one reader
// of it (simdjson's on-demand parser, read_vault_items); the general JSON reader of
// core/json_document.h judges the same bytes independently:
//   - an answer read, or refused for its shape (Api), must be one JSON document for
//     the general reader too, and the items read must be exactly what its tree holds;
//   - reading from a copy, reading in place (the body's own capacity as padding) and
//     reading while the body arrives in pieces must agree in every outcome, error
//     text included.
// The items read are then opened under the fixed fuzz vault key (the seeds hold items
// sealed under it), from copies of their ciphertext and where it lies in the answer:
// both must give the same records or the same error. The records are printed as
// `list` and `get --field json` would.

#include <array>

#include "core/json_document.h"
#include "fuzz_support.h"
#include "vault/record_crypto.h"
#include "vault/record_output.h"
#include "vault/vault_item.h"

using namespace quelvar;

namespace {

using nlohmann::json;

constexpr std::array<const char*, 9> kFields = {"id",        "record_type",        "encrypted_blob",
                                                "nonce",     "auth_tag",           "wrapped_record_key",
                                                "key_nonce", "key_auth_tag",       "version"};

bool same_items(std::span<const VaultItemDto> a, std::span<const VaultItemDto> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const VaultItemDto& x = a[i];
    const VaultItemDto& y = b[i];
    if (x.id != y.id || x.record_type != y.record_type || x.encrypted_blob != y.encrypted_blob ||
        x.nonce != y.nonce || x.auth_tag != y.auth_tag || x.wrapped_record_key != y.wrapped_record_key ||
        x.key_nonce != y.key_nonce || x.key_auth_tag != y.key_auth_tag || x.version != y.version)
      return false;
  }
  return true;
}

std::string_view text_of(const VaultItemDto& item, std::size_t field) {
  const std::string_view texts[] = {item.id,       item.record_type,        item.encrypted_blob,
                                    item.nonce,    item.auth_tag,           item.wrapped_record_key,
                                    item.key_nonce, item.key_auth_tag};
  return texts[field];
}

// One field of the tree against the item read: a string, or the version as a 64-bit integer.
bool field_matches(const json& value, const VaultItemDto& item, std::size_t field) {
  if (field == 8) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>() == static_cast<std::uint64_t>(item.version);
    return value.is_number_integer() && value.get<std::int64_t>() == item.version;
  }
  return value.is_string() && value.get_ref<const std::string&>() == text_of(item, field);
}

// The items as the general reader's tree holds them.
bool tree_holds(const json& tree, std::span<const VaultItemDto> items) {
  if (!tree.is_array() || tree.size() != items.size()) return false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const json& element = tree[i];
    for (std::size_t field = 0; field < kFields.size(); ++field) {
      if (element.is_array()) {
        if (element.size() != kFields.size() || !field_matches(element[field], items[i], field)) return false;
      } else {
        const auto member = element.find(kFields[field]);
        if (!element.is_object() || member == element.end() || !field_matches(*member, items[i], field)) return false;
      }
    }
  }
  return true;
}

bool same_error(const CliError& a, const CliError& b) {
  return a.category() == b.category() && a.message() == b.message();
}

bool same_records(const VaultRecords& a, const VaultRecords& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const VaultRecord& x = a[i];
    const VaultRecord& y = b[i];
    if (x.id != y.id || x.record_type != y.record_type || x.version != y.version || x.title != y.title ||
        x.username != y.username || x.password != y.password || x.url != y.url || x.notes != y.notes ||
        x.document != y.document || x.document_is_json != y.document_is_json)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = fuzz::as_text(data, size);

  auto items = read_vault_items(body);
  AnswerBuffer exact(body, 0);  // no read-ahead room: the reader must make room for its padding
  auto in_place = read_vault_items_in_place(exact);
  fuzz::check(items.ok() == in_place.ok(), "reading a copy and reading in place disagree on acceptance");
  if (items) fuzz::check(same_items(items->items(), in_place->items()), "reading in place reads other items");
  else fuzz::check(same_error(items.error(), in_place.error()), "reading in place explains an error differently");

  // The pieces' size comes from the input, so that every cut is tried somewhere.
  AnswerBuffer arrived(body, kVaultItemsReadPastEnd);
  const std::size_t piece = size ? 1 + data[size / 2] % 61 : 1;
  ArrivingVaultItems arriving;
  for (std::size_t end = piece; end < arrived.size(); end += piece) arriving.read_arrived(arrived.view().substr(0, end), 0);
  auto as_arrived = arriving.finish(arrived);
  fuzz::check(items.ok() == as_arrived.ok(), "reading as it arrives disagrees on acceptance");
  if (items) fuzz::check(same_items(items->items(), as_arrived->items()), "reading as it arrives reads other items");
  else fuzz::check(same_error(items.error(), as_arrived.error()), "reading as it arrives explains an error differently");

  if (!items && items.error().category() != ErrorCategory::Api) return 0;
  json tree;
  fuzz::check(read_json_document(body, tree), "an answer read or judged by shape is not JSON to the general reader");
  if (!items) return 0;
  fuzz::check(tree_holds(tree, items->items()), "the items read differ from the general reader's tree");

  static const foundation::SecretBuffer key = fuzz::vault_key();
  auto records = decrypt_vault_items(items->items(), key, fuzz::kAccountId);
  const auto opened_in_place = decrypt_vault_items(std::move(*in_place), key, fuzz::kAccountId);
  fuzz::check(records.ok() == opened_in_place.ok(), "opening in place and opening copies disagree on acceptance");
  if (!records) {
    fuzz::check(same_error(records.error(), opened_in_place.error()), "opening in place explains an error differently");
    return 0;
  }
  fuzz::check(same_records(*records, *opened_in_place), "opening in place makes other records");
  (void)write_listing_text(*records, TextDestination::Terminal, fuzz::discard_listing);
  (void)write_listing_json(*records, fuzz::discard_listing);
  for (const VaultRecord& record : *records) (void)record_json_form(record);
  return 0;
}
