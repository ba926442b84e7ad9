// Runs the built quelvar-desktop.exe as a Windows browser would: frames through real
// pipes, both browsers' argument forms, the allow-list from the wide environment.
// Text-mode standard streams would break these: CR LF translation, and Ctrl-Z (0x1A)
// read as end of input.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows_test_process.h"
#include "test_streams.h"

namespace quelvar_desktop {
namespace {

using testing::frame;
using testing::le32;
using testing::ProcessRun;

const std::wstring kChromeOrigin = L"chrome-extension://abcdefghijklmnopabcdefghijklmnop/";

ProcessRun run_host(const std::string& input, const std::wstring& args = kChromeOrigin) {
  return testing::run_process(testing::command_line_of(testing::host_program_path(), args), input);
}

const std::string kFlags =
    R"("host_version":"0.1.0","biometric_available":true,"fido2_hid_bridge_ready":true,"vault_locked":true,)"
    R"("capabilities":["DPOP_P256","FIDO2_CTAP2","ML_KEM_768","ML_DSA_65","DEVICE_APPROVAL_SAS","SSO_RS256"])";

std::string ping_answer(const std::string& request_id, const std::string& action = "PING") {
  return R"({"ok":true,"request_id":")" + request_id + R"(","action":")" + action + R"(",)" + kFlags +
         R"x(,"message":"QUELVAR Native Host ativo (IPC binário 32-bit LE validado)"})x";
}

// `json` padded to exactly `length` bytes with CR LF pairs (and a space if need be).
std::string padded(std::string json, std::size_t length) {
  while (json.size() + 2 <= length) json += "\r\n";
  if (json.size() < length) json += ' ';
  return json;
}

// A PING request of exactly `length` bytes.
std::string ping_request_of_length(std::size_t length, const std::string& request_id) {
  return padded(R"({"action":"PING","request_id":")" + request_id + R"("})", length);
}

TEST(WindowsHostProcess, LengthPrefixesHoldingLineEndsAndCtrlZPassUnchanged) {
  std::string input;
  std::string expected;
  // Requests whose length prefix holds 0x0A, 0x0D or 0x1A, padded with CR LF.
  for (std::uint32_t length : {0x0Au, 0x0Du, 0x1Au, 0x0D0Au, 0x1A0Du}) {
    const std::string request = length < 40 ? padded(R"(["PING"])", length) : ping_request_of_length(length, "r");
    ASSERT_EQ(request.size(), length);
    input += frame(request);
    expected += frame(ping_answer(length < 40 ? "" : "r"));
  }
  // Answers whose length prefix holds those bytes: the request id sets the length.
  const std::size_t base = ping_answer("").size();
  for (std::size_t length : {0x20Au, 0x20Du, 0x21Au}) {
    ASSERT_GT(length, base);
    const std::string id(length - base, 'i');
    input += frame(R"(["PING",")" + id + R"("])");
    expected += frame(ping_answer(id));
  }
  // CR LF between the members and, escaped, inside a string.
  input += frame("{\"action\":\"PING\",\r\n\"request_id\":\"a\\r\\nb\"}\r\n");
  expected += frame(ping_answer("a\\r\\nb"));

  const ProcessRun run = run_host(input);
  EXPECT_EQ(run.exit_code, 0u);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, expected);
}

TEST(WindowsHostProcess, OneMebibyteMessagesAndTheLimit) {
  const std::string largest = ping_request_of_length(1'048'576, "big");
  const ProcessRun accepted = run_host(frame(largest) + frame(R"(["VAULT_STATUS","n"])"));
  EXPECT_EQ(accepted.exit_code, 0u);
  EXPECT_EQ(accepted.out.substr(0, 4 + ping_answer("big").size()), frame(ping_answer("big")));
  EXPECT_NE(accepted.out.find(R"("message":"Cofre desktop bloqueado em RAM"})"), std::string::npos);

  const ProcessRun refused = run_host(le32(1'048'577) + largest);
  EXPECT_EQ(refused.exit_code, 1u);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "Error: FrameTooLarge\n");
}

