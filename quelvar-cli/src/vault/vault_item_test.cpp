/*
 * Pins down how an items answer becomes VaultItemDto values and how a bad one is reported. A body
 * that is not JSON gives a Network error, even when a shape fault comes earlier in it, while JSON
 * of the wrong shape gives an Api error with exact wording. The same items and errors are expected
 * whether the body is read whole or piece by piece as it arrives. Reading in place has a rule of
 * its own: the buffer is given up on success and left unchanged on refusal.
 */
#include "vault/vault_item.h"

#include <gtest/gtest.h>

#include "core/json_document.h"

namespace quelvar {
namespace {

// One well-formed item object with the given version text and extra members.
std::string item_object(const std::string& version = "1", const std::string& extra = "") {
  // Both arguments are pasted in as raw JSON text. The version may therefore be a quoted string or
  // a fraction, and extra has to bring its own leading comma, as in ,"n":1.5.
  return R"({"id":"i1","record_type":"LOGIN","encrypted_blob":"YQ==","nonce":"bm9uY2U=","auth_tag":"dGFn",)"
         R"("wrapped_record_key":"aw==","key_nonce":"a24=","key_auth_tag":"a3Q=","version":)" +
         version + extra + "}";
}

TEST(VaultItemReader, ReadsObjectsAndNineElementArrays) {
  // An array item has no names, so position alone decides the field: id first, version ninth, in
  // the same order as the object's members here.
  const std::string body = "[" + item_object("7") + R"(, ["i2","note","b","n","t","w","kn","kt",-3]])";
  auto items = read_vault_items(body);
  ASSERT_TRUE(items.ok()) << items.error().message();
  // Asserted rather than expected, because the lines below index both items.
  ASSERT_EQ(items->items().size(), 2u);
  const VaultItemDto& first = items->items()[0];
  EXPECT_EQ(first.id, "i1");
  EXPECT_EQ(first.record_type, "LOGIN");
  EXPECT_EQ(first.encrypted_blob, "YQ==");
  EXPECT_EQ(first.nonce, "bm9uY2U=");
  EXPECT_EQ(first.auth_tag, "dGFn");
  EXPECT_EQ(first.wrapped_record_key, "aw==");
  EXPECT_EQ(first.key_nonce, "a24=");
  EXPECT_EQ(first.key_auth_tag, "a3Q=");
  EXPECT_EQ(first.version, 7);
  const VaultItemDto& second = items->items()[1];
  EXPECT_EQ(second.id, "i2");
  EXPECT_EQ(second.record_type, "note");
  EXPECT_EQ(second.key_auth_tag, "kt");
  EXPECT_EQ(second.version, -3);
}

TEST(VaultItemReader, IgnoresUnknownMembersWhateverTheirValue) {
  // The names id and version also occur inside the unknown member extra. They must not count as
  // duplicates or replace the item's own values, so version stays 1 and not 2.5.
  const std::string body =
      "[" + item_object("1", R"(,"extra":{"id":[1,{"version":2.5}],"x":null},"more":[[]],"flag":true,"n":1.5)") + "]";
  auto items = read_vault_items(body);
  ASSERT_TRUE(items.ok()) << items.error().message();
  ASSERT_EQ(items->items().size(), 1u);
  EXPECT_EQ(items->items()[0].version, 1);
  EXPECT_TRUE(read_vault_items(" [ ] ")->items().empty());
}

TEST(VaultItemReader, VersionIsASigned64BitInteger) {
  // Both ends of the range must be read exactly. -0 is an integer and gives 0, although 3.0 is
  // refused elsewhere for being written as a floating point number.
  const std::pair<std::string, std::int64_t> accepted[] = {
      {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN}, {"0", 0}, {"-0", 0}};
  for (const auto& [text, value] : accepted) {
    auto items = read_vault_items("[" + item_object(text) + "]");
    ASSERT_TRUE(items.ok()) << text << ": " << items.error().message();
    EXPECT_EQ(items->items()[0].version, value);
  }
}

TEST(VaultItemReader, RefusesMalformedAnswersWithTheReadersText) {
  // A version is judged by its spelling, so 1e3 is refused although its value is whole. A repeated
  // member is reported as soon as it is met: {"id":"a","id":"b"} complains of the duplicate, not
  // of the absent record_type. Absent members are named in field order, so an item with only id
  // and record_type reports encrypted_blob.
  const std::pair<std::string, std::string> cases[] = {
      {"[" + item_object("3.0") + "]", "invalid type: floating point `3.0`, expected i64"},
      {"[" + item_object("1e3") + "]", "invalid type: floating point `1e3`, expected i64"},
      {"[" + item_object("9223372036854775808") + "]",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"[" + item_object("\"1\"") + "]", "invalid type: string \"1\", expected i64"},
      {"[" + item_object("1", R"(,"nonce":"x")") + "]", "duplicate field `nonce`"},
      {R"([{"id":"a","id":"b"}])", "duplicate field `id`"},
      {R"([{"id":"a","record_type":"LOGIN"}])", "missing field `encrypted_blob`"},
      {R"([{}])", "missing field `id`"},
      {R"([{"id":5}])", "invalid type: integer `5`, expected a string"},
      {R"([{"id":null}])", "invalid type: null, expected a string"},
      {R"([{"id":{"a":1}}])", "invalid type: map, expected a string"},
      {R"([{"id":["a"]}])", "invalid type: sequence, expected a string"},
      {R"([{"id":false}])", "invalid type: boolean `false`, expected a string"},
      {R"({"items":[]})", "invalid type: map, expected a sequence"},
      {R"("items")", "invalid type: string \"items\", expected a sequence"},
      {R"(null)", "invalid type: null, expected a sequence"},
      {R"(["item"])", "invalid type: string \"item\", expected struct VaultItemDto"},
      {R"([7])", "invalid type: integer `7`, expected struct VaultItemDto"},
      {R"([["i","t","b","n","t","w","kn","kt"]])", "invalid length 8, expected struct VaultItemDto with 9 elements"},
      {R"([["i","t","b","n","t","w","kn","kt",1,2]])",
       "invalid length 10, expected struct VaultItemDto with 9 elements"},
      {R"([["i","t","b","n","t","w","kn","kt","1"]])", "invalid type: string \"1\", expected i64"},
      // The first problem in reading order is the one reported.
      {"[" + item_object("1") + R"(,{"id":1},{"id":"a","id":"b"}])", "invalid type: integer `1`, expected a string"},
  };
  for (const auto& [body, message] : cases) {
    auto items = read_vault_items(body);
    ASSERT_FALSE(items.ok()) << body;
    // The category separates these from syntax errors: the body is valid JSON, but not a list of
    // items.
    EXPECT_EQ(items.error().category(), ErrorCategory::Api) << body;
    EXPECT_EQ(items.error().message(), message) << body;
  }
}

TEST(VaultItemReader, ABodyThatIsNotJsonIsATransportFailureEvenAfterAShapeError) {
  // The inner [] adds one level to the kMaxJsonDepth brackets around it, so this text is exactly
  // one level too deep.
  const std::string nested_past_limit = std::string(kMaxJsonDepth, '[') + "[]" + std::string(kMaxJsonDepth, ']');
  // Several rows hold a shape fault first and a syntax fault after it, such as [{"id":1}] x, and
  // the syntax fault must win. Rows with a NUL pass an explicit length, since a std::string made
  // from a bare literal would end at the NUL and test a shorter body.
  const std::string cases[] = {
      "", "[", R"([{"id":1}] x)", R"([{"id":"a","id":"b"},)", "[\"\xff\"]",
      // Every reader of outside JSON refuses these bytes; none stops at a NUL.
      std::string("[]\0", 3), std::string("[\0]", 3), std::string("[{\"id\":1}]\0[", 12), "\xef\xbb\xbf[]",
      nested_past_limit, std::string(300'000, '['),
      "[1,]", "[1 2]", "[,1]", "[1]]", "[1] [2]", "[x]", "[tru]", "[nul]", "[1x]", "[01]", "[-]", "[\"\\x\"]",
      "[\"a\x01\"]", R"([{"a" 1}])", R"([{"a":1,}])", R"([{"a":1 "b":2}])", R"([{1:2}])", R"([{"a":}])",
      "[" + item_object("1", R"(,"x":[1,,2])") + "]", "[" + item_object("1", R"(,"x":{"y":tru})") + "]",
      R"({"a":[1,]})", "1 2", "\"a\" x",
      // A whole answer that is one word and more letters is one bad word, not a boolean.
      "falsef", "false0", "truex", "nullx", "null1\r", "null1", "true1 ", "false1\n",
      // Integers beyond 64 bits do not fit the reader's numbers, wherever they stand.
      "[" + item_object("1", R"(,"extra":123456789012345678901234567890)") + "]"};
  for (const std::string& body : cases) {
    auto items = read_vault_items(body);
    // Only the first 40 characters are printed, as one case is 300,000 brackets long.
    ASSERT_FALSE(items.ok()) << body.substr(0, 40);
    EXPECT_EQ(items.error().category(), ErrorCategory::Network) << body.substr(0, 40);
  }
  EXPECT_EQ(read_vault_items(std::string("[]\0", 3)).error().message(), "NUL byte in JSON text");
  EXPECT_EQ(read_vault_items("\xef\xbb\xbf[]").error().message(), "a byte-order mark is not JSON");
  // At the limit the answer is read (and then refused for its shape).
  const std::string nested_at_limit = std::string(kMaxJsonDepth - 1, '[') + "[]" + std::string(kMaxJsonDepth - 1, ']');
  // One bracket fewer on each side makes the depth exactly kMaxJsonDepth. The outer array is then
  // the list, the second an item, and the third stands where the id string belongs, which is the
  // fault reported.
  EXPECT_EQ(read_vault_items(nested_at_limit).error().message(),
            "invalid type: sequence, expected a string");
}

TEST(VaultItemReader, ANulByteAnywhereIsNotJson) {
  using namespace std::literals;
  // Inside a string or a key, run on from a number or a word, between values, after
  // the answer, or the whole of it.
  const std::string_view cases[] = {
      "[\"a\0\"]"sv, "[{\"a\0\":1}]"sv, "[1\0]"sv,  "[-1\0]"sv,  "[1.5\0]"sv, "[1e2\0]"sv, "[true\0]"sv,
      "[false\0]"sv,  "[null\0]"sv,      "[\"a\"\0]"sv, "[1,\0 2]"sv, "[\0]"sv,    "[]\0"sv,    "[{}\0]"sv,
      "1\0"sv,        "true\0"sv,        "null\0"sv,  "\"a\"\0"sv,  "\0"sv};
  // The sv suffix takes the length from the literal itself, so embedded NULs survive, and copying
  // from the view keeps them. The space in [1,\0 2] is needed: without it \02 would be a single
  // octal escape and no NUL.
  for (const std::string_view literal : cases) {
    const std::string body(literal);
    auto items = read_vault_items(body);
    ASSERT_FALSE(items.ok()) << body;
    EXPECT_EQ(items.error().category(), ErrorCategory::Network) << body;
    EXPECT_EQ(items.error().message(), "NUL byte in JSON text") << body;
  }
}

TEST(VaultItemReader, InPlaceReadingTakesTheBodyOverOnlyWhenItReads) {
  // With the read-ahead room the reader asks for, and without it (then copied once).
  for (const std::size_t room : {kVaultItemsReadPastEnd, std::size_t{0}}) {
    AnswerBuffer body("[" + item_object("2") + "]", room);
    auto items = read_vault_items_in_place(body);
    ASSERT_TRUE(items.ok()) << items.error().message();
    // An empty buffer shows that the items now own the answer.
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(items->items()[0].nonce, "bm9uY2U=");

    // A fractional version fails only near the end of the item, after its texts have been read, so
    // the comparison below would show any change made to the buffer on the way.
    const std::string before = "[" + item_object("2.5") + "]";
    AnswerBuffer refused(before, room);
    EXPECT_FALSE(read_vault_items_in_place(refused).ok());
    EXPECT_EQ(refused, before);
  }
}

// Read as it arrives, in pieces of any size, an answer gives what reading it whole
// gives: the same items, or the same error in the same words.
TEST(VaultItemReader, ReadingAsItArrivesAgreesWithReadingWhole) {
  const std::string escaped = item_object("1", R"(,"encrypted_blob":"a\/b")");
  const std::string cases[] = {
      "[" + item_object("1") + "," + item_object("2") + "]",
      " [ ] ",
      // Escaped texts are kept where they were unescaped.
      R"([{"id":"i\u00e9\"","record_type":"LOGIN","encrypted_blob":"YQ\/=","nonce":"n","auth_tag":"t",)"
      R"("wrapped_record_key":"w","key_nonce":"kn","key_auth_tag":"kt","version":1}, ["i2","note","b","n","t","w","kn","kt",-3]])",
      "[" + item_object("1") + R"(,{"id":"a","id":"b"},{}])",
      "[" + item_object("1") + ",x]",
      "[" + item_object("1") + "," + item_object("2.5") + "]",
      R"({"items":[]})",
      "[" + item_object("1") + "] [",
      "[" + item_object("1") + ",",
      std::string("[{\"id\":1}]\0", 11),
  };
  for (const std::string& body : cases) {
    // The whole reading is the reference for every piece size below.
    const auto whole = read_vault_items(body);
    // Size 1 stops at every byte, and 7 and 64 cut through names, strings and escapes. With
    // body.size() + 1 the loop below never runs, so finish has to read everything alone.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{64}, body.size() + 1}) {
      SCOPED_TRACE(body.substr(0, 60) + " in pieces of " + std::to_string(piece));
      // Each round needs a fresh copy, because a successful finish takes the buffer over.
      AnswerBuffer received(body, kVaultItemsReadPastEnd);
      ArrivingVaultItems arriving;
      // Each call passes everything received so far, not just the new piece, together with the
      // full size. The end stays below that size, so the last bytes are left to finish: the five
      // bytes of " [ ] " in pieces of 1 arrive as prefixes of 1 to 4, and in pieces of 7 there is
      // no call at all.
      for (std::size_t end = piece; end < received.size(); end += piece)
        arriving.read_arrived(received.view().substr(0, end), received.size());
      // Errors surface only here, since read_arrived is called without looking at any result. A
      // fault met in an early piece must still yield to a later syntax error, as it does in the
      // whole reading.
      const auto arrived = arriving.finish(received);
      ASSERT_EQ(arrived.ok(), whole.ok());
      if (!whole.ok()) {
        EXPECT_EQ(arrived.error().category(), whole.error().category());
        EXPECT_EQ(arrived.error().message(), whole.error().message());
        // A refused answer has no items to compare.
        continue;
      }
      ASSERT_EQ(arrived->items().size(), whole->items().size());
      for (std::size_t i = 0; i < whole->items().size(); ++i) {
        const VaultItemDto& a = arrived->items()[i];
        const VaultItemDto& b = whole->items()[i];
        EXPECT_EQ(std::tie(a.id, a.record_type, a.encrypted_blob, a.nonce, a.auth_tag, a.wrapped_record_key,
                           a.key_nonce, a.key_auth_tag, a.version),
                  std::tie(b.id, b.record_type, b.encrypted_blob, b.nonce, b.auth_tag, b.wrapped_record_key,
                           b.key_nonce, b.key_auth_tag, b.version));
      }
    }
  }
}

}  // namespace
}  // namespace quelvar
