/*
 * Exercises HttpTransport end to end against small servers on the loopback interface, and finally
 * checks the embedded root certificates. Typically a handler turns the text of each request into a
 * scripted reply, run drives a coroutine that creates the transport and awaits perform, and the
 * assertions follow once run has returned. By then the transport, a local of that coroutine, is
 * gone, so whatever is checked has to outlive it. The failure tests hold to one distinction:
 * trouble before a status arrives is a Network error, while a body that breaks off or times out
 * after it is a response with body_error set.
 */
#include "api/http_transport.h"
#include "api/embedded_roots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include <asio/co_spawn.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>

#include "api/curl_transfer.h"
#include "api/http_test_server.h"

namespace quelvar {
namespace {

using testing::get;
using testing::LoopbackServer;
using testing::ok_reply;
using testing::run;

TEST(HttpTransportTest, RequestsOfOneTransportShareAConnection) {
  LoopbackServer server([](const std::string&) { return ok_reply("{}"); });
  // (Built outside the coroutine: g++ 12 miscompiles braced lists across co_await.)
  const HttpRequest post{"POST", server.url("/second?q=1"), {{"dpop", "proof"}, {"Empty", ""}}, std::string("{\"a\":1}")};
  // Neither this request nor the POST above brings a content-type of its own, so the one looked
  // for below must have been added by the transport.
  const HttpRequest put{"PUT", server.url("/third"), {}, std::string("{}")};
  const auto responses = run<std::vector<Result<HttpResponse>>>([&](asio::any_io_executor executor)
                                                                    -> asio::awaitable<std::vector<Result<HttpResponse>>> {
    auto transport = HttpTransport::create(executor, {});
    EXPECT_TRUE(transport.ok());
    std::vector<Result<HttpResponse>> out;
    // Each request is awaited before the next one starts, which leaves the connection idle and
    // free for reuse. Sent together over HTTP/1.1 they would need several connections, and the
    // count below would no longer be 1.
    out.push_back(co_await (*transport)->perform(get(server.url("/first"))));
    out.push_back(co_await (*transport)->perform(post));
    out.push_back(co_await (*transport)->perform(put));
    co_return out;
  });
  for (const auto& response : responses) {
    ASSERT_TRUE(response.ok()) << response.error().display();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "{}");
    EXPECT_FALSE(response->body_error);
  }
  EXPECT_EQ(server.connections(), 1);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_TRUE(requests[0].starts_with("GET /first HTTP/1.1\r\n")) << requests[0];
  // Header patterns carry the line break on both sides, so they match a whole header line and not
  // a fragment of a longer name or value.
  EXPECT_NE(requests[0].find("\r\nAccept: */*\r\n"), std::string::npos);
  EXPECT_TRUE(requests[1].starts_with("POST /second?q=1 HTTP/1.1\r\n")) << requests[1];
  EXPECT_NE(requests[1].find("\r\ndpop: proof\r\n"), std::string::npos);
  // An empty value needs its own handling: libcurl takes a custom header written as "Empty:" as an
  // order to leave that header out, and sends it blank only when it is written as "Empty;".
  EXPECT_NE(requests[1].find("\r\nEmpty:\r\n"), std::string::npos);
  EXPECT_NE(requests[1].find("\r\ncontent-type: application/json\r\n"), std::string::npos);
  // The blank line directly before the JSON shows that the body follows the headers unaltered and
  // that nothing comes after it.
  EXPECT_TRUE(requests[1].ends_with("\r\n\r\n{\"a\":1}"));
  EXPECT_TRUE(requests[2].starts_with("PUT /third HTTP/1.1\r\n")) << requests[2];
  for (const auto& request : requests) {
    // These searches are case-sensitive and run over the whole request, body included, so the
    // bodies and paths used in this test must not contain either word.
    EXPECT_EQ(request.find("User-Agent"), std::string::npos) << request;
    EXPECT_EQ(request.find("Expect"), std::string::npos) << request;
  }
}

TEST(HttpTransportTest, ConcurrentRequestsFromManyThreadsEachCompleteOnce) {
  // Echoes the path so that every caller can recognise its own answer. For "GET /r7 HTTP/1.1" the
  // next space is at index 7, so substr(4, 3) gives "/r7". The offset 4 fits GET only.
  LoopbackServer server([](const std::string& request) { return ok_reply(request.substr(4, request.find(' ', 4) - 4)); });
  constexpr int kRequests = 24;
  const int completed = run<int>(
      [&](asio::any_io_executor executor) -> asio::awaitable<int> {
        auto transport = HttpTransport::create(executor, {});
        std::atomic<int> done = 0;
        std::vector<std::future<void>> pending;
        for (int i = 0; i < kRequests; ++i) {
          // The index i is captured by value because the loop moves on while the coroutines run.
          // The other captures are references into the outer coroutine's frame, which stays alive
          // until the polling loop below has counted every request.
          pending.push_back(asio::co_spawn(
              executor,
              [&, i]() -> asio::awaitable<void> {
                const std::string path = "/r" + std::to_string(i);
                const auto response = co_await (*transport)->perform(get(server.url(path)));
                // A failed check must still reach the count below, or the polling loop would not
                // end. ASSERT_TRUE would not do here, since its plain return is not allowed in a
                // coroutine.
                EXPECT_TRUE(response.ok() && response->body == path);
                // Counted last: once the total is reached, the outer coroutine may return and
                // destroy transport and done, so nothing after this may touch a captured
                // reference.
                ++done;
              },
              asio::use_future));
        }
        asio::steady_timer tick(executor);
        // Waits by suspending on a timer. Calling get() on the futures would block the thread this
        // coroutine runs on, which the requests may need to make progress.
        while (done < kRequests) {
          tick.expires_after(std::chrono::milliseconds(5));
          co_await tick.async_wait(asio::use_awaitable);
        }
        co_return done.load();
      },
      4);
  // The loop ends only at 24 or more, so a lost completion shows up as a hang, and this comparison
  // adds that the count did not go beyond.
  EXPECT_EQ(completed, kRequests);
}

TEST(HttpTransportTest, ConnectionRefusedIsANetworkErrorWithCurlsText) {
  asio::io_context context;
  // Port 0 lets the system choose a free port. Binding it and closing it again yields a number on
  // which a connection should be refused.
  asio::ip::tcp::acceptor probe(context, {asio::ip::address_v4::loopback(), 0});
  const auto port = probe.local_endpoint().port();
  probe.close();  // nothing listens there now
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/v1/account/me";

  const auto response = run<Result<HttpResponse>>([&](asio::any_io_executor executor) -> asio::awaitable<Result<HttpResponse>> {
    auto transport = HttpTransport::create(executor, {});
    co_return co_await (*transport)->perform(get(url));
  });
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error().category(), ErrorCategory::Network);
  // Leaving off the first letter lets the pattern match both "Connect" and "connect" in curl's
  // wording.
  EXPECT_NE(response.error().message().find("onnect"), std::string::npos) << response.error().message();
}

