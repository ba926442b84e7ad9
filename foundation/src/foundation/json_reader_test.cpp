/*
 * Pins down which events read_json sends to a decoder, and how it words and locates what it
 * refuses. A sink writes the events it receives into one string, so a whole read is compared with
 * a single expected trace; a refusal is compared with its described fault, line and column
 * included. Tables hold the accepted texts, the converted numbers and the refused texts, and the
 * last tests cover the depth bound and a sink that stops early. Each read gets a fresh Trace,
 * because its text and limit carry over from event to event.
 */
#include "foundation/json_reader.h"

#include <gtest/gtest.h>

#include <string_view>

namespace quelvar::foundation {
namespace {

// Writes the events down in a compact trace: {, }, [, ], k:name, s:text, n (a number,
// with its form when converted), T, F, 0.
class Trace final : public JsonValueSink {
 public:
  bool scalar(const JsonScalar& value) override {
    switch (value.type) {
      case JsonType::Null: return add("0");
      case JsonType::Boolean: return add(value.boolean ? "T" : "F");
      case JsonType::String: return add("s:" + std::string(value.text));
      // Only a number gets past this switch; the next one tells its forms apart.
      default: break;
    }
    switch (value.number) {
      case NumberForm::Signed: return add("i:" + std::to_string(value.signed_value));
      case NumberForm::Unsigned: return add("u:" + std::to_string(value.unsigned_value));
      case NumberForm::Floating: return add("f:" + std::string(value.text));
      // A number that was checked but not converted has no value to show, so only its presence is
      // traced.
      default: return add("n");
    }
  }
  bool start_object() override { return add("{"); }
  bool key(std::string_view name) override { return add("k:" + std::string(name)); }
  bool end_object() override { return add("}"); }
  bool start_array() override { return add("["); }
  bool end_array() override { return add("]"); }

  std::string text;
  // The number of the event that add() refuses; the default is too large for a test to reach.
  std::size_t limit = SIZE_MAX;

 private:
  // The event is written before it is counted, so the refused one still shows in the trace. limit
  // must start at 1 or more, since 0 would wrap round and refuse nothing.
  bool add(std::string_view event) {
    if (!text.empty()) text += ' ';
    text += event;
    return --limit != 0;
  }
};

// The caller owns the trace, so it can still be inspected once the decoder made here is gone.
std::optional<JsonReadFault> read(std::string_view json, Trace& trace, JsonNumbers numbers = JsonNumbers::Checked) {
  JsonDecoder decoder(trace);
  return read_json(json, decoder, numbers);
}

TEST(JsonReader, EventsOfAcceptedTexts) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"a":[1,-0.5e+3,true,false,null,"x"],"b":{}})", "{ k:a [ n n T F 0 s:x ] k:b { } }"},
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
      {R"({"a\"b":"x\ty","c":"plain"})", "{ k:a\"b s:x\ty k:c s:plain }"},
  };
  for (const auto& [json, events] : cases) {
    Trace trace;
    const auto fault = read(json, trace);
    // The message is evaluated only when the assertion fails, which is when there is a fault to
    // dereference.
    ASSERT_FALSE(fault) << json << ": " << fault->described(json);
    EXPECT_EQ(trace.text, events) << json;
  }
}

TEST(JsonReader, ConvertedNumbersTakeTheNarrowestForm) {
  // The minus sign alone picks the signed form, so -0 gives i:0 while 0 gives u:0. The second row
  // holds the largest unsigned and the smallest signed 64-bit values; one more than the former
  // turns floating in the third.
  const std::pair<std::string, std::string> cases[] = {
      {"[0,-0,7,-7]", "[ u:0 i:0 u:7 i:-7 ]"},
      {"[18446744073709551615,-9223372036854775808]", "[ u:18446744073709551615 i:-9223372036854775808 ]"},
      // Past 64 bits, or with a fraction or an exponent: floating, its text kept.
      {"[18446744073709551616,2.5,1E2,1e-999]", "[ f:18446744073709551616 f:2.5 f:1E2 f:1e-999 ]"},
  };
  for (const auto& [json, events] : cases) {
    Trace trace;
    const auto fault = read(json, trace, JsonNumbers::Converted);
    ASSERT_FALSE(fault) << json << ": " << fault->described(json);
    EXPECT_EQ(trace.text, events) << json;
  }
  // A number no double holds is refused without being quoted, however long.
  for (const std::string& json : {std::string("[1e999]"), std::string("[-1.5e309]"), "[" + std::string(5000, '7') + "]"}) {
    Trace trace;
    const auto fault = read(json, trace, JsonNumbers::Converted);
    ASSERT_TRUE(fault) << json;
    EXPECT_TRUE(fault->not_json);
    // The fault points at the start of the number, right after the bracket, and not at the byte
    // where its digits end; hence column 2 for all three texts.
    EXPECT_EQ(fault->described(json), "number out of range at line 1 column 2");
  }
}

TEST(JsonReader, RefusedTextsNameWhatAndWhere) {
  using namespace std::string_literals;
  const std::pair<std::string, std::string> cases[] = {
      // Every byte is read: a NUL is not the end of the text, and a byte-order mark is
      // not JSON.
      {"{\"a\":1}\0{\"b\":2}"s, "NUL byte in JSON text at line 1 column 8"},
      {"\"a\0\""s, "NUL byte in JSON text at line 1 column 3"},
      {"\xEF\xBB\xBF{}", "a byte-order mark is not JSON at line 1 column 1"},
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
    const auto fault = read(json, trace);
    ASSERT_TRUE(fault) << json;
    // Shows that the reader itself refused the text, not the decoder.
    EXPECT_TRUE(fault->not_json) << json;
    EXPECT_EQ(fault->described(json), text) << json;
  }
}

TEST(JsonReader, NestingIsBounded) {
  // nested(3) is "[[[]]]".
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  Trace deepest;
  EXPECT_FALSE(read(nested(kMaxJsonDepth), deepest));
  // A frame's worth of brackets is refused just as early.
  for (const std::string& json : {nested(kMaxJsonDepth + 1), std::string(1 << 20, '[')}) {
    // The second text has 1,048,576 opening brackets and no closing one. Getting the same message
    // for both shows that reading stops at bracket 129, long before the missing ends could matter.
    Trace deeper;
    const auto refused = read(json, deeper);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->described(json), "JSON nested deeper than 128 levels at line 1 column 129");
  }
}

TEST(JsonReader, ADecoderThatStopsEndsTheReadAtTheTokenItRefused) {
  Trace trace;
  // The events are the opening brace, the key a and the number 1, so the number is the one
  // refused.
  trace.limit = 3;
  const std::string json = R"({"a":1,"b":2})";
  const auto fault = read(json, trace);
  ASSERT_TRUE(fault);
  EXPECT_FALSE(fault->not_json);
  // The 1 is the sixth byte, at offset 5; pos_ has already moved on to 6, and the fault steps back
  // by one.
  EXPECT_EQ(fault->offset, 5u);
  // Neither the key b nor a closing brace may follow the refused event.
  EXPECT_EQ(trace.text, "{ k:a n");
}

}  // namespace
}  // namespace quelvar::foundation
