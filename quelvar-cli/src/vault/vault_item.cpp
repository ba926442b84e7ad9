#include "vault/vault_item.h"

#include <simdjson.h>

#include <algorithm>
#include <optional>

#include "core/json_array_elements.h"
#include "core/json_document.h"
#include "core/simdjson_document.h"
#include "core/text.h"

namespace quelvar {

namespace od = simdjson::ondemand;

// The answer itself, and where the texts with an escape sequence were unescaped: the
// items' other texts are views into the answer. A whole answer read at once has them
// in simdjson's parser's own buffer, already sized for the answer (so the parser stays
// only when some text lives there); one read while it arrived, in blocks of its own.
struct VaultItems::Storage {
  AnswerBuffer body;
  std::optional<od::parser> parser;
  std::vector<std::unique_ptr<std::uint8_t[]>> unescaped;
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

// An item (a record of a few hundred bytes) takes more answer text than this, so the
// list rarely moves while it grows and is never reserved far beyond its size.
constexpr std::size_t kSmallestUsualItem = 512;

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

// The reading of one arriving answer: the elements found so far went through the
// decoder one by one, each parsed as a document of its own by a parser whose few
// kilobytes stay in the cache.
struct ArrivingVaultItems::Reading {
  JsonArrayElements elements;
  od::parser parser;
  VaultItemList items;
  foundation::JsonDecoder decoder{kAnswerShape, &items};
  // Texts with an escape sequence are unescaped here (the parser's own buffer serves
  // the next element); a block is used from its start up to unescaped_end.
  std::vector<std::unique_ptr<std::uint8_t[]>> unescaped;
  std::uint8_t* unescaped_end = nullptr;
  std::size_t unescaped_room = 0;
  const char* body = nullptr;  // where the body lies; every call must find it there
  bool strayed = false;        // the whole body is read again at the end

  bool read_element(std::string_view text, std::size_t readable) {
    if (parser.capacity() < text.size()) {
      constexpr std::size_t kFirstCapacity = 16 << 10;
      const std::size_t capacity = std::max({text.size(), 2 * parser.capacity(), kFirstCapacity});
      if (parser.allocate(capacity, kMaxJsonDepth + 1)) return false;
    }
    // Unescaped text is never longer than its escaped form.
    if (const std::size_t needed = text.size() + simdjson::SIMDJSON_PADDING; unescaped_room < needed) {
      constexpr std::size_t kUnescapedBlock = 256 << 10;
      const std::size_t size = std::max(needed, kUnescapedBlock);
      unescaped.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(size));
      unescaped_end = unescaped.back().get();
      unescaped_room = size;
    }
    SimdjsonFeed feed(parser, decoder, unescaped_end);
    if (feed.read_element(text, readable) != SimdjsonFeed::Outcome::Read || feed.used_parser_buffer()) return false;
    // A faulty item fails the answer: the whole-body reader words it, after judging
    // the rest, without this one spending more on the items after it.
    if (decoder.holds_fault()) return false;
    unescaped_end += feed.unescaped_size();
    unescaped_room -= feed.unescaped_size();
    return true;
  }
};

ArrivingVaultItems::ArrivingVaultItems() : reading_(std::make_unique<Reading>()) {}
ArrivingVaultItems::~ArrivingVaultItems() = default;

void ArrivingVaultItems::read_arrived(std::string_view body, std::size_t declared_size) {
  // The parser reads a block past the end of what it parses: an element is read once
  // that much of what follows it has arrived.
  if (body.size() <= kVaultItemsReadPastEnd) return;
  read_up_to(body, body.size() - kVaultItemsReadPastEnd, body.size(), declared_size);
}

void ArrivingVaultItems::read_up_to(std::string_view body, std::size_t end, std::size_t readable_end,
                                    std::size_t declared_size) {
  Reading& reading = *reading_;
  if (reading.strayed) return;
  if (!reading.body) {
    reading.items.reserve(std::max(declared_size, body.size()) / kSmallestUsualItem);
    reading.body = body.data();
    reading.strayed = !reading.decoder.start_array();
  } else if (reading.body != body.data()) {
    reading.strayed = true;
  }
  if (reading.strayed) return;
  reading.elements.scan(body, end, [&](JsonArrayElements::Element element) {
    return reading.read_element(body.substr(element.offset, element.size), readable_end - element.offset);
  });
  reading.strayed = reading.elements.strayed();
}

Result<VaultItems> ArrivingVaultItems::finish(AnswerBuffer& body) {
  Reading& reading = *reading_;
  if (!reading.strayed && body.read_past_end() >= kVaultItemsReadPastEnd) {
    read_up_to(body.view(), body.size(), body.size() + body.read_past_end(), body.size());
    if (!reading.strayed && reading.elements.closed() && reading.decoder.end_array() && reading.decoder.finish()) {
      VaultItems result;
      result.items_ = std::move(reading.items);
      result.storage_ = std::make_unique<VaultItems::Storage>();
      result.storage_->body = std::move(body);
      result.storage_->unescaped = std::move(reading.unescaped);
      return result;
    }
  }
  reading_.reset();  // its part of the list goes before the whole body is read again
  return read_vault_items_in_place(body);
}

}  // namespace quelvar
