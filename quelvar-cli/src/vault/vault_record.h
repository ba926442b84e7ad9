#pragma once
// A decrypted vault record as the commands see it. Its texts are secrets: every string
// and the document are wiped when the record is released.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "crypto/secret_buffer.h"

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
  /// The decrypted document, byte for byte. Only the five texts above are read from
  /// it when the record is made; record_document_json (record_document.h) reads the
  /// whole of it for the few commands that show or share it.
  SecretString document;
  /// Whether document is one JSON document; if not, it stands in the record as the
  /// substitute object {"notes": its text, "title": id}.
  bool document_is_json = false;

  VaultRecord() = default;
  VaultRecord(VaultRecord&&) noexcept = default;
  VaultRecord& operator=(VaultRecord&&) noexcept = default;
  VaultRecord(const VaultRecord&) = delete;
  VaultRecord& operator=(const VaultRecord&) = delete;
  ~VaultRecord();
};

/// What a command reads of each record. A listing shows no secret, so its records
/// keep none: a large vault then costs a fraction of the memory.
enum class RecordContent {
  Everything,
  /// Every text, but not the document (which only the record's JSON form and a
  /// shared record show).
  Texts,
  /// id, record_type, version, title, username and url; password, notes and the
  /// document stay empty.
  Listing,
};

/// Overwrites every string value inside a JSON document before it is freed. The walk
/// keeps its own stack, so no nesting depth can exhaust the thread's.
void wipe_json(nlohmann::json& value);

}  // namespace quelvar
