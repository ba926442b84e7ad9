/*
 * Drives JsonDecoder with hand-written event lists and checks the filled records and the exact
 * error messages. Feed stands in for a reader: it turns short strings into decoder calls, stops at
 * the first false and otherwise ends with finish(). Account covers members by name and the ways of
 * refusing them, Request covers arrays by position, Entry covers lists, and Recorder shows what a
 * sink is given. Records and decoders are created anew for each decoding, so no case depends on
 * another.
 */
#include "foundation/json_decoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quelvar::foundation {
namespace {

// Events as a reader would give them, written in a compact notation:
// "{" "}" "[" "]", "k:name", "s:text", "n:12", "u:12" (unsigned), "f:2.5", "b:true", "null".
struct Feed {
  JsonDecoder& decoder;
  bool operator()(std::initializer_list<std::string_view> events) {
    for (const std::string_view event : events) {
      JsonScalar value;
      bool more = true;
      if (event == "{") more = decoder.start_object();
      else if (event == "}") more = decoder.end_object();
      else if (event == "[") more = decoder.start_array();
      else if (event == "]") more = decoder.end_array();
      else if (event.starts_with("k:")) more = decoder.key(event.substr(2));
      else {
        // An event with no known prefix keeps the defaults of JsonScalar and so arrives as null.
        // This is how "null" works, and a misspelt event does the same.
        if (event.starts_with("s:")) {
          value.type = JsonType::String;
          value.text = event.substr(2);
        } else if (event.starts_with("n:")) {
          value.type = JsonType::Number;
          value.number = NumberForm::Signed;
          value.signed_value = std::stoll(std::string(event.substr(2)));
        } else if (event.starts_with("u:")) {
          value.type = JsonType::Number;
          value.number = NumberForm::Unsigned;
          value.unsigned_value = std::stoull(std::string(event.substr(2)));
        } else if (event.starts_with("f:")) {
          value.type = JsonType::Number;
          value.number = NumberForm::Floating;
          value.text = event.substr(2);
        } else if (event.starts_with("b:")) {
          value.type = JsonType::Boolean;
          value.boolean = event == "b:true";
        }
        more = decoder.scalar(value);
      }
      if (!more) return false;
    }
    return decoder.finish();
  }
};

struct Account {
  std::string name;
  std::string token;
  std::int64_t age = 0;
};

// A repeated name is refused at its key, a repeated token only at its value, and age may be
// absent. The order matters too: with both strings absent, name is the one reported.
constexpr JsonField kAccountFields[] = {
    text_field<&Account::name>("name"),
    text_field<&Account::token>("token", Need::Required, Repeat::RefusedAtValue),
    integer_field<&Account::age>("age", Need::Optional),
};

// The members come in another order than the rows. x is not in the table, so its array is skipped:
// the depth goes 1, 2, 1, 0, and the name in between is not looked up.
TEST(JsonDecoder, FillsARecordFromItsTableAndIgnoresOtherMembers) {
  constexpr JsonShape shape{.expected = "struct Account", .fields = kAccountFields};
  Account account;
  JsonDecoder decoder(shape, &account);
  ASSERT_TRUE(Feed{decoder}({"{", "k:x", "[", "{", "k:name", "s:deep", "}", "]", "k:age", "n:41", "k:token",
                             "s:t0k", "k:active", "b:true", "k:name", "s:Ana", "}"}))
      << decoder.error();
  // The "name" inside the skipped member is not the table's business.
  EXPECT_EQ(account.name, "Ana");
  EXPECT_EQ(account.token, "t0k");
  EXPECT_EQ(account.age, 41);
  EXPECT_EQ(decoder.root_type(), JsonType::Object);
}

TEST(JsonDecoder, ShapeErrorsInEachWording) {
  struct Case {
    std::initializer_list<std::string_view> events;
    JsonWording wording;
    Judging judging;
    const char* error;
  };
  // Under AtOnce a list ends at the refused event, often with brackets still open, because nothing
  // after it would be sent. The MissingAtEnd and SyntaxFirst rows close the object, since there
  // finish() gives the error. In the last row the number 1 is held first, and the repeated name
  // and its array are then ignored.
  const Case cases[] = {
      {{"{", "k:name", "n:7"}, JsonWording::Fields, Judging::AtOnce, "invalid type: integer `7`, expected a string"},
      {{"{", "k:name", "f:2.5"}, JsonWording::Fields, Judging::AtOnce,
       "invalid type: floating point `2.5`, expected a string"},
      {{"{", "k:age", "s:a\"\n"}, JsonWording::FieldsWithoutValues, Judging::AtOnce,
       "invalid type: string, expected i64"},
      {{"{", "k:age", "s:a\"\n"}, JsonWording::Fields, Judging::AtOnce,
       "invalid type: string \"a\\\"\\n\", expected i64"},
      {{"{", "k:name", "["}, JsonWording::FieldsWithoutValues, Judging::AtOnce,
       "invalid type: sequence, expected a string"},
      {{"{", "k:name", "b:false"}, JsonWording::Members, Judging::AtOnce,
       "invalid type for `name`: a boolean, expected a string"},
      {{"["}, JsonWording::Fields, Judging::AtOnce, "invalid type: sequence, expected struct Account"},
      {{"null"}, JsonWording::Members, Judging::AtOnce, "invalid type: null, expected struct Account"},
      {{"{", "k:name", "s:a", "k:name"}, JsonWording::Fields, Judging::AtOnce, "duplicate field `name`"},
      {{"{", "k:name", "s:a", "k:name"}, JsonWording::Members, Judging::AtOnce, "duplicate member `name`"},
      // A repeat refused at its value: its type is judged first.
      {{"{", "k:token", "s:a", "k:token", "n:1"}, JsonWording::FieldsWithoutValues, Judging::AtOnce,
       "invalid type: integer, expected a string"},
      {{"{", "k:token", "s:a", "k:token", "s:b"}, JsonWording::FieldsWithoutValues, Judging::AtOnce,
       "duplicate field `token`"},
      {{"{", "k:name", "s:a", "}"}, JsonWording::Fields, Judging::AtOnce, "missing field `token`"},
      {{"{", "k:token", "s:a", "}"}, JsonWording::Members, Judging::MissingAtEnd, "missing member `name`"},
      // Judged once the whole text was read: the first shape error, however much follows.
      {{"{", "k:name", "n:1", "k:name", "[", "]", "}"}, JsonWording::Fields, Judging::SyntaxFirst,
       "invalid type: integer `1`, expected a string"},
  };
  for (const Case& c : cases) {
    const JsonShape shape{
        .expected = "struct Account", .fields = kAccountFields, .wording = c.wording, .judging = c.judging};
    Account account;
    // The decoder keeps the addresses of the shape and the record, so both are declared before it
    // and outlive it.
    JsonDecoder decoder(shape, &account);
    EXPECT_FALSE(Feed{decoder}(c.events)) << c.error;
    EXPECT_EQ(decoder.error(), c.error);
  }
}

// The events must answer true although the root is wrong, so that a reader could still find a
// syntax error further on.
TEST(JsonDecoder, SyntaxFirstStopsNothingBeforeTheReaderIsDone) {
  const JsonShape shape{.expected = "struct Account", .fields = kAccountFields, .judging = Judging::SyntaxFirst};
  Account account;
  JsonDecoder decoder(shape, &account);
  EXPECT_TRUE(decoder.start_array());  // the wrong shape is noted, reading goes on
  EXPECT_TRUE(decoder.scalar(JsonScalar{}));
  EXPECT_TRUE(decoder.end_array());
  EXPECT_FALSE(decoder.finish());
  EXPECT_EQ(decoder.error(), "invalid type: sequence, expected struct Account");
}

struct Request {
  std::string action;
  std::string id;
  std::optional<std::string> origin;
};

constexpr JsonField kRequestFields[] = {
    text_field<&Request::action>("action"),
    text_field<&Request::id>("request_id", Need::Optional),
    text_or_null_field<&Request::origin>("origin"),
};
// positional_count stays at UpToAll, so an array of one to three values fits, and a single one is
// enough because the later rows are optional.
constexpr JsonShape kRequestShape{.expected = "a request object or array",
                                  .fields = kRequestFields,
                                  .wording = JsonWording::Members,
                                  .other_roots = OtherRoots::Positional};

TEST(JsonDecoder, PositionalArrays) {
  Request request;
  JsonDecoder decoder(kRequestShape, &request);
  ASSERT_TRUE(Feed{decoder}({"[", "s:PING", "s:r1", "null", "]"}));
  EXPECT_EQ(request.action, "PING");
  EXPECT_EQ(request.id, "r1");
  EXPECT_FALSE(request.origin);

  // The empty array is judged at its closing bracket, the fourth value as soon as it begins. Type
  // errors name the row at the value's position, so the third value is reported as `origin`. A
  // bare string is no array and is refused as a root.
  const struct {
    std::initializer_list<std::string_view> events;
    const char* error;
  } refused[] = {
      {{"[", "]"}, "invalid length: empty array, expected 1 to 3 elements"},
      {{"[", "s:a", "s:b", "null", "s:x"}, "invalid length: more than 3 elements, expected 1 to 3"},
      {{"[", "{"}, "invalid type for `action`: an object, expected a string"},
      {{"[", "s:a", "s:b", "b:true"}, "invalid type for `origin`: a boolean, expected a string or null"},
      {{"s:PING"}, "invalid type: a string, expected a request object or array"},
  };
  for (const auto& c : refused) {
    Request other;
    JsonDecoder failing(kRequestShape, &other);
    EXPECT_FALSE(Feed{failing}(c.events)) << c.error;
    EXPECT_EQ(failing.error(), c.error);
  }
}

struct Entry {
  // A view, not a copy: the text must outlive the entry, which holds here because the events are
  // string literals.
  std::string_view name;
  std::int64_t count = 0;
};
constexpr JsonField kEntryFields[] = {
    text_field<&Entry::name>("name"),
    integer_field<&Entry::count>("count"),
};
// All makes an array element give exactly two values; an element written as an object is matched
// by name instead.
constexpr JsonShape kEntryShape{.expected = "struct Entry",
                                .fields = kEntryFields,
                                .other_roots = OtherRoots::Positional,
                                .positional_count = PositionalCount::All};
using Entries = std::vector<Entry>;

TEST(JsonDecoder, ListsOfRecordsByNameOrByPosition) {
  // Both modes must give the same records and messages; for a fault they differ in whether the
  // event or finish() returns false.
  for (const Judging judging : {Judging::AtOnce, Judging::SyntaxFirst}) {
    const JsonShape shape = list_shape<Entries>("a sequence", kEntryShape, JsonWording::Fields, judging);
    Entries entries;
    JsonDecoder decoder(shape, &entries);
    ASSERT_TRUE(Feed{decoder}({"[", "{", "k:count", "n:2", "k:name", "s:a", "}", "[", "s:b", "n:-1", "]", "]"}))
        << decoder.error();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "a");
    EXPECT_EQ(entries[0].count, 2);
    EXPECT_EQ(entries[1].name, "b");
    EXPECT_EQ(entries[1].count, -1);

    // A third value in an element of two fields is reported as length 3. The unsigned number is
    // INT64_MAX plus one, so it is out of range rather than of a wrong type. In the last row the
    // number given as name comes before the repeated name and decides the message.
    const struct {
      std::initializer_list<std::string_view> events;
      const char* error;
    } refused[] = {
        {{"{", "}"}, "invalid type: map, expected a sequence"},
        {{"s:x"}, "invalid type: string \"x\", expected a sequence"},
        {{"[", "n:7", "]"}, "invalid type: integer `7`, expected struct Entry"},
        {{"[", "[", "s:a", "]", "]"}, "invalid length 1, expected struct Entry with 2 elements"},
        {{"[", "[", "s:a", "n:1", "null", "]", "]"}, "invalid length 3, expected struct Entry with 2 elements"},
        {{"[", "{", "k:name", "s:a", "}", "]"}, "missing field `count`"},
        {{"[", "{", "k:name", "s:a", "k:count", "u:9223372036854775808", "}", "]"},
         "invalid value: integer `9223372036854775808`, expected i64"},
        // The first problem in reading order.
        {{"[", "{", "k:name", "n:1", "}", "{", "k:name", "s:a", "k:name", "s:b", "}", "]"},
         "invalid type: integer `1`, expected a string"},
    };
    for (const auto& c : refused) {
      Entries other;
      JsonDecoder failing(shape, &other);
      EXPECT_FALSE(Feed{failing}(c.events)) << c.error;
      EXPECT_EQ(failing.error(), c.error);
    }
  }
}