TEST(HttpTransportTest, TheTotalTimeOutEndsAStalledRequest) {
  struct Case {
    std::string reply;
    bool headers_arrived;
  };
  // The second reply announces 50 bytes and delivers 4, so the status is known while 46 bytes
  // never come. The first delivers nothing, so there is no status to report.
  const Case cases[] = {
      {"", false},                                                          // no answer at all
      {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 50\r\n\r\n{\"de", true},  // body stops midway
  };
  for (const auto& c : cases) {
    // The connection has to stay open and silent here. If the server closed it, curl would report
    // an early end and not a time-out.
    LoopbackServer server([&](const std::string&) { return LoopbackServer::Reply{c.reply, false, true}; });
    const auto started = std::chrono::steady_clock::now();
    const auto response = run<Result<HttpResponse>>([&](asio::any_io_executor executor) -> asio::awaitable<Result<HttpResponse>> {
      auto transport = HttpTransport::create(executor, {std::chrono::milliseconds(300), true});
      co_return co_await (*transport)->perform(get(server.url("/slow")));
    });
    // The clock was started before the transport existed, so the elapsed time includes the full
    // 300 ms limit. There is no upper bound, so a slow machine cannot fail this check.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
    if (c.headers_arrived) {
      ASSERT_TRUE(response.ok());
      EXPECT_EQ(response->status, 500);
      ASSERT_TRUE(response->body_error.has_value());
      EXPECT_NE(response->body_error->find("timed out"), std::string::npos) << *response->body_error;
    } else {
      ASSERT_FALSE(response.ok());
      EXPECT_EQ(response.error().category(), ErrorCategory::Network);
      EXPECT_NE(response.error().message().find("timed out"), std::string::npos) << response.error().message();
    }
  }
}

TEST(HttpTransportTest, ABodyCutShortIsReportedBesideTheStatus) {
  LoopbackServer server([](const std::string&) {
    // Announces 100 bytes and sends 11 before the connection ends. The status was received, so the
    // result is a response, and body_error is what tells the caller that the JSON is incomplete.
    return LoopbackServer::Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"partial\":", true};
  });
  const auto response = run<Result<HttpResponse>>([&](asio::any_io_executor executor) -> asio::awaitable<Result<HttpResponse>> {
    auto transport = HttpTransport::create(executor, {});
    co_return co_await (*transport)->perform(get(server.url("/cut")));
  });
  ASSERT_TRUE(response.ok());
  EXPECT_EQ(response->status, 200);
  EXPECT_TRUE(response->body_error.has_value());
}

