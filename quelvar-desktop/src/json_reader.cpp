/*
 * Checks JSON text in a single pass and reports what it finds to a JsonEvents receiver, without
 * building a tree. A loop moves between the Expect states, a stack of open brackets decides what
 * may follow each value, and small readers consume strings, numbers and literals at a shared
 * position. Reading stops at the first syntax error or as soon as the receiver returns false.
 * Events sent before that point are not taken back, so a receiver's data counts only once
 * read_json succeeds.
 */
#include "json_reader.h"

#include <string_view>
#include <vector>

#include "foundation/text_position.h"
#include "unicode_text.h"

namespace quelvar_desktop {
namespace {

// Where the reader stands between tokens.
enum class Expect {
  Value,             // any value
  ValueOrArrayEnd,   // just after "["
  NameOrObjectEnd,   // just after "{"
  Name,              // after "," in an object
  Colon,             // after a member name
  CommaOrEnd,        // after a value inside an array or object
  EndOfText,         // after the outermost value
};

// Good for one read, since position and stack are never reset. It keeps a view of the text and a
// reference to the receiver, so both must outlive it.
class Reader {
 public:
  Reader(std::span<const std::uint8_t> bytes, JsonEvents& events)
      : text_(reinterpret_cast<const char*>(bytes.data()), bytes.size()), events_(events) {}

  // For [1,2] the states run Value, ValueOrArrayEnd, CommaOrEnd, Value, CommaOrEnd, EndOfText.
  // Nesting lives in open_ rather than in recursive calls, so deep input does not use up the call
  // stack.
  Result<void> read() {
    Expect expect = Expect::Value;
    for (;;) {
      skip_white_space();
      switch (expect) {
        case Expect::EndOfText:
          if (pos_ == text_.size()) return {};
          return fail("expected end of input, found " + found());
        case Expect::ValueOrArrayEnd:
          // A closing bracket is accepted here but not in the Value state, which follows a comma;
          // that is why [] passes and [1,] fails.
          if (peek() == ']') {
            if (auto closed = close_container(); !closed) return closed;
            expect = after_value();
            continue;
          }
          [[fallthrough]];
        case Expect::Value:
          if (auto value = read_value(expect); !value) return value;
          continue;
        case Expect::NameOrObjectEnd:
          if (peek() == '}') {
            if (auto closed = close_container(); !closed) return closed;
            expect = after_value();
            continue;
          }
          [[fallthrough]];
        case Expect::Name: {
          if (peek() != '"') {
            // After the fallthrough expect still holds the state it came from, so {x offers the
            // closing brace as an alternative and {"a":1,x does not.
            return fail(std::string(expect == Expect::Name ? "expected a member name"
                                                           : "expected a member name or `}`") +
                        ", found " + found());
          }
          auto name = read_string();
          if (!name) return std::move(name).error();
          if (!events_.key(*name)) return stopped();
          expect = Expect::Colon;
          continue;
        }
        case Expect::Colon:
          if (peek() != ':') return fail("expected `:`, found " + found());
          ++pos_;
          expect = Expect::Value;
          continue;
        case Expect::CommaOrEnd: {
          // back() needs an open container, and after_value chooses this state only when there is
          // one.
          const bool in_object = open_.back() == '{';
          if (peek() == ',') {
            ++pos_;
            expect = in_object ? Expect::Name : Expect::Value;
            continue;
          }
          if (peek() == (in_object ? '}' : ']')) {
            if (auto closed = close_container(); !closed) return closed;
            expect = after_value();
            continue;
          }
          return fail(std::string(in_object ? "expected `,` or `}`" : "expected `,` or `]`") +
                      ", found " + found());
        }
      }
    }
  }

 private:
  static constexpr int kEnd = -1;

  int peek() const {
    // Without the cast, byte 0xFF could become -1 where char is signed and pass for kEnd.
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : kEnd;
  }

  void skip_white_space() {
    // Just the four characters JSON allows; isspace would also let vertical tab and form feed
    // through.
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }

