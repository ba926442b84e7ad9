/*
 * Checks the two halves of a secret reference: reading its text and finding the value it names.
 * The first test compares a table of texts with the expected record and field, or with nothing for
 * malformed ones. The second builds three records, resolves parsed references against them, and
 * checks the values found and then the category and message of each failure.
 */
#include "run/secret_reference.h"

#include <gtest/gtest.h>

namespace quelvar {
namespace {

TEST(SecretReference, WellFormedAndMalformedForms) {
  // An escaped slash stays in the record (a%2Fb gives a/b), while the bare slashes of a/b/password
  // make it malformed. The %00 row builds its string with an explicit length of 1, since a plain
  // literal would end at the zero byte and compare as empty.
  const struct {
    std::string_view text;
    std::optional<SecretReference> parsed;
  } cases[] = {
      {"qv://GitHub/password", SecretReference{"GitHub", "password"}},
      {"qv://gh-1/USERNAME", SecretReference{"gh-1", "USERNAME"}},
      {"qv://GitHub/ Url ", SecretReference{"GitHub", "Url"}},
      {"qv://My Bank/notes", SecretReference{"My Bank", "notes"}},
      {"qv://a%2Fb/password", SecretReference{"a/b", "password"}},
      {"qv://100%25%20sure/password", SecretReference{"100% sure", "password"}},
      {"qv://%c3%89/password", SecretReference{"\xC3\x89", "password"}},
      {"qv://%00/password", SecretReference{std::string("\0", 1), "password"}},
      // The field is judged later, as `get` judges it.
      {"qv://GitHub/json", SecretReference{"GitHub", "json"}},
      {"qv://GitHub/pass-word", SecretReference{"GitHub", "pass-word"}},
      // Malformed: no field, empty record, bad escapes, text after the field.
      {"qv://GitHub", std::nullopt},
      {"qv://GitHub/", std::nullopt},
      {"qv://GitHub/  ", std::nullopt},
      {"qv:///password", std::nullopt},
      {"qv://a/b/password", std::nullopt},
      {"qv://GitHub/password/", std::nullopt},
      {"qv://GitHub/password extra", std::nullopt},
      {"qv://GitHub/password?x=1", std::nullopt},
      {"qv://GitHub/password#x", std::nullopt},
      {"qv://a%2/password", std::nullopt},
      {"qv://a%/password", std::nullopt},
      {"qv://a%zz/password", std::nullopt},
      {"qv:/GitHub/password", std::nullopt},
      {"QV://GitHub/password", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_secret_reference(c.text), c.parsed) << c.text;
  // The scheme alone already counts as a reference text, but it must stand at the start: further
  // in, it does not count.
  EXPECT_TRUE(is_reference_text("qv://"));
  EXPECT_FALSE(is_reference_text("https://qv://a/b"));
}

TEST(SecretReference, ResolvedAsGetChoosesRecordsAndFields) {
  VaultRecords records;
  const auto add = [&](std::string id, std::string title, std::string password) {
    const std::string username = "user-" + id;  // the record holds views: the text must outlive add()
    VaultRecord r;
    r.id = id;
    r.record_type = "LOGIN";
    r.title = title;
    r.username = username;
    r.password = password;
    r.notes = "n";
    records.add(r);
  };
  add("id-1", "a/b", "slash");
  // Two titles that differ only in case, so the query banco matches both while each identifier
  // still picks one record.
  add("id-2", "Banco", "one");
  add("id-3", "BANCO", "two");

  // Dereferences the parse without a check, so only well-formed texts may be passed.
  const auto resolve = [&](std::string_view text) {
    return resolve_reference(records, *parse_secret_reference(text));
  };
  EXPECT_EQ(*resolve("qv://a%2Fb/password"), "slash");
  EXPECT_EQ(*resolve("qv://ID-2/ PassWord"), "one");
  EXPECT_EQ(*resolve("qv://id-3/username"), "user-id-3");
  EXPECT_EQ(*resolve("qv://id-3/NOTES"), "n");

  // The field in the message is trimmed and in lower case (" JSON" becomes json). It is refused
  // although the message lists json, because the wording is that of `get`.
  const struct {
    std::string_view text;
    ErrorCategory category;
    std::string_view message;
  } failures[] = {
      {"qv://nada/password", ErrorCategory::Api, "Registro 'nada' não encontrado no cofre"},
      {"qv://banco/password", ErrorCategory::Usage, "Múltiplos registros com título 'banco'; informe o UUID exato"},
      {"qv://id-2/ JSON", ErrorCategory::Usage, "Campo inválido 'json'; use password|username|url|notes|json"},
      // The record comes first, as with `get`.
      {"qv://nada/pass", ErrorCategory::Api, "Registro 'nada' não encontrado no cofre"},
  };
  for (const auto& f : failures) {
    const auto resolved = resolve(f.text);
    ASSERT_FALSE(resolved.ok()) << f.text;
    EXPECT_EQ(resolved.error().category(), f.category) << f.text;
    EXPECT_EQ(resolved.error().message(), f.message) << f.text;
  }
}

}  // namespace
}  // namespace quelvar
