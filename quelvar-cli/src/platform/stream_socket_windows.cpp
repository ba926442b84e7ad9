#include "platform/stream_socket.h"

#include <winsock2.h>

#include <system_error>

namespace quelvar::platform {

// Overlapped, as the runtime's completion port needs; WSA_FLAG_NO_HANDLE_INHERIT keeps
// the handle out of every child, not only those started with an explicit handle list.
SystemResult<void> open_stream_socket(asio::generic::stream_protocol::socket& socket, int family, int protocol) {
  const SOCKET handle =
      ::WSASocketW(family, SOCK_STREAM, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (handle == INVALID_SOCKET) return SystemError::described(std::system_category().message(::WSAGetLastError()));
  asio::error_code error;
  socket.assign(asio::generic::stream_protocol(family, protocol), handle, error);
  if (error) {
    ::closesocket(handle);
    return SystemError::described(error.message());
  }
  return {};
}

}  // namespace quelvar::platform
