#include "audit/password_strength.h"

#include <algorithm>
#include <limits>
#include <string>

#include "foundation/secret_buffer.h"

namespace quelvar {
namespace {

constexpr std::uint32_t kCommonPasswordBitsCap = 28;

// Hundredths of a bit per byte for a character pool of the given size (about log2 of
// the pool, in integer steps so that the score is the same on every platform).
std::uint32_t hundredths_per_byte(unsigned pool) {
  if (pool <= 10) return 332;
  if (pool <= 26) return 470;
  if (pool <= 36) return 517;
  if (pool <= 52) return 570;
  if (pool <= 62) return 595;
  if (pool <= 84) return 639;
  return 655;
}

// The copy holds the password's bytes, so it lives in a wiping string and dies as soon
// as the search is done.
bool contains_common_password(std::string_view password) {
  foundation::SecretString lowered(password);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const std::string_view haystack = lowered.view();
  for (std::string_view entry : COMMON_PASSWORDS)
    if (haystack.find(entry) != std::string_view::npos) return true;
  return false;
}

StrengthTier tier_for(std::uint64_t length, std::uint32_t bits) {
  if (length < 8 || bits < 32) return StrengthTier::Critical;
  if (length < 12 || bits < 55) return StrengthTier::Weak;
  if (bits < 75) return StrengthTier::Fair;
  return StrengthTier::Strong;
}

}  // namespace

std::string_view tier_label(StrengthTier tier) {
  switch (tier) {
    case StrengthTier::Critical: return "CRITICAL";
    case StrengthTier::Weak: return "WEAK";
    case StrengthTier::Fair: return "FAIR";
    case StrengthTier::Strong: return "STRONG";
  }
  return "CRITICAL";
}

PasswordStrength score_password(std::string_view password) {
  PasswordStrength s;
  if (password.empty()) {
    s.is_common = true;
    return s;
  }
  s.length = password.size();

  std::uint64_t repeats = 0;
  for (std::size_t i = 0; i < password.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(password[i]);
    if (c >= 'a' && c <= 'z') s.has_lower = true;
    else if (c >= 'A' && c <= 'Z') s.has_upper = true;
    else if (c >= '0' && c <= '9') s.has_digit = true;
    else s.has_symbol = true;
    if (i > 0 && password[i] == password[i - 1]) ++repeats;
  }
  const std::uint64_t effective_length = s.length - repeats;

  const unsigned pool = 26u * s.has_lower + 26u * s.has_upper + 10u * s.has_digit + 32u * s.has_symbol;
  // Wide arithmetic and saturation: a multi-megabyte password must not wrap round to a
  // small figure and be reported as weak.
  const std::uint64_t bits = hundredths_per_byte(pool) * effective_length / 100;
  s.entropy_bits = static_cast<std::uint32_t>(std::min<std::uint64_t>(bits, std::numeric_limits<std::uint32_t>::max()));

  s.is_common = contains_common_password(password);
  if (s.is_common) s.entropy_bits = std::min(s.entropy_bits, kCommonPasswordBitsCap);

  s.score_0_to_100 = static_cast<std::uint8_t>(std::min<std::uint64_t>(std::uint64_t{s.entropy_bits} * 100 / 96, 100));
  s.tier = tier_for(s.length, s.entropy_bits);
  return s;
}

}  // namespace quelvar
