// libFuzzer target: the vault items answer, differential. The quick scanner may give
// up on any body, but what it accepts the general reader must accept with the same
// items; the reader the program uses (decode_vault_items) must agree with the general
// reader in every outcome, error text included. The items read are then opened under
// the fixed fuzz vault key (the seeds hold items sealed under it) and printed as
// `list` and `get --field json` would.

#include "fuzz_support.h"
#include "vault/record_crypto.h"
#include "vault/record_output.h"
#include "vault/vault_item.h"
#include "vault/vault_item_scanner.h"

using namespace quelvar;

namespace {

bool same_items(const std::vector<VaultItemDto>& a, const std::vector<VaultItemDto>& b) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = fuzz::as_text(data, size);

  const auto general = decode_vault_items_with_json_reader(body);
  if (const auto scanned = scan_plain_vault_items(body)) {
    fuzz::check(general.ok(), "the scanner accepts an answer the general reader refuses");
    fuzz::check(same_items(*scanned, *general), "the scanner and the general reader read different items");
  }
  auto items = decode_vault_items(body);
  fuzz::check(items.ok() == general.ok(), "decode_vault_items and the general reader disagree on acceptance");
  if (!items) {
    fuzz::check(items.error().category() == general.error().category() &&
                    items.error().message() == general.error().message(),
                "decode_vault_items and the general reader explain an error differently");
    return 0;
  }
  fuzz::check(same_items(*items, *general), "decode_vault_items and the general reader read different items");

  static const SecretBuffer key = fuzz::vault_key();
  auto records = decrypt_vault_items(std::move(*items), key, fuzz::kAccountId);
  if (!records) return 0;
  (void)listing_text(*records);
  (void)listing_json(*records);
  for (const VaultRecord& record : *records) {
    std::string form = record_json_form(record);
    wipe_string(form);
  }
  return 0;
}
