/*
 * Runs whole documents through record_from_document and checks the record that comes out. A NUL
 * byte turns the document into plain text, and only string members of the outermost object become
 * the record's texts.
 */
#include "vault/record_document.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quelvar {
namespace {

using namespace std::literals;

VaultRecords read_document(std::string_view text) {
  VaultItemDto item;
  item.id = "id-1";
  item.record_type = "LOGIN";
  return record_from_document(item, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

TEST(RecordDocument, ANulByteAnywhereKeepsTheWholeDocumentAsText) {
  // The sv suffix takes its length from the literal; a conversion from const char* would stop at
  // the first NUL and drop the byte under test.
  const std::string_view cases[] = {
      "{\"title\":\"a\0\"}"sv, "{\"ti\0tle\":\"a\"}"sv, "{\"n\":1\0}"sv,       "{\"n\":1.5\0}"sv,
      "{\"n\":true\0}"sv,      "{\"n\":null\0}"sv,      "{\"title\":\"a\"\0}"sv, "{\"title\":\"a\"}\0"sv,
      "{\0}"sv,                "{\"n\":[1,\0 2]}"sv};
  for (const std::string_view text : cases) {
    const VaultRecords records = read_document(text);
    EXPECT_FALSE(records[0].document_is_json) << std::string(text);
    EXPECT_EQ(records[0].title, "id-1") << std::string(text);
    EXPECT_EQ(records[0].notes, text) << std::string(text);
  }
}

TEST(RecordDocument, MembersAreReadAtTheTopOnlyAndEscapesDecoded) {
  const VaultRecords records = read_document(
      R"( {"other":{"title":"inner","password":"no"},"title":"T\u00e9","pass\u0077ord":"p\"w","url":["u"]} )");
  const VaultRecord& record = records[0];
  EXPECT_TRUE(record.document_is_json);
  EXPECT_EQ(record.title, "T\xc3\xa9");
  EXPECT_EQ(record.password, "p\"w");
  // An array counts as absent, so url ends up empty.
  EXPECT_EQ(record.url, "");
  EXPECT_EQ(record_document_json(record)["other"]["title"], "inner");
}

}  // namespace
}  // namespace quelvar
