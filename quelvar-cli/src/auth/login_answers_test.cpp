/*
 * Exercises the readers of login answers on literal JSON text, with no network or console
 * involved. Bodies go through read_login_answer_body, and the resulting LoginAnswer is handed to
 * the gate, challenge, token, start or recovery decoder under test. The error tables pin both
 * category and wording: Network where a body cannot be decoded, Api where a login answer lacks a
 * member that its own flags or the tokens call for. The tests share no state, so their order does
 * not matter.
 */
#include "auth/login_answers.h"

#include <gtest/gtest.h>

namespace quelvar {
namespace {

// A login answer read from text, as the exchange reads every answer.
LoginAnswer answer_of(const std::string& text) {
  // Callers pass only bodies that the reader accepts, because the dereference below needs a value.
  // Refused bodies are tested by calling read_login_answer_body directly.
  auto answer = read_login_answer_body(text);
  EXPECT_TRUE(answer.ok()) << text;
  return std::move(*answer);
}

// The approval answer with one more member (text of the form "\"name\":value").
LoginAnswer approval_with(const char* member_text) {
  // The closing brace is left off so that one more member can be appended. An empty member_text
  // adds no comma either, which keeps the text valid JSON.
  std::string text = R"({"device_approval_required":true,"approval_id":"a1","approval_token":"t1")";
  if (*member_text) text += std::string(",") + member_text;
  return answer_of(text + "}");
}

TEST(LoginAnswers, ApprovalWaitTakesOnlyWholeNumbersBelowTheLimit) {
  struct Case {
    const char* member;
    long seconds;
  };
  // 0 and 299 are kept as given, while the other rows end at 300 seconds: 1000 is cut down to it,
  // and -5, 2.5, the text "30" and an absent member fall back to it. 18446744073709551615 is the
  // largest unsigned 64-bit value; converted to a signed type before the comparison it would turn
  // into -1.
  const Case cases[] = {{R"("expires_in":0)", 0},     {R"("expires_in":299)", 299},
                        {R"("expires_in":300)", 300}, {R"("expires_in":1000)", 300},
                        {R"("expires_in":-5)", 300},  {R"("expires_in":2.5)", 300},
                        {R"("expires_in":"30")", 300}, {"", 300},
                        {R"("expires_in":18446744073709551615)", 300}};
  for (const auto& c : cases) {
    // An unusable expires_in must not fail the gate, only change the wait.
    auto gate = device_approval_gate(approval_with(c.member));
    ASSERT_TRUE(gate.ok() && gate->has_value()) << c.member;
    EXPECT_EQ((*gate)->expires_in.count(), c.seconds) << c.member;
  }
}

TEST(LoginAnswers, ApprovalNoticeShowsAHostileCodeAsOneHarmlessLine) {
  // A code that would retitle the window and forge a line of its own.
  EXPECT_EQ(device_approval_notice("\x1b]0;x\x07" "1\r\n[quelvar-cli] falso"),
            "[QUELVAR] Aprovação pré-login de novo dispositivo necessária! Código SAS: "
            "\\u001b]0;x\\u00071\\u000d\\u000a[quelvar-cli] falso — aprove em Dispositivos & Sessões no Web Vault.\n");
  // Of 5000 digits 1000 are shown, followed by an ellipsis, and the instruction after the code
  // survives the cut.
  EXPECT_EQ(device_approval_notice(std::string(5000, '7')),
            "[QUELVAR] Aprovação pré-login de novo dispositivo necessária! Código SAS: " + std::string(1000, '7') +
                "… — aprove em Dispositivos & Sessões no Web Vault.\n");
}

TEST(LoginAnswers, ApprovalGateFields) {
  auto gate = device_approval_gate(approval_with(R"("verification_code":"482913")"));
  EXPECT_EQ((*gate)->approval_id, "a1");
  EXPECT_EQ((*gate)->approval_token.view(), "t1");
  EXPECT_EQ((*gate)->verification_code, "482913");
  // A number is not converted to text: 482913 without quotes gives the placeholder, yet the gate
  // still stands, since only approval_id and approval_token are required.
  EXPECT_EQ((*device_approval_gate(approval_with(R"("verification_code":482913)")))->verification_code, "------");
  EXPECT_EQ(device_approval_notice("482913"),
            "[QUELVAR] Aprovação pré-login de novo dispositivo necessária! Código SAS: 482913 — aprove em "
            "Dispositivos & Sessões no Web Vault.\n");

  // The flag counts only as the JSON value true in a top-level object. The text "true", an array
  // around such an object and null all mean no gate, which is a success holding an empty optional,
  // not an error.
  for (const char* off : {R"({})", R"({"device_approval_required":false})", R"({"device_approval_required":"true"})",
                          R"([{"device_approval_required":true}])", R"(null)"}) {
    auto none = device_approval_gate(answer_of(off));
    ASSERT_TRUE(none.ok()) << off;
    EXPECT_FALSE(none->has_value()) << off;
  }
}

TEST(LoginAnswers, MissingMembersAreApiErrors) {
  struct Case {
    std::string answer;
    std::string message;
  };
  // A member of the wrong type counts as missing, as approval_token 7 and the null
  // mfa_challenge_id show. The array [1,2] has no members, so it raises neither gate nor challenge
  // and fails at account_id, the first one login_tokens needs.
  const Case cases[] = {
      {(R"({"device_approval_required":true,"approval_token":"t"})"),
       "Resposta login/finish com device_approval_required sem approval_id"},
      {(R"({"device_approval_required":true,"approval_id":"a","approval_token":7})"),
       "Resposta login/finish com device_approval_required sem approval_token"},
      {(R"({"mfa_required":true,"mfa_challenge_id":null})"),
       "Resposta login/finish com mfa_required=true sem mfa_challenge_id"},
      {(R"([1,2])"), "Resposta login/finish sem account_id"},
      {(R"({"account_id":"acc"})"), "Resposta login/finish sem access_token"},
  };
  for (const auto& c : cases) {
    Result<void> outcome;
    // Same order as in login_exchange: gate, challenge, tokens. The first error is kept, and a row
    // that passed all three would leave outcome unassigned.
    if (auto gate = device_approval_gate(answer_of(c.answer)); !gate) outcome = std::move(gate).error();
    else if (auto challenge = second_factor_challenge(answer_of(c.answer)); !challenge) outcome = std::move(challenge).error();
    else if (auto tokens = login_tokens(answer_of(c.answer)); !tokens) outcome = std::move(tokens).error();
    ASSERT_FALSE(outcome.ok()) << c.answer;
    EXPECT_EQ(outcome.error().category(), ErrorCategory::Api);
    EXPECT_EQ(outcome.error().message(), c.message);
  }
  // login_tokens does not look at mfa_required, so callers must settle the gate and the challenge
  // before they take tokens from an answer.
  auto tokens = login_tokens(answer_of(R"({"account_id":"acc","access_token":"tok","mfa_required":true})"));
  ASSERT_TRUE(tokens.ok());
  EXPECT_EQ(tokens->account_id, "acc");
  EXPECT_EQ(tokens->access_token.view(), "tok");
}

TEST(LoginAnswers, StartAndRecoveryAnswersDecodeOrAreNetworkErrors) {
  auto start = decode_login_start_answer(answer_of(R"({"login_session_id":"s","credential_response":"ab","x":1})"));
  ASSERT_TRUE(start.ok());
  EXPECT_EQ(start->login_session_id, "s");
  EXPECT_EQ(start->credential_response, "ab");

  // A null envelope decodes successfully; login_exchange turns its absence into a Crypto error of
  // its own.
  auto absent = decode_recovery_envelope_answer(answer_of(R"({"account_id":"a","user_encrypted_vault_key":null})"));
  ASSERT_TRUE(absent.ok());
  EXPECT_FALSE(absent->user_encrypted_vault_key);

  struct Case {
    const char* body;
    bool recovery;
    const char* message;
  };
  // The recovery flag picks the decoder. Null is accepted for user_encrypted_vault_key, as above,
  // but false is a type error.
  const Case cases[] = {
      {R"({"login_session_id":"s"})", false, "error decoding response body: missing field `credential_response`"},
      {R"({"login_session_id":1,"credential_response":"ab"})", false,
       "error decoding response body: invalid type: integer `1`, expected a string"},
      {R"([])", false, "error decoding response body: invalid type: sequence, expected struct LoginStartResponseDto"},
      {R"({"user_encrypted_vault_key":"ab"})", true, "error decoding response body: missing field `account_id`"},
      {R"({"account_id":"a","user_encrypted_vault_key":false})", true,
       "error decoding response body: invalid type: boolean `false`, expected a string"},
  };
  for (const auto& c : cases) {
    // Reading must succeed here even for [], because the mismatch is for the decoder to report.
    const LoginAnswer body = answer_of(c.body);
    const CliError error = c.recovery ? decode_recovery_envelope_answer(body).error()
                                      : decode_login_start_answer(body).error();
    EXPECT_EQ(error.category(), ErrorCategory::Network) << c.body;
    EXPECT_EQ(error.message(), c.message) << c.body;
  }

  // A long string where an object belongs: quoted cut at 1,000 characters, counted
  // before quoting, and the rest of the explanation kept.
  const LoginAnswer long_text = answer_of("\"" + std::string(5000, 'x') + "\"");
  EXPECT_EQ(decode_login_start_answer(long_text).error().message(),
            "error decoding response body: invalid type: string \"" + std::string(1000, 'x') +
                "…\", expected struct LoginStartResponseDto");
}

TEST(LoginAnswers, AMemberReadTwiceIsAnUndecodableAnswer) {
  struct Case {
    const char* body;
    const char* duplicate;  // nullptr: accepted
  };
  // A repeat is refused whatever the values are: "00" followed by null fails just like two
  // different tokens, so neither the first nor the last one wins.
  const Case cases[] = {
      {R"({"login_session_id":"s1","credential_response":"ab","login_session_id":"s2"})", "login_session_id"},
      {R"({"account_id":"a","user_encrypted_vault_key":"00","user_encrypted_vault_key":null})",
       "user_encrypted_vault_key"},
      {R"({"account_id":"a","access_token":"t1","access_token":"t2"})", "access_token"},
      {R"({"mfa_required":true,"mfa_challenge_id":"c","mfa_required":false})", "mfa_required"},
      // Members the client does not read, and repeats below the top level, are not its business.
      {R"({"account_id":"a","access_token":"t","extra":1,"extra":2})", nullptr},
      {R"({"account_id":"a","access_token":"t","profile":{"account_id":"x","account_id":"y"}})", nullptr},
  };
  for (const auto& c : cases) {
    auto answer = read_login_answer_body(c.body);
    if (!c.duplicate) {
      EXPECT_TRUE(answer.ok()) << c.body;
      continue;
    }
    ASSERT_FALSE(answer.ok()) << c.body;
    EXPECT_EQ(answer.error().category(), ErrorCategory::Network);
    EXPECT_EQ(answer.error().message(), "error decoding response body: duplicate field `" + std::string(c.duplicate) + "`");
  }
}

}  // namespace
}  // namespace quelvar
