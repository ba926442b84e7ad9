/*
 * Checks share material without any service: payloads are sealed and opened again, and the request
 * body, link and printed result are compared with exact texts. Sealing draws random keys and
 * nonces, so those tests check sizes, round trips and differences rather than fixed bytes. The
 * answer reader runs over a table of JSON bodies, each with either an expected error or an
 * expected expiry.
 */
#include "share/one_time_share.h"

#include <gtest/gtest.h>

#include "crypto/codec.h"

namespace quelvar {
namespace {

std::string open_share(const SealedShare& sealed) {
  // Opens with the same label that sealing used, as the tag covers it. The marker returned on
  // failure keeps a refused share apart from one that opens to an empty text.
  auto opened = aes256gcm_open(sealed.key.span(), sealed.nonce, as_bytes(kShareLabel), sealed.box.ciphertext,
                               sealed.box.tag);
  return opened ? std::string(opened->as_text()) : std::string("<does not open>");
}

TEST(SealSharePayload, OpensWithTheKeyAndTheShareLabel) {
  auto sealed = seal_share_payload(as_bytes("olá, segredo"));
  ASSERT_TRUE(sealed.ok());
  EXPECT_EQ(kShareLabel.size(), 28u);
  EXPECT_EQ(sealed->key.size(), 32u);
  // GCM adds no padding, so the sizes match: 13 bytes for these 12 characters, as á takes two in
  // UTF-8.
  EXPECT_EQ(sealed->box.ciphertext.size(), std::string_view("olá, segredo").size());
  EXPECT_EQ(open_share(*sealed), "olá, segredo");
}

TEST(SealSharePayload, EmptyPayloadStillAuthenticatesTheLabel) {
  auto sealed = seal_share_payload({});
  ASSERT_TRUE(sealed.ok());
  EXPECT_TRUE(sealed->box.ciphertext.empty());
  EXPECT_EQ(open_share(*sealed), "");
  // The label differs in its last character only. With no ciphertext, the tag still has the label
  // to protect, so opening must fail.
  auto wrong_label = aes256gcm_open(sealed->key.span(), sealed->nonce, as_bytes("quelvar-onetime-share-aad-v2"),
                                    sealed->box.ciphertext, sealed->box.tag);
  EXPECT_FALSE(wrong_label.has_value());
}

TEST(SealSharePayload, EveryShareHasItsOwnKeyAndNonce) {
  auto a = seal_share_payload(as_bytes("same"));
  auto b = seal_share_payload(as_bytes("same"));
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(a->key.as_text(), b->key.as_text());
  EXPECT_NE(a->nonce, b->nonce);
  EXPECT_NE(a->box.ciphertext, b->box.ciphertext);
}

TEST(ShareRequestBody, SortedMembersAndValuesPassedOnUnchanged) {
  SealedShare sealed;
  // Twelve bytes of 0x01 encode as AQEB four times. Sixteen bytes of 0xff give 21 slashes, then w
  // and two padding signs.
  sealed.nonce.fill(0x01);
  sealed.box.ciphertext = {0x61, 0x62, 0x63};
  sealed.box.tag.fill(0xff);
  // A negative max_views and a zero ttl_minutes show that the body builder applies no range check.
  // Without a record the member is absent, not null.
  EXPECT_EQ(share_request_body(sealed, -3, 0, true, std::nullopt).dump(),
            R"({"aad":"quelvar-onetime-share-aad-v1","auth_tag_b64":"/////////////////////w==",)"
            R"("device_lock_enabled":true,"encrypted_payload_b64":"YWJj","max_views":-3,)"
            R"("nonce_b64":"AQEBAQEBAQEBAQEB","ttl_minutes":0})");
  const auto with_record = share_request_body(sealed, 1, 60, false, "rec-1");
  EXPECT_EQ(with_record.at("record_id"), "rec-1");
  EXPECT_EQ(with_record.at("ttl_minutes"), 60);
}

TEST(RecordSharePayload, CompactWithSortedMembers) {
  VaultRecord record;
  // The members stand in reverse order here, so the sorted output cannot come from copying the
  // text. The space inside the password must survive the compact form.
  record.document = R"({"username":"ana","url":"https://b.test","title":"Banco","password":"s3 nha"})";
  record.document_is_json = true;
  EXPECT_EQ(record_share_payload(record).view(),
            R"({"password":"s3 nha","title":"Banco","url":"https://b.test","username":"ana"})");
}

struct AnswerCase {
  const char* name;
  const char* answer;
  const char* error;       // nullptr when the answer is read
  const char* expires_at;  // when read
};

class ReadShareAnswer : public ::testing::TestWithParam<AnswerCase> {};

// An error case leaves expires_at null in the table, so that field is compared only when the
// answer was read.
TEST_P(ReadShareAnswer, RequiredStringsAndOptionalExpiry) {
  const AnswerCase& c = GetParam();
  auto read = read_share_answer(c.answer);
  if (c.error) {
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().category(), ErrorCategory::Api);
    EXPECT_EQ(read.error().message(), c.error);
  } else {
    ASSERT_TRUE(read.ok()) << read.error().message();
    EXPECT_EQ(read->expires_at, c.expires_at);
  }
}

constexpr const char* kNoShareId = "Resposta /v1/shares/one-time sem share_id";
constexpr const char* kNoToken = "Resposta /v1/shares/one-time sem token";

// Each case name becomes part of a test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Answers, ReadShareAnswer,
    ::testing::Values(AnswerCase{"complete", R"({"share_id":"s","token":"t","expires_at":"2030-01-01T00:00:00Z"})",
                                 nullptr, "2030-01-01T00:00:00Z"},
                      AnswerCase{"expiry_absent", R"({"share_id":"s","token":"t"})", nullptr, ""},
                      AnswerCase{"expiry_null", R"({"share_id":"s","token":"t","expires_at":null})", nullptr, ""},
                      AnswerCase{"expiry_number", R"({"share_id":"s","token":"t","expires_at":5})", nullptr, ""},
                      AnswerCase{"empty_strings", R"({"share_id":"","token":"","expires_at":""})", nullptr, ""},
                      AnswerCase{"array", R"([{"share_id":"s","token":"t"}])", kNoShareId, nullptr},
                      AnswerCase{"share_id_number", R"({"share_id":7,"token":"t"})", kNoShareId, nullptr},
                      AnswerCase{"no_token", R"({"share_id":"s"})", kNoToken, nullptr},
                      AnswerCase{"token_null", R"({"share_id":"s","token":null})", kNoToken, nullptr}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST(ShareLink, TrimmedBaseWithoutTrailingSlashesAndTheKeyInTheFragment) {
  foundation::SecretBuffer key(32);
  // The bytes run from 0xf8 to 0xff, then wrap to 0x00 and end at 0x17. The first six encode as
  // -Pn6-_z9, so both characters that base64url puts in place of + and / occur.
  for (std::size_t i = 0; i < 32; ++i) key[i] = static_cast<std::uint8_t>(0xf8 + i);
  const std::string encoded = base64url_encode(key.span());
  // 32 bytes are 256 bits: 42 groups of six and a last one of four, hence 43 characters without
  // padding.
  ASSERT_EQ(encoded.size(), 43u);
  EXPECT_EQ(share_link("  https://web.test/app// \n", "abc", key).view(),
            "https://web.test/app/share/abc#k=" + encoded);
  EXPECT_EQ(share_link("http://127.0.0.1:8080/", "", key).view(), "http://127.0.0.1:8080/share/#k=" + encoded);
  EXPECT_EQ(encoded.find_first_of("+/="), std::string::npos);
}

TEST(ShareOutputText, FixedMemberOrderAndRequestedValues) {
  // The expiry is empty, and the output must still print the member as an empty string. The view
  // limit and device lock come from the caller's arguments, not from the answer.
  ShareAnswer answer{"id-9", "tok", ""};
  const foundation::SecretString link(std::string_view("https://w.test/share/id-9#k=KEY"));
  EXPECT_EQ(share_output_text(answer, link, 1, false).view(),
            "{\n"
            "  \"share_id\": \"id-9\",\n"
            "  \"token\": \"tok\",\n"
            "  \"share_url\": \"https://w.test/share/id-9#k=KEY\",\n"
            "  \"max_views\": 1,\n"
            "  \"device_lock_enabled\": false,\n"
            "  \"expires_at\": \"\"\n"
            "}\n");
}

}  // namespace
}  // namespace quelvar
