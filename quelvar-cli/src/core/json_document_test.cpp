/*
 * Checks which texts are accepted as one JSON document and how a refusal is worded and located.
 * The first tests go through read_json_document(), which builds a whole value; the last one runs
 * decode_json_document() with a small record shape to reach the decoder's own refusals. Offsets
 * count bytes from 0, while lines and columns count from 1.
 */
#include "core/json_document.h"

#include <string>

#include <gtest/gtest.h>

namespace quelvar {
namespace {

using namespace std::string_literals;

TEST(JsonDocument, ReadsOneValueWithWhiteSpaceAround) {
  nlohmann::json value;
  ASSERT_TRUE(read_json_document(" \n{\"b\":[1,2],\"a\":\"x\"}\t ", value));
  // nlohmann::json sorts members by name, so "a" comes out first although "b" was read first.
  EXPECT_EQ(value.dump(), R"({"a":"x","b":[1,2]})");
}

TEST(JsonDocument, RefusesWhatIsNotExactlyOneDocument) {
  struct Case {
    std::string text;
    std::string reason;
    std::size_t offset;
  };
  // The s suffix keeps the bytes after a NUL in the string. In the first case {"a":1} fills
  // offsets 0 to 6, so the NUL is at offset 7, column 8.
  const Case cases[] = {
      {"{\"a\":1}\0{\"b\":2}"s, "NUL byte in JSON text at line 1 column 8", 7},
      {"{\"detail\":\"x\"}\0junk"s, "NUL byte in JSON text at line 1 column 15", 14},
      {"\"a\0b\""s, "NUL byte in JSON text at line 1 column 3", 2},
      {"\xEF\xBB\xBF{}", "a byte-order mark is not JSON at line 1 column 1", 0},
      {"", "expected a value, found end of input at line 1 column 1", 0},
      {"{} {}", "expected end of input, found `{` at line 1 column 4", 3},
      {"[1,]", "expected a value, found `]` at line 1 column 4", 3},
      // Numbers are converted; one that no double holds is refused, never quoted.
      {"[" + std::string(5000, '7') + "]", "number out of range at line 1 column 2", 1},
  };
  for (const auto& c : cases) {
    nlohmann::json value;
    JsonReadError error;
    EXPECT_FALSE(read_json_document(c.text, value, &error)) << c.text;
    // The output is marked discarded before reading starts, so a refusal cannot leave an earlier
    // or partial value behind.
    EXPECT_TRUE(value.is_discarded());
    EXPECT_EQ(error.reason, c.reason) << c.text;
    EXPECT_EQ(error.offset, c.offset) << c.text;
  }
}

TEST(JsonDocument, BoundsTheNesting) {
  nlohmann::json value;
  // Exactly the permitted depth, 128 arrays, must still be read.
  const std::string deepest = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_TRUE(read_json_document(deepest, value));

  // Far deeper than any stack would survive if a walk recursed over it.
  const std::string hostile = std::string(400000, '[') + std::string(400000, ']');
  JsonReadError error;
  EXPECT_FALSE(read_json_document(hostile, value, &error));
  // Reading stops at the 129th opening bracket, long before the end of the text.
  EXPECT_EQ(error.reason, "JSON nested deeper than 128 levels at line 1 column 129");

  std::string objects;
  // The <= makes 129 objects, one too many. Each opening takes 5 bytes, so the 129th brace follows
  // 640 bytes and sits at column 641. The objects are never closed, but the depth is refused
  // first.
  for (std::size_t i = 0; i <= kMaxJsonDepth; ++i) objects += "{\"a\":";
  nlohmann::ordered_json ordered;
  EXPECT_FALSE(read_json_document(objects, ordered, &error));
  EXPECT_EQ(error.reason, "JSON nested deeper than 128 levels at line 1 column 641");
}

TEST(JsonDocument, OrderedDocumentsKeepMemberOrder) {
  nlohmann::ordered_json value;
  ASSERT_TRUE(read_json_document(R"({"b":1,"a":2})", value));
  // ordered_json keeps members in the order they were read, so the builder must insert them as
  // they arrive.
  EXPECT_EQ(value.dump(), R"({"b":1,"a":2})");
}

TEST(JsonDocument, DescriptionLeavesOutThePosition) {
  nlohmann::json value;
  JsonReadError error;
  EXPECT_FALSE(read_json_document("{\n  \"a\": x\n}", value, &error));
  EXPECT_EQ(error.description, "expected a value, found `x`");
  // The first line takes 2 bytes with its line break, and 7 more precede the x.
  EXPECT_EQ(error.offset, 9u);
}

TEST(JsonDocument, NothingFromTheTextIsQuoted) {
  // A string from outside that never ends: named, not quoted.
  const std::string text = "{\"account\":\"" + std::string(5000, 'x');
  nlohmann::json value;
  JsonReadError error;
  EXPECT_FALSE(read_json_document(text, value, &error));
  // The opening {"account":" takes 12 bytes and the string 5000, so column 5013 is just past the
  // last byte.
  EXPECT_EQ(error.reason, "unterminated string at line 1 column 5013");
}

TEST(JsonDocument, PositionsAreLineAndColumn) {
  const std::string text = "{\n  \"a\": x\n}";
  const TextPosition position = text_position(text, text.find('x'));
  EXPECT_EQ(position.line, 2u);
  // The column restarts after the line break: two spaces, "a", a colon and a space fill columns 1
  // to 7.
  EXPECT_EQ(position.column, 8u);
}

struct Token {
  std::string token;
};
constexpr foundation::JsonField kTokenFields[] = {foundation::text_field<&Token::token>("token")};
// One known field, token. Roots that are not objects are accepted, and a missing field is judged
// only after the whole text has been read.
constexpr foundation::JsonShape kTokenShape{.expected = "struct Token",
                                            .fields = kTokenFields,
                                            .other_roots = foundation::OtherRoots::Accepted,
                                            .judging = foundation::Judging::MissingAtEnd};

TEST(JsonDocument, DecoderStopsAreLocated) {
  JsonReadError error;
  const std::string twice = "{\"token\":\"a\",\n \"token\":\"b\"}";
  Token read;
  foundation::JsonDecoder decoder(kTokenShape, &read);
  EXPECT_FALSE(decode_json_document(twice, decoder, &error));
  EXPECT_EQ(describe_json_error(twice, error), "duplicate field `token` at line 2 column 8");

  // Repeats are refused only for the shape's own field at its own level. An unlisted name may
  // repeat, token may repeat inside a nested value that is skipped, and an array root passes
  // without a token.
  for (const char* accepted : {R"({"other":1,"other":2,"token":"a"})", R"({"a":{"token":1,"token":2},"token":"b"})", "[]"}) {
    // Each text gets a new decoder, so no state carries over from the one before.
    foundation::JsonDecoder again(kTokenShape, &read);
    EXPECT_TRUE(decode_json_document(accepted, again, &error)) << accepted << error.reason;
  }
  const std::string deep = "{\"a\":\n" + std::string(200, '[');
  foundation::JsonDecoder deeper(kTokenShape, &read);
  EXPECT_FALSE(decode_json_document(deep, deeper, &error));
  EXPECT_EQ(describe_json_error(deep, error), "JSON nested deeper than 128 levels at line 2 column 128");

  // Found incomplete once the whole text was read: located at its last byte.
  const std::string none = "{\"other\":1}\n ";
  foundation::JsonDecoder missing(kTokenShape, &read);
  EXPECT_FALSE(decode_json_document(none, missing, &error));
  // Trailing white space counts as text, so the last byte is the space after the line break.
  EXPECT_EQ(describe_json_error(none, error), "missing field `token` at line 2 column 1");
}

}  // namespace
}  // namespace quelvar
