/*
 * Converts number tokens and carries out the steps of a read that do not touch the scratch string:
 * white space, numbers, literals, brackets and the final verdict. The Reader template picks a step
 * from the next byte; the steps share pos_, the bracket stack and the decoder. A token step moves
 * pos_ past its token before it calls the decoder, because stopped() reports the byte just before
 * pos_. nullopt means the read goes on, a fault ends it.
 */
#include "foundation/json_reader.h"

#include <charconv>
#include <limits>

#include "foundation/text_position.h"

namespace quelvar::foundation {

std::string JsonReadFault::described(std::string_view text) const { return described_at(description, text, offset); }

namespace json_reader_detail {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether a number the conversion found out of range is too large (rather than too
// small, which reads as zero): the power of ten of its first significant digit.
bool too_large(std::string_view token) {
  std::size_t i = token.starts_with('-') ? 1 : 0;
  // Starting at -1 lets the first significant digit bring it to 0: 123 ends at 2, and 0.05 at -2.
  std::int64_t power = -1;
  bool significant = false;
  for (; i < token.size() && is_digit(token[i]); ++i) {
    significant = significant || token[i] != '0';
    if (significant) ++power;
  }
  if (!significant && i < token.size() && token[i] == '.') {
    for (++i; i < token.size() && token[i] == '0'; ++i) --power;
  }
  const std::size_t e = token.find_first_of("eE");
  if (e == std::string_view::npos) return power >= 0;
  std::size_t k = e + 1;
  const bool negative = k < token.size() && token[k] == '-';
  if (k < token.size() && (token[k] == '-' || token[k] == '+')) ++k;
  std::int64_t exponent = 0;
  // The cap keeps a long exponent from overflowing: no intermediate value exceeds 10,000,000,009.
  for (; k < token.size(); ++k) exponent = std::min<std::int64_t>(exponent * 10 + (token[k] - '0'), 1'000'000'000);
  // The sign alone decides, since the token is already known to be out of range: 1e999 gives 999,
  // 1e-999 gives -999.
  return power + (negative ? -exponent : exponent) >= 0;
}

}  // namespace

bool convert_number(std::string_view token, JsonScalar& scalar) {
  scalar.type = JsonType::Number;
  const char* const first = token.data();
  const char* const last = token.data() + token.size();
  if (token.find_first_of(".eE") == std::string_view::npos) {
    if (token.starts_with('-')) {
      std::int64_t value = 0;
      if (std::from_chars(first, last, value).ec == std::errc()) {
        scalar.number = NumberForm::Signed;
        scalar.signed_value = value;
        return true;
      }
    } else {
      std::uint64_t value = 0;
      if (std::from_chars(first, last, value).ec == std::errc()) {
        scalar.number = NumberForm::Unsigned;
        scalar.unsigned_value = value;
        return true;
      }
    }
  }
  // A fraction, an exponent, or a whole number beyond 64 bits.
  scalar.number = NumberForm::Floating;
  scalar.text = token;
  const auto converted = std::from_chars(first, last, scalar.floating_value);
  if (converted.ec == std::errc()) return true;
  // from_chars leaves the value untouched when out of range, so a number too small gets its zero,
  // sign kept, below.
  if (too_large(token)) return false;
  scalar.floating_value = token.starts_with('-') ? -0.0 : 0.0;
  return true;
}

void ReaderCore::skip_white_space() {
  while (pos_ < text_.size() &&
         (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
    ++pos_;
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
std::optional<JsonReadFault> ReaderCore::read_number() {
  const std::size_t start = pos_;
  const auto digit = [&] { return peek() >= '0' && peek() <= '9'; };
  const auto digits = [&]() -> std::optional<JsonReadFault> {
    if (!digit()) return fail(JsonSyntaxFault::ExpectedDigit);
    while (digit()) ++pos_;
    return std::nullopt;
  };
  if (peek() == '-') ++pos_;
  // A leading zero stands alone: in 01 the number ends after 0, and read() then refuses the 1.
  if (peek() == '0') {
    ++pos_;
  } else if (auto fault = digits()) {
    return fault;
  }
  if (peek() == '.') {
    ++pos_;
    if (auto fault = digits()) return fault;
  }
  if (peek() == 'e' || peek() == 'E') {
    ++pos_;
    if (peek() == '+' || peek() == '-') ++pos_;
    if (auto fault = digits()) return fault;
  }
  JsonScalar scalar;
  scalar.type = JsonType::Number;
  if (numbers_ == JsonNumbers::Converted && !convert_number(text_.substr(start, pos_ - start), scalar))
    return fail_at(start, JsonSyntaxFault::NumberOutOfRange);
  if (!decoder_.scalar(scalar)) return stopped();
  return std::nullopt;
}

std::optional<JsonReadFault> ReaderCore::read_literal() {
  const int c = peek();
  const std::string_view literal = c == 't' ? "true" : c == 'f' ? "false" : "null";
  // substr clips at the end of the text, so a cut-off "nul" compares unequal instead of reading
  // past it.
  if (text_.substr(pos_, literal.size()) != literal) return fail(JsonSyntaxFault::InvalidLiteral);
  pos_ += literal.size();
  JsonScalar scalar;
  if (c != 'n') {
    scalar.type = JsonType::Boolean;
    scalar.boolean = c == 't';
  }
  if (!decoder_.scalar(scalar)) return stopped();
  return std::nullopt;
}

std::optional<JsonReadFault> ReaderCore::open_container(char bracket) {
  // Checked before the push, as open_ has exactly kMaxJsonDepth slots; pos_ still stands on the
  // bracket that is refused.
  if (depth_ == kMaxJsonDepth) return fail(JsonSyntaxFault::TooDeep);
  ++pos_;
  open_[depth_++] = bracket;
  if (!(bracket == '{' ? decoder_.start_object() : decoder_.start_array())) return stopped();
  return std::nullopt;
}

std::optional<JsonReadFault> ReaderCore::close_container() {
  // read() comes here only with a container open and its matching closing byte at pos_, so depth_
  // is at least 1.
  const bool object = open_[--depth_] == '{';
  ++pos_;
  if (!(object ? decoder_.end_object() : decoder_.end_array())) return stopped();
  return std::nullopt;
}

// A record found incomplete once the whole text was read is located at its last byte.
std::optional<JsonReadFault> ReaderCore::finish() {
  if (decoder_.finish()) return std::nullopt;
  return JsonReadFault{false, decoder_.error(), text_.empty() ? 0 : text_.size() - 1};
}

}  // namespace json_reader_detail
}  // namespace quelvar::foundation
