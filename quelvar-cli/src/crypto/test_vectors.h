#pragma once
// Test support: the published vector files (JSON, byte strings as lower-case hex)
// from the shared vectors folder, read at test time.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "crypto/codec.h"

namespace quelvar::test {

inline nlohmann::json load_vector_file(const std::string& name) {
  std::ifstream file(std::string(QUELVAR_VECTORS_DIR) + "/" + name);
  std::stringstream text;
  text << file.rdbuf();
  auto parsed = nlohmann::json::parse(text.str(), nullptr, false);
  EXPECT_FALSE(parsed.is_discarded()) << "cannot read vector file " << name;
  return parsed;
}

/// The bytes of a hex member; a malformed vector fails the test.
inline Bytes hex_member(const nlohmann::json& object, const std::string& key) {
  const auto decoded = hex_decode(object.at(key).get<std::string>());
  EXPECT_TRUE(decoded) << key;
  return decoded.value_or(Bytes{});
}

inline std::string hex_of(std::span<const std::uint8_t> bytes) { return hex_encode(bytes); }

}  // namespace quelvar::test
