/*
 * Checks the host's answers as exact JSON text, so a change in member order, wording or escaping
 * fails here even when the data is still right. Requests go through handle_request and
 * encode_response in one step, and the result is compared with the full expected string. The vault
 * slot lives in the HostState passed by reference, so a call sees what earlier calls on the same
 * state did to it. Two further tests leave that path and look at a destroyed vault's raw bytes and
 * at the encoding of invalid text.
 */
#include "actions.h"

#include <gtest/gtest.h>

#include <new>

namespace quelvar_desktop {
namespace {

constexpr const char* kOrigin = "chrome-extension://abcdefghijklmnopabcdefghijklmnop/";
constexpr const char* kCapabilities =
    R"("capabilities":["DPOP_P256","FIDO2_CTAP2","ML_KEM_768","ML_DSA_65","DEVICE_APPROVAL_SAS","SSO_RS256"])";

// Only the launch origin is set, so the vault slot starts empty and requests without an origin of
// their own are accepted.
HostState trusting_state() {
  HostState state;
  state.launch_origin = kOrigin;
  return state;
}

// A failed encoding is recorded and becomes an empty string, so the failed result is never
// dereferenced and the caller's comparison fails as well.
std::string answer(HostState& state, NativeHostRequest request) {
  auto encoded = encode_response(handle_request(state, request));
  EXPECT_TRUE(encoded.ok());
  return encoded.ok() ? *encoded : std::string();
}

// Fits only a locked vault: vault_locked is fixed to true and there is no item_count. The
// arguments are pasted in unescaped, so a caller must pass text already in its JSON form.
std::string ok_answer(std::string_view request_id, std::string_view action,
                      std::string_view message) {
  return R"({"ok":true,"request_id":")" + std::string(request_id) + R"(","action":")" +
         std::string(action) +
         R"(","host_version":"0.1.0","biometric_available":true,"fido2_hid_bridge_ready":true,"vault_locked":true,)" +
         kCapabilities + R"(,"message":")" + std::string(message) + R"("})";
}

TEST(HandleRequest, EachActionsAnswerByteForByte) {
  const std::string active = "QUELVAR Native Host ativo (IPC binário 32-bit LE validado)";
  const std::string bridge = "Ponte FIDO2 CTAP2 / Biometria pronta sob consentimento explícito";
  const std::pair<std::string, std::string> cases[] = {
      {"PING", active},
      {"HANDSHAKE", active},
      {"BIOMETRIC_STATUS", bridge},
      {"FIDO2_STATUS", bridge},
      {"VAULT_STATUS", "Cofre desktop bloqueado em RAM"},
      {"LOCK_NOW", "Chaves e cofre do processo nativo zeroizados com sucesso"},
  };
  HostState state = trusting_state();
  for (const auto& [action, message] : cases) {
    EXPECT_EQ(answer(state, {action, "req-1", std::nullopt}), ok_answer("req-1", action, message));
  }
}

TEST(HandleRequest, ActionNameIsTrimmedAndFullyUpperCasedButEchoedAsSent) {
  const std::string active = "QUELVAR Native Host ativo (IPC binário 32-bit LE validado)";
  HostState state = trusting_state();
  EXPECT_EQ(answer(state, {"ping", "", std::nullopt}), ok_answer("", "ping", active));
  // U+3000, the ideographic space, is trimmed like the blank and the tab. In the echo the tab
  // becomes a JSON escape, while U+3000 stays as raw UTF-8.
  EXPECT_EQ(answer(state, {" \t pInG\u3000", "", std::nullopt}),
            ok_answer("", " \\t pInG\u3000", active));
  // Characters whose upper case is plain Latin: dotless i, long s, the "fi" ligature.
  EXPECT_EQ(answer(state, {"p\u0131ng", "", std::nullopt}), ok_answer("", "p\u0131ng", active));
  EXPECT_EQ(answer(state, {"vault_\u017ftatus", "", std::nullopt}),
            ok_answer("", "vault_\u017ftatus", "Cofre desktop bloqueado em RAM"));
  // One character becomes two here, U+FB01 to FI, so a mapping that keeps the length would miss
  // FIDO2_STATUS.
  EXPECT_EQ(answer(state, {"\ufb01do2_status", "", std::nullopt}),
            ok_answer("", "\ufb01do2_status",
                      "Ponte FIDO2 CTAP2 / Biometria pronta sob consentimento explícito"));
}

// An answer that carries nothing out: not ok, both readiness flags false, no
// capabilities.
std::string refused_answer(std::string_view action, bool vault_locked, std::string_view item_count,
                           std::string_view message, std::string_view request_id = "") {
  // item_count is a whole JSON fragment with its trailing comma, or an empty string when the
  // member is to be left out.
  return R"({"ok":false,"request_id":")" + std::string(request_id) + R"(","action":")" + std::string(action) +
         R"(","host_version":"0.1.0","biometric_available":false,"fido2_hid_bridge_ready":false,"vault_locked":)" +
         (vault_locked ? "true" : "false") + "," + std::string(item_count) + R"("capabilities":[],"message":")" +
         std::string(message) + R"("})";
}

