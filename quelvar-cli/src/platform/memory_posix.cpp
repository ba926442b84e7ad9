#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace quelvar::platform {
namespace {

// Advice only: without huge pages the pages are just smaller, and a system without
// the no-dump flag dumps what the process is not allowed to dump anyway.
void advise_large_and_private(void* start, std::size_t size) {
#ifdef MADV_HUGEPAGE
  ::madvise(start, size, MADV_HUGEPAGE);
#endif
#ifdef MADV_DONTDUMP
  ::madvise(start, size, MADV_DONTDUMP);
#endif
}

}  // namespace

std::uint8_t* map_working_memory(std::size_t size) {
  void* mapping = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  // Argon2 reads its blocks in a data-dependent random order, so with 4 KiB pages nearly
  // every block access misses the TLB; transparent huge pages make it more than twice
  // as fast.
  advise_large_and_private(mapping, size);
  return static_cast<std::uint8_t*>(mapping);
}

void unmap_working_memory(std::uint8_t* memory, std::size_t size) { ::munmap(memory, size); }

char* reserve_pages(std::size_t size, std::size_t alignment) {
  // One alignment more than asked, so that an aligned start lies inside; the ends
  // outside it are given back at once.
  void* mapped = ::mmap(nullptr, size + alignment, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto* start = static_cast<char*>(mapped);
  const auto address = reinterpret_cast<std::uintptr_t>(start);
  auto* aligned = start + ((alignment - address % alignment) % alignment);
  if (aligned != start) ::munmap(start, static_cast<std::size_t>(aligned - start));
  const std::size_t after = static_cast<std::size_t>(start + size + alignment - (aligned + size));
  if (after) ::munmap(aligned + size, after);
  advise_large_and_private(aligned, size);
  return aligned;
}

bool commit_pages(char* start, std::size_t size) { return ::mprotect(start, size, PROT_READ | PROT_WRITE) == 0; }

void release_pages(char* start, std::size_t size) { ::munmap(start, size); }

void discard_pages(char* start, std::size_t size) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto first = (reinterpret_cast<std::uintptr_t>(start) + page - 1) & ~(page - 1);
  const auto last = (reinterpret_cast<std::uintptr_t>(start) + size) & ~(page - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

}  // namespace quelvar::platform
