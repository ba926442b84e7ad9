// libFuzzer target: the login answers. The input is one 2xx answer body; it is read as
// every answer of the login would read it (start, finish with its approval and
// second-factor gates, tokens, recovery envelope). A start answer's
// credential_response is finished as KE2 against the state of the published test
// vector, and when that authenticates, the answer's user_encrypted_vault_key is opened
// with the key the exchange exported (the seeds carry the vector's KE2 and an
// envelope sealed for it).

#include "api/api_client.h"
#include "auth/login_answers.h"
#include "auth/opaque_client.h"
#include "auth/vault_key_envelope.h"
#include "fuzz_support.h"

using namespace quelvar;

namespace {

void check_category(const CliError& error, ErrorCategory expected, const char* what) {
  fuzz::check(error.category() == expected, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  HttpResponse response;
  response.status = 200;
  response.body = AnswerBuffer(fuzz::as_text(data, size), 0);
  auto answer = read_login_answer(response);
  if (!answer) {
    check_category(answer.error(), ErrorCategory::Network, "an unreadable answer that is not a Network error");
    // The general reader judges the same bytes: only a repeated member it leaves alone.
    if (read_json_response(response).ok())
      fuzz::check(answer.error().message().starts_with("error decoding response body: duplicate field `"),
                  "a login answer refused that the general reader reads, not for a repeated member");
    return 0;
  }
  fuzz::check(read_json_response(response).ok(), "a login answer read that the general reader refuses");

  if (auto gate = device_approval_gate(*answer); !gate) {
    check_category(gate.error(), ErrorCategory::Api, "an approval gate error that is not Api");
  } else if (*gate) {
    fuzz::check((*gate)->expires_in.count() >= 0 && (*gate)->expires_in.count() <= 300, "an approval wait out of bounds");
    (void)device_approval_notice((*gate)->verification_code);
  }
  if (auto challenge = second_factor_challenge(*answer); !challenge)
    check_category(challenge.error(), ErrorCategory::Api, "a second-factor error that is not Api");
  if (auto tokens = login_tokens(*answer); !tokens)
    check_category(tokens.error(), ErrorCategory::Api, "a token error that is not Api");

  std::optional<foundation::SecretBuffer> envelope_key;
  if (auto start = decode_login_start_answer(*answer); !start) {
    check_category(start.error(), ErrorCategory::Network, "a start answer error that is not Network");
  } else if (auto ke2 = decode_credential_response(start->credential_response); ke2) {
    auto keys = finish_opaque_login(fuzz::opaque_state(), *ke2, fuzz::opaque_suite());
    if (keys) envelope_key = derive_envelope_key(keys->export_key.span());
  }

  auto recovery = decode_recovery_envelope_answer(*answer);
  if (!recovery) {
    check_category(recovery.error(), ErrorCategory::Network, "a recovery answer error that is not Network");
  } else if (recovery->user_encrypted_vault_key) {
    const foundation::SecretBuffer key = envelope_key ? std::move(*envelope_key) : foundation::SecretBuffer(32);
    auto vault_key = open_vault_key_envelope(*recovery->user_encrypted_vault_key, key);
    if (vault_key) fuzz::check(vault_key->size() == 32, "a vault key that is not 32 bytes");
    else check_category(vault_key.error(), ErrorCategory::Crypto, "an envelope error that is not Crypto");
  }
  return 0;
}
