#include "run/env_rules.h"

#include <gtest/gtest.h>

namespace quelvar {
namespace {

// One record whose texts are copies kept by the returned list.
VaultRecords record(std::string type, std::string title, std::string username = "", std::string password = "",
                    std::string url = "", std::string notes = "") {
  const std::string id = "id-" + title;
  VaultRecord r;
  r.id = id;
  r.record_type = type;
  r.title = title;
  r.username = username;
  r.password = password;
  r.url = url;
  r.notes = notes;
  VaultRecords kept;
  kept.add(r);
  return kept;
}

template <class... Records>
VaultRecords list(Records&&... records) {
  VaultRecords out;
  (out.add(records[0]), ...);
  return out;
}

std::map<std::string, std::string> plain(const InjectionMap& map) {
  std::map<std::string, std::string> out;
  for (const auto& [name, value] : map) out[name] = std::string(value.view());
  return out;
}

Result<std::map<std::string, std::string>> environment_for(std::string_view prefix,
                                                            std::span<const VaultRecord> records) {
  std::vector<const VaultRecord*> selected;
  for (const VaultRecord& r : records) selected.push_back(&r);
  auto map = build_child_environment(prefix, selected);
  if (!map) return std::move(map).error();
  return plain(*map);
}

TEST(SanitizeEnvSegment, Examples) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"GitHub Token", "GITHUB_TOKEN"}, {"  db--prod (eu)  ", "DB_PROD_EU"}, {"Conta Itaú", "CONTA_ITA"},
      {"***", "ITEM"},                  {"", "ITEM"},                        {"__a__b__", "A_B"},
      {"1Password", "1PASSWORD"},       {"my app", "MY_APP"},                {"Ação 2", "A_O_2"},
  };
  for (const auto& [text, segment] : cases) EXPECT_EQ(sanitize_env_segment(text), segment) << text;
}

TEST(ProtectedNames, LoaderAndShellVariables) {
  for (const char* name : {"PATH", "LD_PRELOAD", "LD_LIBRARY_PATH", "DYLD_INSERT_LIBRARIES", "DYLD_", "IFS", "ENV",
                           "CDPATH", "LD_AUDIT", "LD_DEBUG", "BASH_ENV", "SHELLOPTS", "RUSTFLAGS", "PYTHONPATH",
                           "NODE_OPTIONS", "PROMPT_COMMAND"})
    EXPECT_TRUE(is_protected_env_name(name)) << name;
  for (const char* name : {"LD_PRELOADX", "PATHEXT", "PYTHONSTARTUP", "DYLD", "MY_PATH", "HOME"})
    EXPECT_FALSE(is_protected_env_name(name)) << name;
}

TEST(AddEnvVar, ChecksNameAndValueThenStoresUpperCased) {
  InjectionMap map;
  ASSERT_TRUE(add_env_var(map, " api_key ", " v1 ").ok());
  ASSERT_TRUE(add_env_var(map, "API_KEY", "v2").ok());  // the later value wins
  ASSERT_TRUE(add_env_var(map, "_x9", "").ok());
  EXPECT_EQ(plain(map), (std::map<std::string, std::string>{{"API_KEY", "v2"}, {"_X9", ""}}));

  const struct {
    std::string name;
    std::string value;
    std::string message;
  } refusals[] = {
      {"A", std::string("x\0y", 3), "Valor de variável 'A' contém byte NUL proibido"},
      {"9LIVES", "1", "Nome de variável de ambiente inválido: '9LIVES'"},
      {" db.host ", "x", "Nome de variável de ambiente inválido: ' db.host '"},
      {"", "x", "Nome de variável de ambiente inválido: ''"},
      {"path", "/tmp", "Sobrescrita da variável protegida 'PATH' foi bloqueada por segurança"},
      {"dyld_x", "1", "Sobrescrita da variável protegida 'DYLD_X' foi bloqueada por segurança"},
  };
  for (const auto& r : refusals) {
    auto added = add_env_var(map, r.name, r.value);
    ASSERT_FALSE(added.ok()) << r.name;
    EXPECT_EQ(added.error().category(), ErrorCategory::SecurityValidation);
    EXPECT_EQ(added.error().message(), r.message);
  }
  EXPECT_EQ(map.size(), 2u);
}

