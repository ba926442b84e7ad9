/*
 * Turns a byte offset into a line and column by scanning the text from its start, then words the
 * result for a message.
 */
#include "foundation/text_position.h"

namespace quelvar::foundation {

TextPosition text_position(std::string_view text, std::size_t offset) {
  TextPosition position;
  const std::size_t end = offset < text.size() ? offset : text.size();
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++position.line;
      position.column = 1;
    } else {
      ++position.column;
    }
  }
  return position;
}

std::string described_at(std::string_view description, std::string_view text, std::size_t offset) {
  const TextPosition position = text_position(text, offset);
  std::string described(description);
  described += " at line " + std::to_string(position.line) + " column " + std::to_string(position.column);
  return described;
}

}  // namespace quelvar::foundation
