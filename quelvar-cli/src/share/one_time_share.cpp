/*
 * Seals a payload under a new key, builds the request that carries the sealed parts, reads the
 * service's answer and formats the link and the printed result. The key leaves SealedShare only
 * through share_link: share_request_body never reads it. A caller therefore seals first, sends the
 * body, and needs the share_id from the answer before it can build the link that share_output_text
 * prints.
 */
#include "share/one_time_share.h"

#include <climits>

#include "foundation/white_space.h"
#include "api/api_client.h"
#include "core/json_member.h"
#include "crypto/codec.h"
#include "crypto/random.h"
#include "crypto/secret_json_text.h"
#include "vault/record_document.h"
#include "core/text.h"

namespace quelvar {
namespace {

// AES-256 takes a key of 256 bits, which is 32 bytes.
constexpr std::size_t kShareKeySize = 32;

// The cipher takes one int-sized update; anything longer is refused as too long
// rather than as a set-up failure.
constexpr std::size_t kLongestPayload = INT_MAX;

// The three members read from the service's answer; anything else in it, and an
// answer that is not an object, is passed over. A member given twice counts once, the
// last time.
struct ShareAnswerMembers {
  JsonMember<std::string> share_id, token, expires_at;
};
// All three are optional to the decoder, even the two that are required, so that read_share_answer
// can report a missing one with its own message.
constexpr foundation::JsonField kShareAnswerFields[] = {
    foundation::value_field<&ShareAnswerMembers::share_id>("share_id", foundation::Need::Optional,
                                                           foundation::Repeat::LastWins),
    foundation::value_field<&ShareAnswerMembers::token>("token", foundation::Need::Optional,
                                                        foundation::Repeat::LastWins),
    foundation::value_field<&ShareAnswerMembers::expires_at>("expires_at", foundation::Need::Optional,
                                                             foundation::Repeat::LastWins),
};
constexpr foundation::JsonShape kShareAnswerShape{.fields = kShareAnswerFields,
                                                  .other_roots = foundation::OtherRoots::Accepted};

}  // namespace

foundation::SecretString record_share_payload(const VaultRecord& record) {
  return dump_json_secret(record_document_json(record));
}

Result<SealedShare> seal_share_payload(std::span<const std::uint8_t> payload) {
  SealedShare sealed;
  sealed.key = random_secret(kShareKeySize);
  fill_random(sealed.nonce);
  // A payload of exactly INT_MAX bytes still passes; an empty one is valid too and gives an empty
  // ciphertext with a tag.
  if (payload.size() > kLongestPayload) return CliError::crypto("Erro ao cifrar payload OTS");
  auto box = aes256gcm_seal(sealed.key.span(), sealed.nonce, as_bytes(kShareLabel), payload);
  if (!box) return CliError::crypto("Erro ao inicializar AES-256-GCM OTS");
  sealed.box = std::move(*box);
  return sealed;
}

nlohmann::json share_request_body(const SealedShare& sealed, std::int16_t max_views, std::int64_t ttl_minutes,
                                  bool device_lock, std::optional<std::string_view> record_id) {
  // This JSON type keeps its members sorted by name, so the order of the assignments below does
  // not affect the text sent.
  nlohmann::json body = nlohmann::json::object();
  body["aad"] = kShareLabel;
  body["auth_tag_b64"] = base64_encode(sealed.box.tag);
  body["device_lock_enabled"] = device_lock;
  body["encrypted_payload_b64"] = base64_encode(sealed.box.ciphertext);
  body["max_views"] = max_views;
  body["nonce_b64"] = base64_encode(sealed.nonce);
  if (record_id) body["record_id"] = *record_id;
  body["ttl_minutes"] = ttl_minutes;
  return body;
}

Result<ShareAnswer> read_share_answer(std::string_view body) {
  ShareAnswerMembers members;
  foundation::JsonDecoder decoder(kShareAnswerShape, &members);
  JsonReadError error;
  if (!decode_json_document(body, decoder, &error)) return undecodable_body(error);
  ShareAnswer read;
  // The type test covers an absent member, a null and a number alike, but lets an empty string
  // through. An answer that is an array also ends here, with no member filled. share_id is tested
  // first, so an answer lacking both names share_id.
  if (!members.share_id.is(foundation::JsonType::String))
    return CliError::api("Resposta /v1/shares/one-time sem share_id");
  read.share_id = members.share_id.view();
  if (!members.token.is(foundation::JsonType::String)) return CliError::api("Resposta /v1/shares/one-time sem token");
  read.token = members.token.view();
  if (members.expires_at.is(foundation::JsonType::String)) read.expires_at = members.expires_at.view();
  return read;
}

std::string normalise_web_base(std::string_view web_base) {
  // Trimming comes first, since a blank after the last slash would hide it from the loop. A base
  // made only of slashes becomes empty.
  web_base = foundation::trim_white_space(web_base);
  while (!web_base.empty() && web_base.back() == '/') web_base.remove_suffix(1);
  return std::string(web_base);
}

foundation::SecretString share_link(std::string_view web_base, std::string_view share_id, const foundation::SecretBuffer& key) {
  const foundation::SecretString encoded_key = base64url_encode_secret(key.span());
  const std::string base = normalise_web_base(web_base);
  foundation::SecretString link;
  // The fixed parts take 10 characters, 7 for "/share/" and 3 for "#k=", so the 16 added cover
  // them and the appends fit in the reserved room.
  link.reserve(base.size() + share_id.size() + encoded_key.size() + 16);
  link.append(base);
  link.append("/share/");
  link.append(share_id);
  link.append("#k=");
  link.append(encoded_key.view());
  return link;
}

foundation::SecretString share_output_text(const ShareAnswer& answer, const foundation::SecretString& link, std::int16_t max_views,
                               bool device_lock) {
  // The ordered type keeps members as they are inserted, so the order of these assignments is the
  // order printed.
  nlohmann::ordered_json out;
  out["share_id"] = answer.share_id;
  out["token"] = answer.token;
  out["share_url"] = std::string(link.view());
  out["max_views"] = max_views;
  out["device_lock_enabled"] = device_lock;
  out["expires_at"] = answer.expires_at;
  foundation::SecretString text = dump_json_secret(out, 2);
  // The tree holds its own copy of the link, key included, outside any secret string. It is wiped
  // once the dump has been made from it.
  foundation::wipe_string(out["share_url"].get_ref<std::string&>());
  text.push_back('\n');
  return text;
}

}  // namespace quelvar