TEST(HttpTransportTest, MalformedMethodsHeadersAndUrlsFailWithoutSending) {
  LoopbackServer server([](const std::string&) { return ok_reply(); });
  const auto request = [](std::string method, std::string url, std::vector<std::pair<std::string, std::string>> headers) {
    return HttpRequest{std::move(method), std::move(url), std::move(headers), std::nullopt};
  };
  // Each entry breaks one rule: a line break in a value would begin a second header, a space is
  // not allowed in a header name, a method with its own path and line break would rewrite the
  // request line, and 70000 is above the highest port, 65535. The expected header text names the
  // header but leaves out its value.
  const std::pair<HttpRequest, std::string> cases[] = {
      {request("GET", server.url("/x"), {{"Authorization", "DPoP a\r\nX-Injected: 1"}}),
       "invalid HTTP header value for Authorization"},
      {request("GET", server.url("/x"), {{"Bad Name", "v"}}), "invalid HTTP header name"},
      {request("GET /y HTTP/1.1\r\n", server.url("/x"), {}), "invalid HTTP method"},
      {request("GET", "http://127.0.0.1:" + std::to_string(70000) + "/x", {}), "URL using bad/illegal format or missing URL"},
      {request("GET", "not a url", {}), "URL using bad/illegal format or missing URL"},
      // Read as a C string this would be the server's own "/x".
      {request("GET", server.url("/x") + std::string("\0/y", 3), {}), "URL using bad/illegal format or missing URL"},
  };
  for (const auto& [request, message] : cases) {
    SCOPED_TRACE(request.method + " " + request.url);
    const auto response = run<Result<HttpResponse>>([&](asio::any_io_executor executor) -> asio::awaitable<Result<HttpResponse>> {
      auto transport = HttpTransport::create(executor, {});
      co_return co_await (*transport)->perform(request);
    });
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error().category(), ErrorCategory::Network);
    EXPECT_EQ(response.error().message(), message);
  }
  // All the cases share this one server, so an empty list after the loop covers every one of them,
  // including those whose URL was valid and could have been reached.
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpTransportTest, ARequestGoesOnTheWireOnceEvenWhenItsReusedConnectionDies) {
  // The server answers the first request, then reads the next one on the same
  // connection and drops the connection unanswered. curl's habit is to send that
  // request again on a fresh connection, which here would be answered: the request
  // and its one-time proof would reach the service twice.
  const std::pair<std::string, std::optional<std::string>> second_requests[] = {
      {"POST", std::string("{\"a\":1}")},
      {"GET", std::nullopt},
  };
  for (const auto& [method, body] : second_requests) {
    SCOPED_TRACE(method);
    std::atomic<int> received = 0;
    LoopbackServer server([&](const std::string&) {
      // The counter starts anew for each method. "/first" makes it 1 and is answered, "/second"
      // makes it 2 and is dropped. A resend would make it 3 and be answered with "{}", turning the
      // expected failure into a success.
      return ++received == 2 ? LoopbackServer::Reply{.drop = true} : ok_reply("{}");
    });
    const HttpRequest second{method, server.url("/second"), {{"dpop", "proof"}}, body};
    const auto responses = run<std::vector<Result<HttpResponse>>>([&](asio::any_io_executor executor)
                                                                      -> asio::awaitable<std::vector<Result<HttpResponse>>> {
      auto transport = HttpTransport::create(executor, {});
      std::vector<Result<HttpResponse>> out;
      out.push_back(co_await (*transport)->perform(get(server.url("/first"))));
      out.push_back(co_await (*transport)->perform(second));
      // The dropped connection cannot carry this request, so its success shows that the transport
      // opens a new one after a failure.
      out.push_back(co_await (*transport)->perform(get(server.url("/third"))));
      co_return out;
    });
    ASSERT_EQ(responses.size(), 3u);
    ASSERT_TRUE(responses[0].ok());
    ASSERT_FALSE(responses[1].ok());
    // display() puts the category's "Erro de rede: " before the text, whereas message(), used in
    // other tests, returns the text alone.
    EXPECT_EQ(responses[1].error().display(), "Erro de rede: Server returned nothing (no headers, no data)");
    ASSERT_TRUE(responses[2].ok()) << responses[2].error().display();  // the transport goes on working

    const auto requests = server.requests();
    // With a resend there would be four entries, two of them for "/second".
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requests[0].starts_with("GET /first "));
    EXPECT_TRUE(requests[1].starts_with(method + " /second ")) << requests[1];
    EXPECT_TRUE(requests[2].starts_with("GET /third ")) << requests[2];
  }
}

