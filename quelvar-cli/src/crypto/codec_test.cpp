/*
 * Checks the codec's public functions against fixed texts and round trips. The base64 cases go
 * through all three decoding entry points, which must agree on acceptance and on the bytes.
 */
#include "crypto/codec.h"

#include <gtest/gtest.h>

#include <array>

namespace quelvar {
namespace {

TEST(Codec, HexRoundTripAndCase) {
  const Bytes bytes{0x00, 0xab, 0xff};
  EXPECT_EQ(hex_encode(bytes), "00abff");
  EXPECT_EQ(hex_decode("00ABff"), bytes);
  EXPECT_FALSE(hex_decode("abc"));
  EXPECT_FALSE(hex_decode("zz"));
}

TEST(Codec, Base64IsCanonical) {
  struct Case {
    const char* text;
    bool accepted;
  };
  // "Zh==" and "Zm9=" leave unused bits set, "Zg" and "Zg=" lack padding, and "Zm-v" uses a
  // base64url symbol. In "Zg==Zg==" the first padding falls inside a whole group, where "=" is no
  // symbol.
  const Case cases[] = {{"", true},       {"Zg==", true},  {"Zm8=", true},  {"Zm9v", true},  {"Zh==", false},
                        {"Zm9=", false},  {"Zg", false},   {"Zg=", false},  {"Z===", false}, {"Zm9v\n", false},
                        {"Zm-v", false},  {"=Zg=", false}, {"Zg==Zg==", false}};
  // Starts non-empty so that the first case, the empty text, proves that old contents are cleared.
  Bytes decoded{0xee};
  for (const auto& c : cases) {
    EXPECT_EQ(base64_decode_into(c.text, decoded), c.accepted) << c.text;
    if (!c.accepted) {
      EXPECT_TRUE(decoded.empty()) << c.text;
    }
    // Where the text lies: the same judgement and the same bytes.
    std::string text = c.text;
    const auto size = base64_decode_in_place(text);
    EXPECT_EQ(size.has_value(), c.accepted) << c.text;
    if (size) {
      EXPECT_EQ(Bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(*size)), decoded) << c.text;
    }
    // Into fixed room: the same again.
    std::array<std::uint8_t, 6> room{};
    const auto into_room = base64_decode_into(c.text, room);
    EXPECT_EQ(into_room.has_value(), c.accepted) << c.text;
    if (into_room) {
      EXPECT_EQ(Bytes(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(*into_room)), decoded) << c.text;
    }
  }
  // Room is never short of text.size() / 4 * 3 bytes, even where the padding would fit.
  std::array<std::uint8_t, 2> short_room{};
  EXPECT_FALSE(base64_decode_into("Zm8=", short_room));
  EXPECT_EQ(base64_decode_into("Zm8=", std::span(short_room.data(), 3)), std::size_t{2});
  ASSERT_TRUE(base64_decode_into("Zm8=", decoded));
  EXPECT_EQ(base64_encode(decoded), "Zm8=");
}

// Long enough for the wide steps of the group decoder, whose writes trail its reads.
TEST(Codec, Base64DecodesInPlace) {
  // 1001 bytes are 333 groups of three and two more, so the 1336-character text ends in one "="
  // and the partial-group code runs too.
  Bytes bytes(1001);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
  std::string text = base64_encode(bytes);
  const auto size = base64_decode_in_place(text);
  ASSERT_EQ(size, bytes.size());
  EXPECT_EQ(Bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(*size)), bytes);
}

TEST(Codec, Base64UrlWithoutPadding) {
  // The bits split into 62, 63 and 60, so both symbols that differ from standard base64 appear. A
  // third byte of zero keeps the 60 and adds "A".
  const Bytes bytes{0xfb, 0xff};
  EXPECT_EQ(base64url_encode(bytes), "-_8");
  EXPECT_EQ(base64url_encode(Bytes{0xfb, 0xff, 0x00}), "-_8A");
}

TEST(Codec, UuidV4Shape) {
  const std::string id = uuid_v4();
  ASSERT_EQ(id.size(), 36u);
  // Position 14 is the version digit and 19 the variant digit, counted with the hyphens before
  // them.
  EXPECT_EQ(id[8], '-');
  EXPECT_EQ(id[14], '4');
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
  EXPECT_NE(uuid_v4(), id);
}

}  // namespace
}  // namespace quelvar
