/*
 * Compares the packaged shell completions and the manual page with the option tables, so that
 * neither side can change alone. Each completion test extracts the options a script offers for a
 * command and requires the same set as documented_commands() gives, so a leftover option fails as
 * well as a missing one. The manual page is only searched for each name. The last test looks at
 * the tables themselves. Extraction relies on the layout of the scripts, so reformatting them can
 * fail a test with no option changed.
 */
#include "shell/command_options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "foundation/version.h"

namespace quelvar {
namespace {

using OptionNames = std::set<std::string>;

// A file that cannot be opened is reported by name and read as empty text; the check does not stop
// the test.
std::string read_packaging_file(const std::string& name) {
  std::ifstream in(std::string(QUELVAR_PACKAGING_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first word of a command ("device" for "device init"): the completions branch on it.
std::string first_word(std::string_view words) { return std::string(words.substr(0, words.find(' '))); }

// An alias counts as an option of its own here, so the completions and the manual page must carry
// both names.
OptionNames names_of(const DocumentedCommand& command) {
  OptionNames names;
  for (const DocumentedOption& option : command.options) {
    names.emplace(option.name);
    if (!option.alias.empty()) names.emplace(option.alias);
  }
  return names;
}

// The text of one branch of a shell "case": from "    word)" to its ";;".
std::string case_branch(const std::string& script, const std::string& word) {
  // The line break and the four spaces tie the match to a branch label at that indentation, not to
  // the word elsewhere in the script. An absent branch gives empty text, which the callers assert
  // against. If no ";;" follows, the text runs to the end of the script.
  const std::size_t start = script.find("\n    " + word + ")");
  if (start == std::string::npos) return {};
  return script.substr(start, script.find(";;", start) - start);
}

// The first capture group of the pattern must be the whole name with its dashes, as that is what
// gets compared with the tables.
OptionNames options_in(const std::string& text, const std::regex& pattern) {
  OptionNames names;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
    names.insert((*it)[1]);
  return names;
}

TEST(CommandOptions, BashCompletionOffersEachCommandsOptions) {
  const std::string script = read_packaging_file("completions/quelvar.bash");
  const std::regex option(R"((--[a-z][a-z0-9-]*))");
  for (const DocumentedCommand& command : documented_commands()) {
    const std::string branch = case_branch(script, first_word(command.words));
    const std::size_t list = branch.find("options=\"");
    ASSERT_NE(list, std::string::npos) << command.words;
    // The opening text options=" is 9 characters long, so the search for the closing quote starts
    // just past it. Starting at list would find the opening quote instead.
    const std::string offered = branch.substr(list, branch.find('"', list + 9) - list);
    EXPECT_EQ(options_in(offered, option), names_of(command)) << command.words;
  }
}

TEST(CommandOptions, ZshCompletionOffersEachCommandsOptions) {
  const std::string script = read_packaging_file("completions/_quelvar");
  const std::regex option(R"('\*?(--[a-z][a-z0-9-]*)\[)");
  // The session options are written once in the zsh script, on a single line, and the branches
  // refer to them as $session. They are read from that line alone and added to each branch that
  // uses the name.
  const std::size_t session_line = script.find("local -a session=");
  const OptionNames session =
      options_in(script.substr(session_line, script.find('\n', session_line) - session_line), option);
  for (const DocumentedCommand& command : documented_commands()) {
    const std::string branch = case_branch(script, first_word(command.words));
    ASSERT_FALSE(branch.empty()) << command.words;
    OptionNames offered = options_in(branch, option);
    if (branch.find("$session") != std::string::npos) offered.insert(session.begin(), session.end());
    EXPECT_EQ(offered, names_of(command)) << command.words;
    // An option that may repeat is offered again after use ('*--record').
    for (const DocumentedOption& row : command.options) {
      if (row.repetition == Repetition::Appends) {
        EXPECT_NE(branch.find("'*" + std::string(row.name) + "["), std::string::npos) << row.name;
      }
    }
  }
}

TEST(CommandOptions, FishCompletionOffersEachCommandsOptions) {
  const std::string script = read_packaging_file("completions/quelvar.fish");
  // complete -c quelvar -n "__quelvar_using run share" -l record -x
  const std::regex line(R"rx(__quelvar_using ([a-z ]+)" -l ([a-z][a-z0-9-]*))rx");
  // One line may serve several commands: "run share" with -l record adds --record to both. Fish
  // names the option without its dashes, so they are put back before the comparison.
  std::map<std::string, OptionNames> offered;
  for (auto it = std::sregex_iterator(script.begin(), script.end(), line); it != std::sregex_iterator(); ++it) {
    std::istringstream words((*it)[1].str());
    for (std::string word; words >> word;) offered[word].insert("--" + (*it)[2].str());
  }
  // A command without a line in the script yields an empty set from operator[] and so fails the
  // comparison.
  for (const DocumentedCommand& command : documented_commands())
    EXPECT_EQ(offered[first_word(command.words)], names_of(command)) << command.words;
}

TEST(CommandOptions, ManualPageNamesEveryOptionAndTheVersion) {
  std::string page = read_packaging_file("man/quelvar.1");
  // roff writes a hyphen as "\-".
  page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
  for (const DocumentedCommand& command : documented_commands())
    for (const std::string& name : names_of(command))
      EXPECT_NE(page.find(name), std::string::npos) << command.words << " " << name;
  // The version macro is a string literal joined at compile time, so the page must contain
  // "quelvar", a space and the current version inside double quotes.
  EXPECT_NE(page.find("\"quelvar " QUELVAR_VERSION "\""), std::string::npos);
}

// A row states its arity and its field separately, and the compiler accepts a mismatch, such as a
// Value row holding a FlagField. This test catches it.
TEST(CommandOptions, EveryRowIsAFlagExactlyWhenItsFieldIsABoolean) {
  const auto check = []<class C>(std::span<const OptionRow<C>> table) {
    for (const OptionRow<C>& row : table)
      EXPECT_EQ(row.arity == OptionArity::Flag, std::holds_alternative<FlagField<C>>(row.field)) << row.name;
  };
  // These calls are written out by hand, unlike the tests above, which go through
  // documented_commands(). A new command needs its own line here.
  check(option_table<DeviceInitCommand>());
  check(option_table<LoginCommand>());
  check(option_table<StatusCommand>());
  check(option_table<LockCommand>());
  check(option_table<ListCommand>());
  check(option_table<GetCommand>());
  check(option_table<RunCommand>());
  check(option_table<ShareCreateCommand>());
  check(option_table<AuditCommand>());
  check(option_table<InjectCommand>());
}

}  // namespace
}  // namespace quelvar
