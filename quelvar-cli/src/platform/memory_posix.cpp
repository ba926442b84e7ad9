#include "platform/memory.h"

#include <sys/mman.h>

namespace quelvar::platform {

std::uint8_t* map_working_memory(std::size_t size) {
  void* mapping = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  // Argon2 reads its blocks in a data-dependent random order, so with 4 KiB pages nearly
  // every block access misses the TLB; transparent huge pages make it more than twice
  // as fast.
#ifdef MADV_HUGEPAGE
  ::madvise(mapping, size, MADV_HUGEPAGE);  // advice only: without it the pages are just smaller
#endif
#ifdef MADV_DONTDUMP
  ::madvise(mapping, size, MADV_DONTDUMP);
#endif
  return static_cast<std::uint8_t*>(mapping);
}

void unmap_working_memory(std::uint8_t* memory, std::size_t size) { ::munmap(memory, size); }

}  // namespace quelvar::platform
