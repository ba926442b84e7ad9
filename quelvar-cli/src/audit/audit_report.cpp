/*
 * Turns an AuditReport into its score and its three output forms. The JSON and text forms walk the
 * vulnerable items in the order the report holds them, while the summary body carries counts
 * alone. None of the functions changes the report or recomputes its figures; health_score stands
 * apart and works from bare counts, so whoever fills the report must store its result.
 */
#include "audit/audit_report.h"

#include <algorithm>
#include <string>

#include "foundation/secret_buffer.h"

namespace quelvar {
namespace {

constexpr std::uint64_t kSummaryCountCap = 2147483647;

// Takes the minimum while still unsigned, so the cast cannot turn a huge count negative:
// 5000000000 becomes 2147483647.
std::int64_t capped(std::uint64_t count) { return static_cast<std::int64_t>(std::min(count, kSummaryCountCap)); }

const char* bool_text(bool value) { return value ? "true" : "false"; }

}  // namespace

// Only these three members hold text from a record; another text member added to the struct needs
// its own wipe here.
VulnerableItem::~VulnerableItem() {
  foundation::wipe_string(id);
  foundation::wipe_string(title);
  foundation::wipe_string(username);
}

// An item may count in several categories, and its weights then add up. For 10 items with 2 weak,
// 2 reused and 1 compromised the sum is 2500 + 2400 + 2000 = 6900, the penalty 6900 / 250 = 27 and
// the score 73.
std::uint8_t health_score(std::uint64_t total, std::uint64_t weak, std::uint64_t reused, std::uint64_t compromised) {
  // Also keeps the division below from dividing by zero.
  if (total == 0) return 100;
  // Each count is at most total, so the weighted sum stays far below 2^64 for any vault
  // that fits in memory; 128 bits keep even absurd figures exact.
  const unsigned __int128 weighted = static_cast<unsigned __int128>(compromised) * 2500 +
                                     static_cast<unsigned __int128>(reused) * 1200 +
                                     static_cast<unsigned __int128>(weak) * 1000;
  const unsigned __int128 penalty = weighted / (static_cast<unsigned __int128>(total) * 25);
  // Must come before the subtraction: a penalty of 188 would wrap round in unsigned arithmetic.
  if (penalty >= 100) return 0;
  return static_cast<std::uint8_t>(100 - static_cast<unsigned>(penalty));
}

nlohmann::json audit_summary_body(const AuditReport& report) {
  nlohmann::json body = nlohmann::json::object();
  body["compromised_passwords"] = capped(report.compromised_passwords);
  body["reused_passwords"] = capped(report.reused_passwords);
  body["total_items"] = capped(report.total_items);
  body["weak_passwords"] = capped(report.weak_passwords);
  return body;
}

nlohmann::ordered_json audit_report_json(const AuditReport& report) {
  // Made an array from the start, so a report without items gives [] and not null.
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const VulnerableItem& item : report.vulnerable_items) {
    nlohmann::ordered_json entry;
    entry["id"] = item.id;
    entry["title"] = item.title;
    entry["username"] = item.username;
    entry["entropy_bits"] = item.entropy_bits;
    entry["score_0_to_100"] = item.score_0_to_100;
    entry["tier"] = tier_label(item.tier);
    entry["is_weak"] = item.is_weak;
    entry["is_reused"] = item.is_reused;
    entry["breach_count"] = item.breach_count;
    items.push_back(std::move(entry));
  }
  // ordered_json keeps insertion order, so the order of these assignments is the output order.
  nlohmann::ordered_json out;
  out["total_items"] = report.total_items;
  out["weak_passwords"] = report.weak_passwords;
  out["reused_passwords"] = report.reused_passwords;
  out["compromised_passwords"] = report.compromised_passwords;
  out["health_score"] = report.health_score;
  out["hibp_checked"] = report.hibp_checked;
  out["blind_prefixes_queried"] = report.blind_prefixes_queried;
  out["summary_saved"] = report.summary_saved;
  out["vulnerable_items"] = std::move(items);
  return out;
}

std::string audit_report_text(const AuditReport& report, TextDestination destination) {
  using std::to_string;
  // to_string promotes the one-byte score to int, so it prints as digits and not as a character.
  std::string text = "HEALTH_SCORE=" + to_string(report.health_score) + "/100 TOTAL=" + to_string(report.total_items) +
                     " WEAK=" + to_string(report.weak_passwords) + " REUSED=" + to_string(report.reused_passwords) +
                     " COMPROMISED=" + to_string(report.compromised_passwords) +
                     " HIBP=" + bool_text(report.hibp_checked) + "\n";
  for (const VulnerableItem& item : report.vulnerable_items) {
    // Only ids and titles need text_for, as the other columns are fixed labels and numbers. The
    // username appears in the JSON form alone.
    text += text_for(destination, item.id);
    text += '\t';
    text += text_for(destination, item.title);
    text += '\t';
    text += tier_label(item.tier);
    // The number becomes a string before it meets the tab; a char plus an integer would be plain
    // addition.
    text += '\t' + to_string(item.entropy_bits) + "bits\tweak=" + bool_text(item.is_weak) +
            "\treused=" + bool_text(item.is_reused) + "\thibp=" + to_string(item.breach_count) + "\n";
  }
  return text;
}

}  // namespace quelvar
