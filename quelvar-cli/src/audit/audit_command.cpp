/*
 * Runs the audit from fetch to exit status: the decrypted vault records and a callback that looks
 * up breach ranges go to audit_vault_records, and the report that comes back is optionally stored
 * as a summary, then printed as JSON or text. A step that fails ends the coroutine with its error,
 * so the report is printed only after a requested upload has succeeded.
 */
#include "audit/audit_command.h"

#include <asio/this_coro.hpp>

#include "api/api_client.h"
#include "api/dpop_proof.h"
#include "audit/audit_report.h"
#include "audit/breach_range_request.h"
#include "audit/vault_audit.h"
#include "core/output.h"
#include "core/text.h"
#include "platform/standard_streams.h"
#include "vault/fetch_vault_records.h"

namespace quelvar {
namespace {

constexpr std::string_view kSummaryPath = "/v1/security/audit-summary";
constexpr int kCompromisedStatus = 3;

}  // namespace

asio::awaitable<Result<int>> handle_audit(const AuditCommand& command, LoadedSession& loaded) {
  const SessionData& session = loaded.session;
  // One signed request per range: the device key is expanded once for all of them.
  const DpopKeyKeeping keep_device_key;
  const auto executor = co_await asio::this_coro::executor;
  auto client = ApiClient::create(executor, session.api_url);
  if (!client) co_return std::move(client).error();

  // The audit reads the texts only, never the documents.
  auto records =
      co_await fetch_vault_records(*client, session, loaded.device_key, std::nullopt, RecordContent::Texts);
  if (!records) co_return std::move(records).error();

  // Captures by reference, so the client, the session and this object must outlive every lookup;
  // they do, as the audit is awaited in this same frame. The prefix is taken by value because
  // fetch_breach_range sees only a view of it across its suspensions.
  const BreachRangeSource ranges = [&](std::string prefix) -> asio::awaitable<Result<std::string>> {
    co_return co_await fetch_breach_range(*client, session.access_token.view(), loaded.device_key, prefix);
  };
  auto report = co_await audit_vault_records(*records, command.hibp, ranges);
  if (!report) co_return std::move(report).error();
  // The report owns its strings, so the decrypted records can go before the upload and the
  // printing.
  records->clear();

  if (command.save_summary) {
    const nlohmann::json body = audit_summary_body(*report);
    auto saved = co_await client->send_authenticated("PUT", kSummaryPath, session.access_token.view(),
                                                     loaded.device_key, &body);
    if (!saved) co_return std::move(saved).error();
    // Set before the report is rendered, so the JSON form shows true only for a stored summary.
    report->summary_saved = true;
  }

  // Ids and titles come from records any device of the account can write.
  const auto destination =
      platform::standard_output_is_terminal() ? TextDestination::Terminal : TextDestination::Stream;
  auto written = command.json ? print_json(audit_report_json(*report))
                              : write_stdout(audit_report_text(*report, destination));
  if (!written) co_return std::move(written).error();
  // Decided only after the output was written: two compromised passwords give 3 with the flag and
  // 0 without it.
  co_return command.fail_on_compromised && report->compromised_passwords > 0 ? kCompromisedStatus : 0;
}

}  // namespace quelvar
