#include "text/secret_json_text.h"

#include <algorithm>
#include <memory>
#include <new>

namespace quelvar {
namespace {

class WipingStringAdapter final : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  explicit WipingStringAdapter(SecretString& out) : out_(out) {}
  void write_character(char c) override {
    make_room(1);
    out_.mutable_str().push_back(c);
  }
  void write_characters(const char* text, std::size_t length) override {
    make_room(length);
    out_.mutable_str().append(text, length);
  }

 private:
  // Grows by moving into a larger wiping string, so the old buffer is zeroed before it
  // is freed (a plain append would let std::string free it as it is).
  void make_room(std::size_t more) {
    std::string& text = out_.mutable_str();
    if (text.size() + more <= text.capacity()) return;
    SecretString grown;
    grown.mutable_str().reserve(std::max({2 * text.capacity(), text.size() + more, std::size_t{256}}));
    grown.mutable_str().append(text);
    out_ = std::move(grown);
  }

  SecretString& out_;
};

template <class Json>
SecretString dump(const Json& value, int indent) {
  using Serializer = nlohmann::detail::serializer<Json>;
  SecretString out;
  out.mutable_str().reserve(256);
  // The serializer stages escaped string bytes in a buffer of its own; it lives in a
  // wiping buffer so those bytes are zeroed once it is destroyed.
  SecretBuffer storage(sizeof(Serializer));
  static_assert(alignof(Serializer) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  auto* serializer = new (storage.data())
      Serializer(std::make_shared<WipingStringAdapter>(out), ' ', nlohmann::detail::error_handler_t::replace);
  serializer->dump(value, indent >= 0, false, static_cast<unsigned>(std::max(indent, 0)));
  serializer->~Serializer();
  return out;
}

}  // namespace

SecretString dump_json_secret(const nlohmann::json& value, int indent) { return dump(value, indent); }
SecretString dump_json_secret(const nlohmann::ordered_json& value, int indent) { return dump(value, indent); }

}  // namespace quelvar
