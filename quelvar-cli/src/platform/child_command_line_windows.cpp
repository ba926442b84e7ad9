#include "platform/child_command_line_windows.h"

#include <windows.h>

#include "foundation/utf8.h"

namespace quelvar::platform {

std::optional<std::wstring> command_line_text(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  std::wstring wide;
  wide.reserve(text.size());
  if (!foundation::append_utf8_as_utf16(text, wide)) return std::nullopt;
  return wide;
}

void append_quoted_argument(std::wstring& line, std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    line.append(argument);
    return;
  }
  // Inside quotes, backslashes are literal unless they run up to a double quote: then
  // each pair gives one backslash and an odd one escapes the quote. So a run of
  // backslashes is doubled before an embedded quote and before the closing one.
  line.push_back(L'"');
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line.push_back(c);
  }
  line.append(backslashes * 2, L'\\');
  line.push_back(L'"');
}

std::wstring direct_command_line(std::wstring_view program, std::span<const std::wstring> args) {
  std::wstring line = L"\"";
  line.append(program);
  line.push_back(L'"');
  for (const std::wstring& arg : args) {
    line.push_back(L' ');
    append_quoted_argument(line, arg);
  }
  return line;
}

bool is_batch_file(std::wstring_view path) {
  while (!path.empty() && (path.back() == L'.' || path.back() == L' ')) path.remove_suffix(1);
  if (path.size() < 4) return false;
  const std::wstring_view extension = path.substr(path.size() - 4);
  return ::CompareStringOrdinal(extension.data(), 4, L".bat", 4, TRUE) == CSTR_EQUAL ||
         ::CompareStringOrdinal(extension.data(), 4, L".cmd", 4, TRUE) == CSTR_EQUAL;
}

bool batch_cannot_carry(std::wstring_view text) {
  return text.find_first_of(std::wstring_view(L"%\"\r\n\0", 5)) != std::wstring_view::npos;
}

std::wstring batch_command_line(std::wstring_view batch, std::span<const std::wstring> args) {
  // /s with the whole command in one more pair of quotes: cmd.exe drops that outer
  // pair and keeps everything between it as written.
  std::wstring line = L"cmd.exe /d /v:off /s /c \"\"";
  line.append(batch);
  line.push_back(L'"');
  for (const std::wstring& arg : args) {
    line.push_back(L' ');
    // Separators and the characters that start another command are text in quotes.
    const bool quoted = arg.empty() || arg.find_first_of(L" \t\v\f,;=&|<>^()!") != std::wstring::npos;
    if (quoted) line.push_back(L'"');
    line.append(arg);
    if (quoted) {
      // A batch file commonly hands its arguments on (%*) to a program whose C runtime
      // reads backslashes before a closing quote as escapes: the run that ends the
      // argument is doubled, as for a direct child, or "C:\out dir\" would swallow the
      // quote and the next argument with it.
      const std::size_t kept = arg.find_last_not_of(L'\\');
      line.append(kept == std::wstring::npos ? arg.size() : arg.size() - kept - 1, L'\\');
      line.push_back(L'"');
    }
  }
  line.push_back(L'"');
  return line;
}

}  // namespace quelvar::platform
