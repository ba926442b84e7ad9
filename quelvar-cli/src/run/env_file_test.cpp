#include "run/env_file.h"

#include <gtest/gtest.h>

#include "core/output.h"
#include "state/test_folder.h"

namespace quelvar {
namespace {

VaultRecords vault() {
  VaultRecords records;
  VaultRecord r;
  r.id = "db-1";
  r.record_type = "LOGIN";
  r.title = "Banco/Prod";
  r.username = "app";
  r.password = "s3cr3t";
  records.add(r);
  return records;
}

std::map<std::string, std::string> plain(const InjectionMap& map) {
  std::map<std::string, std::string> out;
  for (const auto& [name, value] : map) out[name] = std::string(value.view());
  return out;
}

TEST(EnvFile, PlainValuesAndReferencesMixed) {
  const VaultRecords records = vault();
  InjectionMap map;
  const std::string text =
      "# deploy\n"
      "DB_USER = qv://db-1/username\n"
      "DB_PASSWORD=\"qv://Banco%2FProd/Password\"\n"
      "REGION=eu-west-1\n"
      "URL=https://qv://x\n";
  ASSERT_TRUE(add_env_text_variables(map, text, ".env", records).ok());
  EXPECT_EQ(plain(map), (std::map<std::string, std::string>{
                            {"DB_USER", "app"}, {"DB_PASSWORD", "s3cr3t"}, {"REGION", "eu-west-1"}, {"URL", "https://qv://x"}}));
}

TEST(EnvFile, FailuresNameTheFileAndLineNeverTheValue) {
  const VaultRecords records = vault();
  const struct {
    std::string text;
    ErrorCategory category;
    std::string message;
  } cases[] = {
      {"A=1\n\nB=qv://db-1\n", ErrorCategory::Usage,
       "Referência de segredo malformada em 'ci/.env', linha 3; use qv://<registro>/<campo>"},
      {"B=qv://db-1/password extra", ErrorCategory::Usage,
       "Referência de segredo malformada em 'ci/.env', linha 1; use qv://<registro>/<campo>"},
      {"B=qv://nada/password", ErrorCategory::Api, "Registro 'nada' não encontrado no cofre"},
      {"B=qv://db-1/json", ErrorCategory::Usage, "Campo inválido 'json'; use password|username|url|notes|json"},
      {"path=qv://db-1/password", ErrorCategory::SecurityValidation,
       "Sobrescrita da variável protegida 'PATH' foi bloqueada por segurança"},
      {"9X=1", ErrorCategory::SecurityValidation, "Nome de variável de ambiente inválido: '9X'"},
  };
  for (const auto& c : cases) {
    InjectionMap map;
    const auto added = add_env_text_variables(map, c.text, "ci/.env", records);
    ASSERT_FALSE(added.ok()) << c.text;
    EXPECT_EQ(added.error().category(), c.category) << c.text;
    EXPECT_EQ(added.error().message(), c.message) << c.text;
  }
}

TEST(EnvFile, ReadAsTheSessionFileIsRead) {
  const testing::TestFolder folder;
  const VaultRecords records = vault();
  const auto path = folder.path() / "app.env";
  testing::TestFolder::write(path, "TOKEN=qv://db-1/password\n");
  InjectionMap map;
  ASSERT_TRUE(add_env_file_variables(map, path, records).ok());
  EXPECT_EQ(plain(map), (std::map<std::string, std::string>{{"TOKEN", "s3cr3t"}}));

  const auto missing = add_env_file_variables(map, folder.path() / "none.env", records);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().category(), ErrorCategory::Config);
  EXPECT_EQ(missing.error().message(), "Arquivo de ambiente '" + path_display(folder.path() / "none.env") + "' não encontrado");

  const auto large = folder.path() / "large.env";
  testing::TestFolder::write(large, std::string(kEnvFileSizeLimit + 1, '#'));
  const auto too_large = add_env_file_variables(map, large, records);
  ASSERT_FALSE(too_large.ok());
  EXPECT_EQ(too_large.error().message(), "Arquivo de ambiente '" + path_display(large) + "' excede o limite de 1 MiB");
}

}  // namespace
}  // namespace quelvar
