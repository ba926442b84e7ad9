#pragma once
// SecretBuffer and SecretString: move-only owners of secret bytes and text whose whole
// allocation is wiped with wipe_memory when released, so no key, password or
// plaintext lingers in freed heap memory.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "foundation/wipe_memory.h"
#include "foundation/wiping_allocator.h"

namespace quelvar::foundation {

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
      if (size < size_) wipe_memory(data_.get() + size, size_ - size);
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
    if (data_) wipe_memory(data_.get(), size_);
    data_.reset();
    size_ = 0;
  }

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
};

/// Overwrites a std::string's whole capacity (not just its size) and empties it.
inline void wipe_string(std::string& text) {
  wipe_memory(text.data(), text.capacity());
  text.clear();
}

/// Secret text: a std::basic_string whose storage is wiped whenever it is released,
/// through WipingAllocator. A short std::string keeps its characters inside the object,
/// where no allocator sees them; a SecretString starts out with room beyond that
/// in-object buffer, so its text always lives in wiped storage. Move-only.
class SecretString : public WipingString {
 public:
  SecretString() { reserve(kLeastCapacity); }
  explicit SecretString(std::string_view text) {
    reserve(std::max(kLeastCapacity, text.size()));
    assign(text.data(), text.size());
  }
  /// Takes a plain string's text and wipes the plain string.
  explicit SecretString(std::string&& text) : SecretString(std::string_view(text)) { wipe_string(text); }
  SecretString(SecretString&&) noexcept = default;
  SecretString& operator=(SecretString&&) noexcept = default;
  SecretString(const SecretString&) = delete;
  SecretString& operator=(const SecretString&) = delete;
  ~SecretString() = default;

  std::string_view view() const { return {data(), size()}; }

 private:
  static constexpr std::size_t kLeastCapacity = sizeof(WipingString);
};

}  // namespace quelvar::foundation
