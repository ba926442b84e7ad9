#include "vault/vault_record.h"

#include <vector>

#include "foundation/secret_buffer.h"

namespace quelvar {

void wipe_json(nlohmann::json& value) {
  std::vector<nlohmann::json*> pending{&value};
  while (!pending.empty()) {
    nlohmann::json* next = pending.back();
    pending.pop_back();
    if (next->is_string()) {
      foundation::wipe_string(next->get_ref<std::string&>());
    } else if (next->is_structured()) {
      // Member names are const inside the object; the values are what hold secrets.
      for (auto& inner : *next) pending.push_back(&inner);
    }
  }
  value = nullptr;  // the library frees nested values without recursing
}

const VaultRecord& VaultRecords::add(const VaultRecord& record) {
  VaultRecord& kept = records_.emplace_back(record);
  for (std::string_view* text : {&kept.id, &kept.record_type, &kept.title, &kept.username, &kept.password, &kept.url,
                                 &kept.notes, &kept.document})
    *text = texts_.keep(*text);
  return kept;
}

}  // namespace quelvar
