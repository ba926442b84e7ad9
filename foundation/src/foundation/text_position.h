#pragma once
// Where in a document a reader stopped, as both programs word it:
// "description at line L column C", 1-based, "\n" as the line break, columns counting
// bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace quelvar::foundation {

struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 1;
};
/// Line and column of the byte at offset in text (an offset past the end counts as
/// the end).
TextPosition text_position(std::string_view text, std::size_t offset);

/// description, then " at line L column C" for the byte at offset in text.
std::string described_at(std::string_view description, std::string_view text, std::size_t offset);

}  // namespace quelvar::foundation
