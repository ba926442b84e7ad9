/*
 * Runs render_template on tables of templates against a vault of one record. Successful cases
 * compare the whole output and failing ones the exact message, so a change of wording breaks these
 * tests too.
 */
#include "inject/template_rendering.h"

#include <gtest/gtest.h>

namespace quelvar {
namespace {

VaultRecords vault() {
  VaultRecords records;
  VaultRecord r;
  r.id = "db-1";
  r.record_type = "LOGIN";
  r.title = "Banco";
  r.username = "app";
  r.password = "p{{w}}";
  records.add(r);
  return records;
}

TEST(TemplateRendering, ReferencesReplacedEverythingElseCopied) {
  const VaultRecords records = vault();
  // The record is found by its id or its title, and PASSWORD works as well as password. The case
  // with a NUL passes its length of 4, because a view made from the bare literal would stop after
  // "a".
  const struct {
    std::string_view text;
    std::string_view rendered;
  } cases[] = {
      {"user={{qv://db-1/username}}\n", "user=app\n"},
      {"pw: {{ \t qv://Banco/PASSWORD \n }}!", "pw: p{{w}}!"},
      {"{{{ qv://db-1/username }}}", "{app}"},
      {"{{ other }} {{x}} }} {{", "{{ other }} {{x}} }} {{"},
      {std::string_view("a\0b\xff", 4), std::string_view("a\0b\xff", 4)},
      {"", ""},
  };
  for (const auto& c : cases) {
    const auto rendered = render_template(c.text, records);
    // The text after << is evaluated only when the check fails, so error() is not called on a
    // result that holds a value.
    ASSERT_TRUE(rendered.ok()) << c.text << ": " << rendered.error().display();
    EXPECT_EQ(rendered->view(), c.rendered) << c.text;
  }
}

TEST(TemplateRendering, AFailingReferenceRendersNothing) {
  const VaultRecords records = vault();
  // In the third case the first reference resolves and the second does not, and the whole template
  // must still fail.
  const struct {
    std::string_view text;
    std::string_view message;
  } cases[] = {
      {"a\nb {{ qv://db-1 }}", "Referência de segredo malformada no modelo, linha 2; use {{ qv://<registro>/<campo> }}"},
      {"{{ qv://db-1/password", "Referência de segredo malformada no modelo, linha 1; use {{ qv://<registro>/<campo> }}"},
      {"{{ qv://db-1/password }} {{ qv://nada/password }}", "Registro 'nada' não encontrado no cofre"},
      {"{{ qv://db-1/senha }}", "Campo inválido 'senha'; use password|username|url|notes|json"},
  };
  for (const auto& c : cases) {
    const auto rendered = render_template(c.text, records);
    ASSERT_FALSE(rendered.ok()) << c.text;
    EXPECT_EQ(rendered.error().message(), c.message) << c.text;
  }
}

}  // namespace
}  // namespace quelvar
