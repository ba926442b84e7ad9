/*
 * Carries out the inject command in a fixed order: check the output path, read the whole template,
 * fetch the vault records, render in memory, then write. The local steps come first, so a refused
 * path or an oversized template fails before any request is made. Each step returns its error at
 * once, and writing is the last step, so an earlier failure leaves the output file and standard
 * output untouched.
 */
#include "inject/inject_command.h"

#include <algorithm>

#include <asio/this_coro.hpp>

#include "core/output.h"
#include "core/system_error_wording.h"
#include "inject/template_rendering.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/path_text.h"
#include "state/secret_file.h"
#include "vault/fetch_vault_records.h"

namespace quelvar {
namespace {

constexpr std::string_view kTemplateLimitText = "16 MiB";

// Standard input to its end, refused as soon as it holds more than the bound.
Result<foundation::SecretBuffer> read_template_from_standard_input() {
  foundation::SecretBuffer text;
  std::size_t used = 0;
  for (;;) {
    // Starts at 65536 bytes and doubles, but stops at one byte over the limit. With exactly 16 MiB
    // read, the buffer grows by that single byte, and the next read tells a template that just
    // fits from one that is too long. Growing before the read also leaves room in the span, since
    // a count of zero is taken as the end of input.
    if (used == text.size()) text.resize(std::min(kTemplateSizeLimit + 1, std::max<std::size_t>(65536, used * 2)));
    auto read = with_cli_error(platform::read_standard_input(text.span().subspan(used)));
    if (!read) return std::move(read).error();
    if (*read == 0) break;
    used += *read;
    if (used > kTemplateSizeLimit)
      return CliError::config("Modelo excede o limite de " + std::string(kTemplateLimitText));
  }
  // Cuts off the unread tail of the last growth, which would otherwise be rendered as part of the
  // template.
  text.resize(used);
  return text;
}

Result<foundation::SecretBuffer> read_template(const InjectCommand& command) {
  if (command.in)
    return read_named_file(platform::path_from_text(*command.in), kTemplateSizeLimit, "Modelo", kTemplateLimitText);
  return read_template_from_standard_input();
}

// Before anything is fetched: the output may be written as things stand.
Result<void> check_output(const std::filesystem::path& out, bool force) {
  // Passes when nothing is there, or when a regular file is there and --force was given. A folder
  // or anything else goes on to the refusal below, and --force does not change that.
  switch (platform::examine_path(out)) {
    case platform::PathHolds::Nothing: return {};
    case platform::PathHolds::RegularFile:
      if (force) return {};
      return CliError::config("Arquivo de saída '" + path_display(out) + "' já existe; use --force para sobrescrevê-lo");
    case platform::PathHolds::Folder:
    case platform::PathHolds::Other: break;
  }
  return refused_for_writing(out);
}

Result<void> write_output(const std::filesystem::path& out, std::string_view text) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  // Created exclusively when nothing is there, so a link planted meanwhile is not
  // followed; an existing file (with --force) is rewritten in place.
  if (platform::examine_path(out) == platform::PathHolds::Nothing) return create_secret_file(out, bytes);
  return overwrite_secret_file(out, bytes);
}

}  // namespace

asio::awaitable<Result<int>> handle_inject(const InjectCommand& command, LoadedSession& loaded) {
  const std::optional<std::filesystem::path> out =
      command.out ? std::optional(platform::path_from_text(*command.out)) : std::nullopt;
  if (out) {
    if (auto writable = check_output(*out, command.force); !writable) co_return std::move(writable).error();
  }
  // Stays in the coroutine frame until the end, because render_template only gets a view of these
  // bytes.
  auto text = read_template(command);
  if (!text) co_return std::move(text).error();

  auto client = ApiClient::create(co_await asio::this_coro::executor, loaded.session.api_url);
  if (!client) co_return std::move(client).error();
  auto records = co_await fetch_vault_records(*client, loaded.session, loaded.device_key, std::nullopt,
                                              RecordContent::Texts);
  if (!records) co_return std::move(records).error();
  auto rendered = render_template(text->as_text(), *records);
  if (!rendered) co_return std::move(rendered).error();

  auto written = out ? write_output(*out, rendered->view()) : write_stdout(rendered->view());
  if (!written) co_return std::move(written).error();
  co_return 0;
}

}  // namespace quelvar
