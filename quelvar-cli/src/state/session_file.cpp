#include "state/session_file.h"

namespace quelvar {

Result<SecretBuffer> derive_session_key(std::string_view) { return CliError::config("não implementado"); }
Result<SessionData> load_session(const std::filesystem::path&, std::string_view) { return CliError::config("não implementado"); }
Result<void> save_session(const std::filesystem::path&, const SecretBuffer&, const SessionData&) { return {}; }
Result<bool> wipe_session(const std::filesystem::path&) { return false; }
Result<int> handle_lock(const LockCommand&) { return CliError::config("não implementado"); }

}  // namespace quelvar
