/*
 * Hands out address space in two steps, through VirtualAlloc on Windows and mmap elsewhere:
 * reserve_pages takes a range that cannot be touched, and commit_pages makes part of it readable
 * and writable. discard_pages gives back the memory behind a range but keeps its addresses, and
 * release_pages ends the reservation.
 */
#include "core/page_memory.h"

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace quelvar {

#ifdef _WIN32
char* reserve_pages(std::size_t size) {
  return static_cast<char*>(VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS));
}
bool commit_pages(char* start, std::size_t size) {
  return VirtualAlloc(start, size, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}
// MEM_RELEASE demands a size of 0 and the very address the reservation returned, so the whole
// range goes at once.
void release_pages(char* start, std::size_t) { VirtualFree(start, 0, MEM_RELEASE); }
void discard_pages(char* start, std::size_t size) {
  constexpr std::uintptr_t kPage = 4096;
  // Rounds the start up and the end down, so that bytes sharing a page with the range survive:
  // start 0x1001 and size 0x3000 discard 0x2000 up to 0x4000. Decommitted pages must be committed
  // again before use.
  const auto first = (reinterpret_cast<std::uintptr_t>(start) + kPage - 1) & ~(kPage - 1);
  const auto last = (reinterpret_cast<std::uintptr_t>(start) + size) & ~(kPage - 1);
  if (last > first) VirtualFree(reinterpret_cast<void*>(first), last - first, MEM_DECOMMIT);
}
#else
char* reserve_pages(std::size_t size) {
  // One huge page more than asked, so that an aligned start lies inside; the ends
  // outside it are given back at once.
  void* mapped = mmap(nullptr, size + kHugePageSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto* start = static_cast<char*>(mapped);
  const auto address = reinterpret_cast<std::uintptr_t>(start);
  // With a mapping that begins 1 MiB past a 2 MiB boundary, 1 MiB is cut off in front and 1 MiB
  // behind; one already aligned loses only the 2 MiB behind.
  auto* aligned = start + (rounded_to_pages(address) - address);
  if (aligned != start) munmap(start, static_cast<std::size_t>(aligned - start));
  const std::size_t after = static_cast<std::size_t>(start + size + kHugePageSize - (aligned + size));
  if (after) munmap(aligned + size, after);
#ifdef MADV_HUGEPAGE
  madvise(aligned, size, MADV_HUGEPAGE);  // a hint: without huge pages, ordinary ones serve
#endif
#ifdef MADV_DONTDUMP
  madvise(aligned, size, MADV_DONTDUMP);
#endif
  return aligned;
}
bool commit_pages(char* start, std::size_t size) { return mprotect(start, size, PROT_READ | PROT_WRITE) == 0; }
void release_pages(char* start, std::size_t size) { munmap(start, size); }
void discard_pages(char* start, std::size_t size) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto first = (reinterpret_cast<std::uintptr_t>(start) + page - 1) & ~(page - 1);
  const auto last = (reinterpret_cast<std::uintptr_t>(start) + size) & ~(page - 1);
  // Unlike a decommit, this leaves the pages accessible: private anonymous memory reads as zeros
  // when next touched.
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}
#endif

}  // namespace quelvar
