#include "run/secret_reference.h"

#include "foundation/white_space.h"
#include "core/text.h"
#include "vault/record_field.h"
#include "vault/select_record.h"

namespace quelvar {
namespace {

std::optional<int> hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

std::optional<std::string> percent_decoded(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    if (text.size() - i < 3) return std::nullopt;
    const auto high = hex_digit(text[i + 1]);
    const auto low = hex_digit(text[i + 2]);
    if (!high || !low) return std::nullopt;
    decoded += static_cast<char>(*high * 16 + *low);
    i += 2;
  }
  return decoded;
}

// Where the field's word ends: at white space, or at a character that would start
// further text in a path (another "/", a query, a fragment).
bool ends_field_word(char c) {
  return c == '/' || c == '?' || c == '#' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

bool is_reference_text(std::string_view text) { return text.starts_with(kReferenceScheme); }

std::optional<SecretReference> parse_secret_reference(std::string_view text) {
  if (!is_reference_text(text)) return std::nullopt;
  text.remove_prefix(kReferenceScheme.size());
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos || slash == 0) return std::nullopt;
  auto record = percent_decoded(text.substr(0, slash));
  if (!record) return std::nullopt;

  const std::string_view field_text = foundation::trim_white_space(text.substr(slash + 1));
  std::size_t word_end = 0;
  while (word_end < field_text.size() && !ends_field_word(field_text[word_end])) ++word_end;
  if (word_end == 0 || word_end != field_text.size()) return std::nullopt;
  return SecretReference{std::move(*record), std::string(field_text)};
}

Result<std::string_view> resolve_reference(std::span<const VaultRecord> records, const SecretReference& reference) {
  // As `get`: the record is chosen before the field is judged.
  auto record = select_record(records, reference.record);
  if (!record) return std::move(record).error();
  const std::string field = field_name(reference.field);
  if (const std::string_view* value = text_field(**record, field)) return *value;
  return invalid_field(field);
}

}  // namespace quelvar
