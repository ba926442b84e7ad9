#pragma once
// Large working memory for a computation over secrets (Argon2's blocks), taken from
// the operating system directly rather than from the heap: it is kept out of core
// dumps, and large pages are asked for where the system has them.

#include <cstddef>
#include <cstdint>

namespace quelvar::platform {

/// size bytes of zeroed, readable and writable memory of its own, left out of core
/// dumps where the system allows it; nullptr when the memory cannot be had.
std::uint8_t* map_working_memory(std::size_t size);

/// Gives back memory from map_working_memory, with the size it was asked with. The
/// caller wipes it first: nothing here does.
void unmap_working_memory(std::uint8_t* memory, std::size_t size);

}  // namespace quelvar::platform
