#pragma once
// The API base URL: normalisation, the policy that decides which URLs may carry
// access tokens and proofs, and the proxy rule.

#include <string>
#include <string_view>

#include "core/result.h"

namespace quelvar {

inline constexpr std::string_view kApiUrlPolicyMessage =
    "URL da API deve usar https:// (ou http://127.0.0.1 / http://localhost em desenvolvimento local)";

/// Trimmed, trailing "/" removed, and accepted by the policy: "https://...", or plain
/// "http://" whose authority is exactly localhost or 127.0.0.1 with an optional port.
/// A refusal is a Config error with the policy message.
Result<std::string> normalise_api_url(std::string_view api_url);

/// True when requests to this (normalised) URL go straight to the server, ignoring
/// the proxy environment variables: local development servers are never proxied.
bool bypasses_proxy(std::string_view base_url);

}  // namespace quelvar
