#pragma once
// run_command: runs one parsed command with its preamble and returns its status.

#include <asio/awaitable.hpp>

#include "core/command.h"
#include "core/result.h"

namespace quelvar {

asio::awaitable<Result<int>> run_command(const Command& command);

}  // namespace quelvar
