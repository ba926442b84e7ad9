#include "platform/memory.h"

#include <windows.h>

namespace quelvar::platform {

std::uint8_t* map_working_memory(std::size_t size) {
  return static_cast<std::uint8_t*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void unmap_working_memory(std::uint8_t* memory, std::size_t) { VirtualFree(memory, 0, MEM_RELEASE); }

// Reservations start on the allocation granularity (64 KiB); a larger alignment is a
// request for large pages, which a reservation made this way does not get.
char* reserve_pages(std::size_t size, std::size_t) {
  return static_cast<char*>(VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS));
}

bool commit_pages(char* start, std::size_t size) {
  return VirtualAlloc(start, size, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

void release_pages(char* start, std::size_t) { VirtualFree(start, 0, MEM_RELEASE); }

void discard_pages(char* start, std::size_t size) {
  constexpr std::uintptr_t kPage = 4096;
  const auto first = (reinterpret_cast<std::uintptr_t>(start) + kPage - 1) & ~(kPage - 1);
  const auto last = (reinterpret_cast<std::uintptr_t>(start) + size) & ~(kPage - 1);
  if (last > first) VirtualFree(reinterpret_cast<void*>(first), last - first, MEM_DECOMMIT);
}

}  // namespace quelvar::platform
