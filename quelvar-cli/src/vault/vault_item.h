#pragma once
// VaultItemDto: one encrypted vault item as the service lists it, and the reader of the
// items answer. The answer is a JSON array whose elements are objects with the nine
// members below (unknown members ignored, a repeated member refused) or arrays of
// exactly nine values in the same order. Byte strings are base64 text, decoded later.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "api/answer_buffer.h"
#include "api/arriving_body.h"
#include "platform/memory.h"
#include "core/result.h"

namespace quelvar {

/// The texts are views: into the VaultItems that read them, or into strings the
/// maker of the item keeps alive.
struct VaultItemDto {
  std::string_view id;
  std::string_view record_type;
  std::string_view encrypted_blob;
  std::string_view nonce;
  std::string_view auth_tag;
  std::string_view wrapped_record_key;
  std::string_view key_nonce;
  std::string_view key_auth_tag;
  std::int64_t version = 0;
};

/// The items of one answer as they are read; a large vault's list gets pages of its own.
using VaultItemList = std::vector<VaultItemDto, platform::LargeBlockAllocator<VaultItemDto>>;

/// The items of one answer, in answer order. Their texts are views into the answer,
/// which this object owns (with the few texts that had to be unescaped).
class VaultItems {
 public:
  VaultItems();
  VaultItems(VaultItems&&) noexcept;
  VaultItems& operator=(VaultItems&&) noexcept;
  ~VaultItems();

  std::span<const VaultItemDto> items() const { return items_; }

  /// The bytes of `text` where they lie in the answer, for a reader that decodes them
  /// in place; nullopt for a text that lies elsewhere (one that had to be unescaped).
  /// From then on the answer is wiped before it goes, as it may hold plaintext.
  std::optional<std::span<char>> writable_in_answer(std::string_view text);

  /// Declares the first `count` items used up: the list's memory they alone fill is
  /// given back where it has pages of its own. Those items must not be read again;
  /// their texts stay, as does the answer.
  void discard_front(std::size_t count);
  /// Gives back the whole list; the answer and the texts stay.
  void drop_list();

 private:
  struct Storage;
  std::unique_ptr<Storage> storage_;
  VaultItemList items_;
  friend class VaultItemsReading;
  friend class ArrivingVaultItems;
};

/// Reads the whole items answer. A body that is not one JSON document (a NUL byte, a
/// byte-order mark, nesting deeper than kMaxJsonDepth and integers beyond 64 bits
/// included) is a Network error carrying the parser's text (callers substitute the
/// transport's own wording); a document of the wrong shape is an Api error such as
/// "missing field `nonce`", "duplicate field `id`" or "invalid type: floating point
/// `3.0`, expected i64", for the first problem in reading order. Syntax is judged over
/// the whole body before shape.
Result<VaultItems> read_vault_items(std::string_view body);

/// Readable bytes the reader needs after the end of a body it reads in place: it
/// reads whole blocks and ignores what lies past the end.
extern const std::size_t kVaultItemsReadPastEnd;

/// The same without a copy of the body, when body was received with at least
/// kVaultItemsReadPastEnd readable bytes after it (otherwise it is copied once). On
/// success the items take the body over (body is left empty); on failure body is left
/// as it was.
Result<VaultItems> read_vault_items_in_place(AnswerBuffer& body);

/// Reads the items answer while it arrives (api/arriving_body.h): each item as soon
/// as it is whole, so that reading ends close to when the last byte comes, and no
/// index of the whole answer is ever built. Its outcome is always the one
/// read_vault_items_in_place gives for the whole body: an answer that is anything but
/// a plain array of well-formed items is read again, whole, by that reader once the
/// transfer has ended, and it judges and words every fault in its order.
class ArrivingVaultItems final : public ArrivingBodyReader {
 public:
  ArrivingVaultItems();
  ~ArrivingVaultItems();
  ArrivingVaultItems(const ArrivingVaultItems&) = delete;
  ArrivingVaultItems& operator=(const ArrivingVaultItems&) = delete;

  void read_arrived(std::string_view body, std::size_t declared_size) override;
  /// Once the transfer has ended and its answer judged a success: the items of the
  /// whole body, which every earlier call saw the beginning of where it lies. As
  /// read_vault_items_in_place(body), whose taking over and leaving of body it shares.
  Result<VaultItems> finish(AnswerBuffer& body);

 private:
  struct Reading;
  void read_up_to(std::string_view body, std::size_t end, std::size_t readable_end, std::size_t declared_size);
  std::unique_ptr<Reading> reading_;
};

}  // namespace quelvar
