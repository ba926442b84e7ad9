// libFuzzer target: a decrypted record document. Any device of the account can write
// one, so it is outside input like the service's answers: it is read into a record and
// printed as `list`, `list --json` and `get --field json` would.

#include "fuzz_support.h"
#include "vault/record_document.h"
#include "vault/record_output.h"

using namespace quelvar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  VaultItemDto item;
  item.id = "0b1f6a52-7c3e-4d91-8a2f-5e6d7c8b9a01";
  item.record_type = "LOGIN";
  item.version = 4;
  std::vector<VaultRecord> records;
  records.push_back(record_from_document(item, {data, size}));
  fuzz::check(!records.front().title.empty(), "a record without a title");
  (void)listing_text(records);
  (void)listing_json(records);
  std::string form = record_json_form(records.front());
  wipe_string(form);
  return 0;
}
