#pragma once
// Memory taken from the operating system directly rather than from the heap: large
// working memory for a computation over secrets (Argon2's blocks), and reservations of
// address space whose pages are committed as a buffer grows (answer bodies, the lists
// of a large vault). Both are kept out of core dumps, and large pages are asked for
// where the system has them.

#include <cstddef>
#include <cstdint>

namespace quelvar::platform {

/// size bytes of zeroed, readable and writable memory of its own, left out of core
/// dumps where the system allows it; nullptr when the memory cannot be had.
std::uint8_t* map_working_memory(std::size_t size);

/// Gives back memory from map_working_memory, with the size it was asked with. The
/// caller wipes it first: nothing here does.
void unmap_working_memory(std::uint8_t* memory, std::size_t size);

/// Address space of size bytes aligned to `alignment` (a power of two), not yet
/// usable; nullptr when none can be had.
char* reserve_pages(std::size_t size, std::size_t alignment);
/// Makes size bytes from start usable (zero); false when the system refuses.
bool commit_pages(char* start, std::size_t size);
/// Gives a whole reservation back.
void release_pages(char* start, std::size_t size);
/// Gives back the memory of the whole pages inside [start, start + size) of a
/// committed reservation, which its owner will not touch again.
void discard_pages(char* start, std::size_t size);

}  // namespace quelvar::platform
