/*
 * Checks which source each credential comes from, how its text is cleaned and which error a bad
 * source gives. The first two tests run tables of cases against a fake console that also counts
 * reads of standard input and keeps what was written to standard error. The last test drives the
 * bounded reader through a real pipe filled by a second thread, with inputs at and just past the
 * limit.
 */
#include "auth/credential_input.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include <asio/connect_pipe.hpp>
#include <asio/io_context.hpp>
#include <asio/readable_pipe.hpp>
#include <asio/write.hpp>
#include <asio/writable_pipe.hpp>

namespace quelvar {
namespace {

// A console whose environment, standard input and terminal status are set by the
// test, and which records what it was asked to do.
struct FakeConsole {
  std::map<std::string, std::string> variables;
  std::string stdin_text;
  bool terminal = false;
  // Counts calls to both readers, so a test can show that standard input was left alone.
  int stdin_reads = 0;
  std::string stderr_text;

  // The lambdas capture this, so the fake must outlive the console and stay where it is while the
  // console is in use.
  CredentialConsole console() {
    return {
        .environment = [this](const std::string& name) -> std::optional<foundation::SecretString> {
          const auto found = variables.find(name);
          if (found == variables.end()) return std::nullopt;
          return foundation::SecretString(std::string_view(found->second));
        },
        .stdin_is_terminal = [this] { return terminal; },
        .read_all_stdin = [this]() -> Result<foundation::SecretString> {
          ++stdin_reads;
          return foundation::SecretString(std::string_view(stdin_text));
        },
        .read_stdin_line = [this]() -> Result<foundation::SecretString> {
          ++stdin_reads;
          const auto end = stdin_text.find('\n');
          // Keeps the line feed, as the real reader does: for "a\nb" the feed is at 1 and the
          // first 2 characters are returned. With no feed, npos takes the whole text. The text is
          // not consumed, so a second call would give the same line.
          return foundation::SecretString(std::string_view(stdin_text).substr(0, end == std::string::npos ? end : end + 1));
        },
        .write_stderr = [this](std::string_view text) { stderr_text += text; },
    };
  }
};

// A set value means success with exactly that text, and the other two members are then ignored.
// Without a value the call must fail with this category and message.
struct Expected {
  std::optional<std::string> value;
  ErrorCategory category = ErrorCategory::Usage;
  std::string message = {};
};

// A failed ASSERT leaves this function but not the loop that called it, so the remaining cases of
// a table still run; what names the case in the output.
void expect(const Result<foundation::SecretString>& result, const Expected& expected, const std::string& what) {
  if (expected.value) {
    // The streamed part is evaluated only if the assertion fails, so error() is not called on a
    // successful result.
    ASSERT_TRUE(result.ok()) << what << ": " << result.error().message();
    EXPECT_EQ(result->view(), *expected.value) << what;
  } else {
    ASSERT_FALSE(result.ok()) << what;
    EXPECT_EQ(result.error().category(), expected.category) << what;
    EXPECT_EQ(result.error().message(), expected.message) << what;
  }
}

TEST(CredentialInput, MasterPassword) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> variables;
    std::string stdin_text;
    std::optional<std::string> env;
    bool from_stdin;
    Expected expected;
  };
  // Blanks are kept from both sources, while trailing CR and LF are removed from standard input in
  // whatever order they come. In the last encoding case \xc3 needs a continuation byte and "(" is
  // not one.
  const Case cases[] = {
      {"variable kept exactly", {{"PW", "  senha com brancos  "}}, "", "PW", false, {"  senha com brancos  "}},
      {"only blanks is a password", {{"PW", "   "}}, "", "PW", false, {"   "}},
      {"variable unset", {}, "", "PW", false, {{}, ErrorCategory::Config, "Variável 'PW' não definida no ambiente"}},
      {"variable not UTF-8", {{"PW", "\xff"}}, "", "PW", false,
       {{}, ErrorCategory::Config, "Variável 'PW' não definida no ambiente"}},
      {"variable empty", {{"PW", ""}}, "", "PW", false, {{}, ErrorCategory::Config, "Variável 'PW' está vazia"}},
      {"variable wins over stdin", {{"PW", "env"}}, "stdin\n", "PW", true, {"env"}},
      {"stdin CRLF", {}, "senha\r\n", {}, true, {"senha"}},
      {"stdin many line breaks, blanks kept", {}, " senha \n\r\n\r", {}, true, {" senha "}},
      {"stdin inner line break kept", {}, "a\nb\n", {}, true, {"a\nb"}},
      {"stdin only line breaks", {}, "\r\n\n", {}, true,
       {{}, ErrorCategory::Config, "Senha vazia recebida via stdin"}},
      {"stdin empty", {}, "", {}, true, {{}, ErrorCategory::Config, "Senha vazia recebida via stdin"}},
      {"stdin not UTF-8", {}, "\xc3(\n", {}, true, {{}, ErrorCategory::Io, "stream did not contain valid UTF-8"}},
      {"no source", {}, "", {}, false, {{}, ErrorCategory::Usage, "Fonte de senha não informada"}},
  };
  for (const auto& c : cases) {
    FakeConsole fake;
    fake.variables = c.variables;
    fake.stdin_text = c.stdin_text;
    expect(read_master_password(c.env, c.from_stdin, fake.console()), c.expected, c.what);
    if (c.env) {
      // Holds for the failing variables too, and for the case where standard input was also
      // requested.
      EXPECT_EQ(fake.stdin_reads, 0) << c.what;
    }
  }
}

