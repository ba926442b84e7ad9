/*
 * Runs parse_command_line on hand-written argument lists and checks the command or the usage error
 * that comes back, then checks how the configuration directory is found. Two helpers carry the
 * parser tests: one reduces a failed parse to its message, the other unwraps a successful parse
 * into the expected command type. The expected messages are exact user-facing text, so rewording
 * an error in the parser or in an option table means changing it here too. The directory tests
 * alter the environment of the whole process, so they run under a fixture that puts it back.
 */
#include "shell/command_line.h"
#include "platform/test_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quelvar {
namespace {

using Args = std::vector<std::string>;

// Gives the message of a failed parse, or "<ok>" if the parse succeeded, so an unexpected success
// shows up as an ordinary text mismatch. The category check is non-fatal, so the message is still
// compared when the category is wrong.
std::string error_of(const Args& args) {
  auto parsed = parse_command_line(args);
  if (parsed) return "<ok>";
  EXPECT_EQ(parsed.error().category(), ErrorCategory::Usage);
  return parsed.error().message();
}

// T is named by the caller and cannot be deduced. The parser's own message is attached to the
// failure, and a wrong alternative is reported by the check before std::get throws on it.
template <class T>
T parse_as(const Args& args) {
  auto parsed = parse_command_line(args);
  EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error().message());
  EXPECT_TRUE(std::holds_alternative<T>(*parsed));
  return std::get<T>(*parsed);
}

TEST(CommandLine, Failures) {
  struct Case {
    Args args;
    std::string message;
  };
  // The scan goes left to right and stops at the first error: "--ttl x --bogus" reports the bad
  // integer, not the unknown flag. A value is taken even if it looks like an option, so in "login
  // --email --password-stdin" the flag becomes the e-mail and the password source is what is
  // missing. Integers must fill the whole argument, with at most one sign and no spaces or hex,
  // and must fit their field: 70000 exceeds the 16-bit limit of 32767, and 9223372036854775808 is
  // one above the 64-bit maximum.
  const Case cases[] = {
      {{"Help"}, "Comando desconhecido: 'Help'. Use --help."},
      {{"-help"}, "Comando desconhecido: '-help'. Use --help."},
      {{"version"}, "Comando desconhecido: 'version'. Use --help."},
      {{""}, "Comando desconhecido: ''. Use --help."},
      {{"device"}, "Uso esperado: quelvar device init [--device-key-file PATH]"},
      {{"device", "create"}, "Uso esperado: quelvar device init [--device-key-file PATH]"},
      {{"device", "init", "--force"}, "Flag desconhecida em device init: --force"},
      {{"device", "init", "--device-key-file"}, "Flag '--device-key-file' exige um valor"},
      {{"share"}, "Uso esperado: quelvar share create ..."},
      {{"share", "list"}, "Uso esperado: quelvar share create ..."},
      {{"login", "--email", "a@b", "--password-env"}, "Flag '--password-env' exige um valor"},
      {{"login", "--email", "--password-stdin"}, "Informe a senha mestra via --password-env VAR ou --password-stdin"},
      {{"login", "--password-stdin"}, "login exige --email <E-MAIL>"},
      {{"login", "--help"}, "Flag desconhecida em login: --help"},
      {{"status", "--json"}, "Flag desconhecida em status: --json"},
      {{"lock", "--session-key-env", "X"}, "Flag desconhecida em lock: --session-key-env"},
      {{"list", "--type"}, "Flag '--type' exige um valor"},
      {{"list", "x"}, "Flag desconhecida em list: x"},
      {{"get"}, "get exige <TÍTULO_OU_ID>"},
      {{"get", "a", "b"}, "Argumento inválido em get: b"},
      {{"get", "a", "-x"}, "Argumento inválido em get: -x"},
      {{"get", "--field"}, "Flag '--field' exige um valor"},
      {{"run"}, "Uso esperado: quelvar run [opções] -- <COMANDO> [ARGS...]"},
      {{"run", "--record", "a"}, "Uso esperado: quelvar run [opções] -- <COMANDO> [ARGS...]"},
      {{"run", "--"}, "Informe o comando a executar após '--'"},
      {{"run", "--prefix"}, "Flag '--prefix' exige um valor"},
      {{"run", "--bogus", "--", "env"}, "Flag desconhecida em run: --bogus"},
      {{"share", "create"}, "Informe exatamente uma origem em share create: --text ou --record"},
      {{"share", "create", "--text", "a", "--record", "b"},
       "Informe exatamente uma origem em share create: --text ou --record"},
      {{"share", "create", "--max-views", "70000", "--text", "a"}, "--max-views deve ser inteiro"},
      {{"share", "create", "--max-views", "1x"}, "--max-views deve ser inteiro"},
      {{"share", "create", "--max-views", "+-1"}, "--max-views deve ser inteiro"},
      {{"share", "create", "--max-views", " 1"}, "--max-views deve ser inteiro"},
      {{"share", "create", "--ttl", ""}, "--ttl deve ser inteiro em minutos"},
      {{"share", "create", "--ttl", "-"}, "--ttl deve ser inteiro em minutos"},
      {{"share", "create", "--ttl", "0x10"}, "--ttl deve ser inteiro em minutos"},
      {{"share", "create", "--ttl", "9223372036854775808"}, "--ttl deve ser inteiro em minutos"},
      {{"share", "create", "--ttl", "x", "--bogus"}, "--ttl deve ser inteiro em minutos"},
      {{"share", "create", "--bogus"}, "Flag desconhecida em share create: --bogus"},
      {{"audit", "--json", "--nope"}, "Flag desconhecida em audit: --nope"},
      {{"run", "--env-file"}, "Flag '--env-file' exige um valor"},
      {{"inject", "--out"}, "Flag '--out' exige um valor"},
      {{"inject", "template.txt"}, "Flag desconhecida em inject: template.txt"},
  };
  // Several cases share one message, so the arguments are printed to tell which one failed.
  for (const auto& c : cases) EXPECT_EQ(error_of(c.args), c.message) << ::testing::PrintToString(c.args);
}

