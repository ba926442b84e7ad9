#pragma once
// The request record and where the caller's extension origin comes from.
//
// A request is one JSON object per frame:
//   {"action": string (required), "request_id": string, "origin": string or null}
// or the same members positionally as an array of one to three elements. Other
// members are ignored; a known member given twice or with the wrong type, a missing
// action and anything but white space after the value make decoding fail.
//
// The origin is the request's own `origin` when present, else the one the browser
// passed on the command line. It must be a well-formed extension origin and, when
// QUELVAR_NATIVE_ALLOWED_ORIGINS lists origins, one of them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host_state.h"
#include "result.h"

namespace quelvar_desktop {

struct NativeHostRequest {
  std::string action;
  std::string request_id;
  std::optional<std::string> origin;
};

/// Refusal text for a request that comes with no origin at all.
inline constexpr std::string_view kMissingOrigin = "<missing_origin>";

/// Decodes one frame payload; failures are Serialization with the reader's text.
Result<NativeHostRequest> decode_request(std::span<const std::uint8_t> payload);

/// The first argument (program name excluded) that begins with an extension scheme,
/// unchanged. Arguments that are not UTF-8 are passed over.
std::optional<std::string> launch_origin_from_args(std::span<const std::string_view> args);

/// Splits the allow-list variable at commas, trims each piece, drops empty ones.
std::vector<std::string> parse_allowed_origins(std::string_view value);

/// Start-up state from the arguments and the allow-list variable (null when unset).
HostState make_host_state(std::span<const std::string_view> args, const char* allow_list_env);

/// White space trimmed at both ends, then every trailing "/" removed.
std::string normalise_origin(std::string_view origin);

/// Accepts the request's effective origin or refuses it with UntrustedExtensionOrigin.
Result<void> check_origin(const HostState& state, const NativeHostRequest& request);

}  // namespace quelvar_desktop