// Keeps the events of a value as text, to show what a sink receives.
struct Recorder final : JsonValueSink {
  std::string seen;
  bool scalar(const JsonScalar& value) override {
    // Strings are kept by content and other scalars as #, so the array [1, "x"] is seen as [#x].
    seen += value.type == JsonType::String ? std::string(value.text) : "#";
    return true;
  }
  bool start_object() override { return seen += "{", true; }
  bool key(std::string_view name) override { return seen += std::string(name) + ":", true; }
  bool end_object() override { return seen += "}", true; }
  bool start_array() override { return seen += "[", true; }
  bool end_array() override { return seen += "]", true; }
};

struct Wrapper {
  Recorder payload;
};
// LastWins lets key() take payload again; with the default the second one would be a duplicate.
constexpr JsonField kWrapperFields[] = {value_field<&Wrapper::payload>("payload", Need::Optional, Repeat::LastWins)};

TEST(JsonDecoder, AnyValueGoesToItsSink) {
  constexpr JsonShape shape{.expected = "struct Wrapper", .fields = kWrapperFields};
  Wrapper wrapper;
  JsonDecoder decoder(shape, &wrapper);
  // The payload inside other is skipped with it, since names are looked up only at the record's
  // own level.
  ASSERT_TRUE(Feed{decoder}({"{", "k:payload", "{", "k:a", "[", "n:1", "s:x", "]", "}", "k:other", "{", "k:payload",
                             "s:inner", "}", "k:payload", "s:y", "}"}))
      << decoder.error();
  // Both payloads are here, {a:[#x]} and then y: the decoder does not reset a sink between
  // repeats, and Recorder only appends.
  EXPECT_EQ(wrapper.payload.seen, "{a:[#x]}y");

  Recorder whole;
  // No shape is involved: the outermost array and all within it go to the sink, and root_type() is
  // still set.
  JsonDecoder any(whole);
  ASSERT_TRUE(Feed{any}({"[", "null", "{", "k:k", "s:v", "}", "]"}));
  EXPECT_EQ(whole.seen, "[#{k:v}]");
  EXPECT_EQ(any.root_type(), JsonType::Array);
}

}  // namespace
}  // namespace quelvar::foundation
