#include "crypto/secret_json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quelvar {
namespace {

TEST(DumpJsonSecret, SameTextAsTheUsualDump) {
  const auto value = nlohmann::json::parse(R"({"z":[1,2,{"b":"x\"y","a":null}],"a":"é\u0001","m":{}})");
  EXPECT_EQ(dump_json_secret(value).str(), value.dump());
  EXPECT_EQ(dump_json_secret(value, 2).str(), value.dump(2));
  nlohmann::ordered_json ordered;
  ordered["z"] = 1;
  ordered["a"] = std::string(5000, 'k');  // forces the output to grow several times
  EXPECT_EQ(dump_json_secret(ordered, 2).str(), ordered.dump(2));
}

TEST(DumpJsonSecret, ReplacesInvalidUtf8InsteadOfThrowing) {
  const nlohmann::json value = std::string("a\xff");
  EXPECT_EQ(dump_json_secret(value).str(), "\"a\xef\xbf\xbd\"");
}

}  // namespace
}  // namespace quelvar
