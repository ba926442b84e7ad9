#include "vault/fetch_vault_records.h"

#include "foundation/white_space.h"
#include "core/text.h"
#include "vault/record_crypto.h"
#include "vault/vault_item.h"
#include "vault/vault_items_request.h"

namespace quelvar {
namespace {

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

std::string percent_encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0f];
    }
  }
  return out;
}

}  // namespace

std::string vault_items_path(std::optional<std::string_view> record_type_filter) {
  std::string path = "/v1/vault/items";
  if (!record_type_filter) return path;
  const std::string_view filter = foundation::trim_white_space(*record_type_filter);
  if (filter.empty()) return path;
  // The service judges the value; it is only kept from splitting or ending the query.
  return path + "?record_type=" + percent_encoded(ascii_upper(filter));
}

asio::awaitable<Result<VaultRecords>> fetch_vault_records(
    ApiClient& client, const SessionData& session, const DeviceKey& device_key,
    std::optional<std::string_view> record_type_filter, RecordContent content) {
  // The key is checked before anything is sent, so a damaged session fails even for
  // an empty vault. It lives in a wiping buffer until this call ends.
  auto vault_key = parse_vault_key(session.vault_key_hex.view());
  if (!vault_key) co_return std::move(vault_key).error();

  const std::string path = vault_items_path(record_type_filter);
  auto items = co_await fetch_vault_items(client, path, session.access_token.view(), device_key);
  if (!items) co_return std::move(items).error();
  co_return decrypt_vault_items(std::move(*items), *vault_key, session.account_id, content);
}

}  // namespace quelvar
