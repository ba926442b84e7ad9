#include "platform/stream_socket.h"

#include <winsock2.h>

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

namespace quelvar::platform {
namespace {

// A child started while a connection is open must not get its handle, whoever
// starts the child and however.
TEST(StreamSocket, IsOpenedNonInheritable) {
  asio::io_context context;  // starts Winsock
  asio::generic::stream_protocol::socket socket(context);
  ASSERT_TRUE(open_stream_socket(socket, AF_INET, IPPROTO_TCP).ok());
  DWORD flags = 0;
  ASSERT_TRUE(GetHandleInformation(reinterpret_cast<HANDLE>(static_cast<SOCKET>(socket.native_handle())), &flags));
  EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
}

}  // namespace
}  // namespace quelvar::platform
