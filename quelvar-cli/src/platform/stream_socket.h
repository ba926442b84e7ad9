#pragma once
// The sockets the HTTP client connects through. They are opened here, by the runtime
// that watches them, and handed to the HTTP library by their native handle: the
// runtime owns and closes them. A child started by `run` while a connection is open
// must not inherit one, so each is opened non-inheritable in the same call that
// creates it.

#include <asio/generic/stream_protocol.hpp>

#include "platform/system_error.h"

namespace quelvar::platform {

/// Opens a stream socket of the address family and protocol given, not inherited by
/// child processes, and hands it to socket (which must be closed). The system's
/// error text as a SystemError when it cannot be had.
SystemResult<void> open_stream_socket(asio::generic::stream_protocol::socket& socket, int family, int protocol);

}  // namespace quelvar::platform
