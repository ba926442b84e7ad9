/*
 * Feeds JSON texts to the scanner in pieces, as if they were still arriving, and compares the
 * elements reported and the final state. One helper does the feeding and collecting; the last two
 * tests call the scanner directly for a NUL byte and for a reader that stops early.
 */
#include "core/json_array_elements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quelvar {
namespace {

// Open means neither closed nor strayed: more text could still complete the array.
enum class Ends { Closed, Open, Strayed };

struct Scanned {
  std::vector<std::string> elements;
  Ends ends;
};

// The text as it would arrive in pieces of `piece` bytes.
Scanned scan_in_pieces(std::string_view text, std::size_t piece) {
  JsonArrayElements scanner;
  Scanned scanned;
  // The break sits after the scan so that an empty text is scanned once too. A piece of 0 bytes
  // would never advance.
  for (std::size_t end = std::min(piece, text.size());; end = std::min(end + piece, text.size())) {
    // Offsets count from the start of the whole text, so an element that spans several pieces is
    // cut out correctly.
    scanner.scan(text, end, [&](JsonArrayElements::Element element) {
      scanned.elements.emplace_back(text.substr(element.offset, element.size));
      return true;
    });
    if (end == text.size()) break;
  }
  scanned.ends = scanner.closed() ? Ends::Closed : scanner.strayed() ? Ends::Strayed : Ends::Open;
  return scanned;
}

TEST(JsonArrayElements, FindsEachElementWhereverTheTextIsCut) {
  // Elements reported before a text strays still count. In [{},] the {} is reported, then the
  // comma requires another element, so the bracket makes the scanner stray.
  const struct {
    const char* text;
    std::vector<std::string> elements;
    Ends ends;
  } cases[] = {
      {" [ ] \n", {}, Ends::Closed},
      {R"([{"a":"}]"},[1,[2]] ,{"b":{"c":[]}}])", {R"({"a":"}]"})", "[1,[2]]", R"({"b":{"c":[]}})"}, Ends::Closed},
      // Escaped quotation marks stay inside the string; an escaped backslash does not.
      {R"([{"a":"x\"}"},{"b":"y\\"}])", {R"({"a":"x\"}"})", R"({"b":"y\\"})"}, Ends::Closed},
      {R"([{"a":"\\\"]"}])", {R"({"a":"\\\"]"})"}, Ends::Closed},
      {R"([{"a":1},{"b")", {R"({"a":1})"}, Ends::Open},
      {R"([{"a":1}] x)", {R"({"a":1})"}, Ends::Strayed},
      {R"({"items":[]})", {}, Ends::Strayed},
      {"\xEF\xBB\xBF[]", {}, Ends::Strayed},
      {"[1,{}]", {}, Ends::Strayed},
      {R"([{},])", {"{}"}, Ends::Strayed},
      {R"([,{}])", {}, Ends::Strayed},
      {R"([{} {}])", {"{}"}, Ends::Strayed},
      {"", {}, Ends::Open},
  };
  for (const auto& c : cases) {
    const std::string_view text(c.text);
    // A piece size of n puts the first cut at byte n, so every position in the text is a cut at
    // least once. The max gives the empty text one run.
    for (std::size_t piece = 1; piece <= std::max<std::size_t>(text.size(), 1); ++piece) {
      SCOPED_TRACE(std::string(text) + " in pieces of " + std::to_string(piece));
      const Scanned scanned = scan_in_pieces(text, piece);
      EXPECT_EQ(scanned.elements, c.elements);
      EXPECT_EQ(scanned.ends, c.ends);
    }
  }
}

TEST(JsonArrayElements, StraysWhenBetweenElementsLiesANulByte) {
  // The explicit length keeps the NUL and the bracket after it, which a plain C string would lose.
  const std::string text("[{}\0]", 5);
  JsonArrayElements scanner;
  scanner.scan(text, text.size(), [](JsonArrayElements::Element) { return true; });
  EXPECT_TRUE(scanner.strayed());
}

TEST(JsonArrayElements, AReaderThatStopsMakesItStray) {
  const std::string_view text = "[{},{},{}]";
  JsonArrayElements scanner;
  int found = 0;
  // The second call returns false, so the third element is never reported.
  scanner.scan(text, text.size(), [&](JsonArrayElements::Element) { return ++found < 2; });
  EXPECT_EQ(found, 2);
  EXPECT_TRUE(scanner.strayed());
}

}  // namespace
}  // namespace quelvar
