#include "vault/vault_item_scanner.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "core/text.h"

namespace quelvar {
namespace {

constexpr std::array<std::string_view, 9> kFieldNames = {
    "id", "record_type", "encrypted_blob", "nonce", "auth_tag", "wrapped_record_key", "key_nonce", "key_auth_tag",
    "version"};
constexpr std::size_t kVersionField = 8;

std::string* text_field(VaultItemDto& item, std::size_t field) {
  std::string* fields[] = {&item.id,       &item.record_type,        &item.encrypted_blob,
                           &item.nonce,    &item.auth_tag,           &item.wrapped_record_key,
                           &item.key_nonce, &item.key_auth_tag};
  return field < kVersionField ? fields[field] : nullptr;
}

class Scanner {
 public:
  explicit Scanner(std::string_view body) : p_(body.data()), end_(body.data() + body.size()) {}

  std::optional<std::vector<VaultItemDto>> answer() {
    std::vector<VaultItemDto> items;
    // A usual item (a record of a few hundred bytes) takes more JSON text than this, so
    // the list is rarely moved while it grows and never reserved far beyond its size.
    constexpr std::size_t kSmallestUsualItem = 512;
    items.reserve(static_cast<std::size_t>(end_ - p_) / kSmallestUsualItem);
    skip_blanks();
    if (!take('[')) return std::nullopt;
    skip_blanks();
    if (!take(']')) {
      do {
        skip_blanks();
        VaultItemDto& item = items.emplace_back();
        if (!(at('{') ? object_item(item) : at('[') ? array_item(item) : false)) return std::nullopt;
        skip_blanks();
      } while (take(','));
      if (!take(']')) return std::nullopt;
    }
    skip_blanks();
    if (p_ != end_) return std::nullopt;
    return items;
  }

 private:
  bool at(char c) const { return p_ < end_ && *p_ == c; }
  bool take(char c) {
    if (!at(c)) return false;
    ++p_;
    return true;
  }
  void skip_blanks() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool object_item(VaultItemDto& item) {
    ++p_;  // '{'
    std::array<bool, kFieldNames.size()> seen{};
    std::string name;
    skip_blanks();
    if (at('}')) return false;  // every member missing
    do {
      skip_blanks();
      name.clear();
      if (!at('"') || !string(&name)) return false;
      skip_blanks();
      if (!take(':')) return false;
      skip_blanks();
      std::size_t field = 0;
      while (field < kFieldNames.size() && kFieldNames[field] != name) ++field;
      if (field == kFieldNames.size()) {
        if (!skip_value()) return false;
      } else {
        if (seen[field] || !field_value(item, field)) return false;
        seen[field] = true;
      }
      skip_blanks();
    } while (take(','));
    if (!take('}')) return false;
    for (const bool present : seen)
      if (!present) return false;
    return true;
  }

  bool array_item(VaultItemDto& item) {
    ++p_;  // '['
    for (std::size_t field = 0; field < kFieldNames.size(); ++field) {
      skip_blanks();
      if (!field_value(item, field)) return false;
      skip_blanks();
      if (!take(field + 1 < kFieldNames.size() ? ',' : ']')) return false;
    }
    return true;
  }

  bool field_value(VaultItemDto& item, std::size_t field) {
    if (field == kVersionField) return integer(&item.version);
    return at('"') && string(text_field(item, field));
  }

  // A string at '"'; its text (unescaped) goes to out when out is set. Gives up on
  // \u escapes, which the general reader decodes.
  bool string(std::string* out) {
    ++p_;  // '"'
    const char* run = p_;
    while (p_ < end_) {
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        if (out) out->append(run, p_);
        ++p_;
        return true;
      }
      if (c == '\\') {
        if (out) out->append(run, p_);
        if (++p_ == end_) return false;
        const char escaped = unescaped(*p_);
        if (escaped == 0) return false;
        if (out) out->push_back(escaped);
        run = ++p_;
      } else if (c < 0x20) {
        return false;
      } else if (c < 0x80) {
        ++p_;
      } else if (!utf8_sequence()) {
        return false;
      }
    }
    return false;
  }

