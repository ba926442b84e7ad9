#include "crypto/base64_groups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/codec.h"

namespace quelvar {
namespace {

// Long texts take the wide path where the processor has one, short ones and the rest
// of a long one the table; both must agree on every byte.
std::vector<std::uint8_t> decoded(const std::string& symbols, bool& valid, bool by_table) {
  std::vector<std::uint8_t> out(symbols.size() / 4 * 3);
  valid = by_table ? decode_base64_groups_by_table(symbols, out.data()) : decode_base64_groups(symbols, out.data());
  return out;
}

TEST(Base64Groups, Rfc4648VectorsAtEveryLength) {
  // RFC 4648 section 10, "foobar" and its prefixes, then the same text repeated so
  // that the wide path and the table's remainder both see it.
  const struct {
    const char* text;
    const char* bytes;
  } vectors[] = {{"", ""}, {"Zg==", "f"}, {"Zm8=", "fo"}, {"Zm9v", "foo"}, {"Zm9vYg==", "foob"},
                 {"Zm9vYmE=", "fooba"}, {"Zm9vYmFy", "foobar"}};
  Bytes out;
  for (const auto& v : vectors) {
    ASSERT_TRUE(base64_decode_into(v.text, out)) << v.text;
    EXPECT_EQ(std::string(out.begin(), out.end()), v.bytes);
  }
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i * 151 + 7);
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    const std::string text = base64_encode(as_bytes(std::string_view(bytes).substr(0, length)));
    ASSERT_TRUE(base64_decode_into(text, out)) << length;
    EXPECT_EQ(std::string(out.begin(), out.end()), bytes.substr(0, length)) << length;
  }
}

TEST(Base64Groups, EveryByteJudgedAlikeAtEveryPlace) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string base;
  for (int i = 0; i < 72; ++i) base += alphabet[(i * 37) % 64];
  for (std::size_t place : {0u, 5u, 15u, 16u, 31u, 32u, 63u, 70u}) {
    for (int byte = 0; byte < 256; ++byte) {
      std::string symbols = base;
      symbols[place] = static_cast<char>(byte);
      bool wide_valid = false;
      bool table_valid = false;
      const auto wide = decoded(symbols, wide_valid, false);
      const auto table = decoded(symbols, table_valid, true);
      const bool in_alphabet = alphabet.find(static_cast<char>(byte)) != std::string::npos;
      ASSERT_EQ(wide_valid, in_alphabet) << "byte " << byte << " at " << place;
      ASSERT_EQ(table_valid, in_alphabet) << "byte " << byte << " at " << place;
      if (in_alphabet) {
        ASSERT_EQ(wide, table) << "byte " << byte << " at " << place;
      }
    }
  }
}

}  // namespace
}  // namespace quelvar
