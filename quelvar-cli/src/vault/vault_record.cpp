#include "vault/vault_record.h"

#include "crypto/secret_buffer.h"

namespace quelvar {

void wipe_json(nlohmann::json& value) {
  if (value.is_string()) {
    wipe_string(value.get_ref<std::string&>());
  } else if (value.is_object()) {
    // Member names are const inside the object; the values are what hold secrets.
    for (auto& member : value) wipe_json(member);
  } else if (value.is_array()) {
    for (auto& element : value) wipe_json(element);
  }
  value = nullptr;
}

VaultRecord::~VaultRecord() {
  for (std::string* text : {&id, &record_type, &title, &username, &password, &url, &notes}) wipe_string(*text);
  wipe_json(raw_json);
}

}  // namespace quelvar
