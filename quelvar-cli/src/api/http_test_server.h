/*
 * Plays the service's side of a connection so that a test can decide byte by byte what the client
 * receives, and can look afterwards at what it sent. The accept thread registers each socket and
 * starts a handler thread for it; the handler gathers one whole request, records it, asks the
 * responder and writes the reply, then waits for the next request on the same connection. mutex_
 * guards the stop flag, the open sockets and the recorded requests. The responder is called
 * without that lock and on the handler threads, so with several connections it may run in
 * parallel. run supplies the client's side, on an io_context of its own.
 */
#pragma once
// For the transport's tests: a blocking HTTP/1.1 server on 127.0.0.1, one thread per
// connection, answering each request with whatever the test's responder returns, and
// a runner that drives one coroutine on a small thread pool.

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>

#include "api/http_message.h"

namespace quelvar::testing {

class LoopbackServer {
 public:
  struct Reply {
    std::string bytes{};
    bool close_after = false;
    bool stall = false;    // send bytes, then say nothing more until the server stops
    bool endless = false;  // send bytes, then `filler` over and over until the client goes
    std::string filler{};
    bool drop = false;     // send nothing and cut the connection
  };
  using Responder = std::function<Reply(const std::string& request)>;
  using Socket = asio::ip::tcp::socket;

  // Port 0 lets the system pick a free port, which is read back for url(). The thread starts in
  // the body, when every member it uses has been built.
  explicit LoopbackServer(Responder responder)
      : responder_(std::move(responder)), acceptor_(context_, {asio::ip::address_v4::loopback(), 0}) {
    port_ = acceptor_.local_endpoint().port();
    accepting_ = std::thread([this] { accept_loop(); });
  }

  ~LoopbackServer() {
    {
      // The lock must end before the joins below, because handlers take it in finish. Shutting the
      // sockets down wakes handlers blocked in a read or write.
      std::lock_guard lock(mutex_);
      stopping_ = true;
      asio::error_code ignored;
      for (const auto& socket : open_) socket->shutdown(Socket::shutdown_both, ignored);
    }
    stopped_.notify_all();
    // A connection of our own wakes the blocking accept, which then sees stopping_.
    asio::error_code ignored;
    Socket wake(context_);
    wake.connect({asio::ip::address_v4::loopback(), port_}, ignored);
    accepting_.join();
    // Read without the lock: only the accept thread adds handlers, and it has been joined.
    for (auto& t : handlers_) t.join();
  }

  std::string url(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(port_) + std::string(path); }
  int port() const { return port_; }
  int connections() const { return connections_; }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void accept_loop() {
    for (;;) {
      auto socket = std::make_shared<Socket>(context_);
      asio::error_code error;
      acceptor_.accept(*socket, error);
      // Taken after the blocking accept. A new socket is either in open_ before the destructor
      // shuts those down, or stopping_ is seen here and it is never served.
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      if (error) continue;
      ++connections_;
      open_.push_back(socket);
      handlers_.emplace_back([this, socket] { serve(*socket); });
    }
  }

  void serve(Socket& socket) {
    std::string buffer;
    char chunk[4096];
    asio::error_code error;
    const auto receive = [&] {
      const std::size_t n = socket.read_some(asio::buffer(chunk), error);
      if (error) return false;
      buffer.append(chunk, n);
      return true;
    };
    for (;;) {
      // The buffer is searched before reading, as it may already hold the start of the next
      // request.
      std::size_t header_end;
      while ((header_end = buffer.find("\r\n\r\n")) == std::string::npos)
        if (!receive()) return finish(socket);
      std::size_t body_length = 0;
      std::string head = buffer.substr(0, header_end);
      // Only this copy is put in lower case, to find the header in any spelling; the recorded
      // request keeps its own.
      for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (const auto at = head.find("\r\ncontent-length:"); at != std::string::npos)
        body_length = std::stoul(head.substr(at + 17));
      while (buffer.size() < header_end + 4 + body_length)
        if (!receive()) return finish(socket);
      const std::string request = buffer.substr(0, header_end + 4 + body_length);
      buffer.erase(0, request.size());
      {
        // Recorded before the reply is made, so a client that has its answer finds the request in
        // requests().
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      const Reply reply = responder_(request);
      if (reply.drop) return finish(socket);
      asio::write(socket, asio::buffer(reply.bytes), error);
      while (reply.endless && !stopping()) {
        if (asio::write(socket, asio::buffer(reply.filler), error), error) return finish(socket);
      }
      if (reply.stall) {
        // The predicate also catches a stop that came before the wait. The lock ends with this
        // block, since finish locks the same mutex.
        std::unique_lock lock(mutex_);
        stopped_.wait(lock, [this] { return stopping_; });
      }
      if (reply.close_after || reply.stall) return finish(socket);
    }
  }

  bool stopping() {
    std::lock_guard lock(mutex_);
    return stopping_;
  }

  void finish(Socket& socket) {
    std::lock_guard lock(mutex_);
    // Taken off the list under the lock, so the destructor cannot shut down a socket that is being
    // closed here.
    std::erase_if(open_, [&](const auto& s) { return s.get() == &socket; });
    asio::error_code ignored;
    socket.shutdown(Socket::shutdown_both, ignored);
    socket.close(ignored);
  }

  Responder responder_;
  asio::io_context context_;
  asio::ip::tcp::acceptor acceptor_;
  asio::ip::port_type port_ = 0;
  std::thread accepting_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::vector<std::shared_ptr<Socket>> open_;
  std::vector<std::thread> handlers_;
  std::vector<std::string> requests_;
  std::atomic<int> connections_ = 0;
};

// The length tells the client where the body ends while the connection stays open for reuse; the
// default body gives 2.
inline LoopbackServer::Reply ok_reply(std::string_view body = "ok") {
  return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body)};
}

// Runs task on `threads` workers and checks that, once it is done, nothing it
// started is left waiting: every socket watch and timer was cleaned up.
template <class T>
T run(std::function<asio::awaitable<T>(asio::any_io_executor)> task, int threads = 2) {
  asio::io_context context(threads);
  std::optional<T> result;
  std::promise<void> finished;
  // An exception from the task is not passed on: finished is still set, but result stays empty and
  // the check at the end reports it.
  asio::co_spawn(
      context, [&]() -> asio::awaitable<void> { result.emplace(co_await task(context.get_executor())); },
      [&](std::exception_ptr) { finished.set_value(); });
  std::vector<std::thread> workers;
  for (int i = 0; i < threads; ++i) workers.emplace_back([&context] { context.run(); });
  const bool done = finished.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  // A context stops by itself once it has no work left; it gets up to 300 times 10 ms, about three
  // seconds, for that.
  for (int i = 0; i < 300 && !context.stopped(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(context.stopped()) << "work left behind after the transport was released";
  // Lets the workers return even when work is left, or the joins would hang.
  context.stop();
  for (auto& w : workers) w.join();
  if (!done || !result) {
    ADD_FAILURE() << "request never completed";
    // Without a result there is no T to return, so the whole test program ends here.
    std::abort();
  }
  return std::move(*result);
}

inline HttpRequest get(std::string url) {
  HttpRequest request;
  request.method = "GET";
  request.url = std::move(url);
  return request;
}

}  // namespace quelvar::testing
