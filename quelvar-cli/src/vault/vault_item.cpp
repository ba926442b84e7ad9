#include "vault/vault_item.h"

#include <array>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/text.h"
#include "vault/vault_item_scanner.h"

namespace quelvar {
namespace {

using Json = nlohmann::json;

// Members in declaration order; the array form takes its values in the same order.
constexpr std::array<std::string_view, 9> kFieldNames = {
    "id", "record_type", "encrypted_blob", "nonce", "auth_tag", "wrapped_record_key", "key_nonce", "key_auth_tag",
    "version"};
constexpr int kVersionField = 8;
constexpr int kNoField = -1;

std::string* text_field(VaultItemDto& item, int field) {
  switch (field) {
    case 0: return &item.id;
    case 1: return &item.record_type;
    case 2: return &item.encrypted_blob;
    case 3: return &item.nonce;
    case 4: return &item.auth_tag;
    case 5: return &item.wrapped_record_key;
    case 6: return &item.key_nonce;
    case 7: return &item.key_auth_tag;
    default: return nullptr;
  }
}

int field_index(std::string_view name) {
  for (std::size_t i = 0; i < kFieldNames.size(); ++i)
    if (kFieldNames[i] == name) return static_cast<int>(i);
  return kNoField;
}

std::string json_quoted(std::string_view text) {
  // Wrong-type messages quote the offending text the way JSON writes a string.
  return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// SAX reader for the items answer. It builds the items while the parser walks the
// body, so the answer is never held twice as a document tree, and it sees every key,
// which a tree does not: the tree keeps only the last of repeated members. After the
// first shape error it keeps consuming events without acting on them, so that a body
// that is not JSON at all is still reported as such.
class ItemsReader {
 public:
  std::vector<VaultItemDto> items;
  std::optional<std::string> shape_error;
  std::string syntax_error;

  bool null() { return scalar([] { return std::string("null"); }); }
  bool boolean(bool v) { return scalar([v] { return std::string("boolean `") + (v ? "true" : "false") + "`"; }); }
  bool number_integer(std::int64_t v) {
    if (at_field(kVersionField)) return store_version(v);
    return scalar([v] { return "integer `" + std::to_string(v) + "`"; });
  }
  bool number_unsigned(std::uint64_t v) {
    if (at_field(kVersionField)) {
      if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return fail("invalid value: integer `" + std::to_string(v) + "`, expected i64");
      return store_version(static_cast<std::int64_t>(v));
    }
    return scalar([v] { return "integer `" + std::to_string(v) + "`"; });
  }
  bool number_float(double, const std::string& text) {
    return scalar([&text] { return "floating point `" + text + "`"; });
  }
  bool string(std::string& text) {
    if (!ignoring() && in_item() && field_ >= 0 && field_ < kVersionField) {
      *text_field(current_, field_) = text;  // a copy sized to the text; the parser reuses its buffer
      return field_done();
    }
    return scalar([&text] { return "string " + json_quoted(text); });
  }
  bool binary(Json::binary_t&) { return scalar([] { return std::string("bytes"); }); }

  bool start_object(std::size_t) {
    if (enter_ignored()) return true;
    if (where_ == Where::InAnswer) return begin_item(Where::InObjectItem, kNoField);
    return wrong_container("map");
  }
  bool key(std::string& name) {
    if (ignoring()) return true;
    const int field = field_index(name);
    if (field == kNoField) {
      skip_next_value_ = true;  // unknown members are ignored, whatever their value
      return true;
    }
    if (seen_[static_cast<std::size_t>(field)]) return fail("duplicate field `" + std::string(kFieldNames[field]) + "`");
    field_ = field;
    return true;
  }
  bool end_object() {
    if (leave_ignored()) return true;
    for (std::size_t i = 0; i < kFieldNames.size(); ++i)
      if (!seen_[i]) return fail("missing field `" + std::string(kFieldNames[i]) + "`");
    return end_item();
  }
  bool start_array(std::size_t) {
    if (enter_ignored()) return true;
    if (where_ == Where::BeforeAnswer) {
      where_ = Where::InAnswer;
      return true;
    }
    if (where_ == Where::InAnswer) return begin_item(Where::InArrayItem, 0);
    return wrong_container("sequence");
  }
  bool end_array() {
    if (leave_ignored()) return true;
    if (where_ == Where::InAnswer) {
      where_ = Where::AfterAnswer;
      return true;
    }
    // The array form ends: all nine values must have been given.
    if (field_ != kPastLastField) return fail(wrong_length(field_));
    return end_item();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    syntax_error = error.what();
    return false;
  }

 private:
  enum class Where { BeforeAnswer, InAnswer, InObjectItem, InArrayItem, AfterAnswer };
  static constexpr int kPastLastField = static_cast<int>(kFieldNames.size());

  bool ignoring() const { return shape_error.has_value() || ignored_depth_ > 0 || skip_next_value_; }
  bool in_item() const { return where_ == Where::InObjectItem || where_ == Where::InArrayItem; }
  bool at_field(int field) const { return !ignoring() && in_item() && field_ == field; }

  // A scalar where no stored value is expected: skipped when ignored, else an error.
  template <class Describe>
  bool scalar(Describe describe) {
    if (ignoring()) {
      skip_next_value_ = false;
      return true;
    }
    return fail(unexpected_value(describe()));
  }

  // A container where none belongs: the error, then the container is skipped whole.
  bool wrong_container(const char* kind) {
    fail(unexpected_value(kind));
    ignored_depth_ = 1;
    return true;
  }

  std::string unexpected_value(const std::string& description) const {
    switch (where_) {
      case Where::BeforeAnswer:
      case Where::AfterAnswer: return "invalid type: " + description + ", expected a sequence";
      case Where::InAnswer: return "invalid type: " + description + ", expected struct VaultItemDto";
      default: break;
    }
    if (field_ == kPastLastField) return wrong_length(kPastLastField + 1);
    return "invalid type: " + description + (field_ == kVersionField ? ", expected i64" : ", expected a string");
  }

  static std::string wrong_length(int length) {
    return "invalid length " + std::to_string(length) + ", expected struct VaultItemDto with 9 elements";
  }

  // Containers that are skipped (an unknown member's value, or anything after the
  // first error) are only counted, so that their end is recognised.
  bool enter_ignored() {
    if (!ignoring()) return false;
    ++ignored_depth_;
    skip_next_value_ = false;
    return true;
  }
  bool leave_ignored() {
    if (ignored_depth_ == 0) return shape_error.has_value();
    --ignored_depth_;
    return true;
  }

  bool fail(std::string message) {
    if (!shape_error) shape_error = std::move(message);
    return true;
  }

  bool begin_item(Where form, int first_field) {
    where_ = form;
    current_ = VaultItemDto{};
    seen_.fill(false);
    field_ = first_field;
    return true;
  }

  bool store_version(std::int64_t version) {
    current_.version = version;
    return field_done();
  }

  bool field_done() {
    seen_[static_cast<std::size_t>(field_)] = true;
    field_ = where_ == Where::InArrayItem ? field_ + 1 : kNoField;
    return true;
  }

  bool end_item() {
    items.push_back(std::move(current_));
    where_ = Where::InAnswer;
    field_ = kNoField;
    return true;
  }

  Where where_ = Where::BeforeAnswer;
  VaultItemDto current_;
  std::array<bool, kFieldNames.size()> seen_{};
  int field_ = kNoField;
  int ignored_depth_ = 0;
  bool skip_next_value_ = false;
};

}  // namespace

Result<std::vector<VaultItemDto>> decode_vault_items(std::string_view body) {
  // The quick reader covers well-formed answers; anything else, every error included,
  // is read again here, where the errors are explained.
  if (auto items = scan_plain_vault_items(body)) return std::move(*items);
  return decode_vault_items_with_json_reader(body);
}

Result<std::vector<VaultItemDto>> decode_vault_items_with_json_reader(std::string_view body) {
  ItemsReader reader;
  const bool parsed = Json::sax_parse(body.begin(), body.end(), &reader);
  // Both explanations may quote the answer: only a bounded piece of it.
  if (!parsed) return CliError::network(clip_outside_text(reader.syntax_error));
  if (reader.shape_error) return CliError::api(clip_outside_text(*reader.shape_error));
  return std::move(reader.items);
}

}  // namespace quelvar
