// libFuzzer target: secret references and the texts that hold them. The first byte
// picks the layer, the rest is the text:
//   0      one reference (parse_secret_reference);
//   1      an env file's text (its lines, their references resolved);
//   else   an `inject` template (its braces, their references resolved).
// References resolve against a small fixed vault; every failure must be one of the
// messages a user can meet for such a text.

#include "fuzz_support.h"
#include "inject/template_rendering.h"
#include "run/env_file.h"
#include "run/secret_reference.h"

using namespace quelvar;

namespace {

VaultRecords fixed_vault() {
  VaultRecords records;
  for (const auto& [id, title] : {std::pair{"gh-1", "GitHub"}, {"bk-1", "Banco Digital"}, {"bk-2", "banco digital"}}) {
    VaultRecord record;
    record.id = id;
    record.record_type = "LOGIN";
    record.title = title;
    record.username = "user";
    record.password = "secret";
    records.add(record);
  }
  return records;
}

bool expected_failure(const CliError& error) {
  const ErrorCategory category = error.category();
  return category == ErrorCategory::Usage || category == ErrorCategory::Api ||
         category == ErrorCategory::SecurityValidation;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const VaultRecords records = fixed_vault();
  const std::string_view text = fuzz::as_text(data + 1, size - 1);
  if (data[0] == 0) {
    const auto reference = parse_secret_reference(text);
    if (reference) {
      fuzz::check(is_reference_text(text), "a reference without its scheme");
      fuzz::check(!reference->record.empty() && !reference->field.empty(), "a reference with an empty part");
      fuzz::check(reference->field.find('/') == std::string::npos, "a field holding a slash");
    }
  } else if (data[0] == 1) {
    InjectionMap map;
    const auto added = add_env_text_variables(map, text, "fuzz.env", records);
    if (!added) fuzz::check(expected_failure(added.error()), "an env file error of another category");
  } else {
    const auto rendered = render_template(text, records);
    if (!rendered) fuzz::check(expected_failure(rendered.error()), "a template error of another category");
  }
  return 0;
}
