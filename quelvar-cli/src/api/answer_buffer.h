#pragma once
// AnswerBuffer: the one buffer an answer body is received into and read from. Answers
// can carry secrets (login answers hold the access token and the vault-key envelope),
// so every byte it ever held is wiped before its memory goes back, regrowths included.
//
// Small answers live on the heap, in a wiping allocation. A large one lives in pages
// of its own: the address space of the whole answer ceiling is reserved up front, and
// pages are committed at once for a declared length, or as the body fills them
// without one. So the body grows without ever being copied, stays in one piece, and
// can be read where it lies while the rest arrives. Those pages are backed by huge
// pages where the system offers them, which spares tens of thousands of page faults
// on a vault listing.
//
// A reader that reads whole blocks (the vault items reader) asks for `read_past_end`
// bytes after the body that it may read and never uses; they are always there, zero.

#include <cstddef>
#include <string>
#include <string_view>

namespace quelvar {

class AnswerBuffer {
 public:
  explicit AnswerBuffer(std::size_t read_past_end = 0) : read_past_end_(read_past_end) {}
  /// A copy of text, with read_past_end readable bytes after it.
  AnswerBuffer(std::string_view text, std::size_t read_past_end);
  /// A copy of text (answers made by hand, in tests and fuzz targets).
  AnswerBuffer(const char* text) : AnswerBuffer(std::string_view(text), 0) {}
  AnswerBuffer(const std::string& text) : AnswerBuffer(std::string_view(text), 0) {}
  AnswerBuffer(AnswerBuffer&& other) noexcept;
  AnswerBuffer& operator=(AnswerBuffer&& other) noexcept;
  AnswerBuffer(const AnswerBuffer&) = delete;
  AnswerBuffer& operator=(const AnswerBuffer&) = delete;
  ~AnswerBuffer() { clear(); }

  /// Room for a body of exactly size bytes (a declared length), in one allocation;
  /// the buffer has memory afterwards even for size 0. A body large enough for pages
  /// of its own keeps the address space for `ceiling` bytes, so that it never moves
  /// should more arrive than was declared.
  /// False when the memory cannot be had.
  bool reserve(std::size_t size, std::size_t ceiling = 0);
  /// Appends bytes; the body may grow up to ceiling bytes in all. False (nothing
  /// appended) past the ceiling or when the memory cannot be had.
  bool append(std::string_view bytes, std::size_t ceiling);

  const char* data() const { return data_; }
  /// For an owner that rewrites the body where it lies (decoding it in place).
  char* data() { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {data_, size_}; }
  operator std::string_view() const { return view(); }
  /// The body lies in pages of its own that it never leaves while it grows up to
  /// ceiling bytes: what it holds can be read where it lies while more is appended.
  bool stays_in_place(std::size_t ceiling) const { return reserved_ != 0 && reserved_ - read_past_end_ >= ceiling; }
  /// Readable bytes after the end of the body (none before the buffer has memory).
  std::size_t read_past_end() const { return data_ ? read_past_end_ : 0; }

  /// Wipes every byte and gives the memory back; the buffer is then empty.
  void clear();

  /// For an answer that can carry no secret (the vault listing: identifiers, record
  /// types and ciphertext the service holds anyway): its bytes are then given back
  /// without being wiped, which spares writing over a large answer once more.
  void holds_no_secret() { wipes_ = false; }
  /// Undoes holds_no_secret once the owner writes a secret into the body (the vault
  /// listing's records are opened where their ciphertext lies): wiped before release.
  void holds_secret() { wipes_ = true; }

  friend bool operator==(const AnswerBuffer& buffer, std::string_view text) { return buffer.view() == text; }

 private:
  bool grow(std::size_t needed, std::size_t ceiling);
  bool take_heap(std::size_t capacity);
  bool take_pages(std::size_t reservation, std::size_t needed);
  bool commit(std::size_t needed);

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // body bytes that fit before the buffer must grow
  std::size_t read_past_end_ = 0;
  std::size_t reserved_ = 0;   // address space of a paged buffer (0: on the heap)
  std::size_t committed_ = 0;  // of it, the bytes that are usable memory
  bool wipes_ = true;
};

}  // namespace quelvar
