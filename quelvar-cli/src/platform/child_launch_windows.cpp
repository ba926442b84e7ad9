#include "platform/child_launch_windows.h"

#include <mutex>
#include <vector>

#include "platform/system_error_windows.h"

namespace quelvar::platform {
namespace {

bool is_handle(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// Inheritable copies of the standard handles, for the child alone: the originals keep
// their own flags, and a stream quelvar has no handle for stays without one.
class StandardHandlesForChild {
 public:
  StandardHandlesForChild() {
    const DWORD which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; ++i) {
      const HANDLE original = ::GetStdHandle(which[i]);
      if (!is_handle(original)) continue;
      // The same stream twice (output and error to one console) is one copy.
      for (int j = 0; j < i; ++j)
        if (originals_[j] == original) copies_[i] = copies_[j];
      originals_[i] = original;
      if (copies_[i] != nullptr) continue;
      HANDLE copy = nullptr;
      if (::DuplicateHandle(::GetCurrentProcess(), original, ::GetCurrentProcess(), &copy, 0, TRUE,
                            DUPLICATE_SAME_ACCESS)) {
        copies_[i] = copy;
        owned_.emplace_back(copy);
      }
    }
  }

  HANDLE input() const { return copies_[0]; }
  HANDLE output() const { return copies_[1]; }
  HANDLE error() const { return copies_[2]; }
  /// The distinct handles, for PROC_THREAD_ATTRIBUTE_HANDLE_LIST.
  std::vector<HANDLE> list() const {
    std::vector<HANDLE> handles;
    for (const OwnedHandle& handle : owned_) handles.push_back(handle.get());
    return handles;
  }

 private:
  HANDLE originals_[3] = {};
  HANDLE copies_[3] = {};
  std::vector<OwnedHandle> owned_;
};

// A PROC_THREAD_ATTRIBUTE_LIST holding one handle list; handles must outlive it.
class InheritOnly {
 public:
  explicit InheritOnly(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    if (handles_.empty()) return;
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) {
      error_ = ::GetLastError();
      return;
    }
    list_ = list;
    if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                     handles_.size() * sizeof(HANDLE), nullptr, nullptr))
      error_ = ::GetLastError();
  }
  ~InheritOnly() {
    if (list_ != nullptr) ::DeleteProcThreadAttributeList(list_);
  }
  InheritOnly(const InheritOnly&) = delete;
  InheritOnly& operator=(const InheritOnly&) = delete;

  DWORD error() const { return error_; }
  /// Null when there is nothing to inherit.
  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  DWORD error_ = ERROR_SUCCESS;
};

SystemResult<OwnedHandle> kill_on_close_job() {
  OwnedHandle job(::CreateJobObjectW(nullptr, nullptr));
  if (job.get() == nullptr) return last_windows_error();
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
    return last_windows_error();
  return job;
}

}  // namespace

SystemResult<TiedChild> launch_tied_child(const std::wstring& application, std::wstring command_line,
                                    const wchar_t* environment) {
  auto job = kill_on_close_job();
  if (!job.ok()) return std::move(job).error();

  const StandardHandlesForChild standard;
  const InheritOnly inherit(standard.list());
  if (inherit.error() != ERROR_SUCCESS) return windows_error(inherit.error());

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = standard.input();
  startup.StartupInfo.hStdOutput = standard.output();
  startup.StartupInfo.hStdError = standard.error();
  startup.lpAttributeList = inherit.list();

  // The child gets the system's default error mode, not the one quelvar set to keep
  // its own faults from being reported with a dump, as it gets back the core limit on
  // Linux.
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED | CREATE_DEFAULT_ERROR_MODE;
  if (inherit.list() != nullptr) flags |= EXTENDED_STARTUPINFO_PRESENT;
  PROCESS_INFORMATION created{};
  if (!::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, inherit.list() != nullptr,
                        flags, const_cast<wchar_t*>(environment), nullptr, &startup.StartupInfo, &created))
    return last_windows_error();
  TiedChild child{OwnedHandle(created.hProcess), std::move(*job)};
  const OwnedHandle thread(created.hThread);

  // Nothing of the program has run yet: if it cannot be tied, it never runs.
  if (!::AssignProcessToJobObject(child.job.get(), child.process.get()) || ::ResumeThread(thread.get()) == DWORD(-1)) {
    const DWORD error = ::GetLastError();
    ::TerminateProcess(child.process.get(), 1);
    ::WaitForSingleObject(child.process.get(), INFINITE);
    return windows_error(error);
  }
  return child;
}

int exit_status_of(DWORD code) { return (code & 0x80000000u) != 0 ? 255 : static_cast<int>(code); }

namespace {

// The child awaited on close. The handler runs on a thread of its own that the system
// starts, so the handle is only ever taken under the lock, as a copy of its own: the
// child's end may close the registered one while the handler still waits.
std::mutex awaited_child_lock;
HANDLE awaited_child = nullptr;

OwnedHandle copy_of_awaited_child() {
  const std::lock_guard<std::mutex> hold(awaited_child_lock);
  HANDLE copy = nullptr;
  if (awaited_child != nullptr)
    ::DuplicateHandle(::GetCurrentProcess(), awaited_child, ::GetCurrentProcess(), &copy, SYNCHRONIZE, FALSE, 0);
  return OwnedHandle(copy);
}

}  // namespace

ChildAwaitedOnClose::ChildAwaitedOnClose(HANDLE process) {
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), process, ::GetCurrentProcess(), &copy, SYNCHRONIZE, FALSE, 0))
    return;  // then a close ends quelvar and the child at once, as it would without this
  const std::lock_guard<std::mutex> hold(awaited_child_lock);
  if (awaited_child != nullptr) ::CloseHandle(awaited_child);
  awaited_child = copy;
}

ChildAwaitedOnClose::~ChildAwaitedOnClose() {
  const std::lock_guard<std::mutex> hold(awaited_child_lock);
  if (awaited_child != nullptr) ::CloseHandle(awaited_child);
  awaited_child = nullptr;
}

BOOL WINAPI take_console_interrupt(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    // No limit of our own: the system ends the process once its time for the event is
    // up, whatever the handler is doing.
    const OwnedHandle child = copy_of_awaited_child();
    if (child.get() != nullptr) ::WaitForSingleObject(child.get(), INFINITE);
  }
  return FALSE;
}

}  // namespace quelvar::platform
