#pragma once
// The audit of a whole vault, apart from the network: every record with a password is
// scored, checked for reuse (equal SHA-256 digests) and, if asked, looked up in the
// breach corpus through its 5-digit SHA-1 prefix. The range source is a parameter so
// the counting can be tested without a service.

#include <functional>
#include <string>
#include <span>
#include <vector>

#include <asio/awaitable.hpp>

#include "audit/audit_report.h"
#include "core/result.h"
#include "vault/vault_record.h"

namespace quelvar {

/// Fetches the range text of one normalised 5-hex-digit prefix.
using BreachRangeSource = std::function<asio::awaitable<Result<std::string>>(std::string prefix)>;

/// The report for records (in vault order). Ranges are requested one after another,
/// each distinct prefix once; the first failing request ends the audit with its error.
/// summary_saved is left false: storing the summary is the caller's step.
asio::awaitable<Result<AuditReport>> audit_vault_records(std::span<const VaultRecord> records, bool check_breaches,
                                                         const BreachRangeSource& fetch_range);

}  // namespace quelvar