TEST(WindowsHostProcess, EndOfInputAndTheFatalErrorLine) {
  struct Case {
    const char* name;
    std::string input;
    DWORD exit_code;
    std::string err;
  };
  const Case cases[] = {
      {"empty input", "", 0, ""},
      {"three bytes", std::string("\x1A\x0D\x0A", 3), 0, ""},
      {"length zero", le32(0), 1, "Error: FrameTooLarge\n"},
      {"payload cut short", le32(10) + "12345", 1,
       "Error: Io(\"entrada terminou dentro de um frame: 10 bytes anunciados, 5 recebidos\")\n"},
  };
  for (const Case& c : cases) {
    const ProcessRun run = run_host(c.input);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;  // LF, not CR LF
  }
}

TEST(WindowsHostProcess, ClosedOutputIsAFatalIoError) {
  const ProcessRun run = testing::run_process(
      testing::command_line_of(testing::host_program_path(), kChromeOrigin), frame(R"(["PING"])"), nullptr, true);
  EXPECT_EQ(run.exit_code, 1u);
  EXPECT_TRUE(run.err.starts_with("Error: Io(")) << run.err;
  EXPECT_TRUE(run.err.ends_with(")\n")) << run.err;
}

TEST(WindowsHostProcess, BothBrowsersArgumentForms) {
  const std::string ping = frame(R"(["PING","p"])");
  const std::string refused_prefix = R"("message":"Origem de extensão não autorizada para Native Messaging: )";

  // Chromium family: the origin, then the handle of the calling window.
  const ProcessRun chromium = run_host(ping, kChromeOrigin + L" --parent-window=132456");
  EXPECT_EQ(chromium.exit_code, 0u);
  EXPECT_EQ(chromium.out, frame(ping_answer("p")));

  // Firefox: the manifest's path, then the add-on id. The request names its origin.
  const std::wstring firefox_args = LR"("C:\Program Files\Quelvar\com.quelvar.desktop.firefox.json" desktop@quelvar.com)";
  const ProcessRun without_origin = run_host(ping, firefox_args);
  EXPECT_EQ(without_origin.exit_code, 0u);
  EXPECT_TRUE(without_origin.out.ends_with(refused_prefix + R"(<missing_origin>"})")) << without_origin.out;
  const ProcessRun with_origin =
      run_host(frame(R"({"action":"PING","request_id":"p","origin":"moz-extension://desktop@quelvar.com"})"),
               firefox_args);
  EXPECT_EQ(with_origin.out, frame(ping_answer("p")));
}

// Sets an environment variable for the host started next, and restores it after.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const wchar_t* value) : name_(name) { SetEnvironmentVariableW(name, value); }
  ~ScopedVariable() { SetEnvironmentVariableW(name_, nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const wchar_t* name_;
};

TEST(WindowsHostProcess, AllowListComesFromTheWideEnvironment) {
  const std::string ping = frame(R"(["PING","p"])");
  const std::string refused = R"("message":"Origem de extensão não autorizada para Native Messaging: )";
  {
    ScopedVariable listed(L"QUELVAR_NATIVE_ALLOWED_ORIGINS",
                          L"\u3000moz-extension://x\u00e9, chrome-extension://abcdefghijklmnopabcdefghijklmnop ");
    EXPECT_EQ(run_host(ping).out, frame(ping_answer("p")));
  }
  {
    // Non-ASCII entries arrive intact: the listed origin is accepted.
    ScopedVariable listed(L"QUELVAR_NATIVE_ALLOWED_ORIGINS", L"moz-extension://jo\u00e3o");
    const ProcessRun run = run_host(frame(R"({"action":"PING","origin":"moz-extension://joão"})"), L"");
    EXPECT_TRUE(run.out.substr(4).starts_with(R"({"ok":true,)")) << run.out;
  }
  {
    ScopedVariable unlisted(L"QUELVAR_NATIVE_ALLOWED_ORIGINS", L"moz-extension://x");
    EXPECT_TRUE(run_host(ping).out.ends_with(refused + R"(chrome-extension://abcdefghijklmnopabcdefghijklmnop"})"));
  }
  {
    // A value that is not valid UTF-16 cannot be read as a list: nothing is allowed.
    ScopedVariable unreadable(L"QUELVAR_NATIVE_ALLOWED_ORIGINS",
                              L"chrome-extension://abcdefghijklmnopabcdefghijklmnop,\xD800");
    EXPECT_TRUE(run_host(ping).out.ends_with(refused + R"(chrome-extension://abcdefghijklmnopabcdefghijklmnop"})"));
  }
}

}  // namespace
}  // namespace quelvar_desktop
