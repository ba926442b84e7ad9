/*
 * Wraps the platform's file operations for secret files, turning their outcomes into results and
 * user-facing errors. System failures pass through with_cli_error, while outcomes such as a
 * missing file or a wrong kind of file are sorted out here. Reading and writing refuse a path with
 * different messages, because a link is acceptable only for reading.
 */
#include "state/secret_file.h"

#include <system_error>

#include "core/output.h"
#include "core/system_error_wording.h"
#include "platform/files.h"

namespace quelvar {

CliError not_a_regular_file(const std::filesystem::path& path) {
  return CliError::config("Caminho '" + path_display(path) + "' não é um arquivo regular");
}

CliError refused_for_writing(const std::filesystem::path& path) {
  return CliError::config("Caminho '" + path_display(path) +
                          "' não é um arquivo regular (links simbólicos e arquivos especiais são recusados)");
}

Result<void> create_parent_directories(const std::filesystem::path& path) {
  const std::filesystem::path parent = path.parent_path();
  // A bare file name such as "device.key" has an empty parent, so there is no folder to create.
  if (parent.empty()) return {};
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  if (error) return CliError::io_errno(error.value());
  return {};
}

Result<std::optional<foundation::SecretBuffer>> read_secret_file(const std::filesystem::path& path, std::size_t size_limit,
                                                     const CliError& too_large) {
  auto read = with_cli_error(platform::read_regular_file(path, size_limit));
  if (!read) return std::move(read).error();
  switch (read->outcome) {
    // Missing is a success holding an empty optional, so callers test twice: first for an error,
    // then for a file.
    case platform::FileRead::Missing: return std::optional<foundation::SecretBuffer>();
    case platform::FileRead::NotRegularFile: return not_a_regular_file(path);
    // The caller supplies this error, which lets an oversized device key read as malformed and an
    // oversized session as a format error.
    case platform::FileRead::TooLarge: return too_large;
    case platform::FileRead::Read: break;
  }
  return std::optional<foundation::SecretBuffer>(std::move(read->content));
}

Result<foundation::SecretBuffer> read_named_file(const std::filesystem::path& path, std::size_t size_limit, std::string_view what,
                                     std::string_view limit_text) {
  const std::string named = std::string(what) + " '" + path_display(path) + "'";
  auto read = read_secret_file(path, size_limit, CliError::config(named + " excede o limite de " + std::string(limit_text)));
  if (!read) {
    // Config errors already name the path and pass unchanged; an Io error carries only the
    // system's reason, so the file's name is put before it.
    if (read.error().category() != ErrorCategory::Io) return std::move(read).error();
    return CliError::config(named + " ilegível: " + read.error().message());
  }
  if (!*read) return CliError::config(named + " não encontrado");
  return std::move(**read);
}

Result<void> check_secret_file_writable(const std::filesystem::path& path) {
  // This only looks at the path; overwrite_secret_file still makes its own check, since the path
  // can change in between.
  const platform::PathHolds found = platform::examine_path(path);
  if (found == platform::PathHolds::Folder || found == platform::PathHolds::Other) return refused_for_writing(path);
  return {};
}

Result<void> create_secret_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  return with_cli_error(platform::create_owner_only_file(path, bytes));
}

Result<void> overwrite_secret_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  auto written = with_cli_error(platform::rewrite_owner_only_file(path, bytes));
  if (!written) return std::move(written).error();
  // The write can succeed as a call and still hold false, which means the path was refused and
  // must not be taken for a saved file.
  if (!*written) return refused_for_writing(path);
  return {};
}

Result<bool> destroy_secret_file(const std::filesystem::path& path) {
  auto removed = with_cli_error(platform::zero_and_remove_file(path));
  if (!removed) return std::move(removed).error();
  switch (*removed) {
    case platform::FileRemoval::Nothing: return false;
    case platform::FileRemoval::NotRegularFile: return refused_for_writing(path);
    case platform::FileRemoval::Removed: break;
  }
  return true;
}

}  // namespace quelvar
