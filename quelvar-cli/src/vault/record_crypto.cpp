#include "vault/record_crypto.h"

#include <algorithm>
#include <array>
#include <utility>

#include "foundation/white_space.h"
#include "core/crypto_error.h"
#include "core/text.h"
#include "crypto/aead.h"
#include "crypto/codec.h"
#include "foundation/wiping_allocator.h"
#include "vault/record_document.h"

namespace quelvar {
namespace {

constexpr std::size_t kRecordKeySize = 32;
constexpr std::size_t kVaultKeySize = 32;

struct RecordTypeSpelling {
  std::string_view spelling;
  std::string_view canonical;
};
constexpr std::array<RecordTypeSpelling, 9> kRecordTypes = {{
    {"LOGIN", "LOGIN"},
    {"NOTE", "NOTE"},
    {"CREDIT_CARD", "CREDIT_CARD"},
    {"CARD", "CREDIT_CARD"},
    {"PASSKEY", "PASSKEY"},
    {"IDENTITY", "IDENTITY"},
    {"ID", "IDENTITY"},
    {"DOCUMENT", "DOCUMENT"},
    {"CUSTOM", "CUSTOM"},
}};

// Text with white space trimmed at both ends. Members almost never have any, and a
// text that starts and ends with a printable ASCII character has none to trim (every
// other white-space character is outside ASCII), so the usual text skips the decoding.
std::string_view trimmed(std::string_view text) {
  const auto plain = [](char c) { return static_cast<unsigned char>(c) > ' ' && static_cast<unsigned char>(c) < 0x80; };
  if (!text.empty() && plain(text.front()) && plain(text.back())) return text;
  return foundation::trim_white_space(text);
}

void append_folded(std::string& out, std::string_view text) {
  text = trimmed(text);
  const std::size_t start = out.size();
  out.resize(start + text.size());
  ascii_lower_into(text, out.data() + start);
}

// The identity part shared by both associated-data strings: "A:I", both trimmed and
// their ASCII letters lower-cased.
void append_folded_identity(std::string& out, std::string_view account_id, std::string_view item_id) {
  append_folded(out, account_id);
  out += ':';
  append_folded(out, item_id);
}

// ":V:T", the end of the record layer's "A:I:V:T".
void append_version_and_type(std::string& out, std::int64_t version, std::string_view canonical_type) {
  out += ':';
  out += std::to_string(version < 1 ? 1 : version);
  out += ':';
  out += canonical_type;
}

// A short base64 member decoded into fixed room: nonces, tags and wrapped keys are a
// few dozen bytes, and sizing a buffer for each cost more than decoding them. A longer
// text (only a faulty item has one) goes to a buffer that grows. None of it is secret.
class ShortField {
 public:
  ShortField() = default;
  ShortField(const ShortField&) = delete;  // bytes_ may point into room_
  ShortField& operator=(const ShortField&) = delete;

  bool decode(std::string_view text) {
    text = trimmed(text);
    if (text.size() / 4 * 3 <= room_.size()) {
      const auto size = base64_decode_into(text, room_);
      bytes_ = size ? foundation::ByteView(room_.data(), *size) : foundation::ByteView();
      return size.has_value();
    }
    const bool decoded = base64_decode_into(text, longer_);
    bytes_ = longer_;
    return decoded;
  }
  foundation::ByteView bytes() const { return bytes_; }

 private:
  std::array<std::uint8_t, 48> room_{};
  Bytes longer_;
  foundation::ByteView bytes_;
};

std::string aead_failure() { return CryptoError::plain(CryptoError::Kind::Aead).display(); }

std::string invalid_input(std::string detail) {
  return CryptoError::with_detail(CryptoError::Kind::InvalidInput, std::move(detail)).display();
}

}  // namespace

std::optional<std::string_view> canonical_record_type(std::string_view record_type) {
  // Services write the canonical spelling; anything else is folded first.
  for (const auto& entry : kRecordTypes)
    if (entry.spelling == record_type) return entry.canonical;
  const std::string folded = ascii_upper(trimmed(record_type));
  for (const auto& entry : kRecordTypes)
    if (entry.spelling == folded) return entry.canonical;
  return std::nullopt;
}

std::string record_key_associated_data(std::string_view account_id, std::string_view item_id) {
  std::string text(kRecordKeyWrapLabel);
  append_folded_identity(text, account_id, item_id);
  return text;
}

std::string vault_record_associated_data(std::string_view account_id, std::string_view item_id,
                                         std::int64_t version, std::string_view canonical_type) {
  std::string text(kVaultRecordLabel);
  append_folded_identity(text, account_id, item_id);
  append_version_and_type(text, version, canonical_type);
  return text;
}

Result<foundation::SecretBuffer> parse_vault_key(std::string_view vault_key_hex) {
  auto key = hex_decode_secret(foundation::trim_white_space(vault_key_hex));
  if (!key) return CliError::crypto("vault_key_hex inválida na sessão");
  if (key->size() != kVaultKeySize) return CliError::crypto("vault_key deve ter 32 bytes");
  return std::move(*key);
}

struct RecordOpener::Buffers {
  RecordContent content;
  Aes256GcmOpener aead;
  RecordDocumentReader documents;
  RecordTexts texts;
  Bytes sealed;  // what the service holds anyway: not secret
  ShortField wrapped_key, nonce, tag;
  std::string associated_data;
  // The account's part of the associated data, folded once: it is the same for every
  // item of a run.
  std::string account_seen, account_folded;
  foundation::SecretBuffer record_key;
  // How much of the record key and plaintext buffers the current item wrote: the part
  // end_item wipes.
  std::size_t record_key_written = 0, plaintext_written = 0;

