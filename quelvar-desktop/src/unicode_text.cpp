#include "unicode_text.h"

#include <unicode/ucasemap.h>

#include <memory>

namespace quelvar_desktop {

namespace {

struct CaseMapCloser {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// The root locale gives the language-neutral mapping: no Turkish dotted I.
UCaseMap* root_case_map() {
  static const std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<UCaseMap, CaseMapCloser>(ucasemap_open("", 0, &status));
  }();
  return map.get();
}

}  // namespace

std::string to_upper_full(std::string_view text) {
  // Full mappings can lengthen the text (up to three code points per character),
  // so size the output generously and retry once on overflow.
  UCaseMap* map = root_case_map();
  if (map == nullptr) return std::string(text);
  std::string upper(text.size() * 3 + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucasemap_utf8ToUpper(map, upper.data(),
                                                static_cast<int32_t>(upper.size()), text.data(),
                                                static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      upper.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    if (U_FAILURE(status)) return std::string(text);
    upper.resize(static_cast<std::size_t>(length));
    return upper;
  }
  return std::string(text);
}

}  // namespace quelvar_desktop
