/*
 * Pins down how a request is decoded and how its origin is judged, mostly through tables of input
 * and expected outcome. The decoding tests go through one helper and compare fields or the exact
 * refusal text. The origin tests follow the order of start-up: picking the launch origin from the
 * arguments, splitting the allow-list, building the host state, then checking a request against
 * it. Refusal texts are compared literally, so rewording a message or changing where slashes are
 * stripped shows up here.
 */
#include "request.h"

#include <gtest/gtest.h>

namespace quelvar_desktop {
namespace {

Result<NativeHostRequest> decode(std::string_view json) {
  // The span carries the full size of the text, so a NUL inside it reaches the decoder instead of
  // ending the input.
  return decode_request(
      std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
}

TEST(DecodeRequest, AcceptedForms) {
  struct Case {
    std::string json;
    std::string action;
    // A request without a request_id decodes to an empty one, so the two cannot be told apart
    // afterwards.
    std::string request_id;
    // An absent or null origin is nullopt, while "" stays a present, empty string. check_origin
    // falls back to the launch origin only for the first, so the difference must survive decoding.
    std::optional<std::string> origin;
  };
  // The nested case sits exactly on the depth bound: the request object is one level and its 127
  // arrays make 128. The table of refused forms has the same text with one array more. Positional
  // requests fill action, request_id and origin in that order, and may stop after the first.
  const Case cases[] = {
      {R"({"action":"PING"})", "PING", "", std::nullopt},
      {R"({"origin":"moz-extension://x","request_id":"7","action":" ping "})", " ping ", "7",
       "moz-extension://x"},
      {R"({"action":"PING","origin":null})", "PING", "", std::nullopt},
      {R"({"action":"PING","origin":""})", "PING", "", ""},
      // Unknown members are ignored whatever they hold, even twice or nested with
      // members named like ours.
      {R"({"x":1,"x":[{"action":2}],"action":"PING","y":{"action":null,"action":3}})", "PING",
       "", std::nullopt},
      {"\n\t {\"action\":\"PING\"} \r\n", "PING", "", std::nullopt},
      {R"(["PING"])", "PING", "", std::nullopt},
      {R"(["PING","r"])", "PING", "r", std::nullopt},
      {R"(["PING","r",null])", "PING", "r", std::nullopt},
      {R"(["PING","r","chrome-extension://a/"])", "PING", "r", "chrome-extension://a/"},
      {R"({"action":"a\u00e7\u00e3o\ud83d\ude00"})", "ação😀", "", std::nullopt},
      // Members with other names are ignored whatever their value: a number no
      // machine type holds, escapes, nesting up to the reader's bound.
      {R"({"action":"PING","origin":"moz-extension://a","x":1e999})", "PING", "",
       "moz-extension://a"},
      {R"({"x":-123456789012345678901234567890.5E+99999,"action":"PING"})", "PING", "", std::nullopt},
      {R"({"action":"PING","x":)" + std::string(127, '[') + std::string(127, ']') + "}", "PING", "",
       std::nullopt},
  };
  for (const Case& c : cases) {
    auto request = decode(c.json);
    // Leaves the test on failure, because the lines below read the decoded value.
    ASSERT_TRUE(request.ok()) << c.json << ": " << request.error().debug();
    EXPECT_EQ(request->action, c.action) << c.json;
    EXPECT_EQ(request->request_id, c.request_id) << c.json;
    EXPECT_EQ(request->origin, c.origin) << c.json;
  }
}

TEST(DecodeRequest, RefusedFormsWithTheReadersText) {
  // Two kinds of refusal are mixed here. Valid JSON of the wrong shape gives a bare description,
  // while text that is not JSON also gets a line and column, both counted from 1. For the nesting
  // case, the text before the brackets is 21 characters long, so the 128th bracket stands at
  // column 149; with the object around it, that is level 129. The inputs are std::string because
  // some hold a NUL, which a plain literal converted to a string would be cut at.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"action":"PING","action":"PING"})", "duplicate member `action`"},
      {R"({"action":"PING","request_id":"1","request_id":"1"})", "duplicate member `request_id`"},
      {R"({"action":"PING","origin":null,"origin":null})", "duplicate member `origin`"},
      {R"({"action":1})", "invalid type for `action`: a number, expected a string"},
      {R"({"action":null})", "invalid type for `action`: null, expected a string"},
      {R"({"action":"PING","request_id":null})",
       "invalid type for `request_id`: null, expected a string"},
      {R"({"action":"PING","origin":["a"]})",
       "invalid type for `origin`: an array, expected a string or null"},
      {R"({"action":"PING","origin":true})",
       "invalid type for `origin`: a boolean, expected a string or null"},
      {R"({"request_id":"1"})", "missing member `action`"},
      {R"({})", "missing member `action`"},
      {R"([])", "invalid length: empty array, expected 1 to 3 elements"},
      {R"(["PING","r",null,"x"])", "invalid length: more than 3 elements, expected 1 to 3"},
      {R"([{"action":"PING"}])", "invalid type for `action`: an object, expected a string"},
      {R"("PING")", "invalid type: a string, expected a request object or array"},
      {R"({"action":"PING"} x)", "expected end of input, found `x` at line 1 column 19"},
      {R"({"action":"PING"}{})", "expected end of input, found `{` at line 1 column 18"},
      {"{\"action\":\n\"PING\"", "expected `,` or `}`, found end of input at line 2 column 7"},
      {"", "expected a value, found end of input at line 1 column 1"},
      // Every byte of the frame is read: a NUL does not end the request, so what
      // follows it is never silently dropped (here, a second action).
      {std::string(R"({"action":"PING","origin":"moz-extension://a"})") + '\0' +
           R"({"action":"LOCK_NOW"})",
       "NUL byte in JSON text at line 1 column 47"},
      {std::string(R"({"action":"PING"})") + '\0', "NUL byte in JSON text at line 1 column 18"},
      {std::string(R"({"action":"PI)") + '\0' + R"(NG"})",
       "NUL byte in JSON text at line 1 column 14"},
      // A byte-order mark is not JSON.
      {"\xEF\xBB\xBF{\"action\":\"PING\"}", "a byte-order mark is not JSON at line 1 column 1"},
      {"\xEF\xBB\xBF[\"PING\"]", "a byte-order mark is not JSON at line 1 column 1"},
      // Ignored members must still be JSON, and not too deep.
      {R"({"action":"PING","x":1e})", "expected a digit, found `}` at line 1 column 24"},
      {R"({"action":"PING","x":)" + std::string(128, '[') + std::string(128, ']') + "}",
       "JSON nested deeper than 128 levels at line 1 column 149"},
  };
  for (const auto& [json, text] : cases) {
    auto request = decode(json);
    ASSERT_FALSE(request.ok()) << json;
    EXPECT_EQ(request.error().kind(), HostError::Kind::Serialization) << json;
    EXPECT_EQ(request.error().text(), text) << json;
  }
  // Bytes that are not UTF-8 inside a string are the reader's fault to report too.
  auto bad_utf8 = decode("{\"action\":\"P\xff\"}");
  ASSERT_FALSE(bad_utf8.ok());
  EXPECT_EQ(bad_utf8.error().kind(), HostError::Kind::Serialization);
  // The twelve bytes up to and including the P are well-formed, so the fault is at column 13.
  EXPECT_EQ(bad_utf8.error().text(), "invalid UTF-8 in a string at line 1 column 13");
}

TEST(LaunchOrigin, FirstArgumentWithAnExtensionSchemeTakenAsPassed) {
  using Args = std::vector<std::string_view>;
  // The scheme must start at the first byte: the second argument of the first case has a leading
  // blank and is passed over, as is the path before it. An argument with a scheme but broken UTF-8
  // does not stop the search, so the next one is taken. The slash at the end is kept, since
  // normalising is left to check_origin.
  const std::pair<Args, std::optional<std::string>> cases[] = {
      {{"/home/u/.mozilla/quelvar.json", " chrome-extension://a/", "chrome-extension://abc/",
        "moz-extension://second"},
       "chrome-extension://abc/"},
      {{"safari-web-extension://ID"}, "safari-web-extension://ID"},
      {{"Chrome-Extension://abc/", "quelvar@example"}, std::nullopt},
      {{"chrome-extension://\xff/", "moz-extension://ok"}, "moz-extension://ok"},
      {{}, std::nullopt},
  };
  for (const auto& [args, expected] : cases) {
    EXPECT_EQ(launch_origin_from_args(args), expected);
  }
}

TEST(AllowList, SplitAtCommasTrimmedAndWithoutEmptyPieces) {
  using List = std::vector<std::string>;
  // The blank, the no-break space U+00A0 and the tab are trimmed, but the slash after the first
  // origin stays. check_origin normalises the entries when it compares them.
  EXPECT_EQ(parse_allowed_origins(" chrome-extension://a/ ,, \u00a0moz-extension://b\t"),
            (List{"chrome-extension://a/", "moz-extension://b"}));
  // Four pieces, one of them a single blank, and all empty once trimmed.
  EXPECT_EQ(parse_allowed_origins(",, ,"), List{});
  EXPECT_EQ(parse_allowed_origins(""), List{});
}

TEST(AllowList, VariableThatIsNotUtf8RefusesInsteadOfOpeningUp) {
  const std::vector<std::string_view> args = {"chrome-extension://abc/"};
  const HostState unset = make_host_state(args, nullptr);
  EXPECT_TRUE(unset.allowed_origins.empty());
  EXPECT_FALSE(unset.allow_list_unreadable);
  EXPECT_EQ(unset.launch_origin, "chrome-extension://abc/");

  // The whole variable is given up for one bad byte, even though its first entry is readable and
  // names this very extension. The list stays empty, and only the flag tells this state from an
  // unset variable, which would let the origin through.
  const HostState unreadable = make_host_state(args, "chrome-extension://abc/,\xff");
  EXPECT_TRUE(unreadable.allow_list_unreadable);
  auto refused = check_origin(unreadable, NativeHostRequest{"PING", "", std::nullopt});
  ASSERT_FALSE(refused.ok());
  // The launch origin ended in a slash; a refusal by the allow-list names the normalised form.
  EXPECT_EQ(refused.error().text(), "chrome-extension://abc");
}

TEST(NormaliseOrigin, TrimsThenDropsEveryTrailingSlash) {
  // Trimming has to come first: the slashes are at the end only once the blank and the newline are
  // gone.
  EXPECT_EQ(normalise_origin(" \tchrome-extension://abc/// \n"), "chrome-extension://abc");
  EXPECT_EQ(normalise_origin("moz-extension://a/b/"), "moz-extension://a/b");
  EXPECT_EQ(normalise_origin("///"), "");
}

struct OriginCase {
  const char* name;
  std::optional<std::string> launch_origin;
  std::vector<std::string> allowed;
  // Nothing here makes check_origin use the launch origin; an empty string is an origin of its own
  // and is refused.
  std::optional<std::string> request_origin;
  // Nothing when accepted, else the text the refusal names.
  std::optional<std::string> refused_with;
};

TEST(CheckOrigin, OriginTable) {
  const std::string chrome = "chrome-extension://abcdefghijklmnopabcdefghijklmnop";
  const OriginCase cases[] = {
      {"launch origin with slash, no allow-list", chrome + "/", {}, std::nullopt, std::nullopt},
      {"request origin wins over launch origin", chrome + "/", {}, "https://evil.example/",
       "https://evil.example/"},
      {"no origin anywhere", std::nullopt, {}, std::nullopt, "<missing_origin>"},
      {"empty request origin", chrome + "/", {}, "", ""},
      {"only slashes after the scheme", std::nullopt, {}, "moz-extension:///", "moz-extension:///"},
      {"query after id", std::nullopt, {}, "moz-extension://abc?x", "moz-extension://abc?x"},
      {"fragment after id", std::nullopt, {}, "moz-extension://abc#x", "moz-extension://abc#x"},
      {"path after id", std::nullopt, {}, "moz-extension://abc/popup.html",
       "moz-extension://abc/popup.html"},
      {"blank inside", std::nullopt, {}, " moz-extension://a b ", "moz-extension://a b"},
      {"no-break space inside", std::nullopt, {}, "moz-extension://a\u00a0b",
       "moz-extension://a\u00a0b"},
      {"control character inside", std::nullopt, {}, "moz-extension://a\x01" "b",
       "moz-extension://a\x01" "b"},
      {"C1 control inside", std::nullopt, {}, "moz-extension://a\u0085b",
       "moz-extension://a\u0085b"},
      {"unknown scheme", std::nullopt, {}, "http://localhost/", "http://localhost/"},
      {"any id characters", std::nullopt, {}, "moz-extension://{A-b}@x", std::nullopt},
      {"safari scheme", std::nullopt, {}, "safari-web-extension://X", std::nullopt},
      {"blanks and slash against listed origin", std::nullopt, {"moz-extension://abc"},
       "  moz-extension://abc/  ", std::nullopt},
      {"listed with slashes, asked without", std::nullopt, {"moz-extension://abc//"},
       "moz-extension://abc", std::nullopt},
      {"not on the allow-list", std::nullopt, {"moz-extension://abc"}, " moz-extension://xyz/ ",
       "moz-extension://xyz"},
      {"allow-list is case-sensitive", std::nullopt, {"moz-extension://abc"},
       "moz-extension://ABC", "moz-extension://ABC"},
      {"upper-case scheme even when listed so", std::nullopt, {"CHROME-EXTENSION://abc"},
       "CHROME-EXTENSION://abc", "CHROME-EXTENSION://abc"},
      {"launch origin checked against allow-list", chrome + "/", {chrome}, std::nullopt, std::nullopt},
      {"launch origin not on allow-list", chrome + "/", {"chrome-extension://other"},
       std::nullopt, chrome},
      {"request repeats the launch origin", chrome + "/", {}, chrome, std::nullopt},
      {"request claims another extension than the browser named", chrome + "/", {},
       "chrome-extension://other/", "chrome-extension://other"},
      {"claim of another extension even when that one is listed", chrome + "/",
       {"chrome-extension://other"}, "chrome-extension://other", "chrome-extension://other"},
  };
  for (const OriginCase& c : cases) {
    // The flag for an unreadable list keeps its default, so an empty list in the table means no
    // restriction.
    HostState state;
    state.launch_origin = c.launch_origin;
    state.allowed_origins = c.allowed;
    auto result = check_origin(state, NativeHostRequest{"PING", "", c.request_origin});
    if (!c.refused_with) {
      // The message after << is evaluated only when the check fails, so error() is not called on a
      // success.
      EXPECT_TRUE(result.ok()) << c.name << ": " << result.error().debug();
    } else {
      ASSERT_FALSE(result.ok()) << c.name;
      EXPECT_EQ(result.error().kind(), HostError::Kind::UntrustedExtensionOrigin) << c.name;
      // refused_with holds a value in this branch, possibly "", which expects a refusal with empty
      // text.
      EXPECT_EQ(result.error().text(), c.refused_with) << c.name;
    }
  }
}

}  // namespace
}  // namespace quelvar_desktop