  void start_associated_data(std::string_view label, std::string_view account_id, std::string_view item_id) {
    if (account_folded.empty() || account_seen != account_id) {
      account_seen.assign(account_id);
      account_folded.clear();
      append_folded(account_folded, account_id);
      account_folded += ':';
    }
    associated_data.assign(label);
    associated_data += account_folded;
    append_folded(associated_data, item_id);
  }
  foundation::SecretBuffer plaintext;

  static void make_room(foundation::SecretBuffer& buffer, std::size_t size) {
    if (buffer.size() < size) buffer = foundation::SecretBuffer(std::max(size, 2 * buffer.size()));
  }

  static Result<void> decode_sized(std::string_view text, const char* failure, ShortField& out, std::size_t expected,
                                   const char* size_message) {
    if (!out.decode(text)) return CliError::crypto(failure);
    if (out.bytes().size() != expected)
      return CliError::crypto(std::string(size_message) + std::to_string(expected) + " bytes, obteve " +
                              std::to_string(out.bytes().size()));
    return {};
  }
  Result<void> decode_nonce(std::string_view text, const char* failure) {
    return decode_sized(text, failure, nonce, kGcmNonceSize, "Nonce AES-GCM inválido: esperado ");
  }
  Result<void> decode_tag(std::string_view text, const char* failure) {
    return decode_sized(text, failure, tag, kGcmTagSize, "Auth tag AES-GCM inválido: esperado ");
  }