// The two kinds of refusal differ in what they tell: an unknown action on an open vault still
// reports the count of 3, while a refused origin gets only the locked flag.
TEST(HandleRequest, RefusedOriginsAndUnknownActionsAreAnsweredNotFatal) {
  const std::string unknown = "Ação Native Messaging desconhecida";
  const std::string untrusted = "Origem de extensão não autorizada para Native Messaging: ";
  struct Case {
    const char* name;
    bool launched_by_extension;
    std::vector<std::string> vault_items;  // empty: the slot is empty
    NativeHostRequest request;
    std::string answer;
  };
  const Case cases[] = {
      {"unknown action", true, {}, {"OPEN_VAULT", "9", std::nullopt},
       refused_answer("OPEN_VAULT", true, "", unknown, "9")},
      {"unknown action, vault open", true, {"a", "b", "c"}, {"nope", "", std::nullopt},
       refused_answer("nope", false, R"("item_count":3,)", unknown)},
      // The origin decides before the action is looked at: a refused caller cannot
      // lock the vault either.
      {"refused origin", true, {"a", "b"}, {"LOCK_NOW", "", "https://evil.example"},
       refused_answer("LOCK_NOW", false, "", untrusted + "https://evil.example")},
      {"no origin at all", false, {}, {"PING", "", std::nullopt},
       refused_answer("PING", true, "", untrusted + "<missing_origin>")},
  };
  for (const Case& c : cases) {
    HostState state = c.launched_by_extension ? trusting_state() : HostState{};
    if (!c.vault_items.empty()) {
      state.vault = std::make_unique<DesktopVault>();
      state.vault->items = c.vault_items;
    }
    EXPECT_EQ(answer(state, c.request), c.answer) << c.name;
    EXPECT_EQ(state.vault != nullptr, !c.vault_items.empty()) << c.name;  // the slot is untouched
  }
}

TEST(HandleRequest, UnlockedVaultShowsItsItemCountUntilLockNow) {
  HostState state = trusting_state();
  state.vault = std::make_unique<DesktopVault>();
  state.vault->items = {"a", "b", "c"};
  const std::string unlocked_fields =
      R"("biometric_available":true,"fido2_hid_bridge_ready":true,"vault_locked":false,"item_count":3,)";
  EXPECT_EQ(answer(state, {"VAULT_STATUS", "", std::nullopt}),
            R"({"ok":true,"request_id":"","action":"VAULT_STATUS","host_version":"0.1.0",)" +
                unlocked_fields + kCapabilities +
                R"(,"message":"Cofre desktop desbloqueado em RAM"})");
  // Uses the locked form, since the slot is emptied before the answer describes it: the count of 3
  // is already gone.
  const std::string locked = ok_answer("", "LOCK_NOW", "Chaves e cofre do processo nativo zeroizados com sucesso");
  EXPECT_EQ(answer(state, {"LOCK_NOW", "", std::nullopt}), locked);
  EXPECT_EQ(state.vault, nullptr);
  // Locking an empty slot succeeds with the same answer, so a caller may repeat it.
  EXPECT_EQ(answer(state, {"LOCK_NOW", "", std::nullopt}), locked);
}

TEST(DesktopVault, SecretsAreZeroedWhenTheVaultIsDestroyed) {
  // Build the vault in storage we own, so its bytes can be read after destruction.
  alignas(DesktopVault) unsigned char storage[sizeof(DesktopVault)];
  auto* vault = new (storage) DesktopVault;
  // Non-zero patterns are needed because SecretBytes starts out zeroed; without them the checks
  // would pass with no wipe at all.
  std::fill_n(vault->secret_16.data(), 16, 0xA5);
  std::fill_n(vault->secret_64.data(), 64, 0x5A);
  const std::size_t offset_16 = vault->secret_16.data() - storage;
  const std::size_t offset_64 = vault->secret_64.data() - storage;
  // An object made by placement new is destroyed by hand. The destructor body and each SecretBytes
  // destructor both wipe, so the zeros show the end result, not which of them ran.
  vault->~DesktopVault();
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(storage[offset_16 + i], 0) << i;
  for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(storage[offset_64 + i], 0) << i;
}

TEST(EncodeResponse, TextThatIsNotUtf8IsASerializationError) {
  NativeHostResponse response;
  // The byte 0xFF occurs nowhere in valid UTF-8, so the strict dump throws and encode_response
  // turns that into an error.
  response.message = "\xff";
  auto encoded = encode_response(response);
  ASSERT_FALSE(encoded.ok());
  EXPECT_EQ(encoded.error().kind(), HostError::Kind::Serialization);
}

}  // namespace
}  // namespace quelvar_desktop
