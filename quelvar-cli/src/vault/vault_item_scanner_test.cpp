/*
 * Holds the quick scanner to the general JSON reader, which serves as the reference for what is a
 * valid items answer. Bodies built from one object item and one array item are read by both, and
 * the results are compared field by field. A scanner that always gave up would pass that
 * comparison, so separate checks demand that the usual shapes are accepted. Others demand nullopt
 * for errors and unhandled forms, and a sweep of damaged bodies looks for any that only the
 * scanner accepts.
 */
#include "vault/vault_item_scanner.h"

#include <gtest/gtest.h>

namespace quelvar {
namespace {

bool same_items(const std::vector<VaultItemDto>& a, const std::vector<VaultItemDto>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto fields = [](const VaultItemDto& x) {
      return std::tie(x.id, x.record_type, x.encrypted_blob, x.nonce, x.auth_tag, x.wrapped_record_key, x.key_nonce,
                      x.key_auth_tag, x.version);
    };
    if (fields(a[i]) != fields(b[i])) return false;
  }
  return true;
}

// The quick reader may give up on anything, but whatever it accepts the general
// reader accepts too, with the same items.
void expect_agreement(const std::string& body) {
  const auto quick = scan_plain_vault_items(body);
  // Giving up counts as agreement here, so a caller that needs the body accepted must assert that
  // itself.
  if (!quick) return;
  const auto general = decode_vault_items_with_json_reader(body);
  ASSERT_TRUE(general.ok()) << "quick reader accepted what the general one refuses (" << general.error().message()
                            << "): " << body;
  EXPECT_TRUE(same_items(*quick, *general)) << body;
}

// Inside the raw string the id keeps its backslashes, so the reader must unescape it to a/b"c. The
// members after version are unknown ones, there to make the scanner skip nested values, fractions
// and multi-byte text.
const std::string kItem =
    R"({"id":"a\/b\"c","record_type":"LOGIN","encrypted_blob":"YQ==","nonce":"bm9uY2U=","auth_tag":"dGFn",)"
    R"("wrapped_record_key":"aw==","key_nonce":"a24=","key_auth_tag":"a3Q=","version":-12,)"
    R"("extra":{"a":[1,-0.5e-3,true,false,null,{"b":"é😀"}],"c":{}},"d":[],"e":123456789012345678})";
const std::string kArrayItem = R"(["i2","note","b","n","t","w","kn","kt",9223372036854775807])";

TEST(VaultItemScanner, ReadsTheUsualAnswerLikeTheGeneralReader) {
  for (const std::string& body : std::vector<std::string>{"[]", " [ ] ", "[" + kItem + "]", "[" + kItem + "," + kArrayItem + "]\n",
                                 "\t[\r\n" + kArrayItem + " , " + kItem + "\n]\n"}) {
    ASSERT_TRUE(scan_plain_vault_items(body).has_value()) << body;
    expect_agreement(body);
  }
  const auto items = scan_plain_vault_items("[" + kItem + "," + kArrayItem + "]");
  EXPECT_EQ((*items)[0].id, "a/b\"c");
  EXPECT_EQ((*items)[0].version, -12);
  EXPECT_EQ((*items)[1].version, INT64_MAX);
}

TEST(VaultItemScanner, GivesUpOnEveryErrorAndOnWhatItDoesNotHandle) {
  const std::string refused[] = {
      "", "[", "[" + kItem, "[" + kItem + ",]", "[" + kItem + "] x", "{}", "[1]", "[[]]", "[{}]",
      R"([{"id":"a","id":"b"}])", "[" + kItem.substr(0, kItem.size() - 1) + R"(,"nonce":"x"})",
      R"([["i","t","b","n","t","w","kn","kt"]])", R"([["i","t","b","n","t","w","kn","kt",1,2]])",
      R"([["i","t","b","n","t","w","kn","kt",1.0]])", R"([["i","t","b","n","t","w","kn","kt",01]])",
      R"([["i","t","b","n","t","w","kn","kt",9223372036854775808]])", R"([["\u0069","t","b","n","t","w","kn","kt",1]])",
      "[[\"\xff\",\"t\",\"b\",\"n\",\"t\",\"w\",\"kn\",\"kt\",1]]", "\xef\xbb\xbf[]",
      "[[\"a\tb\",\"t\",\"b\",\"n\",\"t\",\"w\",\"kn\",\"kt\",1]]"};
  for (const std::string& body : refused) EXPECT_FALSE(scan_plain_vault_items(body).has_value()) << body;
}

TEST(VaultItemScanner, NeverAcceptsWhatTheGeneralReaderRefuses) {
  const std::string body = "[" + kItem + "," + kArrayItem + "]";
  // Every truncation, and every position replaced by characters that matter to JSON.
  for (std::size_t n = 0; n < body.size(); ++n) expect_agreement(body.substr(0, n));
  // The empty string deletes the byte. \xc3 is a lead byte without its continuation, and
  // \xed\xa0\x80 encodes a surrogate, which UTF-8 forbids.
  const std::string replacements[] = {"", " ", "\"", "\\", ",", ":", "[", "]", "{", "}", "0", "-", ".", "e",
                                      "\x01", "\x80", "\xc3", "\xed\xa0\x80", "\\u", "n", "1e999"};
  for (std::size_t at = 0; at < body.size(); ++at)
    for (const std::string& replacement : replacements) {
      std::string mutated = body;
      mutated.replace(at, 1, replacement);
      expect_agreement(mutated);
    }
}

}  // namespace
}  // namespace quelvar