// No arguments at all also means help. Whatever follows a help or version word is not looked at,
// so even "--bogus" raises no error there. The results are dropped because parse_as already checks
// the type.
TEST(CommandLine, HelpAndVersionWinWhateverFollows) {
  for (const Args& args : {Args{}, Args{"help"}, Args{"-h", "--bogus"}, Args{"--help", "login"}})
    parse_as<HelpCommand>(args);
  for (const Args& args : {Args{"-V"}, Args{"--version", "x"}}) parse_as<VersionCommand>(args);
}

// Both names of an option fill one field, so --totp-code 111 followed by --mfa-code 222 leaves
// 222. The two password sources do not exclude each other at this stage: both are kept in the
// command.
TEST(CommandLine, LoginFieldsAndLastWins) {
  const auto login = parse_as<LoginCommand>({"login", "--email", "e@x", "--password-env", "PW", "--password-stdin",
                                             "--totp-code", "111", "--mfa-code", "222", "--totp-env", "T",
                                             "--api-url", "http://localhost:1", "--session-key-env", "K"});
  EXPECT_EQ(login.email, "e@x");
  EXPECT_EQ(login.password_env, "PW");
  EXPECT_TRUE(login.password_stdin);
  EXPECT_EQ(login.mfa_code, "222");
  EXPECT_EQ(login.mfa_code_env, "T");
  EXPECT_EQ(login.api_url, "http://localhost:1");
  EXPECT_EQ(login.session_key_env, "K");
  // With no --api-url given, the default of the command itself stays in place.
  EXPECT_EQ(parse_as<LoginCommand>({"login", "--email", "e", "--password-stdin"}).api_url, "https://api.quelvar.com");
}

// The query may stand before or after the options, because an option takes its value with it: in
// "--field url GitHub", url is consumed and GitHub is left as the query.
TEST(CommandLine, GetPositionalAnywhere) {
  EXPECT_EQ(parse_as<GetCommand>({"get", "--field", "url", "GitHub"}).query, "GitHub");
  const auto get = parse_as<GetCommand>({"get", "GitHub", "--field", "url"});
  EXPECT_EQ(get.field, "url");
  // An empty argument counts as a given query, unlike a missing one, which is an error in the
  // Failures table.
  EXPECT_EQ(parse_as<GetCommand>({"get", ""}).query, "");
  EXPECT_EQ(parse_as<GetCommand>({"get", "x"}).field, "password");
}