  Expect after_value() const { return open_.empty() ? Expect::EndOfText : Expect::CommaOrEnd; }

  // Reads one value at pos_ and sets `expect` to what may follow it.
  Result<void> read_value(Expect& expect) {
    const int c = peek();
    if (c == '{' || c == '[') {
      // Tested before the push, so exactly kMaxJsonDepth open containers are allowed and the next
      // one fails at its own bracket.
      if (open_.size() == kMaxJsonDepth) {
        return fail("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
      }
      ++pos_;
      open_.push_back(static_cast<char>(c));
      if (!(c == '{' ? events_.start_object() : events_.start_array())) return stopped();
      expect = c == '{' ? Expect::NameOrObjectEnd : Expect::ValueOrArrayEnd;
      return {};
    }
    bool accepted = true;
    if (c == '"') {
      auto text = read_string();
      if (!text) return std::move(text).error();
      accepted = events_.string(*text);
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      if (auto number = read_number(); !number) return number;
      // The event carries no value and the range is not checked, so 1e999 is accepted as a number.
      accepted = events_.number();
    } else if (c == 't' || c == 'f' || c == 'n') {
      const std::string_view literal = c == 't' ? "true" : c == 'f' ? "false" : "null";
      // A text cut short, such as "tru", gives a shorter substr and fails too. For "truex" the
      // word matches, and the x is refused by the state that follows.
      if (text_.substr(pos_, literal.size()) != literal) return fail("invalid literal");
      pos_ += literal.size();
      accepted = c == 'n' ? events_.null() : events_.boolean(c == 't');
    } else {
      return fail("expected a value, found " + found());
    }
    if (!accepted) return stopped();
    expect = after_value();
    return {};
  }

  // The caller has already matched the bracket at pos_ against open_.back(). The pop must come
  // before after_value is asked, or the outermost value would never lead to EndOfText.
  Result<void> close_container() {
    const bool object = open_.back() == '{';
    ++pos_;
    open_.pop_back();
    if (!(object ? events_.end_object() : events_.end_array())) return stopped();
    return {};
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  Result<void> read_number() {
    const auto digit = [&] { return peek() >= '0' && peek() <= '9'; };
    const auto digits = [&]() -> Result<void> {
      if (!digit()) return fail("expected a digit, found " + found());
      while (digit()) ++pos_;
      return {};
    };
    if (peek() == '-') ++pos_;
    // A leading zero is the whole integer part. In 01 the number ends after the 0, and the 1 is
    // then refused as something that cannot follow a value.
    if (peek() == '0') {
      ++pos_;
    } else if (auto whole = digits(); !whole) {
      return whole;
    }
    if (peek() == '.') {
      ++pos_;
      if (auto fraction = digits(); !fraction) return fraction;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++pos_;
      if (peek() == '+' || peek() == '-') ++pos_;
      if (auto exponent = digits(); !exponent) return exponent;
    }
    return {};
  }

  // Reads the string whose opening quote is at pos_ and returns it unescaped.
  Result<std::string> read_string() {
    std::string out;
    ++pos_;
    for (;;) {
      const int c = peek();
      // This test must come first: kEnd is -1 and would otherwise count as a control character
      // below.
      if (c == kEnd) return fail("unterminated string");
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c < 0x20) return fail("control character U+00" + hex2(c) + " in a string");
      if (c == '\\') {
        if (auto escape = read_escape(out); !escape) return std::move(escape).error();
        continue;
      }
      if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        ++pos_;
        continue;
      }
      // Decoding serves as the validity check; the bytes are then copied as they stand, which
      // keeps the result valid UTF-8.
      const auto character = decode_utf8(text_.substr(pos_));
      if (!character) return fail("invalid UTF-8 in a string");
      out.append(text_.substr(pos_, character->length));
      pos_ += character->length;
    }
  }

