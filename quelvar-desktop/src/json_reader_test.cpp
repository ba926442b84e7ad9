/*
 * Feeds JSON texts to read_json and compares either the trace of events or the exact error text.
 * Trace is the handler: every event goes through one helper that appends a token and spends one
 * unit of a budget, and the budget decides whether reading goes on. The read helper turns a string
 * view into the byte span the reader takes, so the tables can hold NULs and ill-formed UTF-8.
 * Neither the trace nor its budget is ever reset, so each reading needs a fresh Trace.
 */
#include "json_reader.h"

#include <gtest/gtest.h>

#include <string_view>

namespace quelvar_desktop {
namespace {

// Writes the events down in a compact trace: {, }, [, ], k:name, s:text, n, b, 0.
class Trace final : public JsonEvents {
 public:
  // Null is traced as 0 and a number as n, so the JSON text 0 gives the trace n.
  bool null() override { return add("0"); }
  bool boolean(bool value) override { return add(value ? "T" : "F"); }
  bool number() override { return add("n"); }
  // The text goes in unquoted, so a space or bracket inside a string looks just like a separator
  // or token in the trace.
  bool string(std::string& text) override { return add("s:" + text); }
  bool start_object() override { return add("{"); }
  bool key(std::string& name) override { return add("k:" + name); }
  bool end_object() override { return add("}"); }
  bool start_array() override { return add("["); }
  bool end_array() override { return add("]"); }
  std::string stop_reason() const override { return "the handler had enough"; }

  std::string text;
  // Events left until the handler stops. It must start at 1 or more: from 0 the decrement wraps
  // round to SIZE_MAX and reading goes on.
  std::size_t limit_ = SIZE_MAX;

 private:
  bool add(std::string_view event) {
    if (!text.empty()) text += ' ';
    text += event;
    // The event that uses up the budget is still recorded before false is returned.
    return --limit_ != 0;
  }
};

Result<void> read(std::string_view json, Trace& trace) {
  // The length comes from the view and not from a terminator, so bytes after a NUL are read too.
  // The span only borrows the bytes; a temporary string passed by a test lives until the call has
  // returned.
  return read_json(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()), trace);
}

TEST(JsonReader, EventsOfAcceptedTexts) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"a":[1,-0.5e+3,true,false,null,"x"],"b":{}})",
       "{ k:a [ n n T F 0 s:x ] k:b { } }"},
      {" \t\r\n[] \n", "[ ]"},
      {"0", "n"},
      {"-0", "n"},
      {"1E9", "n"},
      {"12.25e-08", "n"},
      // Numbers are only checked, never converted: any size is a number.
      {"1e999", "n"},
      {"-123456789012345678901234567890e-99999", "n"},
      {R"("\"\\\/\b\f\n\r\t")", "s:\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e7\u20AC\ud83d\ude00")", "s:Aç€😀"},
      {"\"\xc3\xa7\xf0\x9f\x94\x91\"", "s:ç🔑"},
      {R"("\u0000")", std::string("s:\0", 3)},
  };
  for (const auto& [json, events] : cases) {
    Trace trace;
    auto result = read(json, trace);
    ASSERT_TRUE(result.ok()) << json << ": " << result.error().text();
    EXPECT_EQ(trace.text, events) << json;
  }
}