TEST(CredentialInput, SecondFactorCode) {
  const std::string not_interactive =
      "Conta possui 2FA ativo; informe --mfa-code <CÓDIGO>, --mfa-code-env <VAR> ou execute em terminal interativo.";
  struct Case {
    const char* what;
    std::optional<std::string> code;
    std::optional<std::string> env;
    std::map<std::string, std::string> variables;
    bool terminal;
    std::string stdin_text;
    Expected expected;
    // Whether the prompt must be written and one line read; true also for cases where the typed
    // code is then refused.
    bool prompted;
  };
  // Several cases set up a later source that would work, to show that it is not used: the blank
  // option has a terminal available, and the case without a terminal has a code waiting on
  // standard input.
  const Case cases[] = {
      {"option trimmed", " 123456 \t", {}, {}, false, "", {"123456"}, false},
      {"option wins over variable", "111111", "CODE", {{"CODE", "222222"}}, true, "", {"111111"}, false},
      {"option blank", "  ", {}, {}, true, "", {{}, ErrorCategory::Usage, "--mfa-code está vazio"}, false},
      {"variable trimmed", {}, "CODE", {{"CODE", "\tABCD-EFGH\n"}}, false, "", {"ABCD-EFGH"}, false},
      {"variable blank", {}, "CODE", {{"CODE", "   "}}, false, "",
       {{}, ErrorCategory::Config, "Variável 'CODE' está vazia"}, false},
      {"variable unset", {}, "CODE", {}, true, "",
       {{}, ErrorCategory::Config, "Variável 'CODE' não definida no ambiente"}, false},
      {"prompt reads one line", {}, {}, {}, true, " 654321\r\nrest\n", {"654321"}, true},
      {"prompt end of input", {}, {}, {}, true, "", {{}, ErrorCategory::Usage, "Código 2FA vazio"}, true},
      {"prompt blank line", {}, {}, {}, true, " \n", {{}, ErrorCategory::Usage, "Código 2FA vazio"}, true},
      {"prompt not UTF-8", {}, {}, {}, true, "\xff\n", {{}, ErrorCategory::Io, "stream did not contain valid UTF-8"},
       true},
      {"not a terminal", {}, {}, {}, false, "123456\n", {{}, ErrorCategory::Usage, not_interactive}, false},
  };
  for (const auto& c : cases) {
    FakeConsole fake;
    fake.variables = c.variables;
    fake.stdin_text = c.stdin_text;
    fake.terminal = c.terminal;
    expect(read_second_factor_code(c.code, c.env, fake.console()), c.expected, c.what);
    EXPECT_EQ(fake.stderr_text, c.prompted ? std::string(kSecondFactorPrompt) : "") << c.what;
    EXPECT_EQ(fake.stdin_reads, c.prompted ? 1 : 0) << c.what;
  }
}

