#pragma once
// SecretBuffer and SecretString: move-only owners of secret bytes and text that wipe
// their whole allocation with sodium_memzero when released, so no key, password or
// plaintext lingers in freed heap memory.

#include <sodium.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace quelvar {

class SecretBuffer {
 public:
  SecretBuffer() = default;
  /// size zero-filled bytes.
  explicit SecretBuffer(std::size_t size) : data_(size ? new std::uint8_t[size]() : nullptr), size_(size) {}
  SecretBuffer(const std::uint8_t* data, std::size_t size) : SecretBuffer(size) {
    if (size) std::copy(data, data + size, data_.get());
  }
  explicit SecretBuffer(std::span<const std::uint8_t> bytes) : SecretBuffer(bytes.data(), bytes.size()) {}

  SecretBuffer(SecretBuffer&& other) noexcept : data_(std::move(other.data_)), size_(other.size_) { other.size_ = 0; }
  SecretBuffer& operator=(SecretBuffer&& other) noexcept {
    if (this != &other) {
      wipe();
      data_ = std::move(other.data_);
      size_ = other.size_;
      other.size_ = 0;
    }
    return *this;
  }
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;
  ~SecretBuffer() { wipe(); }

  std::uint8_t* data() { return data_.get(); }
  const std::uint8_t* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint8_t& operator[](std::size_t i) { return data_[i]; }
  std::uint8_t operator[](std::size_t i) const { return data_[i]; }
  std::span<std::uint8_t> span() { return {data_.get(), size_}; }
  std::span<const std::uint8_t> span() const { return {data_.get(), size_}; }
  operator std::span<const std::uint8_t>() const { return span(); }
  std::string_view as_text() const { return {reinterpret_cast<const char*>(data_.get()), size_}; }

  SecretBuffer clone() const { return SecretBuffer(data_.get(), size_); }
  /// Grows (new bytes zero) or shrinks to size. Growing moves the bytes into a new
  /// allocation and wipes the old one; shrinking wipes the bytes cut off.
  void resize(std::size_t size) {
    if (size <= size_) {
      if (size < size_) sodium_memzero(data_.get() + size, size_ - size);
      size_ = size;
      if (size_ == 0) wipe();
      return;
    }
    SecretBuffer grown(size);
    if (size_) std::copy(data_.get(), data_.get() + size_, grown.data());
    *this = std::move(grown);
  }
  /// Zeroes and frees the bytes now rather than at destruction.
  void wipe() {
    if (data_) sodium_memzero(data_.get(), size_);
    data_.reset();
    size_ = 0;
  }

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
};

/// Overwrites a std::string's whole capacity (not just its size) and empties it.
inline void wipe_string(std::string& text) {
  sodium_memzero(text.data(), text.capacity());
  text.clear();
}

class SecretString {
 public:
  SecretString() = default;
  explicit SecretString(std::string text) : text_(std::move(text)) {}
  explicit SecretString(std::string_view text) : text_(text) {}
  SecretString(SecretString&& other) noexcept : text_(std::move(other.text_)) { wipe_string(other.text_); }
  SecretString& operator=(SecretString&& other) noexcept {
    if (this != &other) {
      wipe_string(text_);
      text_.shrink_to_fit();
      text_ = std::move(other.text_);
      wipe_string(other.text_);
    }
    return *this;
  }
  SecretString(const SecretString&) = delete;
  SecretString& operator=(const SecretString&) = delete;
  ~SecretString() { wipe_string(text_); }

  const std::string& str() const { return text_; }
  std::string_view view() const { return text_; }
  /// The characters, for edits in place; the length cannot change through this.
  std::span<char> chars() { return {text_.data(), text_.size()}; }
  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  std::span<const std::uint8_t> bytes() const {
    return {reinterpret_cast<const std::uint8_t*>(text_.data()), text_.size()};
  }
  SecretString clone() const { return SecretString(std::string_view(text_)); }
  std::size_t capacity() const { return text_.capacity(); }

  /// Room for at least capacity characters. When the text has to move, it moves into a
  /// new allocation and the old one is wiped before it is freed: a plain std::string
  /// would free it as it is, leaving a copy of the secret in the heap.
  void reserve(std::size_t capacity) {
    if (capacity <= text_.capacity()) return;
    std::string grown;
    grown.reserve(capacity);
    grown.append(text_);
    wipe_string(text_);
    text_ = std::move(grown);
  }
  /// Appends, growing (by doubling) through reserve. `more` must not point into this text.
  void append(std::string_view more) {
    if (text_.size() + more.size() > text_.capacity())
      reserve(std::max(2 * text_.capacity(), text_.size() + more.size()));
    text_.append(more);
  }
  void push_back(char c) { append(std::string_view(&c, 1)); }
  /// Keeps the first size characters (when shorter already, nothing changes) and wipes
  /// the rest.
  void truncate(std::size_t size) {
    if (size >= text_.size()) return;
    sodium_memzero(text_.data() + size, text_.size() - size);
    text_.resize(size);
  }

 private:
  std::string text_;
};

}  // namespace quelvar
