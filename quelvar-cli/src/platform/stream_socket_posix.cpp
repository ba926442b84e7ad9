/*
 * Creates a stream socket and hands its descriptor to asio, which takes ownership only when assign
 * succeeds.
 */
#include "platform/stream_socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace quelvar::platform {

SystemResult<void> open_stream_socket(asio::generic::stream_protocol::socket& socket, int family, int protocol) {
  // Setting close-on-exec by a later fcntl would leave a gap in which another thread's fork and
  // exec could inherit the descriptor.
  const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, protocol);
  if (fd < 0) return SystemError::from_errno(errno);
  asio::error_code error;
  socket.assign(asio::generic::stream_protocol(family, protocol), fd, error);
  if (error) {
    ::close(fd);
    return SystemError::described(error.message());
  }
  return {};
}

}  // namespace quelvar::platform