  static char unescaped(char c) {
    switch (c) {
      case '"': return '"';
      case '\\': return '\\';
      case '/': return '/';
      case 'b': return '\b';
      case 'f': return '\f';
      case 'n': return '\n';
      case 'r': return '\r';
      case 't': return '\t';
      default: return 0;
    }
  }

  // One well-formed UTF-8 sequence of two to four bytes (no surrogates, nothing
  // beyond U+10FFFF, no overlong forms).
  bool utf8_sequence() {
    const auto character = decode_utf8(std::string_view(p_, static_cast<std::size_t>(end_ - p_)));
    if (!character) return false;
    p_ += character->length;
    return true;
  }

  // A number token; tells whether it is a plain integer and how many digits its
  // integer part has.
  struct NumberToken {
    const char* begin;
    bool negative;
    bool plain_integer;
    std::size_t integer_digits;
  };
  std::optional<NumberToken> number_token() {
    NumberToken token{p_, take('-'), true, 0};
    const auto digits = [this] {
      std::size_t n = 0;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_, ++n;
      return n;
    };
    if (at('0')) {
      ++p_;
      token.integer_digits = 1;
    } else {
      token.integer_digits = digits();
      if (token.integer_digits == 0) return std::nullopt;
    }
    if (take('.')) {
      token.plain_integer = false;
      if (digits() == 0) return std::nullopt;
    }
    if (at('e') || at('E')) {
      ++p_;
      token.plain_integer = false;
      if (!take('+')) take('-');
      if (digits() == 0) return std::nullopt;
    }
    return token;
  }

  bool integer(std::int64_t* value) {
    const auto token = number_token();
    if (!token || !token->plain_integer) return false;
    const char* digits = token->begin + (token->negative ? 1 : 0);
    std::uint64_t magnitude = 0;
    const auto [rest, error] = std::from_chars(digits, p_, magnitude);
    if (error != std::errc() || rest != p_) return false;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (token->negative) {
      if (magnitude > kMax + 1) return false;
      *value = magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
    } else {
      if (magnitude > kMax) return false;
      *value = static_cast<std::int64_t>(magnitude);
    }
    return true;
  }

  // Any number in an ignored member. The general reader refuses numbers too large for
  // a double; long integers and fractions are checked the same way.
  bool any_number() {
    const auto token = number_token();
    if (!token) return false;
    if (token->plain_integer && token->integer_digits <= 18) return true;
    double value = 0;
    const auto [rest, error] = std::from_chars(token->begin, p_, value);
    return error == std::errc() && rest == p_;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  // Validates and skips one value of any kind, nested containers included.
  bool skip_value() {
    std::string open;  // the containers entered, innermost last
    for (;;) {
      skip_blanks();
      if (p_ == end_) return false;
      bool scalar = true;
      switch (*p_) {
        case '{':
        case '[':
          open.push_back(*p_++);
          skip_blanks();
          if (take(open.back() == '{' ? '}' : ']')) open.pop_back();
          else if (open.back() == '{' && !member_name()) return false;
          else scalar = false;
          break;
        case '"':
          if (!string(nullptr)) return false;
          break;
        case 't':
          if (!literal("true")) return false;
          break;
        case 'f':
          if (!literal("false")) return false;
          break;
        case 'n':
          if (!literal("null")) return false;
          break;
        default:
          if (!any_number()) return false;
      }
      if (!scalar) continue;  // the first value of a container follows
      // After a value: close containers or move to the next element or member.
      for (;;) {
        if (open.empty()) return true;
        skip_blanks();
        if (take(',')) {
          if (open.back() == '{' && !(skip_blanks(), member_name())) return false;
          break;
        }
        if (!take(open.back() == '{' ? '}' : ']')) return false;
        open.pop_back();
      }
    }
  }

  // A member name and its colon, inside an ignored object.
  bool member_name() {
    if (!at('"') || !string(nullptr)) return false;
    skip_blanks();
    return take(':');
  }

  const char* p_;
  const char* end_;
};

}  // namespace

std::optional<std::vector<VaultItemDto>> scan_plain_vault_items(std::string_view body) {
  return Scanner(body).answer();
}

}  // namespace quelvar
