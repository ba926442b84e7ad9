#include "api/api_url.h"

#include <cstdint>

namespace quelvar {
namespace {

// Code points with the Unicode White_Space property.
bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

// Length of the white-space character that starts at text[at], 0 if none does.
// Malformed UTF-8 is never white space.
std::size_t white_space_at(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  std::size_t length;
  std::uint32_t code;
  if (byte(0) < 0x80) { length = 1; code = byte(0); }
  else if (byte(0) >= 0xc2 && byte(0) <= 0xdf) { length = 2; code = byte(0) & 0x1f; }
  else if (byte(0) >= 0xe0 && byte(0) <= 0xef) { length = 3; code = byte(0) & 0x0f; }
  else return 0;  // every white-space character fits in three bytes
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
    code = code << 6 | (byte(i) & 0x3f);
  }
  if (length == 3 && code < 0x800) return 0;  // overlong form
  return is_white_space(code) ? length : 0;
}

// Length of the white-space character that ends just before text[end], 0 if none does.
std::size_t white_space_before(std::string_view text, std::size_t end) {
  for (std::size_t length = 1; length <= 3 && length <= end; ++length)
    if (white_space_at(text, end - length) == length) return length;
  return 0;
}

bool is_port(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= 65535;
}

// Plain HTTP may only reach this machine. Everything up to the first "/", "?" or "#"
// is the authority, and it must name the loopback host itself: a prefix test alone
// would let "localhost.example.net" or "localhost:80@example.net" through and send
// tokens in clear text across the network.
bool is_local_plain_http(std::string_view url) {
  constexpr std::string_view kScheme = "http://";
  if (!url.starts_with(kScheme)) return false;
  std::string_view authority = url.substr(kScheme.size());
  authority = authority.substr(0, authority.find_first_of("/?#"));
  for (const std::string_view host : {std::string_view("localhost"), std::string_view("127.0.0.1")}) {
    if (authority == host) return true;
    if (authority.starts_with(host) && authority[host.size()] == ':' && is_port(authority.substr(host.size() + 1)))
      return true;
  }
  return false;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  while (const std::size_t n = white_space_at(text, 0)) text.remove_prefix(n);
  while (const std::size_t n = white_space_before(text, text.size())) text.remove_suffix(n);
  return text;
}

Result<std::string> normalise_api_url(std::string_view api_url) {
  std::string_view url = trim_white_space(api_url);
  while (url.ends_with('/')) url.remove_suffix(1);
  if (!url.starts_with("https://") && !is_local_plain_http(url)) return CliError::config(std::string(kApiUrlPolicyMessage));
  return std::string(url);
}

bool bypasses_proxy(std::string_view base_url) {
  return base_url.find("127.0.0.1") != std::string_view::npos || base_url.find("localhost") != std::string_view::npos;
}

}  // namespace quelvar
