#pragma once
// Control characters in text from outside, and the one form in which both programs
// show them: JSON's own escape, a backslash, "u" and four lower-case hexadecimal
// digits (ESC is \u001b). It is the form these texts already arrive in (a service's
// answer, a browser's request), it is the same width for every character, and it can
// neither move a terminal's cursor nor end a line early.

#include <cstdint>
#include <string>

namespace quelvar::foundation {

/// C0 controls (U+0000 to U+001F), DEL and C1 controls (U+007F to U+009F).
bool is_control_character(std::uint32_t code_point);

/// Appends the escape of a control character ("\u001b" for ESC).
void append_control_escape(std::string& out, std::uint32_t code_point);

}  // namespace quelvar::foundation
