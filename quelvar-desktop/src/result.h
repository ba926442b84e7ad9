#pragma once
// Result<T>: a value or a HostError. Failures travel back to the loop as values;
// only main prints one.

#include <cassert>
#include <optional>
#include <utility>
#include <variant>

#include "host_error.h"

namespace quelvar_desktop {

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(HostError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(state_); }
  const T& value() const& { assert(ok()); return std::get<0>(state_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const HostError& error() const& { assert(!ok()); return std::get<1>(state_); }
  HostError&& error() && { assert(!ok()); return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, HostError> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(HostError error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const HostError& error() const& { assert(!ok()); return *error_; }
  HostError&& error() && { assert(!ok()); return std::move(*error_); }

 private:
  std::optional<HostError> error_;
};

}  // namespace quelvar_desktop
