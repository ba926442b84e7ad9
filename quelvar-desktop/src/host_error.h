#pragma once
// HostError: the one error type of quelvar-desktop. A fatal one ends the process
// with "Error: " + debug() on standard error; UntrustedExtensionOrigin is the only
// variant that is answered to the browser instead (as display()).

#include <string>
#include <string_view>

namespace quelvar_desktop {

class HostError {
 public:
  /// The variants, in their fixed order.
  enum class Kind {
    Io = 0,
    InvalidContainerFormat = 1,
    Crypto = 2,
    Serialization = 3,
    UntrustedExtensionOrigin = 4,
    FrameTooLarge = 5,
  };

  /// An I/O failure described by an already formatted text.
  static HostError io(std::string description) { return {Kind::Io, std::move(description)}; }
  /// An operating-system failure: the system's own text, then " (os error N)".
  static HostError io_errno(int error_number);
  static HostError invalid_container_format() { return {Kind::InvalidContainerFormat, {}}; }
  static HostError crypto(std::string text) { return {Kind::Crypto, std::move(text)}; }
  static HostError serialization(std::string text) { return {Kind::Serialization, std::move(text)}; }
  static HostError untrusted_origin(std::string origin) {
    return {Kind::UntrustedExtensionOrigin, std::move(origin)};
  }
  static HostError frame_too_large() { return {Kind::FrameTooLarge, {}}; }

  Kind kind() const { return kind_; }
  /// The payload text (empty for the variants without payload).
  const std::string& text() const { return text_; }
  /// The Portuguese display text with the payload in place.
  std::string display() const;
  /// The variant name, then the quoted payload in parentheses when there is one.
  std::string debug() const;

 private:
  HostError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  Kind kind_;
  std::string text_;
};

/// The text in double quotes, with quotes, backslashes and control characters escaped.
std::string debug_quoted(std::string_view text);

}  // namespace quelvar_desktop
