#include "request.h"

#include <array>

#include "foundation/json_decoder.h"
#include "foundation/json_reader.h"
#include "unicode_text.h"

namespace quelvar_desktop {
namespace {

// Recognised extension schemes, compared byte for byte and case-sensitively.
constexpr std::array<std::string_view, 3> kOriginPrefixes = {
    "chrome-extension://", "moz-extension://", "safari-web-extension://"};

std::optional<std::string_view> origin_prefix_of(std::string_view text) {
  for (const std::string_view prefix : kOriginPrefixes) {
    if (text.starts_with(prefix)) return prefix;
  }
  return std::nullopt;
}

std::string_view strip_trailing_slashes(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

using quelvar::foundation::JsonDecoder;
using quelvar::foundation::JsonField;
using quelvar::foundation::Need;

// The request's shape: three members, by name or by position. Other members are
// ignored; a known member given twice or with the wrong type, and a missing action,
// stop the reading at once.
constexpr JsonField kRequestFields[] = {
    quelvar::foundation::text_field<&NativeHostRequest::action>("action"),
    quelvar::foundation::text_field<&NativeHostRequest::request_id>("request_id", Need::Optional),
    quelvar::foundation::text_or_null_field<&NativeHostRequest::origin>("origin"),
};
constexpr quelvar::foundation::JsonShape kRequestShape{.expected = "a request object or array",
                                                       .fields = kRequestFields,
                                                       .wording = quelvar::foundation::JsonWording::Members,
                                                       .other_roots = quelvar::foundation::OtherRoots::Positional};

}  // namespace

Result<NativeHostRequest> decode_request(std::span<const std::uint8_t> payload) {
  NativeHostRequest request;
  JsonDecoder decoder(kRequestShape, &request);
  // Every byte of the payload is read: anything but white space after the value,
  // a NUL included, is an error.
  const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  if (const auto fault = quelvar::foundation::read_json(text, decoder))
    return HostError::serialization(fault->not_json ? fault->described(text) : fault->description);
  return request;
}

std::optional<std::string> launch_origin_from_args(std::span<const std::string_view> args) {
  for (const std::string_view arg : args) {
    if (origin_prefix_of(arg) && is_valid_utf8(arg)) return std::string(arg);
  }
  return std::nullopt;
}

std::vector<std::string> parse_allowed_origins(std::string_view value) {
  std::vector<std::string> origins;
  for (;;) {
    const std::size_t comma = value.find(',');
    const std::string_view piece = trim_white_space(value.substr(0, comma));
    if (!piece.empty()) origins.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return origins;
}

HostState make_host_state(std::span<const std::string_view> args, const char* allow_list_env) {
  HostState state;
  state.launch_origin = launch_origin_from_args(args);
  if (allow_list_env != nullptr) {
    const std::string_view value = allow_list_env;
    if (is_valid_utf8(value)) {
      state.allowed_origins = parse_allowed_origins(value);
    } else {
      state.allow_list_unreadable = true;
    }
  }
  return state;
}

std::string normalise_origin(std::string_view origin) {
  return std::string(strip_trailing_slashes(trim_white_space(origin)));
}

Result<void> check_origin(const HostState& state, const NativeHostRequest& request) {
  const std::optional<std::string>& effective =
      request.origin ? request.origin : state.launch_origin;
  if (!effective) return HostError::untrusted_origin(std::string(kMissingOrigin));

  const std::string_view trimmed = trim_white_space(*effective);
  const auto refuse_trimmed = [&] { return HostError::untrusted_origin(std::string(trimmed)); };
  for (std::string_view rest = trimmed; !rest.empty();) {
    const auto c = decode_utf8(rest);
    if (!c || is_control_character(c->code_point) || is_white_space(c->code_point)) return refuse_trimmed();
    rest.remove_prefix(c->length);
  }
  const auto prefix = origin_prefix_of(trimmed);
  if (!prefix) return refuse_trimmed();
  const std::string_view id = strip_trailing_slashes(trimmed.substr(prefix->size()));
  if (id.empty() || id.find_first_of("/?#") != std::string_view::npos) return refuse_trimmed();

  const std::string normalised = normalise_origin(*effective);
  if (!state.allowed_origins.empty() || state.allow_list_unreadable) {
    bool listed = false;
    for (const std::string& entry : state.allowed_origins) {
      if (normalise_origin(entry) == normalised) listed = true;
    }
    if (!listed) return HostError::untrusted_origin(normalised);
  }

  // The launch origin comes from the browser; a request's own `origin` is only what the
  // extension claims. When both exist they must name the same extension, or any
  // extension the browser lets start the host could pass itself off as another one.
  if (request.origin && state.launch_origin &&
      normalise_origin(*state.launch_origin) != normalised) {
    return HostError::untrusted_origin(normalised);
  }
  return {};
}

}  // namespace quelvar_desktop
