#pragma once
// A member of an answer read as "any JSON value" and kept only as far as the client
// looks at it: its JSON type (none when absent) and, for a string, a boolean or a
// number, the value. For answers whose members are looked up rather than required:
// a member of another type is simply not the one the client wants.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/text.h"
#include "foundation/json_decoder.h"
#include "foundation/json_text.h"

namespace quelvar {

/// Text is the string type that keeps a string value (a wiping one for secrets).
template <class Text>
class JsonMember final : public foundation::JsonValueSink {
 public:
  std::optional<foundation::JsonType> type;
  Text text;
  bool boolean = false;
  foundation::NumberForm number = foundation::NumberForm::Unread;
  std::int64_t signed_value = 0;
  std::uint64_t unsigned_value = 0;

  bool is(foundation::JsonType wanted) const { return type == wanted; }
  std::string_view view() const { return std::string_view(text.data(), text.size()); }

  /// The value as the client shows it in a message: `true`, `12`, `2.5`, or the
  /// string as a JSON string literal, cut first like any quoted outside text.
  std::string shown() const {
    using foundation::JsonType;
    std::string out;
    if (type == JsonType::Boolean) out = boolean ? "true" : "false";
    if (type == JsonType::String) foundation::append_json_string(out, clip_outside_text(view()));
    if (type == JsonType::Number) out = shown_number_;
    return out;
  }

  bool scalar(const foundation::JsonScalar& value) override {
    using foundation::NumberForm;
    if (depth_ > 0) return true;
    type = value.type;
    boolean = value.boolean;
    number = value.number;
    signed_value = value.signed_value;
    unsigned_value = value.unsigned_value;
    text.assign(value.type == foundation::JsonType::String ? value.text.data() : "",
                value.type == foundation::JsonType::String ? value.text.size() : 0);
    shown_number_.clear();
    if (value.number == NumberForm::Signed) shown_number_ = std::to_string(value.signed_value);
    if (value.number == NumberForm::Unsigned) shown_number_ = std::to_string(value.unsigned_value);
    if (value.number == NumberForm::Floating) shown_number_ = nlohmann::json(value.floating_value).dump();
    return true;
  }
  bool start_object() override { return open(foundation::JsonType::Object); }
  bool key(std::string_view) override { return true; }
  bool end_object() override { return --depth_, true; }
  bool start_array() override { return open(foundation::JsonType::Array); }
  bool end_array() override { return --depth_, true; }

 private:
  bool open(foundation::JsonType container) {
    if (depth_++ == 0) type = container;
    return true;
  }
  std::size_t depth_ = 0;
  std::string shown_number_;
};

}  // namespace quelvar
