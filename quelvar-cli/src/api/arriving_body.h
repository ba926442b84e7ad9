#pragma once
// An answer body read while it arrives. The transfer runs on the transport's strand,
// on whichever worker thread is free; the reader runs on the command's task. What
// passes between them is AnswerArrival: how much of the body is in place, and at the
// end the response itself.
//
// Bytes are published only once the body lies in pages that it never leaves while it
// grows up to its ceiling (AnswerBuffer::stays_in_place): a published byte is never
// written, moved or freed again until the response is handed over, and the response's
// body is the very same memory. The reader only ever sees bytes below the published
// size, so nothing it reads is being written.

#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/experimental/concurrent_channel.hpp>

#include "api/http_message.h"
#include "core/result.h"

namespace quelvar {

/// Reads an answer body while the transfer goes on.
class ArrivingBodyReader {
 public:
  /// On the command's task, never twice at once, each time more of the body is in
  /// place: `body` is everything so far, at the same address every time;
  /// `declared_size` the length the answer announced (0 when it announced none).
  virtual void read_arrived(std::string_view body, std::size_t declared_size) = 0;

 protected:
  ~ArrivingBodyReader() = default;
};

class AnswerArrival {
 public:
  explicit AnswerArrival(const asio::any_io_executor& reader_executor) : signal_(reader_executor, 1) {}

  /// The transfer: bytes [0, size) at data are in place for good.
  void publish(const char* data, std::size_t size, std::size_t declared_size);
  /// The transfer has ended with this outcome (or the exception that stopped it).
  void end(Result<HttpResponse> response);
  void end(std::exception_ptr error);
  /// The transfer: a body it published but does not hand over (a failed transfer)
  /// stays here, where the reader may still be reading it, until the arrival goes.
  void keep(AnswerBuffer body);

  /// The reader: waits until more than `seen` bytes are in place or the transfer has
  /// ended, hands what is new to reader, and returns true once it has ended.
  asio::awaitable<bool> hand_on(ArrivingBodyReader& reader, std::size_t& seen);
  /// The outcome, once hand_on returned true; rethrows the exception that stopped it.
  Result<HttpResponse> take_response();

 private:
  void signal();

  std::mutex mutex_;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t declared_size_ = 0;
  bool ended_ = false;
  std::optional<Result<HttpResponse>> response_;
  std::exception_ptr error_;
  AnswerBuffer kept_;
  // One pending wake-up at most: the state above says what happened.
  asio::experimental::concurrent_channel<void(asio::error_code, std::size_t)> signal_;
};

}  // namespace quelvar
