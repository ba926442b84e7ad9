#include "run/run_command.h"

#include <asio/this_coro.hpp>

#include "core/system_error_wording.h"
#include "platform/child_process.h"
#include "platform/path_text.h"
#include "run/env_file.h"
#include "run/env_rules.h"
#include "vault/fetch_vault_records.h"
#include "vault/select_record.h"

namespace quelvar {
namespace {

// Every record in the service's order, or the named ones in the order named (the
// same record may come more than once).
Result<std::vector<const VaultRecord*>> selected_records(std::span<const VaultRecord> records,
                                                         const std::vector<std::string>& queries) {
  std::vector<const VaultRecord*> selected;
  if (queries.empty()) {
    selected.reserve(records.size());
    for (const VaultRecord& record : records) selected.push_back(&record);
    return selected;
  }
  selected.reserve(queries.size());
  for (const std::string& query : queries) {
    auto record = select_record(records, query);
    if (!record) return std::move(record).error();
    selected.push_back(*record);
  }
  return selected;
}

asio::awaitable<Result<VaultRecords>> fetch_all_records(LoadedSession& loaded) {
  // The client (and its connections) ends here, before any child could inherit them.
  auto client = ApiClient::create(co_await asio::this_coro::executor, loaded.session.api_url);
  if (!client) co_return std::move(client).error();
  // The environment is made from the texts; the documents are not needed.
  co_return co_await fetch_vault_records(*client, loaded.session, loaded.device_key, std::nullopt,
                                         RecordContent::Texts);
}

// The records' variables (every record's when none is named, none when only env files
// are given), then each env file's in the order given: a later name replaces an earlier.
Result<InjectionMap> child_variables(const RunCommand& command, const VaultRecords& records) {
  InjectionMap injected;
  if (!command.records.empty() || command.env_files.empty()) {
    auto selected = selected_records(records, command.records);
    if (!selected) return std::move(selected).error();
    auto built = build_child_environment(command.prefix, *selected);
    if (!built) return std::move(built).error();
    injected = std::move(*built);
  }
  for (const std::string& file : command.env_files) {
    auto added = add_env_file_variables(injected, platform::path_from_text(file), records);
    if (!added) return std::move(added).error();
  }
  return injected;
}

}  // namespace

asio::awaitable<Result<int>> handle_run(const RunCommand& command, LoadedSession& loaded) {
  auto records = co_await fetch_all_records(loaded);
  if (!records) co_return std::move(records).error();
  auto injected = child_variables(command, *records);
  if (!injected) co_return std::move(injected).error();

  // Once the child has its copy, nothing secret is needed here any more: the records,
  // the injection map (its values wipe themselves) and the session with the vault
  // key, the token and the device seed are released while the child still runs.
  // Should the start fail, they go when this returns.
  std::vector<platform::ChildVariable> variables;
  variables.reserve(injected->size());
  for (const auto& [name, value] : *injected) variables.push_back({name, value.view()});
  const auto release_secrets = [&] {
    variables.clear();  // views into the map, about to go
    { const auto gone = std::move(*records); }
    { const auto gone = std::move(*injected); }
    { const auto gone = std::move(loaded); }
  };
  co_return with_cli_error(co_await platform::run_child_process(command.program, command.program_args, variables, release_secrets));
}

}  // namespace quelvar
