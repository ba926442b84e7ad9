#include "platform/core_dumps.h"

#include <windows.h>

// The toolchain's werapi.h does not compile on its own; kernel32 exports the function.
extern "C" HRESULT WINAPI WerSetFlags(DWORD flags);
constexpr DWORD kWerFaultReportingNoUi = 0x20;  // WER_FAULT_REPORTING_NO_UI

namespace quelvar::platform {

Result<void> keep_secrets_out_of_core_dumps() {
  // A crash ends the process at once: no error box waiting on the desktop with the
  // process (and its memory) kept alive, and no report or dump through Windows Error
  // Reporting's dialog.
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  WerSetFlags(kWerFaultReportingNoUi);
  return {};
}

// The error mode passes to a child unless it is started with CREATE_DEFAULT_ERROR_MODE,
// which is how the child of `run` gets the system's default back; nothing to do here.
void restore_starting_core_limit() {}

}  // namespace quelvar::platform
