/*
 * Passes a growing body from the transfer to its reader through fields guarded by mutex_, with a
 * one-slot channel as the wake-up. The transfer publishes and then ends; the reader repeats
 * hand_on until it returns true, then calls take_response once, because that moves the response
 * out.
 */
#include "api/arriving_body.h"

#include <asio/use_awaitable.hpp>

namespace quelvar {

void AnswerArrival::publish(const char* data, std::size_t size, std::size_t declared_size) {
  {
    const std::lock_guard lock(mutex_);
    data_ = data;
    size_ = size;
    declared_size_ = declared_size;
  }
  signal();
}

void AnswerArrival::end(Result<HttpResponse> response) {
  {
    const std::lock_guard lock(mutex_);
    response_.emplace(std::move(response));
    ended_ = true;
  }
  signal();
}

void AnswerArrival::end(std::exception_ptr error) {
  {
    const std::lock_guard lock(mutex_);
    error_ = std::move(error);
    ended_ = true;
  }
  signal();
}

void AnswerArrival::keep(AnswerBuffer body) {
  const std::lock_guard lock(mutex_);
  kept_ = std::move(body);
}

// A wake-up already pending will do: the reader looks at the state after it wakes.
void AnswerArrival::signal() { signal_.try_send(asio::error_code(), std::size_t{0}); }

asio::awaitable<bool> AnswerArrival::hand_on(ArrivingBodyReader& reader, std::size_t& seen) {
  co_await signal_.async_receive(asio::use_awaitable);
  const char* data = nullptr;
  std::size_t size = 0;
  std::size_t declared_size = 0;
  bool ended = false;
  {
    const std::lock_guard lock(mutex_);
    data = data_;
    size = size_;
    declared_size = declared_size_;
    ended = ended_;
  }
  // Wake-ups can merge: if 100 and then 250 bytes are published before the reader wakes, it gets
  // 250 once. The lock is already released, so publishing can continue meanwhile.
  if (size > seen) {
    reader.read_arrived(std::string_view(data, size), declared_size);
    seen = size;
  }
  co_return ended;
}

Result<HttpResponse> AnswerArrival::take_response() {
  const std::lock_guard lock(mutex_);
  // Checked first because response_ is empty when an exception ended the transfer.
  if (error_) std::rethrow_exception(error_);
  return std::move(*response_);
}

}  // namespace quelvar
