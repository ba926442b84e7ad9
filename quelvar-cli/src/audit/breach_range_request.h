#pragma once
// GET /v1/security/hibp-range/{prefix}: the service's own proxy to the breach corpus.
// Only the 5-hex-digit prefix of a SHA-1 digest is sent; the answer lists every known
// suffix under it (format in breach_range.h). The request carries the access token,
// a DPoP proof for this URL, and the crypto-suite header the range endpoint requires.

#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "api/api_client.h"
#include "core/result.h"
#include "state/device_key.h"

namespace quelvar {

/// The range text for prefix. A prefix that is not 5 hex digits once trimmed is
/// refused (SecurityValidation) before anything is sent; non-2xx answers are Api
/// errors labelled with the path.
asio::awaitable<Result<std::string>> fetch_breach_range(ApiClient& client, std::string_view access_token,
                                                        const DeviceKey& device_key, std::string_view prefix);

}  // namespace quelvar
