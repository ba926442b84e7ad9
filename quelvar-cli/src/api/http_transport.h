#pragma once
// HttpTransport: libcurl's multi interface driven by the Asio runtime.
//
// One transport per command owns one CURLM (and with it the connection cache, so
// requests reuse connections and multiplex over HTTP/2 where the server offers it).
// All curl calls happen on one strand: curl tells us which sockets to watch and when
// to wake it (CURLMOPT_SOCKETFUNCTION / CURLMOPT_TIMERFUNCTION), we watch those
// sockets with async_wait and one steady_timer, and hand every readiness back through
// curl_multi_socket_action. The sockets themselves are the runtime's: curl asks us to
// open and close them (CURLOPT_OPENSOCKETFUNCTION / CURLOPT_CLOSESOCKETFUNCTION) and
// only ever sees their native handles, so no socket changes owner while open. A
// finished transfer (success, failure or curl's own 20-second time-out) is taken off
// the multi handle and completes the awaiting coroutine exactly once, on the same
// thread when it can: a command that sends requests one after another (audit's range
// requests) should not pay a thread hand-over or a timer system call for each.
//
// How one request becomes a configured easy handle, and what each transfer promises
// (each request on the wire at most once, a ceiling on every answer, sockets closed on
// exec), is in curl_transfer.h.
//
// Lifetime: handlers hold only a weak reference, so the transport dies as soon as its
// owner drops it and no handler is running; its destructor stops every watch and
// cleans up the easy handles and the multi handle, which closes the cached
// connections' sockets through us.

#include <chrono>
#include <memory>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "api/arriving_body.h"
#include "api/http_message.h"
#include "core/result.h"

namespace quelvar {

struct HttpTransportSettings {
  /// From the start of the connection to the last byte of the response body.
  std::chrono::milliseconds total_timeout{20000};
  /// False: ignore the proxy environment variables and always connect directly.
  bool use_environment_proxies = true;
};

class HttpTransport {
 public:
  /// Fails (Network, "Falha ao criar cliente HTTP: {}") when curl cannot be set up.
  static Result<std::shared_ptr<HttpTransport>> create(asio::any_io_executor executor,
                                                       HttpTransportSettings settings);

  /// Sends one request. Transport failures (connection, TLS, time-out, a URL or header
  /// that cannot be sent) are Network errors carrying curl's text; any answer from the
  /// server, whatever its status, is a response.
  asio::awaitable<Result<HttpResponse>> perform(HttpRequest request);
  /// The same, while `reader` reads the body as it arrives (api/arriving_body.h). It
  /// returns once the transfer has ended and reader has seen every byte published.
  asio::awaitable<Result<HttpResponse>> perform(HttpRequest request, ArrivingBodyReader& reader);

  ~HttpTransport();
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;

  class Impl;

 private:
  explicit HttpTransport(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<Impl> impl_;
};

}  // namespace quelvar
