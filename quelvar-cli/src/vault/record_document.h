#pragma once
// Reading a decrypted record document into a VaultRecord. The document is normally a
// JSON object with string members "title", "username", "password", "url", "notes" or
// "content"; any other JSON value is kept as it is, and bytes that are not one JSON
// document (by the rules of core/json_document.h) are kept as text inside a substitute
// object {"notes", "title"}.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include <nlohmann/json.hpp>

#include "vault/vault_item.h"
#include "vault/vault_record.h"

namespace quelvar {

/// Reads the documents of many records one after another. It looks at only what a
/// record needs (the five texts, and whether the bytes are JSON at all) and builds no
/// tree; its working memory is reused from one document to the next and wiped when
/// the reader is destroyed.
class RecordDocumentReader {
 public:
  /// Bytes that must be readable after the end of each document handed to read():
  /// the parser reads whole blocks and ignores what lies past the end.
  static constexpr std::size_t kPadding = 64;

  RecordDocumentReader();
  ~RecordDocumentReader();
  RecordDocumentReader(const RecordDocumentReader&) = delete;
  RecordDocumentReader& operator=(const RecordDocumentReader&) = delete;

  /// The record for item whose decrypted document is `document`; kPadding bytes
  /// after it must be readable. Copies what it keeps; the caller still owns (and
  /// wipes) the plaintext.
  VaultRecord read(const VaultItemDto& item, std::span<const std::uint8_t> document,
                   RecordContent content = RecordContent::Everything);

 private:
  struct Parser;
  std::unique_ptr<Parser> parser_;
};

/// One document on its own (copied into a padded buffer first).
VaultRecord record_from_document(const VaultItemDto& item, std::span<const std::uint8_t> plaintext);

/// The record's document as a JSON value (objects with their members sorted by name):
/// the document itself, or the substitute object when it is not JSON. Holds secrets:
/// wipe_json it when done.
nlohmann::json record_document_json(const VaultRecord& record);

}  // namespace quelvar
