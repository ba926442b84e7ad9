/*
 * Audits the records in two passes and returns the counts, the list of vulnerable records and a
 * health score. The first pass takes a SHA-256 digest of each non-empty password and counts equal
 * digests; the second scores each password, reads its reuse from those counts and, if asked, looks
 * up its SHA-1 in range text obtained through the caller's source. The digest list and the count
 * table share storage, so the list must stay unchanged once the counting is done.
 */
#include "audit/vault_audit.h"

#include <string_view>
#include <unordered_map>

#include "audit/breach_range.h"
#include "audit/password_strength.h"
#include "core/crypto_error.h"
#include "core/text.h"
#include "crypto/codec.h"
#include "crypto/hash.h"
#include "crypto/sha1_secret.h"

namespace quelvar {
namespace {

// Breach lookup key of one password: its SHA-1 as 40 upper-case hex digits, in a
// wiping string; only the first five digits ever leave the process.
Result<foundation::SecretString> breach_hex(std::string_view password) {
  const foundation::SecretBuffer digest = sha1_secret(as_bytes(password));
  // A SHA-1 digest has 20 bytes whatever the input, so an empty buffer means that hashing failed,
  // not that the password was odd.
  if (digest.empty())
    return CliError::crypto(CryptoError::with_detail(CryptoError::Kind::InvalidInput, "SHA-1 indisponível").display());
  foundation::SecretString hex = hex_encode_secret(digest.span());
  for (char& c : hex) c = ascii_upper(c);
  return hex;
}

VulnerableItem vulnerable_item(const VaultRecord& record, const PasswordStrength& strength, bool reused,
                               std::uint64_t breach_count) {
  VulnerableItem item;
  item.id = record.id;
  item.title = record.title;
  item.username = record.username;
  item.entropy_bits = strength.entropy_bits;
  item.score_0_to_100 = strength.score_0_to_100;
  item.tier = strength.tier;
  item.is_weak = strength.is_weak();
  item.is_reused = reused;
  item.breach_count = breach_count;
  return item;
}

}  // namespace

// The coroutine keeps the span and the reference, not copies, so the caller must keep the records
// and fetch_range alive until the awaitable completes.
asio::awaitable<Result<AuditReport>> audit_vault_records(std::span<const VaultRecord> records, bool check_breaches,
                                                         const BreachRangeSource& fetch_range) {
  std::vector<const VaultRecord*> audited;
  for (const VaultRecord& record : records)
    if (!record.password.empty()) audited.push_back(&record);

  // Reuse: the table holds views into the wiping digest buffers, never copies.
  std::vector<foundation::SecretBuffer> digests;
  // Without this reserve, push_back could relocate the buffers while digest_counts already holds
  // views into them.
  digests.reserve(audited.size());
  std::unordered_map<std::string_view, std::size_t> digest_counts;
  digest_counts.reserve(audited.size());
  for (const VaultRecord* record : audited) {
    digests.push_back(sha256_secret(as_bytes(record->password)));
    ++digest_counts[digests.back().as_text()];
  }

  AuditReport report;
  report.total_items = audited.size();
  report.hibp_checked = check_breaches;
  std::unordered_map<std::string, std::string> ranges;  // prefix -> range text, for this run only

  for (std::size_t i = 0; i < audited.size(); ++i) {
    const VaultRecord& record = *audited[i];
    const PasswordStrength strength = score_password(record.password);
    const bool weak = strength.is_weak();
    // Counts records, not groups: for passwords A, A, B both A records are reused, so
    // reused_passwords becomes 2.
    const bool reused = digest_counts[digests[i].as_text()] >= 2;

    std::uint64_t breach_count = 0;
    if (check_breaches) {
      auto hex = breach_hex(record.password);
      if (!hex) co_return std::move(hex).error();
      std::string prefix(hex->view().substr(0, kBreachPrefixLength));
      auto cached = ranges.find(prefix);
      if (cached == ranges.end()) {
        auto fetched = co_await fetch_range(prefix);
        if (!fetched) co_return std::move(fetched).error();
        // fetch_range took its own copy of the prefix, so it can still be moved in as the key
        // here.
        cached = ranges.emplace(std::move(prefix), std::move(*fetched)).first;
      }
      breach_count = breach_count_in_range(cached->second, hex->view().substr(kBreachPrefixLength));
    }

    if (weak) ++report.weak_passwords;
    if (reused) ++report.reused_passwords;
    if (breach_count > 0) ++report.compromised_passwords;
    // The three counters overlap: one record can raise all of them, yet it is listed once.
    if (weak || reused || breach_count > 0)
      report.vulnerable_items.push_back(vulnerable_item(record, strength, reused, breach_count));
  }

  report.blind_prefixes_queried = ranges.size();
  report.health_score = health_score(report.total_items, report.weak_passwords, report.reused_passwords,
                                     report.compromised_passwords);
  co_return report;
}

}  // namespace quelvar
