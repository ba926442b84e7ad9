#pragma once
// Result<T>: a value or a CliError. Errors travel back to the main task as values;
// no exception crosses a module boundary.

#include <cassert>
#include <optional>
#include <utility>
#include <variant>

#include "core/cli_error.h"

namespace quelvar {

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(CliError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(state_); }
  const T& value() const& { assert(ok()); return std::get<0>(state_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const CliError& error() const& { assert(!ok()); return std::get<1>(state_); }
  CliError&& error() && { assert(!ok()); return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, CliError> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(CliError error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const CliError& error() const& { assert(!ok()); return *error_; }
  CliError&& error() && { assert(!ok()); return std::move(*error_); }

 private:
  std::optional<CliError> error_;
};

}  // namespace quelvar
