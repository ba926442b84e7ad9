/*
 * Decides which code points are controls and spells their escapes.
 */
#include "foundation/control_characters.h"

namespace quelvar::foundation {

bool is_control_character(std::uint32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7f && code_point <= 0x9f);
}

void append_control_escape(std::string& out, std::uint32_t code_point) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  // Highest digit first: 0x1b gives 001b; bits above 0xffff are dropped.
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code_point >> shift) & 0xf];
}

}  // namespace quelvar::foundation