TEST(HttpTransportTest, AnAnswerPastItsCeilingStopsTheTransferAsANetworkError) {
  constexpr std::size_t kCeiling = 4096;
  // The length 16384 is 4000 in hexadecimal, the chunk size written in the chunked filler below.
  // The two must change together, or that reply stops being valid chunked encoding.
  const std::string chunk(16384, 'x');
  struct Case {
    const char* name;
    LoopbackServer::Reply reply;
    std::size_t ceiling;
    std::optional<std::size_t> accepted_length;  // nullopt: refused as too large
  };
  // The first two entries fix the boundary: 4096 bytes pass and 4097 do not. The endless ones
  // never finish by themselves, so only counting the bytes received can stop them, and the 500
  // among them shows that an error status gets no exemption.
  const Case cases[] = {
      {"declared length one byte over", ok_reply(std::string(kCeiling + 1, 'a')), kCeiling, std::nullopt},
      {"declared length exactly at the ceiling", ok_reply(std::string(kCeiling, 'a')), kCeiling, kCeiling},
      {"endless chunked answer",
       {.bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", .endless = true,
        .filler = "4000\r\n" + chunk + "\r\n"},
       kCeiling, std::nullopt},
      {"endless refusal without a length",
       {.bytes = "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\n\r\n", .endless = true, .filler = chunk},
       kCeiling, std::nullopt},
      {"endless answer under the default ceiling",
       {.bytes = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", .endless = true, .filler = chunk},
       kDefaultAnswerCeiling, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server([&](const std::string&) { return c.reply; });
    HttpRequest request = get(server.url("/big"));
    request.answer_ceiling = c.ceiling;
    const auto response = run<Result<HttpResponse>>([&](asio::any_io_executor executor) -> asio::awaitable<Result<HttpResponse>> {
      auto transport = HttpTransport::create(executor, {});
      co_return co_await (*transport)->perform(request);
    });
    if (c.accepted_length) {
      ASSERT_TRUE(response.ok()) << response.error().display();
      EXPECT_EQ(response->body.size(), *c.accepted_length);
      EXPECT_FALSE(response->body_error);
    } else {
      // A status line did arrive in these cases, yet there is no response. Passing the ceiling
      // discards the answer as a whole, unlike a body cut short, which keeps its status.
      ASSERT_FALSE(response.ok());
      EXPECT_EQ(response.error().display(),
                "Erro de rede: Resposta do serviço grande demais: mais de " + std::to_string(c.ceiling) + " bytes");
    }
  }
}

// Records what a reader is shown while the answer arrives, checking each time that
// the bytes are the answer's own and lie where they lay before.
class RecordingReader final : public ArrivingBodyReader {
 public:
  // Only a view is kept, so the string passed in must outlive the reader.
  explicit RecordingReader(std::string_view sent) : sent_(sent) {}
  // Each call receives the whole body so far, not just the new piece. The start address must
  // therefore stay the same while the length grows, which a buffer that moved on growing would
  // violate.
  void read_arrived(std::string_view body, std::size_t declared_size) override {
    EXPECT_TRUE(address_ == nullptr || address_ == body.data());
    // Strictly greater: a call that brings no new bytes is a failure, and since seen_ starts at 0,
    // so is an empty first call.
    EXPECT_GT(body.size(), seen_);
    EXPECT_TRUE(sent_.starts_with(body));
    address_ = body.data();
    seen_ = body.size();
    declared_size_ = declared_size;
  }
  const char* address_ = nullptr;
  std::size_t seen_ = 0;
  // Stays 0 when the answer carries no Content-Length.
  std::size_t declared_size_ = 0;

 private:
  std::string_view sent_;
};

// A large answer is shown to its reader as it arrives, and the response's body is the
// very memory the reader was shown. A transfer that fails midway leaves that memory
// alone until the reader is done with it.
TEST(HttpTransportTest, ALargeAnswerIsReadWhileItArrives) {
  constexpr std::size_t kCeiling = 16 << 20;
  std::string body;
  // Consecutive numbers make the text differ from place to place, so a lost, repeated or misplaced
  // piece fails the reader's prefix check. The loop stops at 3145731 bytes, 3 past the 3 MiB mark.
  for (std::size_t i = 0; body.size() < (3 << 20); ++i) body += std::to_string(i) + ',';
  const std::string length = std::to_string(body.size());
  // Declares 1000 bytes that are never sent, so the transfer ends early although the reader still
  // gets every byte of body.
  const std::string longer = std::to_string(body.size() + 1000);
  const struct {
    const char* name;
    std::string reply;
    std::size_t declared_size;
    bool cut_short;
  } cases[] = {
      {"with a length", "HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\n\r\n" + body, body.size(), false},
      {"without one", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body, 0, false},
      {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: " + longer + "\r\n\r\n" + body, body.size() + 1000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server([&](const std::string&) { return LoopbackServer::Reply{c.reply, true}; });
    HttpRequest request = get(server.url("/items"));
    request.answer_ceiling = kCeiling;
    RecordingReader reader(body);
    const auto response = run<Result<HttpResponse>>([&](asio::any_io_executor executor) -> asio::awaitable<Result<HttpResponse>> {
      auto transport = HttpTransport::create(executor, {});
      co_return co_await (*transport)->perform(request, reader);
    });
    ASSERT_TRUE(response.ok()) << response.error().display();
    EXPECT_EQ(response->body_error.has_value(), c.cut_short);
    EXPECT_EQ(response->body, body);
    EXPECT_EQ(reader.seen_, body.size());  // every byte, before the response came back
    // Equal addresses hold only if the body is handed over without a copy on its way from the
    // transfer through the coroutine's result.
    EXPECT_EQ(reader.address_, response->body.data());
    EXPECT_EQ(reader.declared_size_, c.declared_size);
  }

  // Past the ceiling the transfer fails without a response: the bytes already shown
  // stay readable until the reader has seen the end.
  LoopbackServer endless([&](const std::string&) {
    // The first part already contains body once and the filler repeats it, so the stream is body
    // over and over, which is what sent spells out below.
    return LoopbackServer::Reply{.bytes = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body, .endless = true,
                                 .filler = body};
  });
  HttpRequest request = get(endless.url("/items"));
  request.answer_ceiling = kCeiling;
  // Six copies make 18874386 bytes, above the ceiling of 16777216, while five would stop at
  // 15728655 and leave the prefix check short of text.
  const std::string sent = body + body + body + body + body + body;  // past the ceiling
  RecordingReader reader(sent);
  const auto response = run<Result<HttpResponse>>([&](asio::any_io_executor executor) -> asio::awaitable<Result<HttpResponse>> {
    auto transport = HttpTransport::create(executor, {});
    co_return co_await (*transport)->perform(request, reader);
  });
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error().message(), answer_too_large_text(kCeiling));
  // Only a floor is checked: more than 1 MiB had been shown although no response came back, so the
  // reader was at work before the transfer failed.
  EXPECT_GT(reader.seen_, std::size_t{1} << 20);
}

TEST(HttpTransportTest, TheEmbeddedRootsArePemCertificates) {
  const std::string_view roots = embedded_root_certificates();
  EXPECT_GT(embedded_root_certificate_count(), 100u);
  EXPECT_TRUE(roots.starts_with("-----BEGIN CERTIFICATE-----"));
  std::size_t count = 0;
  // Counts the opening markers in the text itself, independently of the stated number. Resuming
  // one character past each match keeps a marker from being found twice.
  for (auto at = roots.find("-----BEGIN CERTIFICATE-----"); at != std::string_view::npos;
       at = roots.find("-----BEGIN CERTIFICATE-----", at + 1))
    ++count;
  EXPECT_EQ(count, embedded_root_certificate_count());
}

}  // namespace
}  // namespace quelvar
