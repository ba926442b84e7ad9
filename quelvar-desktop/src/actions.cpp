#include "actions.h"

#include <nlohmann/json.hpp>

#include "foundation/protocol_values.h"
#include "unicode_text.h"

namespace quelvar_desktop {
namespace {

constexpr std::string_view kHostActiveMessage =
    "QUELVAR Native Host ativo (IPC binário 32-bit LE validado)";
constexpr std::string_view kBridgeReadyMessage =
    "Ponte FIDO2 CTAP2 / Biometria pronta sob consentimento explícito";
constexpr std::string_view kVaultLockedMessage = "Cofre desktop bloqueado em RAM";
constexpr std::string_view kVaultUnlockedMessage = "Cofre desktop desbloqueado em RAM";
constexpr std::string_view kLockedNowMessage =
    "Chaves e cofre do processo nativo zeroizados com sucesso";
constexpr std::string_view kUnknownActionMessage = "Ação Native Messaging desconhecida";

// What the slot looks like in an answer: locked flag and, when unlocked, the count.
void describe_vault(const HostState& state, NativeHostResponse& response) {
  response.vault_locked = state.vault == nullptr;
  if (state.vault) response.item_count = state.vault->items.size();
}

}  // namespace

const std::vector<std::string>& host_capabilities() {
  static const std::vector<std::string> capabilities(quelvar::foundation::kHostCapabilities.begin(),
                                                     quelvar::foundation::kHostCapabilities.end());
  return capabilities;
}

void empty_vault_slot(HostState& state) {
  // DesktopVault's destructor wipes both secrets before its members free anything.
  state.vault.reset();
}

NativeHostResponse handle_request(HostState& state, const NativeHostRequest& request) {
  NativeHostResponse response;
  response.request_id = request.request_id;
  response.action = request.action;

  // The origin decides before the action is even looked at: a refused caller cannot
  // lock the vault either.
  if (auto accepted = check_origin(state, request); !accepted) {
    response.vault_locked = state.vault == nullptr;
    response.message = accepted.error().display();
    return response;
  }

  const std::string name = to_upper_full(trim_white_space(request.action));
  std::string_view message;
  if (name == "PING" || name == "HANDSHAKE") {
    message = kHostActiveMessage;
  } else if (name == "BIOMETRIC_STATUS" || name == "FIDO2_STATUS") {
    message = kBridgeReadyMessage;
  } else if (name == "VAULT_STATUS") {
    message = state.vault ? kVaultUnlockedMessage : kVaultLockedMessage;
  } else if (name == "LOCK_NOW") {
    empty_vault_slot(state);
    message = kLockedNowMessage;
  } else {
    describe_vault(state, response);
    response.message = kUnknownActionMessage;
    return response;
  }

  response.ok = true;
  response.biometric_available = quelvar::foundation::kHostReadinessFlags;
  response.fido2_hid_bridge_ready = quelvar::foundation::kHostReadinessFlags;
  describe_vault(state, response);
  response.capabilities = host_capabilities();
  response.message = message;
  return response;
}

Result<std::string> encode_response(const NativeHostResponse& response) {
  // ordered_json keeps the members in insertion order, which is the wire order.
  nlohmann::ordered_json document;
  document["ok"] = response.ok;
  document["request_id"] = response.request_id;
  document["action"] = response.action;
  document["host_version"] = response.host_version;
  document["biometric_available"] = response.biometric_available;
  document["fido2_hid_bridge_ready"] = response.fido2_hid_bridge_ready;
  document["vault_locked"] = response.vault_locked;
  if (response.item_count) document["item_count"] = *response.item_count;
  document["capabilities"] = response.capabilities;
  document["message"] = response.message;
  try {
    // Strict: text that is not UTF-8 is reported, never sent altered.
    return document.dump();
  } catch (const nlohmann::json::exception& error) {
    return HostError::serialization(error.what());
  }
}

}  // namespace quelvar_desktop
