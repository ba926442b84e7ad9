/*
 * Builds the ordered list of paths a program name may stand for, then picks the first one that
 * exists as a file. The list is made from strings alone, without touching the disk, so it can be
 * checked with invented PATH values. Only find_program reads the environment and file attributes.
 * PATH and PATHEXT go through the same splitter, which yields no empty items, and later steps rely
 * on that.
 */
#include "platform/program_search_windows.h"

#include <windows.h>

#include <algorithm>
#include <iterator>

namespace quelvar::platform {
namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Splits a list at ";" outside double quotes, dropping the quotes and empty items.
std::vector<std::wstring> list_items(std::wstring_view list) {
  std::vector<std::wstring> items;
  std::wstring item;
  bool quoted = false;
  for (const wchar_t c : list) {
    if (c == L'"') {
      quoted = !quoted;
    } else if (c == L';' && !quoted) {
      // A moved-from string has an unspecified value, so the clear below is what makes the next
      // item start empty.
      if (!item.empty()) items.push_back(std::move(item));
      item.clear();
    } else {
      item.push_back(c);
    }
  }
  if (!item.empty()) items.push_back(std::move(item));
  return items;
}

// The size check comes first: without it the start pointer could fall before text.
bool ends_with_ignoring_case(std::wstring_view text, std::wstring_view end) {
  return text.size() >= end.size() &&
         ::CompareStringOrdinal(text.data() + text.size() - end.size(), static_cast<int>(end.size()), end.data(),
                                static_cast<int>(end.size()), TRUE) == CSTR_EQUAL;
}

// Returns an empty string for an unset variable as for an empty one. When the buffer is too small
// the call returns the size needed, terminator included; on success, the length without it. So a
// size below the buffer's means success, and the loop repeats in case the variable grew between
// calls.
std::wstring environment_value(const wchar_t* name) {
  std::wstring value(256, L'\0');
  for (;;) {
    const DWORD size = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (size == 0) return {};
    if (size < value.size()) {
      value.resize(size);
      return value;
    }
    value.resize(size);
  }
}

}  // namespace

std::vector<std::wstring> program_search_candidates(std::wstring_view program, std::wstring_view path,
                                                    std::wstring_view pathext) {
  if (program.empty()) return {};
  const std::wstring_view startable[] = {L".COM", L".EXE", L".BAT", L".CMD"};
  std::vector<std::wstring> extensions = list_items(pathext);
  // Equal length plus a matching end means equal apart from case: ".exe" stays, spelled as given,
  // while ".EXEC" goes.
  std::erase_if(extensions, [&](const std::wstring& extension) {
    return std::none_of(std::begin(startable), std::end(startable), [&](std::wstring_view known) {
      return extension.size() == known.size() && ends_with_ignoring_case(extension, known);
    });
  });
  if (extensions.empty())
    for (const std::wstring_view extension : startable) extensions.emplace_back(extension);

  // The names to try in each folder.
  std::vector<std::wstring> names;
  bool known_extension = false;
  for (const std::wstring& extension : extensions)
    if (ends_with_ignoring_case(program, extension)) known_extension = true;
  if (known_extension) {
    names.emplace_back(program);
  } else {
    for (const std::wstring& extension : extensions) names.push_back(std::wstring(program) + extension);
  }

  // The colon counts too: "D:tool" is relative to a drive's current folder and cannot be joined to
  // a PATH folder.
  const bool has_folder = program.find_first_of(L"\\/:") != std::wstring_view::npos;
  if (has_folder) return names;
  std::vector<std::wstring> candidates;
  for (std::wstring& folder : list_items(path)) {
    // back() needs a non-empty folder, which list_items guarantees.
    if (!is_separator(folder.back())) folder.push_back(L'\\');
    for (const std::wstring& name : names) candidates.push_back(folder + name);
  }
  return candidates;
}

std::optional<std::wstring> find_program(std::wstring_view program) {
  for (std::wstring& candidate :
       program_search_candidates(program, environment_value(L"PATH"), environment_value(L"PATHEXT"))) {
    const DWORD attributes = ::GetFileAttributesW(candidate.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return candidate;
  }
  return std::nullopt;
}

}  // namespace quelvar::platform
