#include "vault/vault_item.h"

#include <simdjson.h>

#include <optional>

#include "core/json_document.h"
#include "core/simdjson_document.h"
#include "core/text.h"

namespace quelvar {

namespace od = simdjson::ondemand;

// The answer itself, and simdjson's parser over it: the items' texts are views into
// the answer (a string with an escape sequence is unescaped into the parser's own
// buffer, so the parser stays only when some text lives there).
struct VaultItems::Storage {
  AnswerBuffer body;
  std::optional<od::parser> parser;
};

VaultItems::VaultItems() = default;
VaultItems::VaultItems(VaultItems&&) noexcept = default;
VaultItems& VaultItems::operator=(VaultItems&&) noexcept = default;
VaultItems::~VaultItems() = default;

std::optional<std::span<char>> VaultItems::writable_in_answer(std::string_view text) {
  if (!storage_) return std::nullopt;
  AnswerBuffer& body = storage_->body;
  const auto offset = offset_within(text, body.view());
  if (!offset) return std::nullopt;
  body.holds_secret();
  return std::span<char>(body.data() + *offset, text.size());
}

void VaultItems::discard_front(std::size_t count) {
  if (count == 0 || count >= items_.size()) return;
  if (items_.capacity() * sizeof(VaultItemDto) >= platform::LargeBlockAllocator<VaultItemDto>::kPagedFrom)
    platform::discard_pages(reinterpret_cast<char*>(items_.data()), count * sizeof(VaultItemDto));
}

void VaultItems::drop_list() { VaultItemList().swap(items_); }

namespace {

using foundation::Judging;
using foundation::JsonWording;
using foundation::OtherRoots;
using foundation::PositionalCount;

// An item's members; the array form gives the same values in this order. Unknown
// members are ignored, whatever their value.
constexpr foundation::JsonField kItemFields[] = {
    foundation::text_field<&VaultItemDto::id>("id"),
    foundation::text_field<&VaultItemDto::record_type>("record_type"),
    foundation::text_field<&VaultItemDto::encrypted_blob>("encrypted_blob"),
    foundation::text_field<&VaultItemDto::nonce>("nonce"),
    foundation::text_field<&VaultItemDto::auth_tag>("auth_tag"),
    foundation::text_field<&VaultItemDto::wrapped_record_key>("wrapped_record_key"),
    foundation::text_field<&VaultItemDto::key_nonce>("key_nonce"),
    foundation::text_field<&VaultItemDto::key_auth_tag>("key_auth_tag"),
    foundation::integer_field<&VaultItemDto::version>("version"),
};
constexpr foundation::JsonShape kItemShape{.expected = "struct VaultItemDto",
                                           .fields = kItemFields,
                                           .other_roots = OtherRoots::Positional,
                                           .positional_count = PositionalCount::All};
// The first shape problem in reading order is kept while reading goes on: a body that
// is not JSON at all is reported as such even after one.
constexpr foundation::JsonShape kAnswerShape =
    foundation::list_shape<VaultItemList>("a sequence", kItemShape, JsonWording::Fields, Judging::SyntaxFirst);

}  // namespace

// Reads storage.body, which has at least SIMDJSON_PADDING readable bytes past its end.
class VaultItemsReading {
 public:
  static Result<VaultItems> read(std::unique_ptr<VaultItems::Storage>& storage) {
    const std::string_view body = storage->body.view();
    od::parser& parser = storage->parser.emplace();
    if (auto error = parser.allocate(body.size(), kMaxJsonDepth + 1))
      return CliError::network(simdjson::error_message(error));

    VaultItems result;
    // An item (a record of a few hundred bytes) takes more answer text than this, so
    // the list rarely moves while it grows and is never reserved far beyond its size.
    constexpr std::size_t kSmallestUsualItem = 512;
    result.items_.reserve(body.size() / kSmallestUsualItem);
    foundation::JsonDecoder decoder(kAnswerShape, &result.items_);
    SimdjsonFeed feed(parser, decoder);
    switch (feed.read(body, body.size() + storage->body.read_past_end())) {
      case SimdjsonFeed::Outcome::NotJson: return CliError::network(feed.not_json_reason());
      // A wrong-type explanation quotes the answer: only a bounded piece of it.
      case SimdjsonFeed::Outcome::Refused: return CliError::api(clip_outside_text(decoder.error()));
      case SimdjsonFeed::Outcome::Read: break;
    }
    if (!feed.used_parser_buffer()) storage->parser.reset();  // its index is no longer needed
    result.storage_ = std::move(storage);
    return result;
  }

  static Result<VaultItems> read_taking(AnswerBuffer& body) {
    auto storage = std::make_unique<VaultItems::Storage>();
    storage->body = std::move(body);
    auto items = read(storage);
    if (!items) body = std::move(storage->body);
    return items;
  }
};

const std::size_t kVaultItemsReadPastEnd = simdjson::SIMDJSON_PADDING;

Result<VaultItems> read_vault_items(std::string_view body) {
  AnswerBuffer copy(body, kVaultItemsReadPastEnd);
  if (copy.size() != body.size()) return CliError::network(simdjson::error_message(simdjson::MEMALLOC));
  return read_vault_items_in_place(copy);
}

Result<VaultItems> read_vault_items_in_place(AnswerBuffer& body) {
  // The parser reads whole blocks: past the last byte it needs padding it may read
  // but never uses. A body received without that room is copied once to get it.
  if (body.read_past_end() < kVaultItemsReadPastEnd) {
    AnswerBuffer padded(body.view(), kVaultItemsReadPastEnd);
    if (padded.size() != body.size()) return CliError::network(simdjson::error_message(simdjson::MEMALLOC));
    auto items = VaultItemsReading::read_taking(padded);
    if (items) body.clear();
    return items;
  }
  return VaultItemsReading::read_taking(body);
}

}  // namespace quelvar
