#pragma once
// The small text rules every module shares: case folding of the ASCII letters only
// (so non-ASCII letters always compare exactly), the clipping of outside text, and the
// making of outside text harmless before it reaches a terminal. UTF-8 decoding and the
// White_Space trim live in the foundation library (foundation/utf8.h,
// foundation/white_space.h).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quelvar {

/// The letter a to z turned into A to Z; every other byte unchanged.
char ascii_upper(char c);
/// The letter A to Z turned into a to z; every other byte unchanged.
char ascii_lower(char c);
/// Copy with the letters a to z turned into A to Z; every other byte unchanged.
std::string ascii_upper(std::string_view text);
/// Copy with the letters A to Z turned into a to z; every other byte unchanged.
std::string ascii_lower(std::string_view text);
/// The same written to out (text.size() bytes), which may be text's own bytes.
void ascii_lower_into(std::string_view text, char* out);
/// Equality that ignores the case of the ASCII letters only.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

/// Where part's bytes begin inside whole's own bytes, when part is a view into whole
/// (equal text elsewhere does not count); nullopt otherwise.
/// Inline: the vault asks it for every text of every record.
inline std::optional<std::size_t> offset_within(std::string_view part, std::string_view whole) {
  if (!part.data() || !whole.data()) return std::nullopt;
  // As numbers: comparing pointers into different objects is not defined.
  const auto start = reinterpret_cast<std::uintptr_t>(whole.data());
  const auto at = reinterpret_cast<std::uintptr_t>(part.data());
  if (at < start || at - start > whole.size() || part.size() > whole.size() - (at - start)) return std::nullopt;
  return static_cast<std::size_t>(at - start);
}

/// How many characters of outside text (a service's detail, an item id, a code) an
/// error or notice quotes at most.
inline constexpr std::size_t kOutsideTextLimit = 1000;
/// Outside text cut to its first limit characters, with "…" in place of the rest;
/// shorter text unchanged. Invalid UTF-8 becomes U+FFFD.
std::string clip_outside_text(std::string_view text, std::size_t limit = kOutsideTextLimit);
/// Text safe to write to a terminal: invalid UTF-8 becomes U+FFFD, and every C0 and
/// C1 control character and DEL is written as a visible \u escape (ESC as \u001b),
/// so that no byte of it can move the cursor, retitle the window or start a line. The
/// bidirectional controls (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069)
/// are escaped the same way (U+202E as \u202e): they would reorder what follows them
/// on the line.
std::string terminal_safe(std::string_view text);

/// Where a text report or listing goes: a pipe or file gets outside texts byte for byte
/// (scripts split on the tabs); a terminal gets each made harmless with terminal_safe,
/// since any device of the account can write a title that would otherwise drive it.
enum class TextDestination { Stream, Terminal };
/// text as it is for a stream, terminal_safe(text) for a terminal.
std::string text_for(TextDestination destination, std::string_view text);

/// Splits JSON text (valid UTF-8, as a JSON writer makes it) into the pieces to write
/// to a terminal: the text itself between DEL and the C1 controls, which a JSON writer
/// leaves raw inside strings (U+009B starts a control sequence on many terminals),
/// and in their place their \u escapes (\u007f, \u009b), the same JSON value. Each
/// piece is handed to emit in order.
void for_each_terminal_json_piece(std::string_view json, const std::function<void(std::string_view)>& emit);

}  // namespace quelvar
