#pragma once
// Offline password strength: character classes give a per-byte entropy, runs of equal
// bytes are discounted, and a password that contains a well-known common password is
// capped low. Deterministic, no dictionary beyond COMMON_PASSWORDS, nothing leaves the
// process.

#include <array>
#include <cstdint>
#include <string_view>

namespace quelvar {

/// Ordered worst to best; the numeric values are part of the ordering.
enum class StrengthTier : std::uint8_t { Critical = 0, Weak = 1, Fair = 2, Strong = 3 };

/// "CRITICAL", "WEAK", "FAIR" or "STRONG".
std::string_view tier_label(StrengthTier tier);

struct PasswordStrength {
  std::uint64_t length = 0;  // bytes, not characters
  std::uint32_t entropy_bits = 0;
  std::uint8_t score_0_to_100 = 0;
  StrengthTier tier = StrengthTier::Critical;
  bool has_lower = false;
  bool has_upper = false;
  bool has_digit = false;
  bool has_symbol = false;
  bool is_common = false;

  /// Weak for the audit: CRITICAL or WEAK.
  bool is_weak() const { return tier == StrengthTier::Critical || tier == StrengthTier::Weak; }
};

/// Searched in this order; the first entry found anywhere in the lower-cased password wins.
inline constexpr std::array<std::string_view, 14> COMMON_PASSWORDS = {
    "123456",  "abc123", "qwerty",   "password", "admin",    "iloveyou", "letmein",
    "welcome", "monkey", "dragon",   "sunshine", "senha",    "senha123", "brasil",
};

/// Scores the password's raw bytes (a multi-byte UTF-8 character counts byte by byte).
PasswordStrength score_password(std::string_view password);

}  // namespace quelvar
