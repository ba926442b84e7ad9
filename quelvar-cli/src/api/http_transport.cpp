#include "api/http_transport.h"

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/co_spawn.hpp>
#include <asio/dispatch.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/generic/stream_protocol.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "api/curl_memory.h"
#include "api/curl_transfer.h"
#include "foundation/secret_buffer.h"
#include "platform/stream_socket.h"

namespace quelvar {
namespace {

constexpr std::size_t kIdleHandlesKept = 4;

CURLcode ensure_curl_initialised() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = initialise_curl_with_wiped_memory(CURL_GLOBAL_DEFAULT); });
  return result;
}

// The awaiting side of one request, type-erased so a transfer can hold it. complete()
// is called exactly once, never from inside a curl call.
class Completion {
 public:
  virtual ~Completion() = default;
  /// With resume_here, the awaiting coroutine may go on in this very call when this
  /// thread runs its executor (a finished transfer: one thread hand-over less per
  /// request). Without it, the result is always queued: a request refused while it is
  /// being started must not resume its coroutine inside the call that started it.
  virtual void complete(Result<HttpResponse> result, bool resume_here = false) = 0;
};

template <class Handler>
class HandlerCompletion final : public Completion {
 public:
  HandlerCompletion(Handler handler, const asio::any_io_executor& fallback)
      : handler_(std::move(handler)),
        executor_(asio::prefer(asio::get_associated_executor(handler_, fallback),
                               asio::execution::outstanding_work.tracked)) {}

  void complete(Result<HttpResponse> result, bool resume_here) override {
    auto resume = [handler = std::move(handler_), result = std::move(result)]() mutable {
      std::move(handler)(std::move(result));
    };
    if (resume_here) asio::dispatch(executor_, std::move(resume));
    else asio::post(executor_, std::move(resume));
    executor_ = asio::any_io_executor();
  }

 private:
  Handler handler_;
  asio::any_io_executor executor_;
};

}  // namespace

class HttpTransport::Impl : public std::enable_shared_from_this<Impl> {
 public:
  Impl(asio::any_io_executor executor, HttpTransportSettings settings, CURLM* multi)
      : executor_(executor), strand_(asio::make_strand(executor)), timer_(strand_), settings_(settings), multi_(multi) {}
  ~Impl();

  void install_callbacks();
  const asio::any_io_executor& executor() const { return executor_; }
  const asio::strand<asio::any_io_executor>& strand() const { return strand_; }

  /// On the strand: hands one request to curl, or completes it at once when it
  /// cannot be sent.
  void start(HttpRequest request, std::unique_ptr<Completion> completion);

 private:
  // One socket of curl's, opened and closed by us (on_open_socket, on_close_socket)
  // and watched for readiness while curl asks for it.
  struct SocketWatch {
    explicit SocketWatch(const asio::strand<asio::any_io_executor>& strand) : socket(strand) {}
    curl_socket_t fd = CURL_SOCKET_BAD;  // kept for curl once the socket is closed
    asio::generic::stream_protocol::socket socket;
    int wanted = 0;  // CURL_POLL_IN / CURL_POLL_OUT bits
    bool awaiting_read = false;
    bool awaiting_write = false;
    // Set when the socket is closed, or by the destructor on whichever thread let go
    // of the transport while a handler may be starting on the strand.
    std::atomic<bool> removed = false;
  };

  struct Transfer : CurlTransfer {
    std::unique_ptr<Completion> completion;
  };

  static curl_socket_t on_open_socket(void* self, curlsocktype purpose, curl_sockaddr* address);
  static int on_close_socket(void* self, curl_socket_t fd);
  static int on_socket_change(CURL*, curl_socket_t fd, int what, void* self, void*);
  static int on_timer_change(CURLM*, long timeout_ms, void* self);

  using Clock = std::chrono::steady_clock;
  void arm_timer(Clock::time_point at);
  void on_timer_fired();

  int watch(curl_socket_t fd, int what);
  void stop_watching(curl_socket_t fd);
  void arm(const std::shared_ptr<SocketWatch>& watch);
  void on_ready(const std::shared_ptr<SocketWatch>& watch, int direction, const asio::error_code& error);
  void on_timeout();
  void finish_done_transfers();
  void recycle(CURL* easy);