  // The record layer once its sealed bytes are decoded: opened into plaintext (which
  // may be sealed itself, for a record opened in place) and read.
  Result<VaultRecord> open_record(foundation::ByteView record_key, const VaultItemDto& item, std::string_view account_id,
                                  foundation::ByteView sealed_bytes, std::span<std::uint8_t> plaintext,
                                  RecordDocumentReader::Place place) {
    if (auto decoded = decode_nonce(item.nonce, "nonce base64 inválido"); !decoded) return std::move(decoded).error();
    if (auto decoded = decode_tag(item.auth_tag, "auth_tag base64 inválido"); !decoded) return std::move(decoded).error();
    const auto canonical_type = canonical_record_type(item.record_type);
    if (!canonical_type)
      return CliError::crypto("record_type inválido: " + invalid_input("Tipo de registro de cofre desconhecido"));

    start_associated_data(kVaultRecordLabel, account_id, item.id);
    append_version_and_type(associated_data, item.version, *canonical_type);
    if (!aead.open(record_key, nonce.bytes(), as_bytes(associated_data), sealed_bytes, tag.bytes(), plaintext))
      return CliError::crypto("decrypt_vault_record '" + clip_outside_text(item.id) + "': " + aead_failure());
    return documents.read(item, plaintext, texts, content, place);
  }
};

RecordOpener::RecordOpener(RecordContent content) : buffers_(std::make_unique<Buffers>()) {
  buffers_->content = content;
}
RecordOpener::~RecordOpener() = default;

RecordTexts RecordOpener::take_texts() { return std::move(buffers_->texts); }

std::span<char> RecordOpener::writable_copy(std::string_view text) {
  char* room = buffers_->texts.room(text.size() + RecordDocumentReader::kPadding);
  std::copy(text.begin(), text.end(), room);
  // The reader may read the padding: never memory nothing wrote.
  std::fill_n(room + text.size(), RecordDocumentReader::kPadding, ' ');
  return {room, text.size()};
}

void RecordOpener::end_item() {
  Buffers& buffers = *buffers_;
  foundation::wipe_memory(buffers.record_key.data(), std::exchange(buffers.record_key_written, 0));
  foundation::wipe_memory(buffers.plaintext.data(), std::exchange(buffers.plaintext_written, 0));
}

Result<foundation::ByteView> unwrap_record_key(RecordOpener& opener, foundation::ByteView vault_key,
                                               const VaultItemDto& item, std::string_view account_id) {
  RecordOpener::Buffers& buffers = *opener.buffers_;
  if (!buffers.wrapped_key.decode(item.wrapped_record_key)) return CliError::crypto("wrapped_record_key base64 inválido");
  if (auto nonce = buffers.decode_nonce(item.key_nonce, "key_nonce base64 inválido"); !nonce)
    return std::move(nonce).error();
  if (auto tag = buffers.decode_tag(item.key_auth_tag, "key_auth_tag base64 inválido"); !tag)
    return std::move(tag).error();

  buffers.start_associated_data(kRecordKeyWrapLabel, account_id, item.id);
  const foundation::ByteView wrapped = buffers.wrapped_key.bytes();
  RecordOpener::Buffers::make_room(buffers.record_key, wrapped.size());
  buffers.record_key_written = std::max(buffers.record_key_written, wrapped.size());
  const auto failure = [&item](const std::string& text) {
    return CliError::crypto("unwrap_record_key '" + clip_outside_text(item.id) + "': " + text);
  };
  if (!buffers.aead.open_with_kept_key(vault_key, buffers.nonce.bytes(), as_bytes(buffers.associated_data), wrapped,
                                       buffers.tag.bytes(), buffers.record_key.span()))
    return failure(aead_failure());
  if (wrapped.size() != kRecordKeySize) return failure(invalid_input("Tamanho de chave de registro inválido"));
  return foundation::ByteView(buffers.record_key.span().first(kRecordKeySize));
}

Result<VaultRecord> decrypt_vault_record(RecordOpener& opener, foundation::ByteView record_key,
                                         const VaultItemDto& item, std::string_view account_id) {
  RecordOpener::Buffers& buffers = *opener.buffers_;
  if (!base64_decode_into(trimmed(item.encrypted_blob), buffers.sealed))
    return CliError::crypto("encrypted_blob base64 inválido");
  RecordOpener::Buffers::make_room(buffers.plaintext, buffers.sealed.size() + RecordDocumentReader::kPadding);
  buffers.plaintext_written = std::max(buffers.plaintext_written, buffers.sealed.size());
  return buffers.open_record(record_key, item, account_id, buffers.sealed,
                             buffers.plaintext.span().first(buffers.sealed.size()), RecordDocumentReader::Place::Borrowed);
}

Result<VaultRecord> decrypt_vault_record_in_place(RecordOpener& opener, foundation::ByteView record_key,
                                                  const VaultItemDto& item, std::span<char> blob,
                                                  std::string_view account_id) {
  RecordOpener::Buffers& buffers = *opener.buffers_;
  const std::string_view text = trimmed(std::string_view(blob.data(), blob.size()));
  const auto place = blob.subspan(static_cast<std::size_t>(text.data() - blob.data()), text.size());
  const auto decoded = base64_decode_in_place(place);
  if (!decoded) return CliError::crypto("encrypted_blob base64 inválido");
  const std::span<std::uint8_t> sealed(reinterpret_cast<std::uint8_t*>(place.data()), *decoded);
  return buffers.open_record(record_key, item, account_id, sealed, sealed, RecordDocumentReader::Place::Kept);
}

namespace {

// Opens the item with a copy of its ciphertext, or, given the answer, where it lies
// there.
Result<VaultRecord> open_item(RecordOpener& opener, const foundation::SecretBuffer& vault_key, const VaultItemDto& item,
                              std::string_view account_id, VaultItems* answer) {
  auto record_key = unwrap_record_key(opener, vault_key, item, account_id);
  if (!record_key) return std::move(record_key).error();
  if (!answer) return decrypt_vault_record(opener, *record_key, item, account_id);
  auto blob = answer->writable_in_answer(item.encrypted_blob);
  if (!blob) blob = opener.writable_copy(item.encrypted_blob);
  return decrypt_vault_record_in_place(opener, *record_key, item, *blob, account_id);
}

// Items opened between two givings-back of the used-up items' memory: some hundreds
// of kilobytes of list each time.
constexpr std::size_t kItemsBetweenDiscards = 4096;

Result<VaultRecords> open_items(std::span<const VaultItemDto> items, const foundation::SecretBuffer& vault_key,
                                std::string_view account_id, RecordContent content, VaultItems* answer) {
  VaultRecordList records;
  records.reserve(items.size());
  RecordOpener opener(content);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const VaultItemDto& item = items[i];
    // On failure the opener's arena and buffers wipe themselves, as does the answer.
    auto record = open_item(opener, vault_key, item, account_id, answer);
    opener.end_item();
    if (!record) return std::move(record).error();
    records.push_back(*record);
    if (answer && (i + 1) % kItemsBetweenDiscards == 0) answer->discard_front(i + 1);
  }
  if (!answer) return VaultRecords(std::move(records), opener.take_texts());
  answer->drop_list();
  return VaultRecords(std::move(records), opener.take_texts(), std::move(*answer));
}

}  // namespace

Result<VaultRecords> decrypt_vault_items(std::span<const VaultItemDto> items, const foundation::SecretBuffer& vault_key,
                                         std::string_view account_id, RecordContent content) {
  return open_items(items, vault_key, account_id, content, nullptr);
}

Result<VaultRecords> decrypt_vault_items(VaultItems&& items, const foundation::SecretBuffer& vault_key,
                                         std::string_view account_id, RecordContent content) {
  VaultItems answer = std::move(items);
  return open_items(answer.items(), vault_key, account_id, content, &answer);
}

}  // namespace quelvar
