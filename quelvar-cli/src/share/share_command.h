/*
 * Declares the coroutine that creates one share, prints it and yields 0 or an error.
 */
#pragma once

#include <asio/awaitable.hpp>

#include "core/command.h"
#include "core/result.h"
#include "state/loaded_session.h"

namespace quelvar {

asio::awaitable<Result<int>> handle_share_create(const ShareCreateCommand& command, LoadedSession& loaded);

}  // namespace quelvar
