#pragma once
// handle_request and the answer record. Every request gets exactly one answer, encoded
// as compact JSON with its members in this fixed order:
//   ok, request_id, action, host_version, biometric_available, fido2_hid_bridge_ready,
//   vault_locked, item_count (left out while the vault is locked and for LOCK_NOW),
//   capabilities, message

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/version.h"
#include "host_state.h"
#include "request.h"
#include "result.h"

namespace quelvar_desktop {

inline constexpr std::string_view kHostVersion = QUELVAR_VERSION;

struct NativeHostResponse {
  bool ok = false;
  std::string request_id;
  std::string action;
  std::string host_version{kHostVersion};
  bool biometric_available = false;
  bool fido2_hid_bridge_ready = false;
  bool vault_locked = true;
  std::optional<std::uint64_t> item_count;
  std::vector<std::string> capabilities;
  std::string message;
};

/// The capabilities announced in every successful answer, in order.
const std::vector<std::string>& host_capabilities();

/// Checks the origin, then carries out the action. Never fails: a refused origin or an
/// unknown action is an answer with `ok` false. Only LOCK_NOW changes the state.
NativeHostResponse handle_request(HostState& state, const NativeHostRequest& request);

/// Compact JSON in the fixed member order; a failure is Serialization.
Result<std::string> encode_response(const NativeHostResponse& response);

/// Empties the vault slot, wiping the vault's secrets before its memory is released.
void empty_vault_slot(HostState& state);

}  // namespace quelvar_desktop
