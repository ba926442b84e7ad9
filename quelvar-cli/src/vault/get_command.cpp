#include "vault/get_command.h"

#include <asio/this_coro.hpp>

#include "core/output.h"
#include "foundation/secret_buffer.h"
#include "vault/fetch_vault_records.h"
#include "vault/record_field.h"
#include "vault/record_output.h"
#include "vault/select_record.h"

namespace quelvar {
namespace {

// The text fields are written as they are: no quoting, no line feed. An empty field
// writes nothing at all.
Result<int> print_field(const VaultRecord& record, const std::string& field) {
  if (const std::string_view* text = text_field(record, field)) {
    auto written = write_stdout(*text);
    if (!written) return std::move(written).error();
    return 0;
  }
  if (field == "json") {
    const foundation::SecretString form = record_json_form(record);
    auto written = write_json_stdout(form.view());
    if (!written) return std::move(written).error();
    return 0;
  }
  return invalid_field(field);
}

}  // namespace

asio::awaitable<Result<int>> handle_get(const GetCommand& command, LoadedSession& loaded) {
  auto client = ApiClient::create(co_await asio::this_coro::executor, loaded.session.api_url);
  if (!client) co_return std::move(client).error();
  // Only the record JSON form shows the document; the text fields do without it.
  const std::string field = field_name(command.field);
  const RecordContent content = field == "json" ? RecordContent::Everything : RecordContent::Texts;
  auto records = co_await fetch_vault_records(*client, loaded.session, loaded.device_key, std::nullopt, content);
  if (!records) co_return std::move(records).error();

  // The record is chosen before the field is judged: an unknown record with an
  // invalid field reports the record.
  auto record = select_record(*records, command.query);
  if (!record) co_return std::move(record).error();
  co_return print_field(**record, field);
}

}  // namespace quelvar
