/*
 * Tests the vault audit against a fake range source that records the prefixes it is asked for and
 * answers from memory. Each test builds records from id and password pairs, runs the coroutine to
 * its end on a private io_context and checks both the report and the list of asked prefixes.
 */
#include "audit/vault_audit.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/detached.hpp>

#include <optional>

namespace quelvar {
namespace {

// SHA-1("password") = 5BAA6 1E4C9B93F3F0682250B6CF8331B7EE68FD8
constexpr const char* kPasswordPrefix = "5BAA6";
constexpr const char* kPasswordSuffix = "1EC41E8670B0E3FBB137F773CF1EC821A1D";

VaultRecords make_records(std::initializer_list<std::pair<const char*, const char*>> id_password) {
  VaultRecords records;
  for (auto [id, password] : id_password) {
    const std::string title = std::string("T-") + id;
    VaultRecord r;
    r.id = id;
    r.title = title;
    r.username = "user";
    r.password = password;
    records.add(r);  // keeps copies of the texts
  }
  return records;
}

// Gives text_for_password_prefix for the prefix of "password" and an empty range for other
// prefixes, or an API error when fail is set. The source captures this, so the object must outlive
// the functions it hands out.
struct FakeRanges {
  std::vector<std::string> asked;
  std::string text_for_password_prefix;
  bool fail = false;

  BreachRangeSource source() {
    return [this](std::string prefix) -> asio::awaitable<Result<std::string>> {
      asked.push_back(prefix);
      if (fail) co_return CliError::api("/v1/security/hibp-range/" + prefix + " (HTTP 503): down");
      co_return prefix == kPasswordPrefix ? text_for_password_prefix : std::string();
    };
  }
};

// Blocks until the audit has finished, so a temporary passed as records lives long enough: it
// lasts to the end of the caller's full expression.
Result<AuditReport> run_audit(std::span<const VaultRecord> records, bool hibp, FakeRanges& ranges) {
  asio::io_context context;
  // The coroutine lambda reads its captured pointer from the function object while it runs, so
  // source must stay alive until context.run() returns.
  const BreachRangeSource source = ranges.source();
  std::optional<Result<AuditReport>> outcome;
  asio::co_spawn(context, [&]() -> asio::awaitable<void> {
    outcome.emplace(co_await audit_vault_records(records, hibp, source));
  }, asio::detached);
  // Returns once the spawned coroutine has no work left, by which time outcome holds the result
  // that is moved out below.
  context.run();
  return std::move(*outcome);
}

TEST(AuditVaultRecords, NoPasswordsMeansNothingToAskAndFullHealth) {
  FakeRanges ranges;
  auto report = run_audit(make_records({{"a", ""}, {"b", ""}}), true, ranges);
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(report->total_items, 0u);
  EXPECT_EQ(report->health_score, 100);
  EXPECT_TRUE(report->vulnerable_items.empty());
  // The flag repeats what was requested; it stays true even though there was no password to look
  // up.
  EXPECT_TRUE(report->hibp_checked);
  EXPECT_EQ(report->blind_prefixes_queried, 0u);
  EXPECT_TRUE(ranges.asked.empty());
}

TEST(AuditVaultRecords, EqualPasswordsAreReusedAndTheirPrefixIsAskedOnce) {
  FakeRanges ranges;
  // The password of "c" differs from the other two in letter case alone, so its digest differs and
  // it is not reused. The empty one of "d" is left out, which gives a total of 3.
  const auto records = make_records({{"a", "Zx9!Zx9!qwQW-long"}, {"b", "Zx9!Zx9!qwQW-long"},
                                     {"c", "zx9!zx9!qwqw-LONG"}, {"d", ""}});
  auto report = run_audit(records, true, ranges);
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(report->total_items, 3u);
  EXPECT_EQ(report->reused_passwords, 2u);
  ASSERT_EQ(report->vulnerable_items.size(), 2u);
  EXPECT_EQ(report->vulnerable_items[0].id, "a");
  EXPECT_EQ(report->vulnerable_items[1].id, "b");
  EXPECT_TRUE(report->vulnerable_items[0].is_reused);
  EXPECT_EQ(ranges.asked.size(), 2u);  // one for the shared password, one for "c"
  EXPECT_EQ(report->blind_prefixes_queried, 2u);
  for (const std::string& prefix : ranges.asked) {
    ASSERT_EQ(prefix.size(), 5u);
    EXPECT_EQ(prefix.find_first_not_of("0123456789ABCDEF"), std::string::npos) << prefix;
  }
}

TEST(AuditVaultRecords, BreachedPasswordCountsAsCompromised) {
  FakeRanges ranges;
  // The first row has another suffix, so the lookup must go past it and take the count from the
  // second row.
  ranges.text_for_password_prefix = std::string("0018A45C4D1DEF81644B54AB7F969B88D65:1\r\n") + kPasswordSuffix +
                                    ":9545824\r\n";
  auto report = run_audit(make_records({{"a", "password"}, {"b", "a-Strong#Pass-9z"}}), true, ranges);
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(report->compromised_passwords, 1u);
  EXPECT_EQ(report->weak_passwords, 1u);
  ASSERT_EQ(report->vulnerable_items.size(), 1u);
  EXPECT_EQ(report->vulnerable_items[0].breach_count, 9545824u);
  EXPECT_EQ(report->vulnerable_items[0].tier, StrengthTier::Critical);
  // Two records, one weak, none reused, one compromised: "password" counts as both weak and
  // compromised.
  EXPECT_EQ(report->health_score, health_score(2, 1, 0, 1));
}

TEST(AuditVaultRecords, WithoutBreachCheckNothingIsAsked) {
  FakeRanges ranges;
  // This text would give a count of 5 if it were read, so the zero below shows that the source was
  // not used.
  ranges.text_for_password_prefix = std::string(kPasswordSuffix) + ":5";
  auto report = run_audit(make_records({{"a", "password"}}), false, ranges);
  ASSERT_TRUE(report.ok());
  EXPECT_TRUE(ranges.asked.empty());
  EXPECT_FALSE(report->hibp_checked);
  EXPECT_EQ(report->compromised_passwords, 0u);
  // The record is still listed, because "password" is weak without a breach count.
  EXPECT_EQ(report->vulnerable_items.at(0).breach_count, 0u);
}

TEST(AuditVaultRecords, FailedRangeRequestEndsTheAudit) {
  FakeRanges ranges;
  ranges.fail = true;
  auto report = run_audit(make_records({{"a", "password"}, {"b", "other"}}), true, ranges);
  ASSERT_FALSE(report.ok());
  EXPECT_EQ(report.error().message(), "/v1/security/hibp-range/5BAA6 (HTTP 503): down");
  // The error for "a" ends the loop, so the prefix of "b" is not requested.
  EXPECT_EQ(ranges.asked.size(), 1u);
}

}  // namespace
}  // namespace quelvar
