// The transport's promise about descriptors, as POSIX systems show it.
#include "api/http_transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>

#include "api/http_test_server.h"

namespace quelvar {
namespace {

using testing::get;
using testing::LoopbackServer;
using testing::ok_reply;
using testing::run;

// The client-side sockets of this process connected to `port`, and how many of them
// a child started now would inherit.
std::pair<int, int> client_sockets_to(int port) {
  int sockets = 0;
  int inheritable = 0;
  for (int fd = 0; fd < 1024; ++fd) {
    sockaddr_in peer{};
    sockaddr_in local{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET) continue;
    length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    if (ntohs(peer.sin_port) != port || ntohs(local.sin_port) == port) continue;
    ++sockets;
    if (!(::fcntl(fd, F_GETFD) & FD_CLOEXEC)) ++inheritable;
  }
  return {sockets, inheritable};
}

TEST(HttpTransportTest, ConnectionsAreNotInheritedByChildProcesses) {
  std::atomic<int> port = 0;
  std::pair<int, int> seen;  // looked at while the request is open
  LoopbackServer server([&](const std::string&) {
    seen = client_sockets_to(port);
    return ok_reply();
  });
  const std::string url = server.url("/fd");
  port = std::stoi(url.substr(url.rfind(':') + 1));
  const auto response = run<Result<HttpResponse>>([&](asio::any_io_executor executor) -> asio::awaitable<Result<HttpResponse>> {
    auto transport = HttpTransport::create(executor, {});
    co_return co_await (*transport)->perform(get(url));
  });
  ASSERT_TRUE(response.ok());
  EXPECT_EQ(seen.first, 1);
  EXPECT_EQ(seen.second, 0);
}

}  // namespace
}  // namespace quelvar
