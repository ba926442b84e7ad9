#pragma once
// The few text rules the vault and run commands share: trimming white space at both
// ends (Unicode White_Space, as the service's other clients trim), and case folding
// of the ASCII letters only, so that non-ASCII letters always compare exactly.

#include <string>
#include <string_view>

#include "core/white_space.h"  // trim_white_space, used with these rules

namespace quelvar {

/// Copy with the letters a to z turned into A to Z; every other byte unchanged.
std::string ascii_upper(std::string_view text);
/// Copy with the letters A to Z turned into a to z; every other byte unchanged.
std::string ascii_lower(std::string_view text);
/// Equality that ignores the case of the ASCII letters only.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace quelvar
