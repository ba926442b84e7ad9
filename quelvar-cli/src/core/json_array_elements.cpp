#include "core/json_array_elements.h"

#include <cstring>

namespace quelvar {
namespace {

bool is_white_space(unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

}  // namespace

// One byte outside the elements.
void JsonArrayElements::step(unsigned char c) {
  if (is_white_space(c)) {
    ++position_;
    return;
  }
  State next = State::Strayed;
  switch (state_) {
    case State::BeforeArray:
      if (c == '[') next = State::AfterOpening;
      break;
    case State::AfterOpening:
    case State::BeforeElement:
      if (c == ']' && state_ == State::AfterOpening) {
        next = State::Closed;
      } else if (c == '{' || c == '[') {
        element_start_ = position_;
        depth_ = 1;
        in_string_ = false;
        next = State::InElement;
      }
      break;
    case State::AfterElement:
      if (c == ',') next = State::BeforeElement;
      else if (c == ']') next = State::Closed;
      break;
    default: break;
  }
  state_ = next;
  if (next != State::Strayed) ++position_;
}

// Walks the element on from position_; true with position_ just past its closing
// bracket, false when `end` comes first (the walk goes on from there next time).
bool JsonArrayElements::find_element_end(std::string_view text, std::size_t end) {
  const char* const data = text.data();
  while (position_ < end) {
    if (in_string_) {
      // Strings are most of an element's bytes: jump to the next quotation mark. It
      // closes the string unless an odd run of backslashes escapes it.
      const void* quote = std::memchr(data + position_, '"', end - position_);
      if (!quote) {
        position_ = end;
        return false;
      }
      const auto at = static_cast<std::size_t>(static_cast<const char*>(quote) - data);
      std::size_t backslashes = 0;
      while (data[at - 1 - backslashes] == '\\') ++backslashes;  // the opening mark ends the run
      position_ = at + 1;
      if (backslashes % 2 == 0) in_string_ = false;
      continue;
    }
    switch (data[position_++]) {
      case '"': in_string_ = true; break;
      case '{':
      case '[': ++depth_; break;
      case '}':
      case ']':
        if (--depth_ == 0) return true;
        break;
      default: break;
    }
  }
  return false;
}

}  // namespace quelvar
