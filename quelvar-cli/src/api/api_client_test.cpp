/*
 * Builds HttpResponse values by hand and checks how read_json_response, api_error_from_response
 * and require_success turn them into a value or a CliError. The third member of HttpResponse, when
 * set, is the text of a transfer that broke off: a 2xx answer then becomes a network error with
 * that text, while a refusal keeps its HTTP status and drops its partial body. The last test moves
 * on to ApiClient::create and the URL it accepts.
 */
#include "api/api_client.h"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

namespace quelvar {
namespace {

TEST(ApiClientTest, ReadsAnyJsonValueFromASuccessfulBody) {
  // Scalars and null count as answers too, and white space around the value is accepted, so a
  // successful result need not be an object.
  for (const char* body : {R"({"b":1,"a":[true,null]})", " [1, 2] \n", "null", "\"text\"", "42"}) {
    SCOPED_TRACE(body);
    const auto value = read_json_response(HttpResponse{200, body, std::nullopt});
    ASSERT_TRUE(value.ok()) << value.error().display();
    EXPECT_EQ(*value, nlohmann::json::parse(body));
  }
}

TEST(ApiClientTest, AnUndecodableSuccessfulBodyIsANetworkError) {
  // Empty and blank bodies fail even with status 204. So do text after a complete value and a
  // string holding the byte 0xff, which is not valid UTF-8.
  for (const char* body : {"", "   ", "<html>ok</html>", "{\"a\":1} trailing", "{\"a\":\"\xff\"}"}) {
    SCOPED_TRACE(body);
    const auto value = read_json_response(HttpResponse{204, body, std::nullopt});
    ASSERT_FALSE(value.ok());
    EXPECT_EQ(value.error().category(), ErrorCategory::Network);
    EXPECT_TRUE(value.error().message().starts_with("error decoding response body: ")) << value.error().message();
  }
  // This body is broken JSON as well, yet the transfer's own text must win: the expected display
  // has no decoding prefix.
  const auto value = read_json_response(HttpResponse{200, "{\"a\":", "Operation timed out after 20000 milliseconds"});
  ASSERT_FALSE(value.ok());
  EXPECT_EQ(value.error().display(), "Erro de rede: Operation timed out after 20000 milliseconds");
}

TEST(ApiClientTest, RefusalsShowTheDetailOrTheWholeBody) {
  struct Case {
    long status;
    const char* body;
    const char* message;
  };
  // A string under "detail" in a top-level object replaces the body; an object there, another key
  // or an array holding the word leaves the whole text quoted. The lone byte 0xff becomes U+FFFD
  // (ef bf bd), while the valid two-byte letter before it stays.
  const Case cases[] = {
      {401, R"({"detail":"token expirado"})", "/v1/account/me (HTTP 401): token expirado"},
      {500, "<html><body>Internal</body></html>", "/v1/account/me (HTTP 500): <html><body>Internal</body></html>"},
      {422, R"({"detail":{"field":"x"}})", R"(/v1/account/me (HTTP 422): {"detail":{"field":"x"}})"},
      {404, R"({"error":"nope"})", R"(/v1/account/me (HTTP 404): {"error":"nope"})"},
      {400, R"(["detail"])", R"(/v1/account/me (HTTP 400): ["detail"])"},
      {403, R"({"detail":"negado", "detail2": 1})", "/v1/account/me (HTTP 403): negado"},
      {503, "", "/v1/account/me (HTTP 503): "},
      {502, "caf\xc3\xa9 \xff!", "/v1/account/me (HTTP 502): caf\xc3\xa9 \xef\xbf\xbd!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const CliError error = api_error_from_response("/v1/account/me", HttpResponse{c.status, c.body, std::nullopt});
    EXPECT_EQ(error.category(), ErrorCategory::Api);
    EXPECT_EQ(error.message(), c.message);
  }
  const CliError unreadable =
      api_error_from_response("/v1/billing/subscription", HttpResponse{500, "{\"detail\":\"par", "connection reset"});
  EXPECT_EQ(unreadable.display(), "Erro retornado pela API QUELVAR: /v1/billing/subscription (HTTP 500): ");
}

TEST(ApiClientTest, OneSuccessCheckForEveryAnswer) {
  struct Case {
    const char* name;
    Result<HttpResponse> response;
    const char* error;  // nullptr: passed on
  };
  // 200 and 299 are the two ends of the accepted range, and 199 lies just below it. The table is
  // not const because each response is moved out of its row.
  Case cases[] = {
      {"first 2xx", HttpResponse{200, "range", std::nullopt}, nullptr},
      {"last 2xx", HttpResponse{299, "", std::nullopt}, nullptr},
      {"refusal", HttpResponse{401, R"({"detail":"token expirado"})", std::nullopt},
       "Erro retornado pela API QUELVAR: GET /v1/x (HTTP 401): token expirado"},
      {"below 2xx", HttpResponse{199, "x", std::nullopt}, "Erro retornado pela API QUELVAR: GET /v1/x (HTTP 199): x"},
      {"2xx cut short", HttpResponse{200, "{\"a\"", "transfer closed with 10 bytes remaining to read"},
       "Erro de rede: transfer closed with 10 bytes remaining to read"},
      {"refusal cut short", HttpResponse{500, "{\"detail\":\"par", "connection reset"},
       "Erro retornado pela API QUELVAR: GET /v1/x (HTTP 500): "},
      {"transport failure", CliError::network("Could not connect"), "Erro de rede: Could not connect"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Copied before the move below, which may leave the row's body empty. A transport failure has
    // no response to read, so it gets an empty string that its branch never compares.
    const std::string body = c.response ? std::string(c.response->body.view()) : std::string();
    const auto checked = require_success(std::move(c.response), "GET /v1/x");
    if (!c.error) {
      ASSERT_TRUE(checked.ok()) << checked.error().display();
      EXPECT_EQ(checked->body, body);
    } else {
      ASSERT_FALSE(checked.ok());
      EXPECT_EQ(checked.error().display(), c.error);
    }
  }
}

TEST(ApiClientTest, ARefusalQuotesABoundedPieceOfTheAnswer) {
  const std::string detail(5000, 'd');
  const CliError error =
      api_error_from_response("/v1/account/me", HttpResponse{400, R"({"detail":")" + detail + R"("})", std::nullopt});
  // The limit applies to the quoted text alone: of 5000 characters 1000 stay, followed by one
  // ellipsis, and the path and status before them are not counted.
  EXPECT_EQ(error.message(), "/v1/account/me (HTTP 400): " + std::string(1000, 'd') + "…");
  const CliError body = api_error_from_response("/v1/account/me", HttpResponse{502, std::string(3000, '<'), std::nullopt});
  EXPECT_EQ(body.message(), "/v1/account/me (HTTP 502): " + std::string(1000, '<') + "…");
}

TEST(ApiClientTest, CreateAppliesTheUrlPolicyBeforeAnythingElse) {
  // Nothing runs this context, since create returns its result directly. It is declared first so
  // that it outlives the client made from its executor.
  asio::io_context context;
  const auto refused = ApiClient::create(context.get_executor(), "http://localhost.evil.example");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().category(), ErrorCategory::Config);

  const auto client = ApiClient::create(context.get_executor(), " https://api.example.com// ");
  ASSERT_TRUE(client.ok()) << client.error().display();
  EXPECT_EQ(client->base_url(), "https://api.example.com");
}

}  // namespace
}  // namespace quelvar
