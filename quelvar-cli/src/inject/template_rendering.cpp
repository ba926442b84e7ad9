/*
 * Renders a template in one pass from left to right. Each "{{" is tested for a reference; if it is
 * one, the plain text before it and then the resolved value are appended, and the search goes on
 * after the "}}". Inserted values are never searched, so braces inside a secret stay as they are.
 * The first error returns and drops what was rendered so far.
 */
#include "inject/template_rendering.h"

#include <algorithm>
#include <string>

#include "foundation/white_space.h"
#include "core/text.h"
#include "run/secret_reference.h"

namespace quelvar {
namespace {

constexpr std::string_view kOpen = "{{";
constexpr std::string_view kClose = "}}";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::size_t line_at(std::string_view text, std::size_t position) {
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(position), '\n'));
}

CliError malformed_reference(std::string_view text, std::size_t position) {
  return CliError::usage("Referência de segredo malformada no modelo, linha " + std::to_string(line_at(text, position)) +
                         "; use {{ qv://<registro>/<campo> }}");
}

}  // namespace

Result<foundation::SecretString> render_template(std::string_view text, std::span<const VaultRecord> records) {
  foundation::SecretString rendered;
  rendered.reserve(text.size());
  std::size_t copied = 0;  // everything before this is in rendered
  std::size_t open = text.find(kOpen);
  while (open != std::string_view::npos) {
    std::size_t inside = open + kOpen.size();
    while (inside < text.size() && is_blank(text[inside])) ++inside;
    if (!is_reference_text(text.substr(inside))) {
      open = text.find(kOpen, open + 1);  // not ours: copied as it is
      continue;
    }
    const std::size_t close = text.find(kClose, inside);
    if (close == std::string_view::npos) return malformed_reference(text, open);
    const auto reference = parse_secret_reference(foundation::trim_white_space(text.substr(inside, close - inside)));
    if (!reference) return malformed_reference(text, open);
    auto value = resolve_reference(records, *reference);
    if (!value) return std::move(value).error();
    rendered.append(text.substr(copied, open - copied));
    rendered.append(*value);
    copied = close + kClose.size();
    open = text.find(kOpen, copied);
  }
  rendered.append(text.substr(copied));
  return rendered;
}

}  // namespace quelvar