TEST(NotesVariables, KeyValueLines) {
  const std::string notes =
      "# comment\r\n"
      "\n"
      "API_KEY = 'abc'\r\n"
      "db.host=x\n"
      "export TOKEN=1\n"
      "no equals sign\n"
      " =empty key\n"
      "URL=https://h/?a=b#frag\n"
      "QUOTED=\"a\"b\"\n"
      "ONE=\"\n"
      "MIXED='x\"\n"
      "EMPTY=\n"
      "last=\"end\"";
  std::vector<std::pair<std::string, std::string>> found;
  std::vector<std::size_t> lines;
  for (const auto& v : parse_notes_variables(notes)) {
    found.emplace_back(v.key, v.value);
    lines.push_back(v.line);
  }
  EXPECT_EQ(lines, (std::vector<std::size_t>{3, 8, 9, 10, 11, 12, 13}));
  EXPECT_EQ(found, (std::vector<std::pair<std::string, std::string>>{{"API_KEY", "abc"},
                                                                      {"URL", "https://h/?a=b#frag"},
                                                                      {"QUOTED", "a\"b"},
                                                                      {"ONE", "\""},
                                                                      {"MIXED", "'x\""},
                                                                      {"EMPTY", ""},
                                                                      {"last", "end"}}));
}

TEST(BuildChildEnvironment, LoginRecordsGiveUsernamePasswordAndUrl) {
  EXPECT_EQ(*environment_for("", list(record("login", "GitHub", "u", "p"))),
            (std::map<std::string, std::string>{{"GITHUB_USERNAME", "u"}, {"GITHUB_PASSWORD", "p"}}));
  EXPECT_EQ(*environment_for(" ci ", list(record("LOGIN", "GitHub", "u", "p", "https://g", "IGNORED=1"))),
            (std::map<std::string, std::string>{
                {"CI_GITHUB_USERNAME", "u"}, {"CI_GITHUB_PASSWORD", "p"}, {"CI_GITHUB_URL", "https://g"}}));
  // Both titles give A_B: the record selected later wins.
  EXPECT_EQ(*environment_for("", list(record("Login", "A b", "", "first"), record("login", "A-B", "", "second"))),
            (std::map<std::string, std::string>{{"A_B_PASSWORD", "second"}}));
  EXPECT_EQ(*environment_for("!!!", list(record("login", "x", "", "p"))),
            (std::map<std::string, std::string>{{"ITEM_X_PASSWORD", "p"}}));
}

TEST(BuildChildEnvironment, OtherRecordsGiveTheirNotesLines) {
  const std::string notes = "# c\n\nAPI_KEY = 'abc'\ndb.host=x";
  EXPECT_EQ(*environment_for("", list(record("NOTE", "n", "", "", "", notes))),
            (std::map<std::string, std::string>{{"API_KEY", "abc"}}));
  // A type with blanks around "login" is not a login: only its notes count.
  EXPECT_EQ(*environment_for("", list(record(" login", "t", "u", "p", "", "K=v"), record("card", "c", "u", "p", "", ""))),
            (std::map<std::string, std::string>{{"K", "v"}}));
  EXPECT_EQ(*environment_for("app", list(record("NOTE", "n", "", "", "", "path=/tmp"))),
            (std::map<std::string, std::string>{{"APP_PATH", "/tmp"}}));
}

TEST(BuildChildEnvironment, TheFirstRefusedNameEndsIt) {
  std::vector<std::pair<VaultRecords, std::string>> cases;
  cases.emplace_back(list(record("NOTE", "n", "", "", "", "OK=1\npath=/tmp")),
                     "Sobrescrita da variável protegida 'PATH' foi bloqueada por segurança");
  cases.emplace_back(list(record("NOTE", "n", "", "", "", "9LIVES=1")), "Nome de variável de ambiente inválido: '9LIVES'");
  cases.emplace_back(list(record("login", "1Password", "u", "p")),
                     "Nome de variável de ambiente inválido: '1PASSWORD_USERNAME'");
  cases.emplace_back(list(record("login", "x", std::string("a\0b", 3))),
                     "Valor de variável 'X_USERNAME' contém byte NUL proibido");
  for (const auto& [records, message] : cases) {
    auto environment = environment_for("", records);
    ASSERT_FALSE(environment.ok()) << message;
    EXPECT_EQ(environment.error().message(), message);
  }
}

}  // namespace
}  // namespace quelvar
