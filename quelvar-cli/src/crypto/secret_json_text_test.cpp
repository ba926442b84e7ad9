/*
 * Holds dump_json_secret to nlohmann's own dump, byte for byte: first on hand-picked values at
 * several indents, then on random strings that are often broken UTF-8. The expected text comes
 * from the library itself at run time, so nearly no escaping rule is restated here.
 */
#include "crypto/secret_json_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace quelvar {
namespace {

using nlohmann::json;

// The replace handler is needed: with the default strict one, dump throws on invalid UTF-8 and the
// random rounds would have nothing to compare with.
std::string library_dump(const json& value, int indent = -1) {
  return value.dump(indent, ' ', false, json::error_handler_t::replace);
}

TEST(DumpJsonSecret, SameTextAsTheUsualDump) {
  const auto value = json::parse(
      R"({"z":[1,-2,18446744073709551615,2.5,1e300,0.1,{"b":"x\"y\\\b\f\n\r\t\u001f\u007f","a":null}],)"
      R"("a":"é\u0001","m":{},"e":[],"t":true,"f":false})");
  EXPECT_EQ(dump_json_secret(value).view(), library_dump(value));
  EXPECT_EQ(dump_json_secret(value, 2).view(), library_dump(value, 2));
  // Indent 0 is a form of its own: it still breaks lines, while a negative indent puts everything
  // on one.
  EXPECT_EQ(dump_json_secret(value, 0).view(), library_dump(value, 0));
  nlohmann::ordered_json ordered;
  ordered["z"] = 1;
  ordered["a"] = std::string(5000, 'k');  // forces the output to grow several times
  EXPECT_EQ(dump_json_secret(ordered, 2).view(), ordered.dump(2));
}

TEST(DumpJsonSecret, ReplacesInvalidUtf8ExactlyAsTheLibraryDoes) {
  EXPECT_EQ(dump_json_secret(json(std::string("a\xff"))).view(), "\"a\xef\xbf\xbd\"");
  // Ill-formed sequences of every kind: truncated, overlong, surrogates, beyond
  // U+10FFFF, stray continuation bytes, and a text that ends inside a sequence.
  std::mt19937 random(21);
  const unsigned char interesting[] = {0x00, 0x1f, 0x22, 0x5c, 0x41, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0,
                                       0xbf, 0xc0, 0xc1, 0xc2, 0xdf, 0xe0, 0xe1, 0xec, 0xed, 0xee, 0xef,
                                       0xf0, 0xf1, 0xf3, 0xf4, 0xf5, 0xff};
  for (int round = 0; round < 20000; ++round) {
    std::string text(random() % 9, '\0');
    for (char& c : text) c = static_cast<char>(interesting[random() % sizeof interesting]);
    // The nested braces make an object with one member, so each text is tried both as part of a
    // key and as a value.
    const json value = {{"k" + text, text}};
    ASSERT_EQ(dump_json_secret(value).view(), library_dump(value)) << round;
  }
}

}  // namespace
}  // namespace quelvar
