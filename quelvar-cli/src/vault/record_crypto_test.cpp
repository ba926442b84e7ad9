/*
 * Checks the sealing layers end to end: the associated-data texts, the type names and vault-key
 * parsing are tested as plain functions, the rest on items freshly sealed by the fixture. For
 * single items the path is seal, optionally alter one field, then open, which runs both the
 * copying and the in-place route and demands the same record or the same message. Two tables drive
 * this, one for documents that open and one for refusals. The later tests open whole lists,
 * compare the two list overloads, check what each content level keeps, and look at the opener's
 * memory after an item ends.
 */
#include "vault/record_crypto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/json_document.h"
#include "crypto/random.h"
#include "vault/item_sealing_fixture.h"
#include "vault/record_document.h"

namespace quelvar {
namespace {

using testing::ItemToSeal;
using testing::SealedItem;
using testing::seal_vault_item;
using Json = RecordDocumentJson;

// Already trimmed and lower-case, so it equals its own folded form; the case table spells it
// differently only where folding is under test.
constexpr std::string_view kAccount = "acc-0001";
// The length is given because construction from a plain literal would stop at the NUL: 13 bytes of
// JSON, the NUL, then 9 bytes of text make 23.
const std::string kNulTail("{\"title\":\"U\"}\0API_KEY=1", 23);

// depth arrays around inner.
std::string nested(std::size_t depth, const std::string& inner) {
  // nested(2, "1") gives [[1]]; an object passed as inner adds one more level to the total depth.
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

// Walks the text members through member pointers and compares contents, not addresses, since the
// two records keep their texts in different memory. The checks are EXPECTs, so one run reports
// every member that differs, each tagged with the item's id.
void expect_same_record(const VaultRecord& a, const VaultRecord& b) {
  for (const auto text : {&VaultRecord::id, &VaultRecord::record_type, &VaultRecord::title, &VaultRecord::username,
                          &VaultRecord::password, &VaultRecord::url, &VaultRecord::notes, &VaultRecord::document})
    EXPECT_EQ(a.*text, b.*text) << a.id;
  EXPECT_EQ(a.version, b.version) << a.id;
  EXPECT_EQ(a.document_is_json, b.document_is_json) << a.id;
}

// GoogleTest builds a new fixture for each test, so the vault key, the opener and its arena are
// not shared between tests. Records refer to memory owned here and must not outlive the test body.
class RecordCryptoTest : public ::testing::Test {
 protected:
  // 32 bytes is the only length the vault key may have; being random, it differs from test to
  // test, so expected texts cannot depend on ciphertext bytes.
  foundation::SecretBuffer vault_key = random_secret(32);

  SealedItem seal(ItemToSeal plain, std::string_view account = kAccount) {
    // The account given here is bound into the item at sealing; open takes its own, which is how a
    // mismatch is produced.
    return seal_vault_item(vault_key, account, plain);
  }

  // The record's texts live in the fixture's opener, as long as the test, as do the
  // places records are opened in.
  RecordOpener opener;
  // Each string sits behind its own pointer because records hold views into it. If the vector held
  // the strings directly, growing it could move a short string's characters, which lie inside the
  // string object, and leave earlier records dangling.
  std::vector<std::unique_ptr<std::string>> places;

  Result<VaultRecord> open_copy(const SealedItem& item, std::string_view account) {
    // The key returned is a view into the opener, so it must be used before end_item. The record
    // layer cannot be tried without it, hence a failure here is handed on as the final outcome.
    auto record_key = unwrap_record_key(opener, vault_key, item.view(), account);
    if (!record_key) return std::move(record_key).error();
    return decrypt_vault_record(opener, *record_key, item.view(), account);
  }

  // Opened where the blob's text lies, as in an answer: padding after it, and the
  // item's texts staying as long as the record.
  Result<VaultRecord> open_in_place(const SealedItem& item, std::string_view account) {
    // The blob is copied because opening in place overwrites it, while the sealed item must stay
    // intact. The padding is filled with '~', which is not in the base64 alphabet, so a decoder
    // running past the blob would meet a foreign byte.
    auto& place = places.emplace_back(
        std::make_unique<std::string>(item.encrypted_blob + std::string(RecordDocumentReader::kPadding, '~')));
    VaultItemDto view = item.view();
    // The view must name the very bytes handed over as the writable span below; cutting at the
    // original size keeps the padding out of the ciphertext.
    view.encrypted_blob = std::string_view(*place).substr(0, item.encrypted_blob.size());
    auto record_key = unwrap_record_key(opener, vault_key, view, account);
    if (!record_key) return std::move(record_key).error();
    // The span is writable and has the same start and length as view.encrypted_blob; the kPadding
    // bytes after it are readable but not part of it.
    return decrypt_vault_record_in_place(opener, *record_key, view, {place->data(), item.encrypted_blob.size()},
                                         account);
  }

  // Both ways of opening, which must agree in every outcome.
  Result<VaultRecord> open(const SealedItem& item, std::string_view account = kAccount) {
    // Both routes use the one opener, one after the other, without end_item between them, so the
    // second also shows that reuse leaves the first record's texts intact.
    auto copied = open_copy(item, account);
    const auto in_place = open_in_place(item, account);
    EXPECT_EQ(copied.ok(), in_place.ok());
    if (!copied.ok() || !in_place.ok()) {
      // When only one route fails, the other side counts as an empty text, so this check prints
      // the message of the one that failed. When both fail, the messages must be identical.
      EXPECT_EQ(copied.ok() ? "" : copied.error().message(), in_place.ok() ? "" : in_place.error().message());
      return copied;
    }
    expect_same_record(*copied, *in_place);
    // The copied record is the one returned, so the checks of the callers read texts from the
    // arena; the in-place record has been compared already.
    return copied;
  }
};

// Versions 0 and -5 are both written as 1, while 42 stays. In the folding case '@' and '[' enclose
// A to Z, and '`' and '{' enclose a to z. The bytes DA and FA are 'Z' and 'z' with the top bit
// set, so a fold that ignored that bit would change the first.
TEST(RecordAssociatedData, BindsFoldedAccountAndIdVersionAtLeastOneAndCanonicalType) {
  EXPECT_EQ(record_key_associated_data(" AB12 ", "Item-7"), "quelvar-record-key-wrap-v1:ab12:item-7");
  EXPECT_EQ(vault_record_associated_data(" AB12 ", "Item-7", 0, "LOGIN"), "quelvar-vault-record-v1:ab12:item-7:1:LOGIN");
  EXPECT_EQ(vault_record_associated_data("Ä-B", "x", -5, "NOTE"), "quelvar-vault-record-v1:Ä-b:x:1:NOTE");
  EXPECT_EQ(vault_record_associated_data("a", "x", 42, "NOTE"), "quelvar-vault-record-v1:a:x:42:NOTE");
  // Only A to Z fold: their neighbours in ASCII and bytes past it stay.
  EXPECT_EQ(record_key_associated_data("@AZ[`az{", "\xC3\x84\xDA\xFA-Item"),
            "quelvar-record-key-wrap-v1:@az[`az{:\xC3\x84\xDA\xFA-item");
  // The sizes include the closing colon. Changing either label, even by one byte, would stop
  // existing items from opening.
  EXPECT_EQ(kRecordKeyWrapLabel.size(), 27u);
  EXPECT_EQ(kVaultRecordLabel.size(), 24u);
}

TEST(RecordType, CanonicalNamesAndAliases) {
  const std::pair<const char*, const char*> cases[] = {
      {"LOGIN", "LOGIN"},   {" login ", "LOGIN"},           {"note", "NOTE"},         {"card", "CREDIT_CARD"},
      {"Credit_Card", "CREDIT_CARD"}, {"id", "IDENTITY"},   {"IDENTITY", "IDENTITY"}, {"passkey", "PASSKEY"},
      {"document", "DOCUMENT"}, {"custom", "CUSTOM"},
  };
  for (const auto& [given, canonical] : cases) {
    // An ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(canonical_record_type(given).has_value()) << given;
    EXPECT_EQ(*canonical_record_type(given), canonical) << given;
  }
  // Blanks trim down to empty, a longer word does not match by its prefix, a space does not stand
  // for the underscore, and an accented letter is not folded to its plain one.
  for (const char* unknown : {"", "  ", "LOGINS", "CREDIT CARD", "crédit"})
    EXPECT_FALSE(canonical_record_type(unknown).has_value()) << unknown;
}

TEST(VaultKey, HexWithBlanksAndEitherCaseOrTheSessionMessages) {
  const std::string upper(64, 'A');
  // Two digits make one byte, so 64 times 'A' becomes 32 bytes of 0xaa once the blanks around are
  // dropped.
  auto key = parse_vault_key("  " + upper + "\n");
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(key->size(), 32u);
  EXPECT_EQ((*key)[0], 0xaa);

  // The digits are checked before the length. 63 digits cannot pair up and "zz" is not
  // hexadecimal, so both give the first message; 62 good digits decode to 31 bytes and an empty
  // text to none, so both reach the length message.
  const std::pair<std::string, const char*> failures[] = {
      {std::string(63, 'a'), "vault_key_hex inválida na sessão"},
      {std::string(62, 'a') + "zz", "vault_key_hex inválida na sessão"},
      {std::string(62, 'a'), "vault_key deve ter 32 bytes"},
      {"", "vault_key deve ter 32 bytes"},
  };
  for (const auto& [text, message] : failures) {
    auto refused = parse_vault_key(text);
    ASSERT_FALSE(refused.ok()) << text;
    EXPECT_EQ(refused.error().category(), ErrorCategory::Crypto);
    EXPECT_EQ(refused.error().message(), message);
  }
}

// One item that must open: sealed is sealed under kAccount, altered by change_item unless that is
// null, then opened under open_account. check sees the record only after both routes have agreed
// on it.
struct OpenCase {
  const char* name;
  ItemToSeal sealed;
  std::function<void(SealedItem&)> change_item;  // applied after sealing
  const char* open_account;
  std::function<void(const VaultRecord&)> check;
};

TEST_F(RecordCryptoTest, OpensAndReadsDocuments) {
  const OpenCase cases[] = {
      {"login object", {"id-1", "LOGIN", 3, R"({"title":"GitHub","username":"u","password":"p","url":"https://x"})"},
       nullptr, "acc-0001",
       [](const VaultRecord& r) {
         EXPECT_EQ(r.title, "GitHub");
         EXPECT_EQ(r.username, "u");
         EXPECT_EQ(r.password, "p");
         EXPECT_EQ(r.url, "https://x");
         // A member missing from the document reads as an empty text, not as an error.
         EXPECT_EQ(r.notes, "");
         EXPECT_EQ(r.version, 3);
         EXPECT_EQ(record_document_json(r)["title"], "GitHub");
       }},
      {"alias kept as received", {"id-2", "card", 1, R"({"title":"Visa"})"}, nullptr, "acc-0001",
       [](const VaultRecord& r) {
         // The associated data uses CREDIT_CARD, but the record keeps the spelling it was given.
         EXPECT_EQ(r.record_type, "card");
         EXPECT_EQ(r.title, "Visa");
       }},
      {"version 0 opens as 1 and is kept", {"id-3", "NOTE", 0, "{}"}, nullptr, "acc-0001",
       [](const VaultRecord& r) { EXPECT_EQ(r.version, 0); }},
      {"version -5 opens as 1 and is kept", {"id-4", "NOTE", -5, "{}"},
       [](SealedItem& item) { item.version = -5; }, "acc-0001",
       [](const VaultRecord& r) { EXPECT_EQ(r.version, -5); }},
      {"version 0 sealed as 1", {"id-5", "NOTE", 1, "{}"}, [](SealedItem& item) { item.version = 0; }, "acc-0001",
       [](const VaultRecord& r) { EXPECT_EQ(r.version, 0); }},
      {"id and account differ in case and blanks", {"item-7", "LOGIN", 1, R"({"password":"p"})"},
       [](SealedItem& item) { item.id = " Item-7\t"; }, "  ACC-0001 ",
       [](const VaultRecord& r) {
         // Folding applies only to the associated data: " Item-7\t" is bound as item-7, yet the
         // record carries the id with its blanks and capital.
         EXPECT_EQ(r.id, " Item-7\t");
         // The document has no title, so the title falls back to the id exactly as received,
         // untrimmed.
         EXPECT_EQ(r.title, " Item-7\t");
         EXPECT_EQ(r.password, "p");
       }},
      {"base64 members with blanks around", {"id-6", "NOTE", 1, R"({"notes":"n"})"},
       [](SealedItem& item) {
         item.encrypted_blob = " " + item.encrypted_blob + "\n";
         item.key_nonce = "\t" + item.key_nonce;
       },
       "acc-0001", [](const VaultRecord& r) { EXPECT_EQ(r.notes, "n"); }},
      {"JSON string document", {"id-8", "NOTE", 1, R"( "hello" )"}, nullptr, "acc-0001",
       [](const VaultRecord& r) {
         EXPECT_EQ(record_document_json(r), Json("hello"));
         EXPECT_EQ(r.title, "id-8");
         // Joining the four texts checks them at once, as the result is empty only if each is. A
         // JSON string is valid JSON without members, so it does not land in notes as non-JSON
         // text does.
         EXPECT_EQ(std::string(r.username) + std::string(r.password) + std::string(r.url) + std::string(r.notes), "");
       }},
      {"not JSON, with an invalid byte", {"id-9", "NOTE", 1, "hello\xff"}, nullptr, "acc-0001",
       [](const VaultRecord& r) {
         EXPECT_EQ(record_document_json(r), (Json{{"notes", "hello\xef\xbf\xbd"}, {"title", "id-9"}}));
         // The invalid byte FF becomes U+FFFD, three bytes in UTF-8, so the 6-byte plaintext
         // yields notes of 8 bytes: a repaired text can be longer than its source.
         EXPECT_EQ(r.notes, "hello\xef\xbf\xbd");
         EXPECT_EQ(r.title, "id-9");
       }},
      {"trailing data is not JSON", {"id-10", "NOTE", 1, R"({"title":"a"} x)"}, nullptr, "acc-0001",
       [](const VaultRecord& r) {
         // The object before the stray x is not used, not even its title; the document counts as
         // JSON as a whole or as plain text as a whole.
         EXPECT_EQ(r.title, "id-10");
         EXPECT_EQ(r.notes, R"({"title":"a"} x)");
       }},
      {"byte-order mark is not JSON", {"id-11", "NOTE", 1, "\xef\xbb\xbf{}"}, nullptr, "acc-0001",
       [](const VaultRecord& r) { EXPECT_EQ(record_document_json(r)["notes"], "\xef\xbb\xbf{}"); }},
      {"empty title, content, numeric url", {"id-12", "NOTE", 1, R"({"title":"","content":"x","url":7})"}, nullptr,
       "acc-0001",
       [](const VaultRecord& r) {
         // An empty title is treated like a missing one. Likewise content fills notes when there
         // are none, and a number in url gives no text, though the document still shows the 7.
         EXPECT_EQ(r.title, "id-12");
         EXPECT_EQ(r.notes, "x");
         EXPECT_EQ(r.url, "");
         EXPECT_EQ(record_document_json(r)["url"], 7);
       }},
      {"numeric title", {"id-13", "NOTE", 1, R"({"title":42,"password":true})"}, nullptr, "acc-0001",
       [](const VaultRecord& r) {
         // Numbers and booleans are not turned into text: 42 does not become "42", it leaves the
         // title to the id.
         EXPECT_EQ(r.title, "id-13");
         EXPECT_EQ(r.password, "");
       }},
      {"notes win over content unless empty", {"id-14", "NOTE", 1, R"({"notes":"","content":""})"}, nullptr,
       "acc-0001", [](const VaultRecord& r) { EXPECT_EQ(r.notes, ""); }},
      {"notes before content", {"id-15", "NOTE", 1, R"({"notes":"n","content":"c"})"}, nullptr, "acc-0001",
       [](const VaultRecord& r) { EXPECT_EQ(r.notes, "n"); }},
      {"a NUL byte ends nothing: all of it kept as text", {"id-16", "NOTE", 1, kNulTail}, nullptr, "acc-0001",
       [](const VaultRecord& r) {
         EXPECT_EQ(r.title, "id-16");
         // Compares all 23 bytes, so a reader that stopped at the NUL would fail here, and by
         // taking the title "U" it would fail the line before.
         EXPECT_EQ(r.notes, kNulTail);
         EXPECT_EQ(record_document_json(r), (Json{{"notes", kNulTail}, {"title", "id-16"}}));
       }},
      {"nesting past the limit is kept as text", {"id-17", "NOTE", 1, std::string(300'000, '[')}, nullptr, "acc-0001",
       [](const VaultRecord& r) {
         EXPECT_EQ(r.title, "id-17");
         // Every bracket is kept: the text is not cut where the depth limit was reached.
         EXPECT_EQ(r.notes.size(), 300'000u);
         EXPECT_EQ(record_document_json(r)["title"], "id-17");
       }},
      {"nesting at the limit is JSON", {"id-18", "NOTE", 1, nested(kMaxJsonDepth - 1, R"({"title":"deep"})")}, nullptr,
       "acc-0001",
       [](const VaultRecord& r) {
         // kMaxJsonDepth - 1 arrays plus the object inside make exactly the limit. The outermost
         // value is an array, so the title deep inside is not the record's.
         EXPECT_TRUE(r.document_is_json);
         EXPECT_TRUE(record_document_json(r).is_array());
       }},
      {"nesting one past the limit is not", {"id-19", "NOTE", 1, nested(kMaxJsonDepth + 1, "1")}, nullptr, "acc-0001",
       [](const VaultRecord& r) {
         EXPECT_FALSE(r.document_is_json);
         EXPECT_EQ(r.notes, nested(kMaxJsonDepth + 1, "1"));
       }},
      {"integers beyond 64 bits are JSON",
       {"id-20", "NOTE", 1, R"({"title":"Big","n":123456789012345678901234567890,"password":"p"})"}, nullptr,
       "acc-0001",
       [](const VaultRecord& r) {
         // The 30-digit number exceeds what 64 bits hold, about 1.8e19. It must neither turn the
         // document into plain text nor hide the password that follows it.
         EXPECT_TRUE(r.document_is_json);
         EXPECT_EQ(r.title, "Big");
         EXPECT_EQ(r.password, "p");
       }},
      {"a repeated member counts by its last value, as the document shows it",
       {"id-21", "LOGIN", 1, R"({"title":"A","t\u0069tle":"B","password":"p","password":5})"}, nullptr, "acc-0001",
       [](const VaultRecord& r) {
         EXPECT_EQ(r.title, "B");
         // The last password is the number 5, which gives no text; the earlier "p" must not come
         // back in its place.
         EXPECT_EQ(r.password, "");
         EXPECT_EQ(record_document_json(r)["title"], "B");
       }},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Sealing precedes change_item, so a change alters what is presented for opening and not what
    // was bound.
    SealedItem item = seal(c.sealed);
    if (c.change_item) c.change_item(item);
    auto record = open(item, c.open_account);
    // ASSERT leaves the whole test at the first case that does not open, as check would otherwise
    // read a record that is not there.
    ASSERT_TRUE(record.ok()) << record.error().message();
    c.check(*record);
  }
}

// One item that must be refused; expected is the complete message, since its prefix tells which
// layer or field stopped the opening.
struct RefusalCase {
  const char* name;
  ItemToSeal sealed;
  std::function<void(SealedItem&)> change_item;
  std::string expected;
};

TEST_F(RecordCryptoTest, RefusesDamagedOrMovedItems) {
  // A failed authentication gives this one text whatever the cause, so only the prefix before it
  // tells the key layer from the record layer.
  const std::string aead = "Falha na cifragem ou autenticação AEAD AES-256-GCM";
  const ItemToSeal login{"Item-1", "LOGIN", 2, R"({"password":"p"})"};
  // The id is bound into both layers but the key layer opens first, so a moved id fails in
  // unwrap_record_key; type and version are bound only in the record layer and fail in
  // decrypt_vault_record. In the non-canonical nonce the 'B' before '=' sets a low bit that
  // belongs to no byte. An empty tag is valid base64 of 0 bytes, so it fails on length. Record
  // keys of 31 and 64 bytes unwrap correctly and are refused afterwards for their size.
  const RefusalCase cases[] = {
      {"wrapped key not base64", login, [](SealedItem& i) { i.wrapped_record_key = "@@@@"; },
       "wrapped_record_key base64 inválido"},
      {"key nonce not canonical", login, [](SealedItem& i) { i.key_nonce = "AAAAAAAAAAAAAAB="; },
       "key_nonce base64 inválido"},
      {"key nonce of 11 bytes", login, [](SealedItem& i) { i.key_nonce = base64_encode(Bytes(11)); },
       "Nonce AES-GCM inválido: esperado 12 bytes, obteve 11"},
      {"key tag unpadded", login, [](SealedItem& i) { i.key_auth_tag.pop_back(); }, "key_auth_tag base64 inválido"},
      {"key tag of 15 bytes", login, [](SealedItem& i) { i.key_auth_tag = base64_encode(Bytes(15)); },
       "Auth tag AES-GCM inválido: esperado 16 bytes, obteve 15"},
      {"blob not base64", login, [](SealedItem& i) { i.encrypted_blob = "a b="; }, "encrypted_blob base64 inválido"},
      {"nonce not base64", login, [](SealedItem& i) { i.nonce = "====" ; }, "nonce base64 inválido"},
      {"nonce of 13 bytes", login, [](SealedItem& i) { i.nonce = base64_encode(Bytes(13)); },
       "Nonce AES-GCM inválido: esperado 12 bytes, obteve 13"},
      {"nonce of 64 bytes", login, [](SealedItem& i) { i.nonce = base64_encode(Bytes(64)); },
       "Nonce AES-GCM inválido: esperado 12 bytes, obteve 64"},
      {"key tag of 100 bytes", login, [](SealedItem& i) { i.key_auth_tag = base64_encode(Bytes(100)); },
       "Auth tag AES-GCM inválido: esperado 16 bytes, obteve 100"},
      {"tag not base64", login, [](SealedItem& i) { i.auth_tag = "-_-_"; }, "auth_tag base64 inválido"},
      {"empty tag", login, [](SealedItem& i) { i.auth_tag = ""; },
       "Auth tag AES-GCM inválido: esperado 16 bytes, obteve 0"},
      {"id moved", login, [](SealedItem& i) { i.id = "Item-2"; }, "unwrap_record_key 'Item-2': " + aead},
      {"record key of 31 bytes", {"Item-1", "LOGIN", 2, "{}", 31}, nullptr,
       "unwrap_record_key 'Item-1': Dados de entrada ou parâmetros inválidos: Tamanho de chave de registro inválido"},
      {"record key of 64 bytes", {"Item-1", "LOGIN", 2, "{}", 64}, nullptr,
       "unwrap_record_key 'Item-1': Dados de entrada ou parâmetros inválidos: Tamanho de chave de registro inválido"},
      {"unknown record type", {"Item-1", "WIFI", 2, "{}"}, nullptr,
       "record_type inválido: Dados de entrada ou parâmetros inválidos: Tipo de registro de cofre desconhecido"},
      {"blank record type", login, [](SealedItem& i) { i.record_type = "  "; },
       "record_type inválido: Dados de entrada ou parâmetros inválidos: Tipo de registro de cofre desconhecido"},
      {"type relabelled", login, [](SealedItem& i) { i.record_type = "NOTE"; },
       "decrypt_vault_record 'Item-1': " + aead},
      {"version changed", login, [](SealedItem& i) { i.version = 3; }, "decrypt_vault_record 'Item-1': " + aead},
      {"ciphertext flipped", login, [](SealedItem& i) { i.encrypted_blob[0] = i.encrypted_blob[0] == 'A' ? 'B' : 'A'; },
       "decrypt_vault_record 'Item-1': " + aead},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Sealed afresh for each case, so damage done by one case does not reach the next.
    SealedItem item = seal(c.sealed);
    if (c.change_item) c.change_item(item);
    auto record = open(item);
    ASSERT_FALSE(record.ok());
    // Malformed base64, wrong lengths and unknown types share the Crypto category with failed
    // authentication, so callers cannot tell them apart by category.
    EXPECT_EQ(record.error().category(), ErrorCategory::Crypto);
    EXPECT_EQ(record.error().message(), c.expected);
  }
}

TEST_F(RecordCryptoTest, AnotherAccountCannotOpenTheKey) {
  // The vault key is the right one here; only the account in the associated data differs, which is
  // enough to stop the first layer.
  const SealedItem item = seal({"x", "NOTE", 1, "{}"});
  auto record = open(item, "acc-0002");
  ASSERT_FALSE(record.ok());
  EXPECT_EQ(record.error().message(), "unwrap_record_key 'x': Falha na cifragem ou autenticação AEAD AES-256-GCM");
}

TEST_F(RecordCryptoTest, ItemsOpenInOrderOrNotAtAll) {
  std::vector<SealedItem> sealed;
  // The raw strings join around the number, so item 0 holds {"title":"t0"}; the ")" after the t
  // closes the raw literal and is not part of the title.
  for (int i = 0; i < 5; ++i)
    sealed.push_back(seal({"id-" + std::to_string(i), "NOTE", 1, R"({"title":"t)" + std::to_string(i) + R"("})"}));
  // Built anew on each call, so the second list picks up the tag changed in between.
  const auto views = [&sealed] {
    std::vector<VaultItemDto> items;
    for (const SealedItem& item : sealed) items.push_back(item.view());
    return items;
  };
  auto records = decrypt_vault_items(views(), vault_key, kAccount);
  ASSERT_TRUE(records.ok());
  ASSERT_EQ(records->size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ((*records)[i].title, "t" + std::to_string(i));

  // 16 zero bytes have the right length for a tag, so the item passes the length check and fails
  // at authentication. Items 0 to 2 would still open, yet the result is only the error.
  sealed[3].auth_tag = base64_encode(Bytes(16));
  auto refused = decrypt_vault_items(views(), vault_key, kAccount);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "decrypt_vault_record 'id-3': Falha na cifragem ou autenticação AEAD AES-256-GCM");

  // An empty list is a success with no records, which is why the result is dereferenced directly.
  EXPECT_TRUE(decrypt_vault_items(std::span<const VaultItemDto>(), vault_key, kAccount)->empty());
}

// The items answer opened where it lies and opened from copies: the same records, or
// the same first error. One ciphertext is written with an escape, so it lies in the
// parser's buffer rather than in the answer, and one document escapes its title.
TEST_F(RecordCryptoTest, AnAnswerOpensInPlaceAsItsCopiesWould) {
  const auto answer = [this](const char* tag_of_second) {
    std::string body = "[";
    const ItemToSeal plain[] = {
        {"id-1", "LOGIN", 1, R"({"title":"T1","username":"u","password":"p","url":"w","notes":"n"})"},
        {"id-2", "NOTE", 2, R"({"title":"T\u0032","content":"c"})"},
        {"id-3", "LOGIN", 1, "not json"},
    };
    for (const ItemToSeal& item : plain) {
      SealedItem sealed = seal(item);
      if (item.id == "id-2" && tag_of_second) sealed.auth_tag = tag_of_second;
      std::string json = testing::sealed_item_json(sealed, "2026-01-01").dump();
      if (item.id == "id-1") {
        const std::size_t blob = json.find(sealed.encrypted_blob);
        json.replace(blob, 1, "\\u00" + hex_encode(as_bytes(sealed.encrypted_blob.substr(0, 1))));
      }
      body += (body.size() > 1 ? "," : "") + json;
    }
    return body + "]";
  };
  // Kept in a named string because the loop below holds a pointer to its characters.
  const std::string zero_tag = base64_encode(Bytes(16));
  // The cast gives both list elements one type; a bare nullptr beside a const char* would not let
  // the list's type be deduced.
  for (const char* tag_of_second : {static_cast<const char*>(nullptr), zero_tag.c_str()}) {
    const std::string body = answer(tag_of_second);
    for (const RecordContent content : {RecordContent::Everything, RecordContent::Texts, RecordContent::Listing}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(content)) + (tag_of_second ? " with a damaged item" : ""));
      // The answer is read twice because opening in place uses its list up, leaving nothing to
      // open from copies.
      auto copied_items = read_vault_items(body);
      auto items = read_vault_items(body);
      ASSERT_TRUE(items.ok() && copied_items.ok()) << body;
      const auto copied = decrypt_vault_items(copied_items->items(), vault_key, kAccount, content);
      // Moving the list selects the overload that opens in place; the call before passes a span of
      // the items and selects the copying one.
      const auto in_place = decrypt_vault_items(std::move(*items), vault_key, kAccount, content);
      ASSERT_EQ(copied.ok(), in_place.ok());
      if (!copied.ok()) {
        EXPECT_EQ(in_place.error().message(), copied.error().message());
        EXPECT_EQ(copied.error().message(),
                  "decrypt_vault_record 'id-2': Falha na cifragem ou autenticação AEAD AES-256-GCM");
        // Both routes were refused, so there are no records to compare. The damaged item is the
        // second, and the good third one does not change the outcome.
        continue;
      }
      ASSERT_EQ(copied->size(), 3u);
      ASSERT_EQ(in_place->size(), 3u);
      EXPECT_EQ((*in_place)[1].title, "T2");
      for (std::size_t i = 0; i < 3; ++i) expect_same_record((*copied)[i], (*in_place)[i]);
    }
  }
}

TEST_F(RecordCryptoTest, AListingKeepsNoSecret) {
  const SealedItem item = seal({"id-1", "LOGIN", 1, R"({"title":"T","username":"u","password":"p","url":"w","notes":"n"})"});
  const VaultItemDto view = item.view();
  auto records = decrypt_vault_items({&view, 1}, vault_key, kAccount, RecordContent::Listing);
  ASSERT_TRUE(records.ok());
  const VaultRecord& r = (*records)[0];
  // Joined in the order title, username, url: "T", "u" and "w".
  EXPECT_EQ(std::string(r.title) + std::string(r.username) + std::string(r.url), "Tuw");
  // The document must be empty too, since it would carry the password and notes that the listing
  // leaves out.
  EXPECT_EQ(std::string(r.password) + std::string(r.notes) + std::string(r.document), "");

  auto texts = decrypt_vault_items({&view, 1}, vault_key, kAccount, RecordContent::Texts);
  ASSERT_TRUE(texts.ok());
  // The Texts level stands between the other two: password and notes are filled, but the document
  // itself is not kept.
  EXPECT_EQ(std::string((*texts)[0].password) + std::string((*texts)[0].notes), "pn");
  EXPECT_TRUE((*texts)[0].document.empty());
}

TEST_F(RecordCryptoTest, TheEndOfAnItemWipesItsRecordKeyWhateverItsOutcome) {
  const auto is_zero = [](foundation::ByteView key) {
    return std::all_of(key.begin(), key.end(), [](std::uint8_t b) { return b == 0; });
  };
  const SealedItem item = seal({"id-1", "LOGIN", 1, R"({"password":"p"})"});
  SealedItem refused = item;
  // The version is bound only in the record layer, so the key still unwraps and the failure comes
  // after it already lies in the opener.
  refused.version = 2;  // the record layer no longer opens
  for (const SealedItem* sealed : std::initializer_list<const SealedItem*>{&item, &refused}) {
    auto record_key = unwrap_record_key(opener, vault_key, sealed->view(), kAccount);
    ASSERT_TRUE(record_key.ok());
    // A view, not a copy: it must see the opener's own bytes, which stay readable after end_item
    // because the buffer is wiped and kept for the next item.
    const foundation::ByteView key = *record_key;  // lives in the opener
    // Without this, a key that was zero from the start would make the last check pass for nothing.
    ASSERT_FALSE(is_zero(key));
    EXPECT_EQ(decrypt_vault_record(opener, key, sealed->view(), kAccount).ok(), sealed == &item);
    // Called after the success and after the refusal alike; opening a record does not end its
    // item, so the caller has to do so on both paths.
    opener.end_item();
    EXPECT_TRUE(is_zero(key));
  }
}

}  // namespace
}  // namespace quelvar
