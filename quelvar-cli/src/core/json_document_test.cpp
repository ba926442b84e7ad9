#include "core/json_document.h"

#include <string>

#include <gtest/gtest.h>

namespace quelvar {
namespace {

using namespace std::string_literals;

TEST(JsonDocument, ReadsOneValueWithWhiteSpaceAround) {
  nlohmann::json value;
  ASSERT_TRUE(read_json_document(" \n{\"b\":[1,2],\"a\":\"x\"}\t ", value));
  EXPECT_EQ(value.dump(), R"({"a":"x","b":[1,2]})");
}

TEST(JsonDocument, RefusesWhatIsNotExactlyOneDocument) {
  struct Case {
    std::string text;
    std::string reason;
    std::size_t offset;
  };
  const Case cases[] = {
      {"{\"a\":1}\0{\"b\":2}"s, "NUL byte in JSON text", 7},
      {"{\"detail\":\"x\"}\0junk"s, "NUL byte in JSON text", 14},
      {"\"a\0b\""s, "NUL byte in JSON text", 2},
      {"\xEF\xBB\xBF{}", "a byte-order mark is not JSON", 0},
      {"", "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal", 0},
      {"{} {}", "parse error at line 1, column 4: syntax error while parsing value - unexpected '{'; expected end of input", 3},
      {"[1,]", "parse error at line 1, column 4: syntax error while parsing value - unexpected ']'; expected '[', '{', or a literal", 3},
  };
  for (const auto& c : cases) {
    nlohmann::json value;
    JsonReadError error;
    EXPECT_FALSE(read_json_document(c.text, value, &error)) << c.text;
    EXPECT_TRUE(value.is_discarded());
    EXPECT_EQ(error.reason, c.reason) << c.text;
    EXPECT_EQ(error.offset, c.offset) << c.text;
  }
}

TEST(JsonDocument, BoundsTheNesting) {
  nlohmann::json value;
  const std::string deepest = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_TRUE(read_json_document(deepest, value));

  // Far deeper than any stack would survive if a walk recursed over it.
  const std::string hostile = std::string(400000, '[') + std::string(400000, ']');
  JsonReadError error;
  EXPECT_FALSE(read_json_document(hostile, value, &error));
  EXPECT_EQ(error.reason, "JSON nested deeper than 128 levels");

  std::string objects;
  for (std::size_t i = 0; i <= kMaxJsonDepth; ++i) objects += "{\"a\":";
  nlohmann::ordered_json ordered;
  EXPECT_FALSE(read_json_document(objects, ordered, &error));
  EXPECT_EQ(error.reason, "JSON nested deeper than 128 levels");
}

TEST(JsonDocument, OrderedDocumentsKeepMemberOrder) {
  nlohmann::ordered_json value;
  ASSERT_TRUE(read_json_document(R"({"b":1,"a":2})", value));
  EXPECT_EQ(value.dump(), R"({"b":1,"a":2})");
}

TEST(JsonDocument, DescriptionLeavesOutThePosition) {
  nlohmann::json value;
  JsonReadError error;
  EXPECT_FALSE(read_json_document("{\n  \"a\": x\n}", value, &error));
  EXPECT_EQ(error.description, "syntax error while parsing value - invalid literal; last read: '\"a\": x'");
  EXPECT_EQ(error.offset, 9u);
}

TEST(JsonDocument, TheLastReadTextIsCutLikeAnyQuotedPiece) {
  // A string from outside that never ends: the reader quotes all it read.
  const std::string text = "{\"account\":\"" + std::string(5000, 'x');
  nlohmann::json value;
  JsonReadError error;
  EXPECT_FALSE(read_json_document(text, value, &error));
  EXPECT_EQ(error.description, "syntax error while parsing value - invalid string: missing closing quote; last read: '\"" +
                                   std::string(999, 'x') + "…'");
  EXPECT_TRUE(error.reason.ends_with("…'"));
  // With what the reader expected after it.
  EXPECT_FALSE(read_json_document("{\"" + std::string(3000, 'k'), value, &error));
  EXPECT_EQ(error.description, "syntax error while parsing object key - invalid string: missing closing quote; last read: '\"" +
                                   std::string(999, 'k') + "…'; expected string literal");
}

TEST(JsonDocument, PositionsAreLineAndColumn) {
  const std::string text = "{\n  \"a\": x\n}";
  const TextPosition position = text_position(text, text.find('x'));
  EXPECT_EQ(position.line, 2u);
  EXPECT_EQ(position.column, 8u);
}

struct Token {
  std::string token;
};
constexpr foundation::JsonField kTokenFields[] = {foundation::text_field<&Token::token>("token")};
constexpr foundation::JsonShape kTokenShape{"struct Token", kTokenFields, foundation::JsonWording::Fields,
                                            foundation::OtherRoots::Accepted, foundation::Judging::MissingAtEnd};

TEST(JsonDocument, DecoderStopsAreLocated) {
  JsonReadError error;
  const std::string twice = "{\"token\":\"a\",\n \"token\":\"b\"}";
  Token read;
  foundation::JsonDecoder decoder(kTokenShape, &read);
  EXPECT_FALSE(decode_json_document(twice, decoder, &error));
  EXPECT_EQ(describe_json_error(twice, error), "duplicate field `token` at line 2 column 8");

  for (const char* accepted : {R"({"other":1,"other":2,"token":"a"})", R"({"a":{"token":1,"token":2},"token":"b"})", "[]"}) {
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
  EXPECT_EQ(describe_json_error(none, error), "missing field `token` at line 2 column 1");
}

}  // namespace
}  // namespace quelvar