  asio::any_io_executor executor_;
  asio::strand<asio::any_io_executor> strand_;
  // curl's one timer. curl moves its deadline a few times in every request (run at
  // once, the 20-second limit, none), and every move of an armed asio timer is a
  // system call. So "at once" is a post, "none" only forgets the deadline, and a
  // deadline later than the armed one leaves the timer as it is: it fires early, finds
  // the deadline still ahead and sleeps again.
  asio::steady_timer timer_;
  std::optional<Clock::time_point> deadline_;
  std::optional<Clock::time_point> armed_for_;
  HttpTransportSettings settings_;
  CURLM* multi_;
  std::unordered_map<curl_socket_t, std::shared_ptr<SocketWatch>> sockets_;
  std::unordered_map<CURL*, std::unique_ptr<Transfer>> transfers_;
  std::vector<CURL*> idle_handles_;
};

void HttpTransport::Impl::install_callbacks() {
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &Impl::on_socket_change);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &Impl::on_timer_change);
  curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
}

// Runs where the last owner let go: on the strand inside a handler, or on the owner's
// thread when no handler holds the transport, so never beside another curl call.
HttpTransport::Impl::~Impl() {
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, static_cast<curl_socket_callback>(nullptr));
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, static_cast<curl_multi_timer_callback>(nullptr));
  for (auto& [fd, watch] : sockets_) {
    watch->removed = true;
    asio::error_code ignored;
    watch->socket.cancel(ignored);  // its waits find `removed` and stop
  }
  timer_.cancel();
  // A transfer still here has lost its awaiting coroutine (the runtime is shutting
  // down); it is dropped without completing.
  for (auto& [easy, transfer] : transfers_) {
    curl_multi_remove_handle(multi_, easy);
    curl_easy_cleanup(easy);
  }
  transfers_.clear();
  for (CURL* easy : idle_handles_) curl_easy_cleanup(easy);
  curl_multi_cleanup(multi_);  // closes the cached connections through on_close_socket
}

// Only stream sockets for connections: curl asks for nothing else over HTTP(S).
curl_socket_t HttpTransport::Impl::on_open_socket(void* self, curlsocktype purpose, curl_sockaddr* address) {
  auto* impl = static_cast<Impl*>(self);
  if (purpose != CURLSOCKTYPE_IPCXN || address->socktype != SOCK_STREAM) return CURL_SOCKET_BAD;
  auto watch = std::make_shared<SocketWatch>(impl->strand_);
  if (!platform::open_stream_socket(watch->socket, address->family, address->protocol).ok()) return CURL_SOCKET_BAD;
  const auto fd = static_cast<curl_socket_t>(watch->socket.native_handle());
  watch->fd = fd;
  impl->sockets_[fd] = std::move(watch);
  return fd;
}

int HttpTransport::Impl::on_close_socket(void* self, curl_socket_t fd) {
  auto* impl = static_cast<Impl*>(self);
  const auto found = impl->sockets_.find(fd);
  if (found == impl->sockets_.end()) return 1;
  found->second->removed = true;
  asio::error_code error;
  found->second->socket.close(error);  // ends its waits as cancelled
  impl->sockets_.erase(found);
  return error ? 1 : 0;
}

int HttpTransport::Impl::on_socket_change(CURL*, curl_socket_t fd, int what, void* self, void*) {
  auto* impl = static_cast<Impl*>(self);
  if (what == CURL_POLL_REMOVE) {
    impl->stop_watching(fd);
    return 0;
  }
  return impl->watch(fd, what);
}

int HttpTransport::Impl::on_timer_change(CURLM*, long timeout_ms, void* self) {
  auto* impl = static_cast<Impl*>(self);
  impl->deadline_.reset();
  if (timeout_ms < 0) return 0;
  if (timeout_ms == 0) {
    // Posted, not run here: curl must not be re-entered from inside its own callback.
    // A run that comes after curl changed its mind is harmless: curl acts on expired
    // timers only.
    asio::post(impl->strand_, [weak = impl->weak_from_this()] {
      if (auto impl = weak.lock()) impl->on_timeout();
    });
    return 0;
  }
  const Clock::time_point at = Clock::now() + std::chrono::milliseconds(timeout_ms);
  impl->deadline_ = at;
  if (!impl->armed_for_ || *impl->armed_for_ > at) impl->arm_timer(at);
  return 0;
}

void HttpTransport::Impl::arm_timer(Clock::time_point at) {
  armed_for_ = at;
  timer_.expires_at(at);  // a wait still pending on an earlier arming ends as cancelled
  timer_.async_wait([weak = weak_from_this()](const asio::error_code& error) {
    if (error) return;  // replaced or cancelled
    if (auto impl = weak.lock()) impl->on_timer_fired();
  });
}