  // Reads the escape at pos_ (its backslash) and appends what it stands for.
  Result<void> read_escape(std::string& out) {
    // Kept so that errors point at the backslash, even after pos_ has moved on.
    const std::size_t start = pos_;
    ++pos_;
    const int c = peek();
    char simple = 0;
    switch (c) {
      case '"': simple = '"'; break;
      case '\\': simple = '\\'; break;
      case '/': simple = '/'; break;
      case 'b': simple = '\b'; break;
      case 'f': simple = '\f'; break;
      case 'n': simple = '\n'; break;
      case 'r': simple = '\r'; break;
      case 't': simple = '\t'; break;
      // Leaves simple at 0, which sends the code on to the hexadecimal digits.
      case 'u': break;
      default:
        pos_ = start;
        return fail("invalid escape");
    }
    if (simple != 0) {
      out.push_back(simple);
      ++pos_;
      return {};
    }
    ++pos_;
    auto unit = read_hex4(start);
    if (!unit) return std::move(unit).error();
    char32_t code_point = *unit;
    // A low surrogate is valid only as the second half of a pair, so meeting one first is an
    // error.
    if (code_point >= 0xDC00 && code_point <= 0xDFFF) return fail_at(start, "unpaired surrogate");
    if (code_point >= 0xD800 && code_point <= 0xDBFF) {
      // A high surrogate counts only with the low one right after it.
      if (text_.substr(pos_, 2) != "\\u") return fail_at(start, "unpaired surrogate");
      pos_ += 2;
      // pos_ - 2 is the backslash of the second escape, so a bad digit in it is reported there and
      // not at the first.
      auto low = read_hex4(pos_ - 2);
      if (!low) return std::move(low).error();
      if (*low < 0xDC00 || *low > 0xDFFF) return fail_at(start, "unpaired surrogate");
      code_point = 0x10000 + ((code_point - 0xD800) << 10) + (*low - 0xDC00);
    }
    append_utf8(out, code_point);
    return {};
  }

  // The four hexadecimal digits at pos_ of the \u escape that starts at `escape`.
  Result<char32_t> read_hex4(std::size_t escape) {
    char32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const int c = peek();
      int digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return fail_at(escape, "invalid \\u escape");
      }
      // Each digit shifts the earlier ones up by four bits: 00e9 ends as 0xE9, and four digits
      // cannot exceed 0xFFFF.
      value = (value << 4) | static_cast<char32_t>(digit);
      ++pos_;
    }
    return value;
  }

  static std::string hex2(int c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // c must lie between 0 and 255, or the index would leave the table; callers therefore deal
    // with kEnd first.
    return {kHex[c >> 4], kHex[c & 0xF]};
  }

  // What stands at pos_, for a message: end of input, a byte-order mark, a printable
  // ASCII character in backticks, or the byte's value (never the raw byte).
  std::string found() const {
    const int c = peek();
    if (c == kEnd) return "end of input";
    if (pos_ == 0 && text_.starts_with(quelvar::foundation::kUtf8ByteOrderMark)) return "a byte-order mark";
    // A space is left out of the printable range and shows as byte 0x20, which is easier to see in
    // a message.
    if (c > 0x20 && c < 0x7F) return std::string("`") + static_cast<char>(c) + "`";
    return "byte 0x" + hex2(c);
  }

  HostError fail(std::string description) const { return fail_at(pos_, std::move(description)); }

  HostError fail_at(std::size_t offset, std::string description) const {
    return HostError::serialization(quelvar::foundation::described_at(description, text_, offset));
  }

  // Gives the receiver's own reason with no line or column, unlike the syntax errors from fail_at.
  HostError stopped() const { return HostError::serialization(events_.stop_reason()); }

  std::string_view text_;
  JsonEvents& events_;
  std::size_t pos_ = 0;
  std::vector<char> open_;  // "{" or "[" for each container not yet closed
};

}  // namespace

Result<void> read_json(std::span<const std::uint8_t> text, JsonEvents& events) {
  return Reader(text, events).read();
}

}  // namespace quelvar_desktop
