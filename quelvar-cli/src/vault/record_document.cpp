#include "vault/record_document.h"

#include <simdjson.h>
#include "foundation/wipe_memory.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/utf8.h"
#include "core/json_document.h"
#include "core/simdjson_document.h"
#include "core/text.h"
#include "foundation/secret_buffer.h"
#include "foundation/wiping_allocator.h"

namespace quelvar {
namespace {

using foundation::JsonScalar;
using foundation::JsonType;
using foundation::Need;
using foundation::Repeat;

// One member a record takes a text from: the member's text when it is a string;
// numbers, booleans, objects, arrays and null count as absent, never turned into
// text. A repeated member counts by its last occurrence, as in the document tree that
// `get --field json` shows. A reader that reads its text in place hands over texts
// that stay where they are; for one that does not, the text is copied (into wiped
// memory).
class RecordMember final : public foundation::JsonValueSink {
 public:
  std::optional<std::string_view> text;
  bool copies = false;

  bool scalar(const JsonScalar& value) override {
    if (depth_ > 0) return true;
    if (value.type != JsonType::String) {
      text.reset();
    } else if (copies) {
      kept_.assign(value.text.data(), value.text.size());
      text = std::string_view(kept_.data(), kept_.size());
    } else {
      text = value.text;
    }
    return true;
  }
  bool start_object() override { return open(); }
  bool key(std::string_view) override { return true; }
  bool end_object() override { return --depth_, true; }
  bool start_array() override { return open(); }
  bool end_array() override { return --depth_, true; }

 private:
  bool open() {
    if (depth_++ == 0) text.reset();
    return true;
  }
  std::size_t depth_ = 0;
  foundation::WipingString kept_;
};

struct RecordMembers {
  RecordMember title, username, password, url, notes, content;

  explicit RecordMembers(bool copies) {
    for (RecordMember* member : {&title, &username, &password, &url, &notes, &content}) member->copies = copies;
  }
};

constexpr foundation::JsonField kRecordFields[] = {
    foundation::value_field<&RecordMembers::title>("title", Need::Optional, Repeat::LastWins),
    foundation::value_field<&RecordMembers::username>("username", Need::Optional, Repeat::LastWins),
    foundation::value_field<&RecordMembers::password>("password", Need::Optional, Repeat::LastWins),
    foundation::value_field<&RecordMembers::url>("url", Need::Optional, Repeat::LastWins),
    foundation::value_field<&RecordMembers::notes>("notes", Need::Optional, Repeat::LastWins),
    foundation::value_field<&RecordMembers::content>("content", Need::Optional, Repeat::LastWins),
};
// Any JSON document is a record document; only an object gives it texts.
constexpr foundation::JsonShape kRecordShape{.expected = "a record document",
                                             .fields = kRecordFields,
                                             .wording = foundation::JsonWording::FieldsWithoutValues,
                                             .other_roots = foundation::OtherRoots::Accepted};

// Where a record's texts go: into the arena, or, for a document that stays as long as
// the record, nowhere when they already lie in it.
class TextKeeper {
 public:
  TextKeeper(RecordTexts& texts, std::string_view document, bool in_place)
      : texts_(texts), document_(in_place ? document : std::string_view()) {}

  std::string_view operator()(std::string_view text) const {
    return offset_within(text, document_) ? text : texts_.keep(text);
  }

 private:
  RecordTexts& texts_;
  std::string_view document_;
};

void fill_texts(VaultRecord& record, const RecordMembers& members, RecordContent content, const TextKeeper& keep) {
  const auto text = [](const RecordMember& member) { return member.text.value_or(std::string_view()); };
  record.title = !text(members.title).empty() ? keep(text(members.title)) : record.id;
  record.username = keep(text(members.username));
  record.url = keep(text(members.url));
  if (content == RecordContent::Listing) return;
  record.password = keep(text(members.password));
  record.notes = keep(!text(members.notes).empty() ? text(members.notes) : text(members.content));
}

bool starts_an_object(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text[first] == '{';
}

}  // namespace

const std::size_t RecordDocumentReader::kPadding = simdjson::SIMDJSON_PADDING;

// simdjson's on-demand parser, set up once for the largest document so far. Its own
// buffers only ever hold positions: every string is read where it lies in the
// document, and a string with an escape is decoded into `decoded`, which belongs to
// this reader and is wiped after each document.
struct RecordDocumentReader::Parser {
  simdjson::ondemand::parser parser;
  std::size_t capacity = 0;  // the longest document the parser is sized for
  foundation::WipingBytes decoded;       // escaped strings of the current document, decoded
  std::size_t decoded_written = 0;

