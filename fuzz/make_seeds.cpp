// Writes the starting seeds of the quelvar fuzz targets into fuzz/seeds/<target>/:
// real answers, files and command lines, with everything sealed under the fixed keys
// of fuzz_support.h so that the targets get past the cryptographic checks. Run once
// from the repository's top folder after a change of those keys or formats:
//   build-fuzz/fuzz/make_seeds
// Seeds found while fuzzing (crashes included) are added beside these by hand.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "auth/opaque_client.h"
#include "auth/vault_key_envelope.h"
#include "crypto/aead.h"
#include "crypto/random.h"
#include "fuzz_support.h"
#include "state/session_file.h"
#include "vault/item_sealing_fixture.h"

using namespace quelvar;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// A relative path, so every seed lands under the directory the program is started from; main
// checks that this folder exists before the first write.
const fs::path kSeeds = "fuzz/seeds";

// Creates the target's folder when needed and replaces a seed of the same name, so a rerun
// refreshes these seeds and leaves other files in the folder alone. Binary mode matters because
// seeds hold NUL bytes, bare LF and CRLF, which must reach the disk unchanged.
void write_seed(const std::string& target, const std::string& name, std::string_view bytes) {
  fs::create_directories(kSeeds / target);
  std::ofstream out(kSeeds / target / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The count-and-character constructor keeps a first byte of 0 as a real byte; built from a C
// string it would vanish, and the seed would start with its payload instead.
std::string with_byte(char first, std::string_view rest) { return std::string(1, first) + std::string(rest); }

// The inverse of the cutting in command_line_fuzzer.cpp: {"get", "GitHub"} becomes the ten bytes
// get, NUL, GitHub. An empty argument survives the round trip only in the middle of the list. At
// the front it gets no separator here, and at the end the target's loop stops before reaching it.
std::string arguments(std::initializer_list<std::string_view> list) {
  std::string out;
  for (const auto a : list) {
    if (!out.empty()) out.push_back('\0');
    out.append(a);
  }
  return out;
}

void command_line_seeds() {
  const std::string t = "command_line";
  write_seed(t, "login", arguments({"login", "--email", "ana@example.com", "--password-stdin", "--mfa-code-env", "TOTP_CODE",
                                    "--api-url", "http://127.0.0.1:8080", "--session-file", "/tmp/s.qvcs1"}));
  write_seed(t, "device_init", arguments({"device", "init", "--device-key-file", "/tmp/device.key"}));
  write_seed(t, "list", arguments({"list", "--type", "CREDIT_CARD", "--json", "--session-key-env", "QUELVAR_SESSION_KEY"}));
  write_seed(t, "get", arguments({"get", "GitHub", "--field", "password"}));
  write_seed(t, "run", arguments({"run", "--record", "GitHub", "--", "env", "-0"}));
  write_seed(t, "share", arguments({"share", "create", "--text", "hello", "--ttl", "3600", "--max-views", "2",
                                    "--web-url", "https://share.example.com"}));
  write_seed(t, "audit", arguments({"audit", "--no-hibp", "--save-summary", "out.json", "--fail-on-compromised"}));
  write_seed(t, "status_lock", arguments({"status", "--session-file", "s", "--device-key-file", "d"}));
  write_seed(t, "help", arguments({"--help"}));
}

// Two layers of the same session: the sealed file as save_session writes it, behind a leading byte
// 1, and the JSON record in plain text, behind a leading byte 0. The plain seeds let mutations
// reach the record's members without having to get through the sealing.
void session_file_seeds() {
  const std::string t = "session_file";
  SessionData session{"http://127.0.0.1:8080", std::string(fuzz::kAccountId), "ana@example.com",
                      foundation::SecretString(std::string("eyJhbGciOiJFZERTQSJ9.eyJzdWIiOiIzZjljIn0.c2ln")),
                      foundation::SecretString(hex_encode(fuzz::vault_key().span())), "/home/ana/.config/quelvar/device.key"};
  const fs::path file = fs::temp_directory_path() / "quelvar-fuzz-seed.qvcs1";
  // Clears what an interrupted run may have left, so the bytes read back below come from this run.
  // A file that does not exist is no error here.
  fs::remove(file);
  if (auto saved = save_session(file, fuzz::session_key(), session); !saved) {
    std::cerr << saved.error().display() << "\n";
    std::exit(1);
  }
  std::ifstream in(file, std::ios::binary);
  // The extra parentheses around the first iterator are needed: without them the line declares a
  // function instead of a string.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(file);
  write_seed(t, "sealed_file", with_byte(1, bytes));

  ordered_json record = {{"api_url", session.api_url},         {"account_id", session.account_id},
                         {"email", session.email},             {"access_token", std::string(session.access_token.view())},
                         {"vault_key_hex", std::string(session.vault_key_hex.view())}, {"device_key_file", session.device_key_file}};
  write_seed(t, "record", with_byte(0, record.dump()));
  // Copied before the erase below, so it still has all six members. The order stays the same,
  // since ordered_json appends "extra" at the end; the indented dump adds white space between the
  // tokens.
  ordered_json reordered = record;
  reordered["extra"] = {{"nested", {1, 2.5, nullptr, true}}};
  write_seed(t, "record_extra_member", with_byte(0, reordered.dump(2)));
  record.erase("email");
  write_seed(t, "record_missing_member", with_byte(0, record.dump()));
}

// The vault key serves here only as 32 fixed bytes, which give 64 hex digits. The seeds vary the
// text around them: a final newline, then upper case with leading blanks and CRLF.
void device_key_seeds() {
  const std::string t = "device_key";
  const std::string hex = hex_encode(fuzz::vault_key().span());
  write_seed(t, "file", hex + "\n");
  std::string upper = hex;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  write_seed(t, "upper_case_crlf", "  " + upper + "\r\n");
  // 62 digits are 31 bytes, one short of the 32-byte seed a device key must be.
  write_seed(t, "short", hex.substr(0, 62) + "\n");
}

ordered_json item_json(const testing::SealedItem& item) {
  return testing::sealed_item_json(item, "2026-03-01T10:00:00Z");
}

void vault_items_seeds() {
  const std::string t = "vault_items";
  const foundation::SecretBuffer key = fuzz::vault_key();
  // The items differ in what follows decryption: a nested escape in a note, a type in lower case,
  // a title outside ASCII, and a last one that is sealed like the rest but whose plain text is not
  // JSON.
  const std::vector<testing::ItemToSeal> plain = {
      {"0b1f6a52-7c3e-4d91-8a2f-5e6d7c8b9a01", "LOGIN", 4,
       R"({"title":"GitHub","username":"demo-dev","password":"s3cr3t!","url":"https://github.com","notes":""})"},
      {"4f5a6b7c-8d9e-4fa0-b1c2-3d4e5f6a7b05", "NOTE", 3, R"({"title":"Ambiente da API","content":"API_KEY=abc\n"})"},
      {"5a6b7c8d-9eaf-4b01-c2d3-4e5f6a7b8c06", "card", 1, R"({"title":"Cartão Visa","number":"4111111111111111"})"},
      {"6b7c8d9e-afb0-4c12-d3e4-5f6a7b8c9d07", "CUSTOM", 2, "not JSON at all"},
  };
  ordered_json objects = ordered_json::array();
  ordered_json arrays = ordered_json::array();
  for (const auto& p : plain) {
    const testing::SealedItem item = testing::seal_vault_item(key.span(), fuzz::kAccountId, p);
    objects.push_back(item_json(item));
    // The same items without member names, so position alone tells the nine values apart. Keep
    // this order when a field is added or moved.
    arrays.push_back({item.id, item.record_type, item.encrypted_blob, item.nonce, item.auth_tag,
                      item.wrapped_record_key, item.key_nonce, item.key_auth_tag, item.version});
  }
  write_seed(t, "objects", objects.dump());
  write_seed(t, "objects_pretty", objects.dump(2));
  write_seed(t, "arrays", arrays.dump());
  write_seed(t, "empty", "[]");
  ordered_json escaped = objects[0];
  // dump() escapes the newline, the quotes and the backslash, and writes the two characters
  // outside ASCII as plain UTF-8 bytes.
  escaped["id"] = "line\nbreak \"quoted\" \\ \u00e9 \xf0\x9f\x94\x91";
  // One above the smallest signed 64-bit value.
  escaped["version"] = -9223372036854775807LL;
  write_seed(t, "escapes", "[" + escaped.dump() + "]");
  write_seed(t, "unicode_escape", R"([{"id":"\u00e9","record_type":"LOGIN","encrypted_blob":"YQ==","nonce":"bg==",)"
                                  R"("auth_tag":"dA==","wrapped_record_key":"aw==","key_nonce":"a24=",)"
                                  R"("key_auth_tag":"a3Q=","version":1.0}])");
  // A whole answer of one word run on into a digit and then white space: not JSON.
  write_seed(t, "root_word_with_digit", "null1\r");
}

void record_document_seeds() {
  const std::string t = "record_document";
  write_seed(t, "login", R"({"title":"GitHub","username":"demo-dev","password":"s3cr3t!","url":"https://github.com"})");
  // Title and notes are present but empty, so record_document_fuzzer.cpp expects the item's id as
  // the title and the two lines of "content" as the notes.
  write_seed(t, "note", R"({"title":"","notes":"","content":"line 1\nline 2","tags":["a",{"b":[1,2.5e3,null]}]})");
  // Terminal control sequences, then 0xff and 0xfe, which never occur in UTF-8.
  write_seed(t, "not_json", "plain text \x1b]0;title\x07 \xff\xfe");
  // Valid JSON that is not an object: the target expects the id as title and the other texts
  // empty.
  write_seed(t, "array", R"([1,"two",{"three":3}])");
}

void opaque_seeds() {
  // The target takes KE2 as raw bytes, so the hex is decoded first. The temporary string lives
  // until write_seed returns, which keeps its view valid.
  write_seed("opaque_ke2", "test_vector", [] {
    const Bytes ke2 = *hex_decode(fuzz::kOpaqueKe2Hex);
    return std::string(ke2.begin(), ke2.end());
  }());
}

// The user's encrypted vault key as the service keeps it, sealed for the test vector's
// export key.
std::string vault_key_envelope() {
  // The login answers target finishes the same KE2 with the same state and suite, so it derives
  // the same envelope key and can open what is sealed here.
  auto keys = finish_opaque_login(fuzz::opaque_state(), *hex_decode(fuzz::kOpaqueKe2Hex), fuzz::opaque_suite());
  if (!keys) std::exit(1);
  const foundation::SecretBuffer envelope_key = derive_envelope_key(keys->export_key.span());
  Bytes nonce(kGcmNonceSize);
  // A fresh nonce on each run, so the whole_login seed changes every time the seeds are made, even
  // with the same keys.
  fill_random(nonce);
  const auto sealed = aes256gcm_seal(envelope_key.span(), nonce, as_bytes(kVaultKeyEnvelopeLabel), fuzz::vault_key().span());
  // The envelope is nonce, ciphertext and tag in that order, then hex as one string.
  Bytes envelope = nonce;
  envelope.insert(envelope.end(), sealed->ciphertext.begin(), sealed->ciphertext.end());
  envelope.insert(envelope.end(), sealed->tag.begin(), sealed->tag.end());
  return hex_encode(envelope);
}

void login_answers_seeds() {
  const std::string t = "login_answers";
  const std::string session_id = "7d1e0c2a-9b8f-4e3d-a1c2-b3d4e5f60718";
  write_seed(t, "start", ordered_json{{"login_session_id", session_id},
                                      {"credential_response", std::string(fuzz::kOpaqueKe2Hex)}}.dump());
  // A wait of 120 seconds lies inside the 0 to 300 the target allows for an approval.
  write_seed(t, "approval", ordered_json{{"device_approval_required", true},
                                         {"approval_id", "a1"},
                                         {"approval_token", "tok"},
                                         {"verification_code", "482913"},
                                         {"expires_in", 120}}.dump());
  write_seed(t, "second_factor", ordered_json{{"mfa_required", true}, {"mfa_challenge_id", "c1"}}.dump());
  write_seed(t, "tokens", ordered_json{{"account_id", fuzz::kAccountId}, {"access_token", "eyJ0.eyJ1.c2ln"},
                                       {"token_type", "DPoP"}}.dump());
  write_seed(t, "recovery", ordered_json{{"account_id", fuzz::kAccountId}, {"user_encrypted_vault_key", nullptr}}.dump());
  // Every member at once: the whole path, KE2 and the envelope included.
  write_seed(t, "whole_login", ordered_json{{"login_session_id", session_id},
                                            {"credential_response", std::string(fuzz::kOpaqueKe2Hex)},
                                            {"account_id", fuzz::kAccountId},
                                            {"access_token", "eyJ0.eyJ1.c2ln"},
                                            {"user_encrypted_vault_key", vault_key_envelope()}}.dump(1));
}

void breach_range_seeds() {
  const std::string t = "breach_range";
  // 35 hex digits: a SHA-1 hash has 40, and a range query sends the first five. Each seed starts
  // with this suffix, followed directly by the answer's text.
  const std::string suffix = "1E4C9B93F3F0682250B6CF8331B7EE68FD8";
  write_seed(t, "listed", suffix + "0018A45C4D1DEF81644B54AB7F969B88D65:1\r\n" + suffix + ":3861493\r\n" +
                              "011053FD0102E94D6AE2F8B83D76FAF94F6:+12\n");
  // The suffix in lower case with blanks around both parts and a count with leading zeros, then an
  // empty line and one without a colon.
  write_seed(t, "lower_case_blanks", suffix + "  1e4c9b93f3f0682250b6cf8331b7ee68fd8 : 007 \n\nnot a line\n");
  // The count is 2^64 - 1, the largest an unsigned 64-bit integer holds.
  write_seed(t, "count_only", suffix + "+18446744073709551615");
}

void service_answers_seeds() {
  const std::string t = "service_answers";
  write_seed(t, "account", with_byte(0, R"({"account_id":"3f9c2a71","display_name":"Conta de demonstração",)"
                                        R"("email":"demo@example.com","mfa":{"enabled":true,"methods":["totp"]}})"));
  write_seed(t, "subscription", with_byte(0, R"({"plan":"FAMILY","seats":5,"status":"ACTIVE","renews_at":null,"price":9.99})"));
  write_seed(t, "detail", with_byte(7, R"({"detail":"Token expirado","code":"token_expired"})"));
  // The doubled backslashes put JSON escapes in the body, so the escape, bell and line break
  // characters appear only once the detail is decoded.
  write_seed(t, "hostile_detail", with_byte(13, "{\"detail\":\"\\u001b]0;owned\\u0007\\r\\n[quelvar-cli] forged\"}"));
  // 0xc3 opens a two-byte UTF-8 sequence that 0x28 cannot continue, so the body is neither JSON
  // nor valid UTF-8.
  write_seed(t, "html", with_byte(14, "<html><body>Bad Gateway \xc3\x28</body></html>"));
  write_seed(t, "cut_short", with_byte(static_cast<char>(0x80), R"({"account_id":)"));
}

}  // namespace

int main() {
  // write_seed creates missing folders, so without this check a run from elsewhere would quietly
  // build a second seed tree there.
  if (!fs::is_directory(kSeeds)) {
    std::cerr << "make_seeds: run from the repository's top folder\n";
    return 1;
  }
  command_line_seeds();
  session_file_seeds();
  device_key_seeds();
  vault_items_seeds();
  record_document_seeds();
  opaque_seeds();
  login_answers_seeds();
  breach_range_seeds();
  service_answers_seeds();
  return 0;
}
