// Every reader of a JSON document from outside takes the same bytes the same way: the
// document runs to its last byte (a NUL does not end it) and a byte-order mark is not
// JSON. A tail hidden behind a NUL must never be ignored by one reader and seen by
// another.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "api/api_client.h"
#include "auth/login_answers.h"
#include "state/session_file.h"

namespace quelvar {
namespace {

using namespace std::string_literals;

struct Reader {
  const char* name;
  std::string document;  // a document the reader accepts
  std::function<Result<void>(const std::string&)> read;
  std::string error_prefix;
  bool names_position;  // " at line L column C" after the reason
};

template <class T>
Result<void> outcome_of(Result<T> result) {
  if (!result) return std::move(result).error();
  return {};
}

TEST(JsonReaders, NulTailsAndByteOrderMarksAreRefusedByEveryReader) {
  const std::string session =
      R"({"api_url":"u","account_id":"a","email":"e","access_token":"t","vault_key_hex":"v","device_key_file":"d"})";
  const std::string undecodable = "Erro de rede: error decoding response body: ";
  const Reader readers[] = {
      {"2xx answer (status, share, every send_authenticated)", R"({"a":[1,{"b":null}]})",
       [](const std::string& body) { return outcome_of(read_json_response(HttpResponse{200, body, std::nullopt})); },
       undecodable, false},
      {"login answer", R"({"login_session_id":"s","credential_response":"ab"})",
       [](const std::string& body) { return outcome_of(read_login_answer_body(body)); }, undecodable, false},
      {"session record", session, [](const std::string& text) { return outcome_of(read_session_record(text)); },
       "Erro criptográfico: ", true},
  };
  for (const auto& reader : readers) {
    SCOPED_TRACE(reader.name);
    EXPECT_TRUE(reader.read(reader.document).ok());
    const auto at = [&](std::size_t column) {
      return reader.names_position ? " at line 1 column " + std::to_string(column) : std::string();
    };
    const struct {
      std::string text;
      std::string error;
    } refused[] = {
        {reader.document + "\0{\"b\":2}"s, "NUL byte in JSON text" + at(reader.document.size() + 1)},
        {reader.document + "\0"s, "NUL byte in JSON text" + at(reader.document.size() + 1)},
        {reader.document.substr(0, 5) + "\0"s + reader.document.substr(5), "NUL byte in JSON text" + at(6)},
        {"\xEF\xBB\xBF" + reader.document, "a byte-order mark is not JSON" + at(1)},
    };
    for (const auto& c : refused) {
      const Result<void> outcome = reader.read(c.text);
      ASSERT_FALSE(outcome.ok());
      EXPECT_EQ(outcome.error().display(), reader.error_prefix + c.error);
    }
  }

  // An error body that is not one JSON document is explained by all of its text.
  for (const std::string& body : {"{\"detail\":\"x\"}\0junk"s, "\xEF\xBB\xBF{\"detail\":\"x\"}"s}) {
    const CliError error = api_error_from_response("/v1/account/me", HttpResponse{401, body, std::nullopt});
    EXPECT_EQ(error.message(), "/v1/account/me (HTTP 401): " + body);
  }
}

}  // namespace
}  // namespace quelvar
