#pragma once
// The decrypted session record that login writes and every session command reads.

#include <string>

#include "foundation/secret_buffer.h"

namespace quelvar {

struct SessionData {
  std::string api_url;
  std::string account_id;
  std::string email;
  foundation::SecretString access_token;
  foundation::SecretString vault_key_hex;
  std::string device_key_file;
};

}  // namespace quelvar
