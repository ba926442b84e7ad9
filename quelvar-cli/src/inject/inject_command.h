#pragma once

#include <asio/awaitable.hpp>

#include "core/command.h"
#include "core/result.h"
#include "state/loaded_session.h"

namespace quelvar {

/// Renders a template (--in, or standard input) to standard output or to a new file
/// (--out) made for its owner alone; an existing file only with --force, rewritten in
/// place. Nothing is written unless every reference resolved.
asio::awaitable<Result<int>> handle_inject(const InjectCommand& command, LoadedSession& loaded);

}  // namespace quelvar
