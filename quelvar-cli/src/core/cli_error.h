#pragma once
// The one error type of quelvar: a category and a fully formatted message.
// Only the main task prints it, as error_line() makes it.

#include <cstddef>
#include <string>
#include <string_view>

namespace quelvar {

enum class ErrorCategory {
  Usage = 0,
  Config = 1,
  SecurityValidation = 2,
  Crypto = 3,
  Network = 4,
  Api = 5,
  Io = 6,
};

class CliError {
 public:
  CliError(ErrorCategory category, std::string message)
      : category_(category), message_(std::move(message)) {}

  static CliError usage(std::string m) { return {ErrorCategory::Usage, std::move(m)}; }
  static CliError config(std::string m) { return {ErrorCategory::Config, std::move(m)}; }
  static CliError security(std::string m) { return {ErrorCategory::SecurityValidation, std::move(m)}; }
  static CliError crypto(std::string m) { return {ErrorCategory::Crypto, std::move(m)}; }
  static CliError network(std::string m) { return {ErrorCategory::Network, std::move(m)}; }
  static CliError api(std::string m) { return {ErrorCategory::Api, std::move(m)}; }
  /// An I/O error with an already formatted description.
  static CliError io(std::string description) { return {ErrorCategory::Io, std::move(description)}; }
  /// An operating-system error: the system's own text, then " (os error N)".
  static CliError io_errno(int error_number);
  /// The I/O error for file content that is not UTF-8 text.
  static CliError io_invalid_utf8();

  ErrorCategory category() const { return category_; }
  const std::string& message() const { return message_; }
  /// Category prefix followed by the message.
  std::string display() const;

 private:
  ErrorCategory category_;
  std::string message_;
};

/// The fixed Portuguese prefix shown before a message of this category.
std::string_view category_prefix(ErrorCategory category);

/// The line that reports error on standard error: "[quelvar-cli] ", the display text
/// made safe for a terminal (control characters escaped, so the line is always one
/// line; at most kErrorTextLimit characters), and "\n".
std::string error_line(const CliError& error);
/// A bound on the whole display text, behind the bound on each quoted outside piece.
inline constexpr std::size_t kErrorTextLimit = 8000;

}  // namespace quelvar
