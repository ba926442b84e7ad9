#pragma once
// The command-line grammar: one scanner, driven by each command's option table
// (shell/command_options.h), that turns the arguments (program name removed) into one
// Command with its defaults, or into one Usage error. It checks form only; values are
// validated by the commands.

#include <filesystem>
#include <string>
#include <vector>

#include "core/command.h"
#include "core/result.h"

namespace quelvar {

Result<Command> parse_command_line(const std::vector<std::string>& arguments);

/// $XDG_CONFIG_HOME/quelvar, else $HOME/.config/quelvar, else the relative ".quelvar".
std::filesystem::path default_config_dir();

}  // namespace quelvar
