#include "vault/vault_record.h"

#include <vector>

namespace quelvar {

void wipe_json(nlohmann::json& value) {
  std::vector<nlohmann::json*> pending{&value};
  while (!pending.empty()) {
    nlohmann::json* next = pending.back();
    pending.pop_back();
    if (next->is_string()) {
      wipe_string(next->get_ref<std::string&>());
    } else if (next->is_structured()) {
      // Member names are const inside the object; the values are what hold secrets.
      for (auto& inner : *next) pending.push_back(&inner);
    }
  }
  value = nullptr;  // the library frees nested values without recursing
}

VaultRecord::~VaultRecord() {
  for (std::string* text : {&id, &record_type, &title, &username, &password, &url, &notes}) wipe_string(*text);
}

}  // namespace quelvar