  ~Parser() { wipe_decoded(); }

  void wipe_decoded() {
    if (decoded_written > 0) foundation::wipe_memory(decoded.data(), decoded_written);
    decoded_written = 0;
  }

  bool make_room(std::size_t size) {
    if (decoded.size() < size + simdjson::SIMDJSON_PADDING) {
      wipe_decoded();
      decoded = foundation::WipingBytes();  // the old block is wiped as it goes
      decoded.resize(std::max(size + simdjson::SIMDJSON_PADDING, 2 * decoded.capacity()));
    }
    if (size <= capacity) return true;
    const std::size_t grown = std::max({size, 2 * capacity, std::size_t{4096}});
    if (parser.allocate(grown, kMaxJsonDepth + 1) != simdjson::SUCCESS) {
      capacity = 0;
      return false;
    }
    capacity = grown;
    return true;
  }

  // The quick reading: objects only, read where they lie. False for anything else,
  // which the general reader then judges.
  bool read(std::string_view text, RecordMembers& members) {
    if (!starts_an_object(text) || !make_room(text.size())) return false;
    foundation::JsonDecoder decoder(kRecordShape, &members);
    SimdjsonFeed feed(parser, decoder, decoded.data());
    const bool read = feed.read(text, text.size() + kPadding) == SimdjsonFeed::Outcome::Read;
    // The unescape stores whole blocks (up to the padding's size), so its writes reach
    // a block past the end of the last string it decoded. A string whose decoding
    // failed was written in part and left uncounted: it lies within the document's
    // length of the start.
    const std::size_t unescaped = feed.unescaped_size();
    const std::size_t reached = !read ? text.size() + kPadding : unescaped > 0 ? unescaped + kPadding : 0;
    decoded_written = std::min(reached, decoded.size());
    return read;
  }
};

RecordDocumentReader::RecordDocumentReader() : parser_(std::make_unique<Parser>()) {}
RecordDocumentReader::~RecordDocumentReader() = default;

VaultRecord RecordDocumentReader::read(const VaultItemDto& item, std::span<const std::uint8_t> document,
                                       RecordTexts& texts, RecordContent content, Place place) {
  const std::string_view text(reinterpret_cast<const char*>(document.data()), document.size());
  const bool kept = place == Place::Kept;
  const TextKeeper keep(texts, text, kept);
  VaultRecord record;
  record.id = kept ? item.id : texts.keep(item.id);
  record.record_type = kept ? item.record_type : texts.keep(item.record_type);
  record.version = item.version;
  if (content == RecordContent::Everything) record.document = keep(text);

  // Both readings keep the same rules (no NUL, no byte-order mark, nesting up to
  // kMaxJsonDepth) and fill the same table. The quick one takes objects only and
  // refuses a few that the general reader accepts, integers beyond 64 bits among
  // them, so its refusal is not the last word.
  {
    RecordMembers members(false);
    if (parser_->read(text, members)) {
      record.document_is_json = true;
      fill_texts(record, members, content, keep);
    }
  }
  parser_->wipe_decoded();
  if (record.document_is_json) return record;

  RecordMembers members(true);
  foundation::JsonDecoder decoder(kRecordShape, &members);
  if (decode_json_document<foundation::WipingString>(text, decoder)) {
    record.document_is_json = true;
    fill_texts(record, members, content, keep);
    return record;
  }
  record.title = record.id;
  if (content != RecordContent::Listing) {
    std::string notes = foundation::utf8_lossy(text);
    record.notes = texts.keep(notes);
    foundation::wipe_string(notes);
  }
  return record;
}

VaultRecords record_from_document(const VaultItemDto& item, std::span<const std::uint8_t> plaintext) {
  foundation::SecretBuffer padded(plaintext.size() + RecordDocumentReader::kPadding);
  std::copy(plaintext.begin(), plaintext.end(), padded.data());
  RecordDocumentReader reader;
  RecordTexts texts;
  VaultRecordList records;
  records.push_back(reader.read(item, padded.span().first(plaintext.size()), texts));
  return VaultRecords(std::move(records), std::move(texts));
}

RecordDocumentJson record_document_json(const VaultRecord& record) {
  RecordDocumentJson document;
  if (record.document_is_json && read_json_document(record.document, document)) return document;
  // The substitute object: the text, made valid UTF-8, as the notes.
  std::string notes = foundation::utf8_lossy(record.document);
  document = RecordDocumentJson::object();
  document["notes"] = foundation::WipingString(notes.data(), notes.size());
  document["title"] = foundation::WipingString(record.id.data(), record.id.size());
  foundation::wipe_string(notes);
  return document;
}

}  // namespace quelvar
