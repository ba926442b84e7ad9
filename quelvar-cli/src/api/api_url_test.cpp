/*
 * Runs normalise_api_url over one table of inputs and checks either the exact normalised text or
 * the refusal with its category and full message. A second test pins the substring rule of
 * bypasses_proxy. Both functions depend on their argument alone, so a new URL form needs just a
 * new row.
 */
#include "api/api_url.h"
#include "core/text.h"

#include <gtest/gtest.h>

namespace quelvar {
namespace {

struct UrlCase {
  const char* input;
  const char* normalised;  // nullptr: refused
};

const UrlCase kUrlCases[] = {
    {"https://api.quelvar.com", "https://api.quelvar.com"},
    {"  https://api.example.com///  ", "https://api.example.com"},
    {"\t\nhttps://api.example.com/v0/\r\n", "https://api.example.com/v0"},
    {"\xc2\xa0https://api.example.com\xe3\x80\x80", "https://api.example.com"},  // U+00A0, U+3000
    {"https://localhost.example.net", "https://localhost.example.net"},
    {"http://localhost", "http://localhost"},
    {"http://localhost/", "http://localhost"},
    {"http://localhost:8080/api", "http://localhost:8080/api"},
    {"http://localhost:8080", "http://localhost:8080"},
    {"http://127.0.0.1", "http://127.0.0.1"},
    {"http://127.0.0.1:3000/", "http://127.0.0.1:3000"},
    {"http://127.0.0.1?x=1", "http://127.0.0.1?x=1"},
    {"http://localhost#top", "http://localhost#top"},
    {"http://localhost:65535", "http://localhost:65535"},
    // Refused: only https, or plain HTTP to this machine.
    {"https://", nullptr},  // the slashes go, leaving "https:"
    {"", nullptr},
    {"   ", nullptr},
    {"http://api.example.com", nullptr},
    {"HTTPS://api.example.com", nullptr},
    {"Http://localhost", nullptr},
    {"ftp://localhost", nullptr},
    {"api.example.com", nullptr},
    {"http://[::1]:8080", nullptr},
    // Plain HTTP whose text starts like a local URL but reaches another host.
    {"http://localhost.evil.example", nullptr},
    {"http://127.0.0.1.attacker.example", nullptr},
    {"http://localhost:80@evil.example", nullptr},
    {"http://127.0.0.1@evil.example/v1", nullptr},
    {"http://localhost:8080.evil.example", nullptr},
    {"http://localhostevil.example", nullptr},
    {"http://localhost\\@evil.example", nullptr},
    {"http://localhost:", nullptr},
    {"http://localhost:abc", nullptr},
    {"http://localhost:65536", nullptr},
    {"http://user@localhost", nullptr},
};

TEST(ApiUrlTest, NormalisesAndAppliesThePolicy) {
  for (const auto& c : kUrlCases) {
    SCOPED_TRACE(c.input);
    const auto result = normalise_api_url(c.input);
    if (c.normalised) {
      ASSERT_TRUE(result.ok()) << result.error().display();
      EXPECT_EQ(*result, c.normalised);
    } else {
      // The streamed operand is evaluated only when the assertion fails, which is when the result
      // does hold a URL to print.
      ASSERT_FALSE(result.ok()) << *result;
      EXPECT_EQ(result.error().category(), ErrorCategory::Config);
      // The message is written out instead of taken from kApiUrlPolicyMessage, so a change to the
      // constant fails here.
      EXPECT_EQ(result.error().display(),
                "Erro de configuração local: URL da API deve usar https:// (ou http://127.0.0.1 / "
                "http://localhost em desenvolvimento local)");
    }
  }
}

// The answer can be true for a remote host: the table above accepts localhost.example.net because
// it uses https.
TEST(ApiUrlTest, LocalUrlsBypassTheProxy) {
  EXPECT_TRUE(bypasses_proxy("http://localhost:8080"));
  EXPECT_TRUE(bypasses_proxy("http://127.0.0.1"));
  EXPECT_TRUE(bypasses_proxy("https://localhost.example.net"));  // a plain substring test
  EXPECT_FALSE(bypasses_proxy("https://api.quelvar.com"));
}

}  // namespace
}  // namespace quelvar
