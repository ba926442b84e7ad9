#include "request.h"

#include <array>

#include "json_reader.h"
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

// Builds a NativeHostRequest from the reader's events, so that duplicate members can
// be told apart from the last-one-wins behaviour of a document tree. Only the
// outermost value is examined; everything nested deeper belongs to ignored members.
class RequestReader final : public JsonEvents {
 public:
  enum class Field { Action, RequestId, Origin, Ignored };

  bool null() override { return on_value("null", nullptr, true); }
  bool boolean(bool) override { return on_value("a boolean", nullptr, false); }
  bool number() override { return on_value("a number", nullptr, false); }
  bool string(std::string& text) override { return on_value("a string", &text, false); }

  bool start_object() override {
    if (depth_ == 0) {
      root_is_array_ = false;
    } else if (!on_value("an object", nullptr, false)) {
      return false;
    }
    ++depth_;
    return true;
  }
  bool key(std::string& name) override {
    if (depth_ != 1) return true;
    field_ = name == "action"       ? Field::Action
             : name == "request_id" ? Field::RequestId
             : name == "origin"     ? Field::Origin
                                    : Field::Ignored;
    if (field_ == Field::Ignored) return true;
    bool& seen = seen_[static_cast<std::size_t>(field_)];
    if (seen) return fail("duplicate member `" + name + "`");
    seen = true;
    return true;
  }
  bool end_object() override { return --depth_ == 0 ? finish() : true; }

  bool start_array() override {
    if (depth_ == 0) {
      root_is_array_ = true;
    } else if (!on_value("an array", nullptr, false)) {
      return false;
    }
    ++depth_;
    return true;
  }
  bool end_array() override { return --depth_ == 0 ? finish() : true; }

  std::string stop_reason() const override { return error_; }

  NativeHostRequest& request() { return request_; }
 private:
  bool fail(std::string text) {
    error_ = std::move(text);
    return false;
  }

  // Called for every value, scalar or container; `text` is set for strings.
  bool on_value(std::string_view found, std::string* text, bool is_null) {
    if (depth_ == 0) return fail("invalid type: " + std::string(found) + ", expected a request object or array");
    if (depth_ > 1) return true;
    if (root_is_array_) {
      if (elements_ == 3) return fail("invalid length: more than 3 elements, expected 1 to 3");
      field_ = static_cast<Field>(elements_++);
      seen_[static_cast<std::size_t>(field_)] = true;
    }
    switch (field_) {
      case Field::Ignored:
        return true;
      case Field::Action:
        if (!text) return wrong_type("action", found, "a string");
        request_.action = std::move(*text);
        return true;
      case Field::RequestId:
        if (!text) return wrong_type("request_id", found, "a string");
        request_.request_id = std::move(*text);
        return true;
      case Field::Origin:
        if (is_null) {
          request_.origin.reset();
          return true;
        }
        if (!text) return wrong_type("origin", found, "a string or null");
        request_.origin = std::move(*text);
        return true;
    }
    return true;
  }

  bool wrong_type(std::string_view member, std::string_view found, std::string_view expected) {
    return fail("invalid type for `" + std::string(member) + "`: " + std::string(found) +
                ", expected " + std::string(expected));
  }

  bool finish() {
    if (root_is_array_ && elements_ == 0) return fail("invalid length: empty array, expected 1 to 3 elements");
    if (!seen_[static_cast<std::size_t>(Field::Action)]) return fail("missing member `action`");
    return true;
  }

  NativeHostRequest request_;
  std::string error_;
  int depth_ = 0;
  bool root_is_array_ = false;
  std::size_t elements_ = 0;
  Field field_ = Field::Ignored;
  std::array<bool, 3> seen_{};
};

}  // namespace

Result<NativeHostRequest> decode_request(std::span<const std::uint8_t> payload) {
  RequestReader reader;
  // Every byte of the payload is read: anything but white space after the value,
  // a NUL included, is an error.
  if (auto read = read_json(payload, reader); !read) return std::move(read).error();
  return std::move(reader.request());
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
