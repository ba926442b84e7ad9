/*
 * Declares the login coroutine, which holds command by reference, so command must outlive the
 * await.
 */
#pragma once

#include <asio/awaitable.hpp>

#include "core/command.h"
#include "core/result.h"
#include "foundation/secret_buffer.h"
#include "state/device_key.h"

namespace quelvar {

asio::awaitable<Result<int>> handle_login(const LoginCommand& command, foundation::SecretBuffer session_key, DeviceKey device_key);

}  // namespace quelvar
