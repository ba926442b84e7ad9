#pragma once
// A decrypted vault record as the commands see it, and the records of one vault. A
// record's texts are secrets; they live where the VaultRecords that holds the record
// keeps them, and the record only points there: in the items answer itself, where each
// record was opened in the place of its ciphertext, or in the RecordTexts arena (texts
// that had to be unescaped or repaired, and records made by hand). Both are wiped when
// the records go.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/memory.h"
#include "vault/record_texts.h"
#include "vault/vault_item.h"

namespace quelvar {

struct VaultRecord {
  std::string_view id;
  std::string_view record_type;  // exactly as the service sent it
  std::int64_t version = 0;
  std::string_view title;
  std::string_view username;
  std::string_view password;
  std::string_view url;
  std::string_view notes;
  /// The decrypted document, byte for byte. Only the five texts above are read from
  /// it when the record is made; record_document_json (record_document.h) reads the
  /// whole of it for the few commands that show or share it.
  std::string_view document;
  /// Whether document is one JSON document; if not, it stands in the record as the
  /// substitute object {"notes": its text, "title": id}.
  bool document_is_json = false;
};

/// Records as they are made; a large vault's list gets pages of its own.
using VaultRecordList = std::vector<VaultRecord, platform::LargeBlockAllocator<VaultRecord>>;

/// The records of one vault in the service's order, with the answer and the arena
/// their texts live in. Moving it keeps every record's texts where they are.
class VaultRecords {
 public:
  VaultRecords() = default;
  VaultRecords(VaultRecordList records, RecordTexts texts, VaultItems answer = {})
      : answer_(std::move(answer)), texts_(std::move(texts)), records_(std::move(records)) {}
  VaultRecords(VaultRecords&&) noexcept = default;
  VaultRecords& operator=(VaultRecords&&) noexcept = default;

  /// Appends a record whose texts are copied into the arena (for records made by hand).
  const VaultRecord& add(const VaultRecord& record);

  /// Wipes every text and drops the records.
  void clear() {
    records_.clear();
    texts_.clear();
    answer_ = VaultItems();
  }

  std::span<const VaultRecord> all() const { return records_; }
  operator std::span<const VaultRecord>() const { return records_; }
  auto begin() const { return records_.begin(); }
  auto end() const { return records_.end(); }
  std::size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  const VaultRecord& operator[](std::size_t i) const { return records_[i]; }

 private:
  VaultItems answer_;
  RecordTexts texts_;
  VaultRecordList records_;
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
