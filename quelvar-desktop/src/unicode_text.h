#pragma once
// The few Unicode facts the host needs: full upper-casing of action names, and, from
// the foundation library, UTF-8 decoding and the White_Space and control classes used
// to trim and check origins.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/control_characters.h"
#include "foundation/utf8.h"
#include "foundation/white_space.h"

namespace quelvar_desktop {

using quelvar::foundation::decode_utf8;
using quelvar::foundation::is_control_character;
using quelvar::foundation::is_valid_utf8;
using quelvar::foundation::is_white_space;
using quelvar::foundation::trim_white_space;
using quelvar::foundation::append_utf8;

/// Decodes the code point at `pos` and moves `pos` past it; an ill-formed sequence
/// yields nothing and moves `pos` by one byte.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos);

/// Full Unicode upper-case mapping (one character may become several, "ß" -> "SS"),
/// independent of any locale. Input must be valid UTF-8.
std::string to_upper_full(std::string_view text);

}  // namespace quelvar_desktop
