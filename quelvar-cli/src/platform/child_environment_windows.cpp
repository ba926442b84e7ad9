#include "platform/child_environment_windows.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "foundation/utf8.h"

namespace quelvar::platform {
namespace {

// An entry's name runs to its first "=" after the first character: the entries that
// keep each drive's current folder are named "=C:" and so on.
std::wstring_view name_of(std::wstring_view entry) {
  const std::size_t equals = entry.find(L'=', 1);
  return equals == std::wstring_view::npos ? entry : entry.substr(0, equals);
}

int compare_names(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE);
}

}  // namespace

SystemResult<ChildEnvironmentBlock> child_environment_block(const wchar_t* inherited,
                                                      std::span<const ChildVariable> injected) {
  // The injected "name=value" texts, NUL-ended one after the other, converted once.
  ChildEnvironmentBlock injected_texts;
  std::size_t injected_size = 0;
  for (const auto& [name, value] : injected) injected_size += name.size() + value.size() + 2;
  injected_texts.reserve(injected_size);  // UTF-16 never takes more units than UTF-8 takes bytes
  std::vector<std::size_t> injected_starts;
  for (const auto& [name, value] : injected) {
    injected_starts.push_back(injected_texts.size());
    if (name.empty() || !foundation::append_utf8_as_utf16(name, injected_texts)) return SystemError::invalid_utf8();
    injected_texts.push_back(L'=');
    if (!foundation::append_utf8_as_utf16(value, injected_texts)) return SystemError::invalid_utf8();
    const auto entry_start = injected_texts.begin() + static_cast<std::ptrdiff_t>(injected_starts.back());
    if (std::find(entry_start, injected_texts.end(), L'\0') != injected_texts.end()) return SystemError::invalid_utf8();
    injected_texts.push_back(L'\0');
  }
  std::vector<std::wstring_view> entries;
  for (const std::size_t start : injected_starts) entries.emplace_back(injected_texts.data() + start);

  const auto is_injected = [&](std::wstring_view name) {
    for (std::size_t i = 0; i < injected_starts.size(); ++i)
      if (compare_names(name, name_of(entries[i])) == CSTR_EQUAL) return true;
    return false;
  };
  for (const wchar_t* entry = inherited; entry != nullptr && *entry != L'\0';) {
    const std::wstring_view text(entry);
    if (!is_injected(name_of(text))) entries.push_back(text);
    entry += text.size() + 1;
  }
  // Stable: two inherited names equal but for case keep their order.
  std::stable_sort(entries.begin(), entries.end(), [](std::wstring_view a, std::wstring_view b) {
    return compare_names(name_of(a), name_of(b)) == CSTR_LESS_THAN;
  });

  ChildEnvironmentBlock block;
  std::size_t size = 1;
  for (const std::wstring_view entry : entries) size += entry.size() + 1;
  block.reserve(std::max<std::size_t>(size, 2));
  for (const std::wstring_view entry : entries) {
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back(L'\0');
  }
  if (entries.empty()) block.push_back(L'\0');  // an empty block is two NULs
  block.push_back(L'\0');
  return block;
}

}  // namespace quelvar::platform