void HttpTransport::Impl::on_timer_fired() {
  armed_for_.reset();
  if (!deadline_) return;
  if (Clock::now() < *deadline_) return arm_timer(*deadline_);
  deadline_.reset();
  on_timeout();
}

int HttpTransport::Impl::watch(curl_socket_t fd, int what) {
  const auto found = sockets_.find(fd);
  if (found == sockets_.end()) return -1;  // not one of ours: curl fails the transfers on it
  found->second->wanted = what;
  arm(found->second);
  return 0;
}

// curl is done with the socket for now (an idle connection kept for reuse): its waits
// are cancelled, so that nothing keeps the runtime busy, and the socket stays open.
void HttpTransport::Impl::stop_watching(curl_socket_t fd) {
  const auto found = sockets_.find(fd);
  if (found == sockets_.end()) return;
  found->second->wanted = 0;
  asio::error_code ignored;
  found->second->socket.cancel(ignored);
}

void HttpTransport::Impl::arm(const std::shared_ptr<SocketWatch>& watch) {
  using Socket = asio::generic::stream_protocol::socket;
  const auto wait = [this, &watch](Socket::wait_type type, bool SocketWatch::*awaiting, int direction) {
    (*watch).*awaiting = true;
    watch->socket.async_wait(type, [weak = weak_from_this(), watch, awaiting, direction](const asio::error_code& error) {
      (*watch).*awaiting = false;
      if (watch->removed) return;
      auto impl = weak.lock();
      if (!impl) return;
      // Cancelled by stop_watching: curl may have asked for the socket again before
      // this ran, and found the wait still pending, so it is armed afresh if wanted.
      if (error == asio::error::operation_aborted) return impl->arm(watch);
      impl->on_ready(watch, direction, error);
    });
  };
  if ((watch->wanted & CURL_POLL_IN) && !watch->awaiting_read)
    wait(Socket::wait_read, &SocketWatch::awaiting_read, CURL_CSELECT_IN);
  if ((watch->wanted & CURL_POLL_OUT) && !watch->awaiting_write)
    wait(Socket::wait_write, &SocketWatch::awaiting_write, CURL_CSELECT_OUT);
}

void HttpTransport::Impl::on_ready(const std::shared_ptr<SocketWatch>& watch, int direction,
                                   const asio::error_code& error) {
  const int wanted_bit = direction == CURL_CSELECT_IN ? CURL_POLL_IN : CURL_POLL_OUT;
  if (!(watch->wanted & wanted_bit)) return;  // curl lost interest meanwhile
  int running = 0;
  curl_multi_socket_action(multi_, watch->fd, error ? CURL_CSELECT_ERR : direction, &running);
  finish_done_transfers();
  if (!watch->removed) arm(watch);
}

void HttpTransport::Impl::on_timeout() {
  int running = 0;
  curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
  finish_done_transfers();
}

void HttpTransport::Impl::finish_done_transfers() {
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    CURL* easy = message->easy_handle;
    const CURLcode code = message->data.result;  // message dies with the removal below
    const auto found = transfers_.find(easy);
    if (found == transfers_.end()) continue;
    std::unique_ptr<Transfer> transfer = std::move(found->second);
    transfers_.erase(found);
    curl_multi_remove_handle(multi_, easy);

    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    std::string error_text = transfer->error_text(code);
    recycle(easy);

    // Once the status and headers are in, the server has answered: a body that then
    // fails to arrive is the response's problem, not a failure to reach the server.
    // An answer too large to take is refused whatever its status. Every curl call is
    // over by now, so the coroutine may go on from here.
    constexpr bool kResumeHere = true;
    if (code == CURLE_OK)
      transfer->completion->complete(HttpResponse{status, std::move(transfer->response), std::nullopt}, kResumeHere);
    else if (transfer->final_headers_seen && !transfer->answer_too_large)
      transfer->completion->complete(HttpResponse{status, std::move(transfer->response), std::move(error_text)},
                                     kResumeHere);
    else
      transfer->completion->complete(CliError::network(std::move(error_text)), kResumeHere);
  }
}

void HttpTransport::Impl::recycle(CURL* easy) {
  curl_easy_reset(easy);
  if (idle_handles_.size() < kIdleHandlesKept) idle_handles_.push_back(easy);
  else curl_easy_cleanup(easy);
}

