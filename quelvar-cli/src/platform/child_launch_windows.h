#pragma once
// How the child of `run` is started on Windows: suspended, placed in a job object of
// its own that kills it when the job's last handle closes (quelvar's, however quelvar
// ends), then let go. The job allows silent breakaway, so what the child starts in
// turn is not in the job and outlives it. The child inherits the three standard
// handles and nothing else, whatever else of quelvar's is inheritable. Used only by
// child_process_windows.cpp.

#include <windows.h>

#include <string>

#include "platform/system_error.h"

namespace quelvar::platform {

/// A handle closed with its owner.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() { close(); }

  HANDLE get() const { return handle_; }
  HANDLE release() { return std::exchange(handle_, nullptr); }
  void close() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

/// A running child and the job that ties it to quelvar: closing job kills the child.
struct TiedChild {
  OwnedHandle process;
  OwnedHandle job;
};

/// Starts application (a full path) with command_line and environment (a block for
/// CREATE_UNICODE_ENVIRONMENT) and returns it running in its job, or the system error of
/// the failing call (the program was not left running).
SystemResult<TiedChild> launch_tied_child(const std::wstring& application, std::wstring command_line,
                                    const wchar_t* environment);

/// The status reported for a child's exit code. The code reads as a signed 32-bit
/// number, but a negative one is an NTSTATUS failure or warning (0xC0000005 for an
/// access violation, 0xC000013A for Ctrl-C) or an exit(-1): each is a failure, 255,
/// where clamping it to 0 would report success.
int exit_status_of(DWORD code);

/// The console control handler in place while the child runs: Ctrl-C and Ctrl-Break
/// are the child's to act on, so quelvar takes them (TRUE) and does nothing. The
/// console closing (and log-off and shut-down) reach the child too, and the default
/// handling would end quelvar at once, closing the job and killing the child in the
/// middle of its own handler: so the handler first waits for the child awaited on
/// close (ChildAwaitedOnClose), as long as the system lets it, then returns FALSE,
/// handing the event on to the default handling, as it does every other event.
BOOL WINAPI take_console_interrupt(DWORD event);

/// Names process as the child take_console_interrupt waits for on close, for its
/// lifetime (a copy of the handle is kept, so the caller may close its own).
class ChildAwaitedOnClose {
 public:
  explicit ChildAwaitedOnClose(HANDLE process);
  ~ChildAwaitedOnClose();
  ChildAwaitedOnClose(const ChildAwaitedOnClose&) = delete;
  ChildAwaitedOnClose& operator=(const ChildAwaitedOnClose&) = delete;
};

/// Installs take_console_interrupt for its lifetime. A handler, unlike ignoring the
/// events (SetConsoleCtrlHandler with no handler), is not inherited by the child.
class ConsoleInterruptsTaken {
 public:
  ConsoleInterruptsTaken() : installed_(::SetConsoleCtrlHandler(take_console_interrupt, TRUE) != FALSE) {}
  ~ConsoleInterruptsTaken() {
    if (installed_) ::SetConsoleCtrlHandler(take_console_interrupt, FALSE);
  }
  ConsoleInterruptsTaken(const ConsoleInterruptsTaken&) = delete;
  ConsoleInterruptsTaken& operator=(const ConsoleInterruptsTaken&) = delete;

 private:
  bool installed_;
};

}  // namespace quelvar::platform
