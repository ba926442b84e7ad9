#include "platform/console.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/secret_buffer.h"
#include "foundation/wiping_allocator.h"
#include "platform/console_windows.h"
#include "foundation/utf8.h"
#include "platform/system_error_windows.h"

namespace quelvar::platform {
namespace {

constexpr std::size_t kConsoleChunk = 4096;
constexpr std::size_t kConsoleWriteChunk = 8192;
constexpr wchar_t kCtrlZ = 0x1A;

bool is_high_surrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// A read from the console comes as UTF-16 characters, while callers ask for bytes
// (one at a time for a line): what one console read gave beyond the bytes asked for
// waits here. It may be part of a password, so it wipes itself.
foundation::SecretString& pending_console_input() {
  static foundation::SecretString pending;
  return pending;
}
std::size_t pending_offset = 0;
ConsoleReadCarry console_carry;
// A line beginning with Ctrl-Z was read: once what came before it is taken, the
// reader is given the end of input, and the next read asks the console again.
bool console_input_ended = false;

// One read from the console into pending; false when it brought the end of the input.
SystemResult<bool> read_console_into_pending(HANDLE console) {
  std::vector<wchar_t> wide(kConsoleChunk);
  DWORD read = 0;
  // One line, shown as it is typed and edited, whatever mode another program left the
  // console in; that mode is given back afterwards.
  DWORD mode = 0;
  const bool mode_known = GetConsoleMode(console, &mode) != 0;
  if (mode_known) SetConsoleMode(console, mode | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
  const BOOL done = ReadConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &read, nullptr);
  const DWORD error = GetLastError();
  if (mode_known) SetConsoleMode(console, mode);
  foundation::SecretString& pending = pending_console_input();
  pending.clear();
  pending_offset = 0;
  bool more = false;
  if (done && read > 0) more = append_console_read(std::wstring_view(wide.data(), read), console_carry, pending);
  SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
  if (!done) return windows_error(error);
  // A read that gives nothing (the line cut short by Ctrl-C) ends the input too.
  return more;
}

SystemResult<void> write_bytes(HANDLE handle, std::string_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
    if (!WriteFile(handle, text.data(), chunk, &written, nullptr)) return last_windows_error();
    text.remove_prefix(written);
  }
  return {};
}

// A console shows UTF-16; its code page may be anything, so text goes out converted.
// The text may be a secret (a password `get` shows): its wide copy is wiped.
SystemResult<void> write_console(HANDLE console, std::string_view text) {
  std::wstring wide = foundation::utf8_to_wide(text);
  std::wstring_view rest = wide;
  SystemResult<void> outcome;
  while (!rest.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(console_write_chunk(rest, kConsoleWriteChunk));
    if (!WriteConsoleW(console, rest.data(), chunk, &written, nullptr) || written == 0) {
      outcome = last_windows_error();
      break;
    }
    rest.remove_prefix(written);
  }
  SecureZeroMemory(wide.data(), wide.capacity() * sizeof(wchar_t));
  return outcome;
}

SystemResult<void> write_text(DWORD stream, std::string_view text) {
  const HANDLE handle = GetStdHandle(stream);
  if (handle_is_console(handle)) return write_console(handle, text);
  return write_bytes(handle, text);
}

}  // namespace

bool append_console_read(std::wstring_view read, ConsoleReadCarry& carry, foundation::SecretString& out) {
  // The units kept, in a vector (a wide string would keep a short read in its own
  // storage, which no allocator wipes).
  std::vector<wchar_t, foundation::WipingAllocator<wchar_t>> text;
  text.reserve(read.size() + 1);
  if (carry.high_surrogate != 0) text.push_back(carry.high_surrogate);
  carry.high_surrogate = 0;
  for (std::size_t i = 0; i < read.size(); ++i) {
    const wchar_t c = read[i];
    if (carry.at_line_start && c == kCtrlZ) {
      foundation::append_utf16_as_utf8(std::wstring_view(text.data(), text.size()), out);
      carry.at_line_start = true;
      return false;
    }
    if (c == L'\r' && i + 1 < read.size() && read[i + 1] == L'\n') continue;
    text.push_back(c);
    carry.at_line_start = c == L'\n';
  }
  if (!text.empty() && is_high_surrogate(text.back())) {
    carry.high_surrogate = text.back();
    text.pop_back();
  }
  foundation::append_utf16_as_utf8(std::wstring_view(text.data(), text.size()), out);
  return true;
}

std::size_t console_write_chunk(std::wstring_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  return is_high_surrogate(text[limit - 1]) ? limit - 1 : limit;
}

bool names_terminal_pipe(std::wstring_view pipe_name) {
  const auto last_backslash = pipe_name.find_last_of(L'\\');
  if (last_backslash != std::wstring_view::npos) pipe_name.remove_prefix(last_backslash + 1);
  const bool known_prefix = pipe_name.starts_with(L"msys-") || pipe_name.starts_with(L"cygwin-");
  return known_prefix && pipe_name.find(L"-pty") != std::wstring_view::npos;
}

bool handle_is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

bool handle_is_terminal(HANDLE handle) {
  if (handle_is_console(handle)) return true;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_PIPE) return false;
  // FILE_NAME_INFO: a length in bytes, then the name (not NUL-terminated).
  alignas(FILE_NAME_INFO) std::uint8_t buffer[sizeof(FILE_NAME_INFO) + 512 * sizeof(wchar_t)];
  if (!GetFileInformationByHandleEx(handle, FileNameInfo, buffer, sizeof buffer)) return false;
  const auto* information = reinterpret_cast<const FILE_NAME_INFO*>(buffer);
  const std::size_t length =
      std::min<std::size_t>(information->FileNameLength / sizeof(wchar_t), 512);
  return names_terminal_pipe(std::wstring_view(information->FileName, length));
}

bool standard_input_is_terminal() { return handle_is_terminal(GetStdHandle(STD_INPUT_HANDLE)); }

SystemResult<std::size_t> read_standard_input(std::span<std::uint8_t> into) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (handle_is_console(input)) {
    foundation::SecretString& pending = pending_console_input();
    // A read may bring no bytes yet (only the first half of a pair): then read again.
    while (pending_offset == pending.size()) {
      if (console_input_ended) {
        console_input_ended = false;
        return std::size_t{0};
      }
      auto more = read_console_into_pending(input);
      if (!more) return std::move(more).error();
      console_input_ended = !*more;
    }
    const std::size_t n = std::min(into.size(), pending.size() - pending_offset);
    std::memcpy(into.data(), pending.data() + pending_offset, n);
    pending_offset += n;
    return n;
  }
  DWORD read = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(into.size(), 1u << 30));
  if (ReadFile(input, into.data(), want, &read, nullptr)) return std::size_t{read};
  // The writer of a pipe went away: the end of input, as on POSIX.
  if (GetLastError() == ERROR_BROKEN_PIPE) return std::size_t{0};
  return last_windows_error();
}

SystemResult<void> write_standard_output(std::string_view text) { return write_text(STD_OUTPUT_HANDLE, text); }

void write_standard_error_at_once(std::string_view text) {
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  if (handle_is_console(handle)) {
    [[maybe_unused]] auto written = write_console(handle, text);
    return;
  }
  DWORD written = 0;
  WriteFile(handle, text.data(), static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30)), &written,
            nullptr);
}

void write_standard_error(std::string_view text) { [[maybe_unused]] auto written = write_text(STD_ERROR_HANDLE, text); }

}  // namespace quelvar::platform
