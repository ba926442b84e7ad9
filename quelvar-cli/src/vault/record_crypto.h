#pragma once
// The two sealed layers of a vault item, both AES-256-GCM with a 12-byte nonce and a
// 16-byte tag carried beside the ciphertext:
//   record key = open(vault key,  wrapped_record_key, key_nonce, key_auth_tag,
//                     "quelvar-record-key-wrap-v1:" A ":" I)
//   document   = open(record key, encrypted_blob, nonce, auth_tag,
//                     "quelvar-vault-record-v1:" A ":" I ":" V ":" T)
// A = account identifier, I = item id (both trimmed, ASCII letters lower-cased),
// V = version in decimal (values below 1 written as 1), T = canonical record type.
// Binding all four means an item moved to another account or id, re-versioned or
// relabelled no longer opens. Every writing client uses the same labels.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/bytes.h"
#include "core/result.h"
#include "foundation/secret_buffer.h"
#include "vault/vault_item.h"
#include "vault/vault_record.h"

namespace quelvar {

inline constexpr std::string_view kRecordKeyWrapLabel = "quelvar-record-key-wrap-v1:";
inline constexpr std::string_view kVaultRecordLabel = "quelvar-vault-record-v1:";

/// The canonical name (LOGIN, NOTE, CREDIT_CARD, PASSKEY, IDENTITY, DOCUMENT, CUSTOM)
/// of a record type as the service spells it (trimmed, ASCII upper-cased, aliases
/// CARD and ID accepted); nullopt when unknown or empty.
std::optional<std::string_view> canonical_record_type(std::string_view record_type);

/// Associated data of the record-key layer.
std::string record_key_associated_data(std::string_view account_id, std::string_view item_id);
/// Associated data of the record layer; canonical_type must already be canonical.
std::string vault_record_associated_data(std::string_view account_id, std::string_view item_id,
                                         std::int64_t version, std::string_view canonical_type);

/// The 32-byte vault key from the session's hexadecimal text (blanks around allowed).
Result<foundation::SecretBuffer> parse_vault_key(std::string_view vault_key_hex);

/// Opens items one after another with one cipher context and one document reader,
/// reusing its buffers from item to item: a vault of thousands of small records would
/// otherwise spend more on setting up and allocating than on decrypting. Its secret
/// buffers (the record key, the plaintext) are wiped at the end of each item, when
/// they grow and when the opener goes. The texts of the records it makes live in its
/// arena.
class RecordOpener {
 public:
  explicit RecordOpener(RecordContent content = RecordContent::Everything);
  ~RecordOpener();
  RecordOpener(const RecordOpener&) = delete;
  RecordOpener& operator=(const RecordOpener&) = delete;

  /// The arena holding the texts of every record opened so far; taking it ends the
  /// records' tie to the opener.
  RecordTexts take_texts();

  /// A copy of text in the arena, with the document reader's padding after it: for a
  /// ciphertext to be opened in place that lies where it may not be written.
  std::span<char> writable_copy(std::string_view text);

  /// Ends the current item, however it went: wipes its record key and its plaintext,
  /// which live only from their opening to the end of their item.
  void end_item();

 private:
  friend Result<foundation::ByteView> unwrap_record_key(RecordOpener&, foundation::ByteView, const VaultItemDto&, std::string_view);
  friend Result<VaultRecord> decrypt_vault_record(RecordOpener&, foundation::ByteView, const VaultItemDto&, std::string_view);
  friend Result<VaultRecord> decrypt_vault_record_in_place(RecordOpener&, foundation::ByteView, const VaultItemDto&,
                                                           std::span<char>, std::string_view);
  struct Buffers;
  std::unique_ptr<Buffers> buffers_;
};

/// Opens the item's record key (32 bytes) with the vault key. The key lives in the
/// opener until end_item.
Result<foundation::ByteView> unwrap_record_key(RecordOpener& opener, foundation::ByteView vault_key, const VaultItemDto& item,
                                   std::string_view account_id);

/// Opens the item's record with its record key and reads the document into a record
/// whose texts live in the opener's arena. The plaintext stays in the opener's buffer
/// until end_item.
Result<VaultRecord> decrypt_vault_record(RecordOpener& opener, foundation::ByteView record_key, const VaultItemDto& item,
                                         std::string_view account_id);

/// The same, opened where its ciphertext lies: `blob` is item.encrypted_blob's own
/// bytes, which its decoded bytes and then its plaintext overwrite (each is no longer
/// than the one before). The record's texts are views into blob (or into the opener's
/// arena), so blob must stay as long as the record, with RecordDocumentReader::kPadding
/// readable bytes after it, and be wiped when it goes.
Result<VaultRecord> decrypt_vault_record_in_place(RecordOpener& opener, foundation::ByteView record_key, const VaultItemDto& item,
                                                  std::span<char> blob, std::string_view account_id);

/// Every item opened in order, one after another: all records, or the first item's
/// error and nothing. The record keys and plaintexts live in buffers reused from item
/// to item and wiped as each item ends.
Result<VaultRecords> decrypt_vault_items(std::span<const VaultItemDto> items, const foundation::SecretBuffer& vault_key,
                                         std::string_view account_id,
                                         RecordContent content = RecordContent::Everything);
/// The same, using the items up: each record is opened where its ciphertext lies in
/// the answer, which the records then keep (and wipe when they go), so that a large
/// vault's plaintext takes no memory of its own. The list's memory is given back as
/// the records grow.
Result<VaultRecords> decrypt_vault_items(VaultItems&& items, const foundation::SecretBuffer& vault_key,
                                         std::string_view account_id,
                                         RecordContent content = RecordContent::Everything);

}  // namespace quelvar
