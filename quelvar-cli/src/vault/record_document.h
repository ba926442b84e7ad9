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

#include "crypto/secret_json_text.h"
#include "vault/vault_item.h"
#include "vault/vault_record.h"

namespace quelvar {

/// Reads the documents of many records one after another. It looks at only what a
/// record needs (the five texts, and whether the bytes are JSON at all) and builds no
/// tree. The parser indexes the document where it lies and is never handed its text:
/// strings are taken where they stand in the document, and the few with an escape are
/// decoded into a buffer of the reader's own, wiped after each document. The texts a
/// record keeps are copied into the arena it is given, unless the document stays.
class RecordDocumentReader {
 public:
  /// Bytes that must be readable after the end of each document handed to read():
  /// the parser reads whole blocks and ignores what lies past the end.
  static const std::size_t kPadding;

  /// How long the document and the item's texts handed to read() stay where they are.
  enum class Place {
    /// Only for the call: the record's texts are copied into the arena.
    Borrowed,
    /// As long as the record (the items answer the record was opened in): the texts
    /// that lie in them are taken where they stand, only the others are copied.
    Kept,
  };

  RecordDocumentReader();
  ~RecordDocumentReader();
  RecordDocumentReader(const RecordDocumentReader&) = delete;
  RecordDocumentReader& operator=(const RecordDocumentReader&) = delete;

  /// The record for item whose decrypted document is `document`; kPadding bytes
  /// after it must be readable. What the record keeps and does not find in a kept
  /// place is copied into texts; the caller still owns (and wipes) the plaintext.
  VaultRecord read(const VaultItemDto& item, std::span<const std::uint8_t> document, RecordTexts& texts,
                   RecordContent content = RecordContent::Everything, Place place = Place::Borrowed);

 private:
  struct Parser;
  std::unique_ptr<Parser> parser_;
};

/// One document on its own (copied into a padded buffer first), as a vault of one.
VaultRecords record_from_document(const VaultItemDto& item, std::span<const std::uint8_t> plaintext);

/// A record document as a JSON value: every string in wiped memory.
using RecordDocumentJson = SecretJsonReading;

/// The record's document as a JSON value (objects with their members sorted by name):
/// the document itself, or the substitute object when it is not JSON. It is read
/// into wiping strings, so no copy of a secret outlives it unwiped.
RecordDocumentJson record_document_json(const VaultRecord& record);

}  // namespace quelvar
