#pragma once
// A failure of the platform layer as the operating system reports it: the error
// number (errno, a GetLastError value) with the system's own text, worded as both
// programs word an operating-system error ("No such file or directory (os error 2)").
// Two refusals of the layer itself travel the same way: a text that is not UTF-8 (it
// cannot be handed to the system) and an argument a batch file's interpreter would
// read as a command. The callers turn these into their own error type.

#include <string>
#include <utility>

#include "foundation/os_error_text.h"
#include "foundation/result.h"

namespace quelvar::platform {

struct SystemError {
  enum class Kind {
    System,           // the system's own error: number and text
    InvalidUtf8,      // a text for the system was not UTF-8
    RefusedArgument,  // text is an argument cmd.exe would read as a command
  };

  Kind kind = Kind::System;
  /// errno or a GetLastError value; 0 when the system gave its text alone.
  unsigned long number = 0;
  std::string text;

  /// The error errno names, with its text.
  static SystemError from_errno(int error_number) {
    return {Kind::System, static_cast<unsigned long>(error_number), foundation::os_error_text(error_number)};
  }
  /// An error whose whole text the system (or its socket library) already gave.
  static SystemError described(std::string system_text) { return {Kind::System, 0, std::move(system_text)}; }
  static SystemError invalid_utf8() { return {Kind::InvalidUtf8, 0, {}}; }
  static SystemError refused_argument(std::string argument) {
    return {Kind::RefusedArgument, 0, std::move(argument)};
  }
};

/// A value or the SystemError that kept the platform from giving it.
template <class T>
using SystemResult = foundation::Result<T, SystemError>;

}  // namespace quelvar::platform
