#pragma once
// RecordTexts: one arena of wiping memory that holds the texts of every decrypted
// record of a command. Records only point into it, so opening a vault allocates a few
// large blocks instead of several strings per record, and frees them in one go. The
// blocks never move, and each is wiped before it is given back.

#include <cstddef>
#include <string_view>
#include <vector>

namespace quelvar {

class RecordTexts {
 public:
  RecordTexts() = default;
  RecordTexts(RecordTexts&& other) noexcept;
  RecordTexts& operator=(RecordTexts&& other) noexcept;
  RecordTexts(const RecordTexts&) = delete;
  RecordTexts& operator=(const RecordTexts&) = delete;
  ~RecordTexts() { clear(); }

  /// A copy of text that lives as long as the arena.
  std::string_view keep(std::string_view text);
  /// Room for size bytes that live as long as the arena: the caller writes them.
  char* room(std::size_t size);
  /// Gives back the unused end of the last room() (keep size bytes of it).
  void shrink_last(char* start, std::size_t size);

  /// Wipes every block as far as it was ever written and gives it back.
  void clear();

 private:
  struct Block {
    char* data;
    std::size_t size;
    std::size_t used;
    std::size_t written;  // the most ever used: shrink_last may hand back bytes already written
  };
  std::vector<Block> blocks_;
};

}  // namespace quelvar
