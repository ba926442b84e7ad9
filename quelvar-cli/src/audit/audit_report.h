#pragma once
// The audit's result: counters, the health score, the items worth attention, and the
// three forms it leaves the process in (the JSON report, the text report and the
// summary body stored at the service).

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "audit/password_strength.h"
#include "core/text.h"

namespace quelvar {

/// An audited item that is weak, reused or breached. Its texts come from a decrypted
/// record and are wiped when it is released.
struct VulnerableItem {
  std::string id;
  std::string title;
  std::string username;
  std::uint32_t entropy_bits = 0;
  std::uint8_t score_0_to_100 = 0;
  StrengthTier tier = StrengthTier::Critical;
  bool is_weak = false;
  bool is_reused = false;
  std::uint64_t breach_count = 0;

  VulnerableItem() = default;
  VulnerableItem(VulnerableItem&&) noexcept = default;
  VulnerableItem& operator=(VulnerableItem&&) noexcept = default;
  ~VulnerableItem();
};

struct AuditReport {
  std::uint64_t total_items = 0;
  std::uint64_t weak_passwords = 0;
  std::uint64_t reused_passwords = 0;
  std::uint64_t compromised_passwords = 0;
  std::uint8_t health_score = 100;
  bool hibp_checked = false;
  std::uint64_t blind_prefixes_queried = 0;
  bool summary_saved = false;
  std::vector<VulnerableItem> vulnerable_items;
};

/// 100 for an empty vault; otherwise 100 minus (2500 C + 1200 R + 1000 W) / 25 T, at least 0.
std::uint8_t health_score(std::uint64_t total, std::uint64_t weak, std::uint64_t reused, std::uint64_t compromised);

/// The four counts, capped at 2147483647, as the sorted object the service stores.
nlohmann::json audit_summary_body(const AuditReport& report);

/// The report with its members in their fixed order.
nlohmann::ordered_json audit_report_json(const AuditReport& report);

/// The summary line, then one tab-separated line per vulnerable item; every line ends
/// with "\n". Never a password or a digest. For a terminal, ids and titles are made
/// harmless (terminal_safe); a stream gets them byte for byte.
std::string audit_report_text(const AuditReport& report, TextDestination destination = TextDestination::Stream);

}  // namespace quelvar
