/*
 * Pins the score formula and the exact bytes of the three report forms. The text and JSON tests
 * share one sample report, and both also render a default-constructed report to cover the empty
 * vault. Whole strings are compared, so a changed member order, separator or label fails here.
 */
#include "audit/audit_report.h"

#include <gtest/gtest.h>

namespace quelvar {
namespace {

struct HealthCase {
  std::uint64_t total, weak, reused, compromised;
  std::uint8_t expected;
};

// The weights show in the small cases: one weak item out of four costs 1000 / 100 = 10 points, and
// two items that are weak, reused and breached cost 9400 / 50 = 188, which is held at a score of
// 0.
TEST(HealthScore, Examples) {
  const HealthCase cases[] = {
      {0, 0, 0, 0, 100},
      {100, 0, 2, 0, 100},  // 2400 / 2500 rounds down to no penalty
      {10, 2, 2, 1, 73},
      {2, 2, 2, 2, 0},      // penalty 188
      {1, 0, 0, 1, 0},      // one breached password out of one: exactly 100
      {4, 1, 0, 0, 90},
  };
  // The cases have no names, so a failure prints its four counts.
  for (const HealthCase& c : cases)
    EXPECT_EQ(health_score(c.total, c.weak, c.reused, c.compromised), c.expected)
        << c.total << " " << c.weak << " " << c.reused << " " << c.compromised;
}

// Three items of which two need attention, with counters that agree with the flags set on those
// two.
AuditReport sample_report() {
  AuditReport report;
  report.total_items = 3;
  report.weak_passwords = 1;
  report.reused_passwords = 2;
  report.compromised_passwords = 1;
  // 2500 + 2 * 1200 + 1000 = 5900, divided by 75 gives a penalty of 78, so the score is 22.
  report.health_score = health_score(3, 1, 2, 1);
  report.hibp_checked = true;
  report.blind_prefixes_queried = 2;
  VulnerableItem first;
  first.id = "id-1";
  first.title = "Banco";
  first.username = "ana";
  first.entropy_bits = 28;
  first.score_0_to_100 = 29;
  first.tier = StrengthTier::Critical;
  first.is_weak = true;
  first.is_reused = true;
  first.breach_count = 42;
  // Username, breach count and the weak flag keep their defaults, which shows how unset members
  // are printed.
  VulnerableItem second;
  second.id = "id-2";
  second.title = "E-mail";
  second.entropy_bits = 78;
  second.score_0_to_100 = 81;
  second.tier = StrengthTier::Strong;
  second.is_reused = true;
  // Moved because the item type declares its move operations and so has no copy constructor.
  report.vulnerable_items.push_back(std::move(first));
  report.vulnerable_items.push_back(std::move(second));
  return report;
}

TEST(AuditReportText, SummaryLineThenOneTabSeparatedLinePerItem) {
  EXPECT_EQ(audit_report_text(sample_report()),
            "HEALTH_SCORE=22/100 TOTAL=3 WEAK=1 REUSED=2 COMPROMISED=1 HIBP=true\n"
            "id-1\tBanco\tCRITICAL\t28bits\tweak=true\treused=true\thibp=42\n"
            "id-2\tE-mail\tSTRONG\t78bits\tweak=false\treused=true\thibp=0\n");
  // The 100 here is the member's default, as health_score is not called.
  EXPECT_EQ(audit_report_text(AuditReport{}), "HEALTH_SCORE=100/100 TOTAL=0 WEAK=0 REUSED=0 COMPROMISED=0 HIBP=false\n");
}

// dump() without an indent writes no white space, so the adjacent raw strings join into one exact
// line.
TEST(AuditReportJson, MembersInTheirFixedOrder) {
  EXPECT_EQ(audit_report_json(sample_report()).dump(),
            R"({"total_items":3,"weak_passwords":1,"reused_passwords":2,"compromised_passwords":1,)"
            R"("health_score":22,"hibp_checked":true,"blind_prefixes_queried":2,"summary_saved":false,)"
            R"("vulnerable_items":[{"id":"id-1","title":"Banco","username":"ana","entropy_bits":28,)"
            R"("score_0_to_100":29,"tier":"CRITICAL","is_weak":true,"is_reused":true,"breach_count":42},)"
            R"({"id":"id-2","title":"E-mail","username":"","entropy_bits":78,"score_0_to_100":81,)"
            R"("tier":"STRONG","is_weak":false,"is_reused":true,"breach_count":0}]})");
  EXPECT_EQ(audit_report_json(AuditReport{})["vulnerable_items"].dump(), "[]");
}

// The weak count sits exactly on the cap and passes unchanged, the reused count is one above it
// and is cut, and the total would not fit in 32 bits at all.
TEST(AuditSummaryBody, SortedCountsCappedAtInt32Max) {
  AuditReport report;
  report.total_items = 5000000000;
  report.weak_passwords = 2147483647;
  report.reused_passwords = 2147483648;
  report.compromised_passwords = 7;
  EXPECT_EQ(audit_summary_body(report).dump(),
            R"({"compromised_passwords":7,"reused_passwords":2147483647,"total_items":2147483647,)"
            R"("weak_passwords":2147483647})");
}

}  // namespace
}  // namespace quelvar
