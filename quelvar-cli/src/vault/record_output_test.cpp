/*
 * Pins the exact bytes of both listings, of the full record form and of the request path built
 * from a type filter. The listing helpers join the blocks their sink receives, so the tests
 * compare whole outputs wherever the blocks were cut. Most listing tests start from hand-filled
 * records and need no document parsing.
 */
#include "vault/record_output.h"

#include <gtest/gtest.h>

#include "vault/fetch_vault_records.h"

namespace quelvar {
namespace {

// The listing as the sink receives it, all blocks joined.
std::string listing_text(std::span<const VaultRecord> records,
                         TextDestination destination = TextDestination::Stream) {
  std::string text;
  // Returning success keeps the writer going; a failure would end the listing and come back
  // through written.
  const auto written = write_listing_text(records, destination, [&](std::string_view block) -> Result<void> {
    text += block;
    return {};
  });
  EXPECT_TRUE(written.ok());
  return text;
}

std::string listing_json(std::span<const VaultRecord> records) {
  std::string text;
  const auto written = write_listing_json(records, [&](std::string_view block) -> Result<void> {
    text += block;
    return {};
  });
  EXPECT_TRUE(written.ok());
  return text;
}

// The record texts are views, so they are set from literals, which outlive the returned vector.
// The second record leaves username, password and url empty.
std::vector<VaultRecord> two_records() {
  std::vector<VaultRecord> records(2);
  records[0].id = "id-1";
  records[0].record_type = "login";
  records[0].version = -2;
  records[0].title = "Banco\tX";
  records[0].username = "ana";
  records[0].password = "secret";
  records[0].url = "https://b";
  records[1].id = "id-2";
  records[1].record_type = "NOTE";
  records[1].version = 1;
  records[1].title = "id-2";
  return records;
}

TEST(VaultListing, TextLinesCarryNoPassword) {
  // Stream output passes the title's tab through raw, so the first line has five tabs and the
  // second four.
  EXPECT_EQ(listing_text(two_records()), "id-1\tlogin\tv-2\tBanco\tX\tana\nid-2\tNOTE\tv1\tid-2\t\n");
  // With no records the block stays empty and finish() never calls the sink.
  EXPECT_EQ(listing_text({}), "");
}

TEST(VaultListing, ATerminalSeesTitlesThatCannotDriveIt) {
  std::vector<VaultRecord> records(1);
  records[0].id = "id-1";
  records[0].record_type = "LOGIN";
  records[0].version = 1;
  records[0].title = "T\x1b]0;owned\x07\r\nid-2\tNOTE";
  records[0].username = "ana\x9b";
  EXPECT_EQ(listing_text(records, TextDestination::Terminal),
            "id-1\tLOGIN\tv1\tT\\u001b]0;owned\\u0007\\u000d\\u000aid-2\\u0009NOTE\tana\xEF\xBF\xBD\n");
  EXPECT_EQ(listing_text(records), "id-1\tLOGIN\tv1\tT\x1b]0;owned\x07\r\nid-2\tNOTE\tana\x9b\n");
}

TEST(VaultListing, JsonSummariesSortedByMemberName) {
  EXPECT_EQ(listing_json({}), "[]\n");
  auto records = two_records();
  records.pop_back();
  EXPECT_EQ(listing_json(records),
            "[\n"
            "  {\n"
            "    \"id\": \"id-1\",\n"
            "    \"record_type\": \"login\",\n"
            "    \"title\": \"Banco\\tX\",\n"
            "    \"url\": \"https://b\",\n"
            "    \"username\": \"ana\",\n"
            "    \"version\": -2\n"
            "  }\n"
            "]\n");
}

TEST(VaultListing, TextIsEscapedExactlyAsTheJsonWriterDoes) {
  // The explicit length 9 (4 + 1 + 4 bytes) carries that text past its NUL.
  std::vector<std::string> awkward = {"quote\" back\\ slash/", "ctl \x01\x1f\x7f \b\f\n\r\t",
                                     std::string("nul \0 end", 9), "ünï €𝄞", "bad \xff\xc3(", ""};
  // Bytes on either side of the ones that need escaping, in the first word, across a
  // word's end and in the bytes after the last whole word of a text.
  for (const char c : {'"', '\\', '\x01', '\x1f', '\x80', ' ', '!', '#', '[', ']', '\x7f'})
    for (const std::size_t place : {0, 7, 8, 13}) {
      // Fourteen letters: with eight-byte words, places 0 and 7 are the ends of the first word, 8
      // and 13 the ends of the six bytes left over.
      std::string text = "abcdefghijklmn";
      text[place] = c;
      awkward.push_back(text);
    }
  for (const std::string& text : awkward) {
    std::vector<VaultRecord> records(1);
    records[0].id = text;
    records[0].title = text;
    records[0].username = text;
    const nlohmann::json expected = nlohmann::json::array(
        {{{"id", text}, {"record_type", ""}, {"title", text}, {"url", ""}, {"username", text}, {"version", 0}}});
    // The replace handler matters: the default one throws on invalid UTF-8 such as a lone 80 or
    // FF.
    EXPECT_EQ(listing_json(records), expected.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
  }
}

TEST(VaultListing, RecordJsonFormKeepsFieldOrderAndNestsTheDocument) {
  auto records = two_records();
  VaultRecord& r = records[0];
  r.notes = "line1\nline2";
  r.document = R"({"zeta":[1,{}],"alpha":{"b":[],"a":"é"}})";
  r.document_is_json = true;
  // The document is parsed and dumped again, so alpha comes before zeta, and its lines after the
  // first move two spaces further in.
  EXPECT_EQ(record_json_form(r).view(),
            "{\n"
            "  \"id\": \"id-1\",\n"
            "  \"record_type\": \"login\",\n"
            "  \"version\": -2,\n"
            "  \"title\": \"Banco\\tX\",\n"
            "  \"username\": \"ana\",\n"
            "  \"password\": \"secret\",\n"
            "  \"url\": \"https://b\",\n"
            "  \"notes\": \"line1\\nline2\",\n"
            "  \"raw_json\": {\n"
            "    \"alpha\": {\n"
            "      \"a\": \"é\",\n"
            "      \"b\": []\n"
            "    },\n"
            "    \"zeta\": [\n"
            "      1,\n"
            "      {}\n"
            "    ]\n"
            "  }\n"
            "}\n");
  r.document = R"( "text" )";
  EXPECT_TRUE(record_json_form(r).view().ends_with("  \"raw_json\": \"text\"\n}\n"));
  // Bytes that are not JSON stand in as the substitute object.
  r.document = "a\xff";
  r.document_is_json = false;
  // The substitute's title is the record's id, not "Banco\tX", and its notes come from the
  // document, not from r.notes.
  EXPECT_TRUE(record_json_form(r).view().ends_with(
      "  \"raw_json\": {\n    \"notes\": \"a\xef\xbf\xbd\",\n    \"title\": \"id-1\"\n  }\n}\n"));
}

TEST(VaultItemsPath, FilterTrimmedUpperCasedAndKeptFromBreakingTheQuery) {
  // An absent, empty or blank filter adds no query at all. The é keeps its bytes C3 A9, since only
  // ASCII letters change case; É would give C3 89.
  const std::pair<std::optional<std::string_view>, const char*> cases[] = {
      {std::nullopt, "/v1/vault/items"},
      {"", "/v1/vault/items"},
      {" \t ", "/v1/vault/items"},
      {" login ", "/v1/vault/items?record_type=LOGIN"},
      {"credit_card", "/v1/vault/items?record_type=CREDIT_CARD"},
      {"a&b=c #d", "/v1/vault/items?record_type=A%26B%3DC%20%23D"},
      {"é", "/v1/vault/items?record_type=%C3%A9"},
  };
  for (const auto& [filter, path] : cases) EXPECT_EQ(vault_items_path(filter), path);
}

}  // namespace
}  // namespace quelvar
