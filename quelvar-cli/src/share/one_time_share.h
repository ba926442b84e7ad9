#pragma once
// One-time share material. The payload is sealed with AES-256-GCM under a fresh 32-byte
// key and a fresh 12-byte nonce, with the share label as associated data. Only the
// ciphertext, tag and nonce go to the service (POST /v1/shares/one-time); the key
// travels solely in the link's fragment:
//   <web base>/share/<share_id>#k=<key, base64url without padding, 43 characters>
// so the service, which never sees fragments, cannot open the share.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/command.h"
#include "core/result.h"
#include "crypto/aead.h"
#include "foundation/secret_buffer.h"
#include "vault/vault_record.h"

namespace quelvar {

/// Associated data of every share and the `aad` member of its request body.
inline constexpr std::string_view kShareLabel = "quelvar-onetime-share-aad-v1";

struct SealedShare {
  foundation::SecretBuffer key;  // 32 bytes; wiped when released
  std::array<std::uint8_t, kGcmNonceSize> nonce{};
  SealedBox box;
};

struct ShareAnswer {
  std::string share_id;
  std::string token;
  std::string expires_at;  // empty unless the service sent a non-empty string
};

/// The record document as compact JSON with its members sorted by name.
foundation::SecretString record_share_payload(const VaultRecord& record);

/// Draws the key, then the nonce, and seals the payload.
Result<SealedShare> seal_share_payload(std::span<const std::uint8_t> payload);

/// The sorted request body; record_id only when a record is shared.
nlohmann::json share_request_body(const SealedShare& sealed, std::int16_t max_views, std::int64_t ttl_minutes,
                                  bool device_lock, std::optional<std::string_view> record_id);

/// share_id and token (required strings) and expires_at (optional) from the answer's
/// body, read by the rules of every 2xx answer (api/api_client.h).
Result<ShareAnswer> read_share_answer(std::string_view body);

/// The web base with white space trimmed and every trailing "/" removed.
std::string normalise_web_base(std::string_view web_base);

/// The link with the key in its fragment; it holds the key, so it is a secret text.
foundation::SecretString share_link(std::string_view web_base, std::string_view share_id, const foundation::SecretBuffer& key);

/// The printed record, members in their fixed order, as pretty JSON and a line feed.
foundation::SecretString share_output_text(const ShareAnswer& answer, const foundation::SecretString& link, std::int16_t max_views,
                               bool device_lock);

}  // namespace quelvar