// Only the options before "--" belong to run. The first word after it is the program, and the rest
// goes to that program untouched, so the last --record C is not added to records.
TEST(CommandLine, RunTakesEverythingAfterTheSeparator) {
  const auto run = parse_as<RunCommand>({"run", "--record", "A", "--record", "B", "--", "env", "--record", "C"});
  EXPECT_EQ(run.records, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(run.program, "env");
  EXPECT_EQ(run.program_args, (std::vector<std::string>{"--record", "C"}));
  EXPECT_EQ(parse_as<RunCommand>({"run", "--", "env"}).prefix, "");
  // Each repeatable option appends to its own list and keeps the order typed, even with another
  // option in between.
  const auto files = parse_as<RunCommand>({"run", "--env-file", "a.env", "--record", "R", "--env-file", "b.env", "--", "x"});
  EXPECT_EQ(files.env_files, (std::vector<std::string>{"a.env", "b.env"}));
  EXPECT_EQ(files.records, (std::vector<std::string>{"R"}));
}

TEST(CommandLine, InjectOptions) {
  const auto inject = parse_as<InjectCommand>({"inject", "--in", "t", "--out", "o", "--force"});
  EXPECT_EQ(inject.in, "t");
  EXPECT_EQ(inject.out, "o");
  EXPECT_TRUE(inject.force);
  const auto plain = parse_as<InjectCommand>({"inject"});
  // Without options, in and out hold no value at all, which a command can tell apart from an empty
  // path.
  EXPECT_FALSE(plain.in || plain.out || plain.force);
}

// The parser checks the form of an integer, not its sense: -3 views passes here. A single leading
// plus is accepted, so "+0" gives 0, and "-v" is a valid text because it stands where a value is
// due.
TEST(CommandLine, ShareCreateIntegers) {
  const auto share = parse_as<ShareCreateCommand>({"share", "create", "--text", "-v", "--max-views", "-3", "--ttl", "+0"});
  EXPECT_EQ(share.text, "-v");
  EXPECT_EQ(share.max_views, -3);
  EXPECT_EQ(share.ttl_minutes, 0);
  const auto defaults = parse_as<ShareCreateCommand>({"share", "create", "--record", "r", "--max-views", "32767"});
  EXPECT_EQ(defaults.max_views, 32767);
  EXPECT_EQ(defaults.ttl_minutes, 60);
  EXPECT_FALSE(defaults.device_lock);
}

// A flag stores a fixed value rather than toggling, so --no-hibp given twice still leaves hibp
// false.
TEST(CommandLine, AuditFlagsMayRepeat) {
  const auto audit = parse_as<AuditCommand>({"audit", "--no-hibp", "--no-hibp", "--json"});
  EXPECT_FALSE(audit.hibp);
  EXPECT_TRUE(audit.json);
  EXPECT_FALSE(audit.save_summary);
}

class ConfigDir : public ::testing::Test {
 protected:
  // The values are copied into strings, since the pointer from getenv may not survive a later
  // change of the environment. A variable that was not set leaves no entry.
  void SetUp() override {
    for (const char* name : {"XDG_CONFIG_HOME", "HOME"})
      if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
  }
  // Both variables are cleared first, so one that was unset before the test ends up unset again
  // and the saved ones are then put back.
  void TearDown() override {
    platform::unset_test_variable("XDG_CONFIG_HOME");
    platform::unset_test_variable("HOME");
    for (const auto& [name, value] : saved_) platform::set_test_variable(name.c_str(), value.c_str());
  }
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(ConfigDir, Resolution) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  // A null pointer stands for an unset variable. A value made only of whitespace, Unicode spaces
  // included, is passed over like an unset one, and so is one that is not valid UTF-8, such as the
  // lone byte 0xff. A usable value is not trimmed: "/x " keeps its trailing space in the result.
  const Case cases[] = {
      {"/x", "/h", "/x/quelvar"},
      {"   ", "/h", "/h/.config/quelvar"},
      {"/x ", nullptr, "/x /quelvar"},
      {nullptr, "/h", "/h/.config/quelvar"},
      {"", "", ".quelvar"},
      {nullptr, nullptr, ".quelvar"},
      {"\xff", nullptr, ".quelvar"},
      {"\xc2\xa0\xe3\x80\x80", "/h", "/h/.config/quelvar"},  // no-break and ideographic space
      {nullptr, "\xe2\x80\xa8\xc2\x85", ".quelvar"},          // line separator, next line
  };
  for (const auto& c : cases) {
    // Null must unset the variable instead of storing an empty string, or the unset and empty
    // cases would become the same test.
    c.xdg ? platform::set_test_variable("XDG_CONFIG_HOME", c.xdg) : platform::unset_test_variable("XDG_CONFIG_HOME");
    c.home ? platform::set_test_variable("HOME", c.home) : platform::unset_test_variable("HOME");
    EXPECT_EQ(default_config_dir(), c.expected) << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
  }
  // The default file paths of the commands follow the same directory: with XDG_CONFIG_HOME at /d,
  // both land under /d/quelvar.
  platform::set_test_variable("XDG_CONFIG_HOME", "/d");
  EXPECT_EQ(parse_as<StatusCommand>({"status"}).session_file, "/d/quelvar/session.qvcs1");
  EXPECT_EQ(parse_as<DeviceInitCommand>({"device", "init"}).device_key_file, "/d/quelvar/device.key");
}

}  // namespace
}  // namespace quelvar
