#include "api/api_url.h"

#include <cstdint>

#include "core/text.h"

namespace quelvar {
namespace {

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

Result<std::string> normalise_api_url(std::string_view api_url) {
  std::string_view url = trim_white_space(api_url);
  while (url.ends_with('/')) url.remove_suffix(1);
  if (!url.starts_with("https://") && !is_local_plain_http(url)) return CliError::config(std::string(kApiUrlPolicyMessage));
  return std::string(url);
}

// Deliberately a substring test over the whole URL, unlike is_local_plain_http above:
// the proxy rule is written that way, and it is safe here because skipping the proxy
// only connects directly to the host the URL names (over TLS for anything but the
// loopback host); it never relaxes which URLs are accepted. Do not tighten it into a
// host check: a URL such as "https://localhost.example.net" must keep going direct.
bool bypasses_proxy(std::string_view base_url) {
  return base_url.find("127.0.0.1") != std::string_view::npos || base_url.find("localhost") != std::string_view::npos;
}

}  // namespace quelvar
