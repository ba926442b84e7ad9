#include "crypto/secret_json_text.h"

#include <charconv>
#include <string>

#include "foundation/json_text.h"
#include "foundation/wipe_memory.h"

namespace quelvar {
namespace {

// Writes a value into a wiping string, byte for byte as the JSON library's own dump
// (ensure_ascii off, invalid UTF-8 replaced): no staging buffer and no plain string
// ever holds the text. Recursion follows the value's nesting, which the readers bound
// (kMaxJsonDepth) and the program's own values keep shallow.
template <class Json>
class SecretJsonWriter {
 public:
  SecretJsonWriter(foundation::SecretString& out, int indent) : out_(out), pretty_(indent >= 0), step_(pretty_ ? indent : 0) {}

  void write(const Json& value, std::size_t level) {
    switch (value.type()) {
      case Json::value_t::null: out_.append("null"); return;
      case Json::value_t::boolean: out_.append(value.template get<bool>() ? "true" : "false"); return;
      case Json::value_t::number_integer: write_number(value.template get<std::int64_t>()); return;
      case Json::value_t::number_unsigned: write_number(value.template get<std::uint64_t>()); return;
      case Json::value_t::number_float: {
        // The library's own shortest form of a double, through a short plain string
        // that is wiped at once.
        std::string text = nlohmann::json(value.template get<double>()).dump();
        out_.append(text);
        foundation::wipe_string(text);
        return;
      }
      case Json::value_t::string:
        foundation::append_json_string(out_, value.template get_ref<const typename Json::string_t&>());
        return;
      case Json::value_t::object: write_members(value, level); return;
      case Json::value_t::array: write_elements(value, level); return;
      case Json::value_t::binary: out_.append("null"); return;  // never read from JSON text
      case Json::value_t::discarded: out_.append("<discarded>"); return;
    }
  }

 private:
  template <class Number>
  void write_number(Number number) {
    char digits[24] = {};
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out_.append(digits, static_cast<std::size_t>(end - digits));
    foundation::wipe_memory(digits, sizeof digits);
  }

  void indent(std::size_t level) { out_.append(level * static_cast<std::size_t>(step_), ' '); }

  void write_members(const Json& object, std::size_t level) {
    if (object.empty()) {
      out_.append("{}");
      return;
    }
    out_.append(pretty_ ? "{\n" : "{");
    bool first = true;
    for (auto member = object.begin(); member != object.end(); ++member) {
      if (!first) out_.append(pretty_ ? ",\n" : ",");
      first = false;
      if (pretty_) indent(level + 1);
      foundation::append_json_string(out_, member.key());
      out_.append(pretty_ ? ": " : ":");
      write(member.value(), level + 1);
    }
    if (pretty_) {
      out_.push_back('\n');
      indent(level);
    }
    out_.push_back('}');
  }

  void write_elements(const Json& array, std::size_t level) {
    if (array.empty()) {
      out_.append("[]");
      return;
    }
    out_.append(pretty_ ? "[\n" : "[");
    bool first = true;
    for (const Json& element : array) {
      if (!first) out_.append(pretty_ ? ",\n" : ",");
      first = false;
      if (pretty_) indent(level + 1);
      write(element, level + 1);
    }
    if (pretty_) {
      out_.push_back('\n');
      indent(level);
    }
    out_.push_back(']');
  }

  foundation::SecretString& out_;
  bool pretty_;
  int step_;
};

template <class Json>
foundation::SecretString dump(const Json& value, int indent) {
  foundation::SecretString out;
  out.reserve(256);
  SecretJsonWriter<Json>(out, indent).write(value, 0);
  return out;
}

}  // namespace

foundation::SecretString dump_json_secret(const nlohmann::json& value, int indent) { return dump(value, indent); }
foundation::SecretString dump_json_secret(const nlohmann::ordered_json& value, int indent) { return dump(value, indent); }
foundation::SecretString dump_json_secret(const SecretJsonReading& value, int indent) { return dump(value, indent); }

}  // namespace quelvar
