#include "crypto/secret_json_text.h"

#include <algorithm>
#include <memory>
#include <new>

namespace quelvar {
namespace {

class WipingStringAdapter final : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  explicit WipingStringAdapter(SecretString& out) : out_(out) {}
  // SecretString wipes its old storage whenever it grows.
  void write_character(char c) override { out_.push_back(c); }
  void write_characters(const char* text, std::size_t length) override { out_.append({text, length}); }

 private:
  SecretString& out_;
};

template <class Json>
SecretString dump(const Json& value, int indent) {
  using Serializer = nlohmann::detail::serializer<Json>;
  SecretString out;
  out.reserve(256);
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
