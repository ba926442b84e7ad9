#pragma once
// SecretBuffer and SecretString: move-only owners of secret bytes and text that wipe
// their whole allocation with sodium_memzero when released, so no key, password or
// plaintext lingers in freed heap memory.

#include <sodium.h>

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
  /// Mutable access for in-place edits; never let the buffer reallocate a secret
  /// without wiping the old one (reserve first).
  std::string& mutable_str() { return text_; }
  std::string_view view() const { return text_; }
  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  std::span<const std::uint8_t> bytes() const {
    return {reinterpret_cast<const std::uint8_t*>(text_.data()), text_.size()};
  }
  SecretString clone() const { return SecretString(std::string_view(text_)); }

 private:
  std::string text_;
};

}  // namespace quelvar