// Feeds input through a pipe from another thread (a pipe holds less than the bound)
// and reads it back the way standard input is read. What the reader leaves is drained
// afterwards, so the writer always ends.
Result<foundation::SecretString> read_through_pipe(const std::string& input, bool line) {
  // Never run: the pipe operations here are blocking calls, and the context serves just to
  // construct the two ends.
  asio::io_context context;
  asio::readable_pipe reading(context);
  asio::writable_pipe writing(context);
  asio::error_code error;
  asio::connect_pipe(reading, writing, error);
  if (error) return CliError::io(error.message());
  // Captures input and writing by reference, which holds because the thread is joined before this
  // function returns.
  std::thread writer([&] {
    asio::error_code ignored;
    asio::write(writing, asio::buffer(input), ignored);
    // Closing the write end is what lets the reader see the end of input; otherwise its next read
    // would wait for more bytes.
    writing.close(ignored);
  });
  auto read = read_bounded_input(
      [&reading](std::span<std::uint8_t> into) -> Result<std::size_t> {
        asio::error_code failure;
        const std::size_t n = reading.read_some(asio::buffer(into.data(), into.size()), failure);
        // A closed write end shows up as either of these errors depending on the platform; both
        // become the 0 that read_bounded_input takes as the end.
        if (failure == asio::error::eof || failure == asio::error::broken_pipe) return std::size_t{0};
        if (failure) return CliError::io(failure.message());
        return n;
      },
      line);
  // error is still clear from connect_pipe, since the reader above reports into its own failure
  // variable, so draining starts and goes on until a read fails. If the reader stopped early, the
  // writer could be blocked on a full pipe and the join would not return.
  char rest[4096];
  while (!error) reading.read_some(asio::buffer(rest), error);
  writer.join();
  return read;
}

TEST(CredentialInput, StandardInputIsReadUpToItsBound) {
  // The number is spelled out here, while the inputs use kStandardInputLimit, so changing the
  // limit means changing this text too.
  const std::string limit_error = "Entrada padrão excede o limite de 65536 bytes";
  const std::string full(kStandardInputLimit, 'p');
  // 65535 characters and a line feed make exactly 65536 bytes, which shows that the feed counts
  // towards the bound.
  const std::string full_line = std::string(kStandardInputLimit - 1, 'c') + "\n";
  struct Case {
    const char* what;
    std::string input;
    bool line;
    Expected expected;
  };
  // In the line that is one past the bound, 65535 + 2 characters precede the feed, so the 65537th
  // byte is refused before the feed is reached. The fourth case passes although more input
  // follows, because reading stops at the feed.
  const Case cases[] = {
      {"whole input at the bound", full, false, {full}},
      {"whole input one past it", full + "\n", false, {std::nullopt, ErrorCategory::Config, limit_error}},
      {"a line at the bound", full_line + "more", true, {full_line}},
      {"a line one past it", full_line.substr(0, kStandardInputLimit - 1) + "cc\n", true,
       {std::nullopt, ErrorCategory::Config, limit_error}},
      {"a line with no end past it", std::string(200'000, 'x'), true,
       {std::nullopt, ErrorCategory::Config, limit_error}},
  };
  for (const Case& c : cases) expect(read_through_pipe(c.input, c.line), c.expected, c.what);
}

}  // namespace
}  // namespace quelvar