void HttpTransport::Impl::start(HttpRequest request, std::unique_ptr<Completion> completion) {
  const auto wipe_request = [&request] {
    for (auto& [name, value] : request.headers) foundation::wipe_string(value);  // Authorization and proofs
  };
  if (auto defect = request_defect(request)) {
    wipe_request();
    return completion->complete(CliError::network(std::move(*defect)));
  }

  auto transfer = std::make_unique<Transfer>();
  if (!idle_handles_.empty()) {
    transfer->easy = idle_handles_.back();
    idle_handles_.pop_back();
  } else {
    transfer->easy = curl_easy_init();
    if (!transfer->easy) {
      wipe_request();
      return completion->complete(CliError::network(curl_easy_strerror(CURLE_OUT_OF_MEMORY)));
    }
  }
  CURL* easy = transfer->easy;
  const CURLcode configured =
      configure_transfer(*transfer, request, settings_, SocketHooks{&Impl::on_open_socket, &Impl::on_close_socket, this});
  wipe_request();
  if (configured != CURLE_OK) {
    recycle(easy);
    return completion->complete(CliError::network(curl_easy_strerror(configured)));
  }
  transfer->completion = std::move(completion);
  auto& entry = transfers_[easy];
  entry = std::move(transfer);
  if (const CURLMcode added = curl_multi_add_handle(multi_, easy); added != CURLM_OK) {
    auto failed = std::move(entry);
    transfers_.erase(easy);
    recycle(easy);
    failed->completion->complete(CliError::network(curl_multi_strerror(added)));
  }
}

Result<std::shared_ptr<HttpTransport>> HttpTransport::create(asio::any_io_executor executor,
                                                             HttpTransportSettings settings) {
  const std::string prefix = "Falha ao criar cliente HTTP: ";
  if (const CURLcode initialised = ensure_curl_initialised(); initialised != CURLE_OK)
    return CliError::network(prefix + curl_easy_strerror(initialised));
  CURLM* multi = curl_multi_init();
  if (!multi) return CliError::network(prefix + curl_easy_strerror(CURLE_FAILED_INIT));
  auto impl = std::make_shared<Impl>(std::move(executor), settings, multi);
  impl->install_callbacks();
  return std::shared_ptr<HttpTransport>(new HttpTransport(std::move(impl)));
}

HttpTransport::~HttpTransport() = default;

namespace {

// Hands the request and the awaiting coroutine's handler to the strand.
struct StartTransfer {
  std::shared_ptr<HttpTransport::Impl> impl;

  template <class Handler>
  void operator()(Handler handler, HttpRequest request) const {
    auto completion = std::make_unique<HandlerCompletion<Handler>>(std::move(handler), impl->executor());
    // Runs at once when the strand is free and this thread is one of the runtime's.
    asio::dispatch(impl->strand(), [impl = impl, request = std::move(request), completion = std::move(completion)]() mutable {
      impl->start(std::move(request), std::move(completion));
    });
  }
};

}  // namespace

// Not a coroutine itself: the awaitable comes straight from async_initiate, so no
// temporary of ours lives inside a co_await expression.
asio::awaitable<Result<HttpResponse>> HttpTransport::perform(HttpRequest request) {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(Result<HttpResponse>)>(
      StartTransfer{impl_}, asio::use_awaitable, std::move(request));
}

namespace {

asio::awaitable<void> end_arrival_with(asio::awaitable<Result<HttpResponse>> transfer,
                                       std::shared_ptr<AnswerArrival> arrival) {
  auto response = co_await std::move(transfer);
  arrival->end(std::move(response));
}

}  // namespace

// The transfer runs as a task of its own, so that this one is free to read what has
// arrived; it hands its outcome over through the arrival.
asio::awaitable<Result<HttpResponse>> HttpTransport::perform(HttpRequest request, ArrivingBodyReader& reader) {
  const auto executor = co_await asio::this_coro::executor;
  auto arrival = std::make_shared<AnswerArrival>(executor);
  request.arrival = arrival;
  asio::co_spawn(executor, end_arrival_with(perform(std::move(request)), arrival),
                 [arrival](std::exception_ptr error) {
                   if (error) arrival->end(std::move(error));
                 });
  std::size_t seen = 0;
  while (!co_await arrival->hand_on(reader, seen)) {
  }
  co_return arrival->take_response();
}

}  // namespace quelvar
