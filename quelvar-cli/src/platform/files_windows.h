#pragma once
// What the Windows file steps decide on their own, open for the tests: which handle
// may be written or destroyed, and the one call through which every file is opened.

#include <windows.h>

namespace quelvar::platform {

/// Whether an open handle may be written over or destroyed: a file on disk (no pipe,
/// console or other device) that is not a folder and not a reparse point (a symbolic
/// link, a junction, or anything else the file system redirects).
bool is_plain_disk_file(DWORD file_type, DWORD attributes);

/// CreateFileW, unless a test watches the calls.
using OpenFileCall = HANDLE (*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
extern OpenFileCall open_file_call;

}  // namespace quelvar::platform
