#pragma once
// JsonArrayElements: where each element of a JSON text's outermost array begins and
// ends, found while the text is still arriving, so that a reader can read every
// element as soon as it is whole. It finds boundaries only; judging what lies between
// them is the reader's.
//
// It follows the plain form alone: white space, "[", elements that are objects or
// arrays separated by ",", "]", white space. Anything else (another root, a scalar
// element, a separator out of place, a byte-order mark, a NUL byte between the
// elements) makes it stray, and the reader then reads the whole text once it is all
// there. For a text it does not stray from, every element it reports is whole when
// the element is itself one JSON value: the text is then one JSON array of exactly
// those elements.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quelvar {

class JsonArrayElements {
 public:
  struct Element {
    std::size_t offset = 0;
    std::size_t size = 0;
  };

  /// Scans on up to `end` bytes of `text` (everything so far, which only ever grows
  /// at its end) and calls found(Element) for each element that closes by then, in
  /// order; found returns false to stop (the scanner then strays). Stops at once
  /// once strayed.
  template <class Found>
  void scan(std::string_view text, std::size_t end, Found&& found) {
    while (position_ < end && state_ != State::Strayed) {
      if (state_ == State::InElement) {
        if (!find_element_end(text, end)) return;
        const Element element{element_start_, position_ - element_start_};
        state_ = State::AfterElement;
        if (!found(element)) state_ = State::Strayed;
        continue;
      }
      step(static_cast<unsigned char>(text[position_]));
    }
  }

  /// The text so far is a whole array: its closing bracket and only white space after.
  bool closed() const { return state_ == State::Closed; }
  /// The text left the plain form (or the reader stopped the scan).
  bool strayed() const { return state_ == State::Strayed; }

 private:
  enum class State : std::uint8_t { BeforeArray, AfterOpening, BeforeElement, InElement, AfterElement, Closed, Strayed };

  void step(unsigned char c);
  bool find_element_end(std::string_view text, std::size_t end);

  State state_ = State::BeforeArray;
  std::size_t position_ = 0;
  std::size_t element_start_ = 0;
  std::size_t depth_ = 0;  // open objects and arrays inside the element
  bool in_string_ = false;
};

}  // namespace quelvar