TEST(JsonReader, RefusedTextsNameWhatAndWhere) {
  using namespace std::string_literals;
  const std::pair<std::string, std::string> cases[] = {
      // Every byte is read: a NUL is not the end of the text.
      {"{\"a\":1}\0{\"b\":2}"s, "expected end of input, found byte 0x00 at line 1 column 8"},
      {"{\"a\":\0}"s, "expected a value, found byte 0x00 at line 1 column 6"},
      {"\"a\0\""s, "control character U+0000 in a string at line 1 column 3"},
      // A byte-order mark is not JSON.
      {"\xEF\xBB\xBF{}", "expected a value, found a byte-order mark at line 1 column 1"},
      {"{} \xEF\xBB\xBF", "expected end of input, found byte 0xEF at line 1 column 4"},
      {"", "expected a value, found end of input at line 1 column 1"},
      {" \n ", "expected a value, found end of input at line 2 column 2"},
      {"{} x", "expected end of input, found `x` at line 1 column 4"},
      {"{}{}", "expected end of input, found `{` at line 1 column 3"},
      {"{\"a\":1", "expected `,` or `}`, found end of input at line 1 column 7"},
      {"[1 2]", "expected `,` or `]`, found `2` at line 1 column 4"},
      {"{\"a\" 1}", "expected `:`, found `1` at line 1 column 6"},
      {"{a:1}", "expected a member name or `}`, found `a` at line 1 column 2"},
      {"{\"a\":1,}", "expected a member name, found `}` at line 1 column 8"},
      {"[1,]", "expected a value, found `]` at line 1 column 4"},
      {"[\n  tru]", "invalid literal at line 2 column 3"},
      {"nul", "invalid literal at line 1 column 1"},
      {"01", "expected end of input, found `1` at line 1 column 2"},
      {"-", "expected a digit, found end of input at line 1 column 2"},
      {"1.", "expected a digit, found end of input at line 1 column 3"},
      {"1.e5", "expected a digit, found `e` at line 1 column 3"},
      {"1e+", "expected a digit, found end of input at line 1 column 4"},
      {"+1", "expected a value, found `+` at line 1 column 1"},
      {"NaN", "expected a value, found `N` at line 1 column 1"},
      {"'a'", "expected a value, found `'` at line 1 column 1"},
      {"\"abc", "unterminated string at line 1 column 5"},
      {"\"a\nb\"", "control character U+000A in a string at line 1 column 3"},
      {R"("\x")", "invalid escape at line 1 column 2"},
      {R"("\u12G4")", "invalid \\u escape at line 1 column 2"},
      {R"("\ud800")", "unpaired surrogate at line 1 column 2"},
      {R"("\ud800\u0041")", "unpaired surrogate at line 1 column 2"},
      {R"("a\udc00")", "unpaired surrogate at line 1 column 3"},
      {"\"\xff\"", "invalid UTF-8 in a string at line 1 column 2"},
      {"\"\xc0\xaf\"", "invalid UTF-8 in a string at line 1 column 2"},
      {"\"\xed\xa0\x80\"", "invalid UTF-8 in a string at line 1 column 2"},
      {"\xc3\xa7", "expected a value, found byte 0xC3 at line 1 column 1"},
  };
  for (const auto& [json, text] : cases) {
    Trace trace;
    auto result = read(json, trace);
    ASSERT_FALSE(result.ok()) << json;
    EXPECT_EQ(result.error().kind(), HostError::Kind::Serialization) << json;
    EXPECT_EQ(result.error().text(), text) << json;
  }
}

TEST(JsonReader, NestingIsBounded) {
  const auto nested = [](std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  Trace deepest;
  EXPECT_TRUE(read(nested(kMaxJsonDepth), deepest).ok());
  Trace deeper;
  auto refused = read(nested(kMaxJsonDepth + 1), deeper);
  ASSERT_FALSE(refused.ok());
  // The literal 128 pins the value of kMaxJsonDepth, so changing the constant means changing this
  // text too.
  EXPECT_EQ(refused.error().text(), "nested deeper than 128 levels at line 1 column 129");
  // A frame's worth of brackets is refused just as early.
  Trace huge;
  // None of the 1048576 brackets is closed, so a depth error instead of one about end of input
  // shows that reading stopped at bracket 129.
  EXPECT_EQ(read(std::string(1 << 20, '['), huge).error().text(),
            "nested deeper than 128 levels at line 1 column 129");
}

TEST(JsonReader, AHandlerThatStopsEndsTheReadWithItsReason) {
  Trace trace;
  // The brace leaves 2, the key a leaves 1, and the number leaves 0 and stops the read.
  trace.limit_ = 3;
  auto result = read(R"({"a":1,"b":2})", trace);
  ASSERT_FALSE(result.ok());
  // Unlike the reader's own failures, a stop reason carries no line and column.
  EXPECT_EQ(result.error().text(), "the handler had enough");
  EXPECT_EQ(trace.text, "{ k:a n");
}

}  // namespace
}  // namespace quelvar_desktop
