#include "vault/select_record.h"

#include <gtest/gtest.h>

namespace quelvar {
namespace {

VaultRecord record(std::string_view id, std::string_view title) {
  VaultRecord r;
  r.id = id;
  r.title = title;
  return r;
}

VaultRecords vault() {
  VaultRecords records;
  records.add(record("aaaa-1111", "Banco"));
  records.add(record("bbbb-2222", "BANCO"));
  records.add(record("cccc-3333", "Trailing "));
  records.add(record("dddd-4444", "dddd-4444"));  // no title: the id stands in
  records.add(record("eeee-5555", "DDDD-4444"));  // a title that looks like an id
  records.add(record("ffff-6666", "Élan"));
  return records;
}

TEST(SelectRecord, FindsByIdentifierFirstThenByUniqueTitle) {
  const auto records = vault();
  const std::pair<const char*, const char*> found[] = {
      {"AAAA-1111", "aaaa-1111"},  // identifier, any ASCII case
      {"  bbbb-2222\t", "bbbb-2222"},  // query trimmed
      {"dddd-4444", "dddd-4444"},  // the identifier pass wins over an equal title
      {"élan", nullptr},           // non-ASCII letters compare exactly
      {"Élan", "ffff-6666"},
      {"trailing", nullptr},       // the title is not trimmed
  };
  for (const auto& [query, id] : found) {
    auto selected = select_record(records, query);
    if (id == nullptr) {
      ASSERT_FALSE(selected.ok()) << query;
      continue;
    }
    ASSERT_TRUE(selected.ok()) << query << ": " << selected.error().message();
    EXPECT_EQ((*selected)->id, id) << query;
  }
}

TEST(SelectRecord, NotFoundAndAmbiguousTitles) {
  const auto records = vault();
  auto missing = select_record(records, "  nada ");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().category(), ErrorCategory::Api);
  EXPECT_EQ(missing.error().message(), "Registro 'nada' não encontrado no cofre");

  auto ambiguous = select_record(records, " banco");
  ASSERT_FALSE(ambiguous.ok());
  EXPECT_EQ(ambiguous.error().category(), ErrorCategory::Usage);
  EXPECT_EQ(ambiguous.error().message(), "Múltiplos registros com título 'banco'; informe o UUID exato");

  EXPECT_FALSE(select_record({}, "x").ok());
}

}  // namespace
}  // namespace quelvar
