#pragma once
// A decrypted vault record as the commands see it. Its texts are secrets: every string
// and the parsed document are wiped when the record is released.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace quelvar {

struct VaultRecord {
  std::string id;
  std::string record_type;  // exactly as the service sent it
  std::int64_t version = 0;
  std::string title;
  std::string username;
  std::string password;
  std::string url;
  std::string notes;
  nlohmann::json raw_json;

  VaultRecord() = default;
  VaultRecord(VaultRecord&&) noexcept = default;
  VaultRecord& operator=(VaultRecord&&) noexcept = default;
  VaultRecord(const VaultRecord&) = delete;
  VaultRecord& operator=(const VaultRecord&) = delete;
  ~VaultRecord();
};

/// Overwrites every string value inside a JSON document before it is freed.
void wipe_json(nlohmann::json& value);

}  // namespace quelvar
