/*
 * Pins the exact wording of both text forms of HostError and the escaping behind the debug form.
 * Comparisons are on whole strings, so a change of even one character in a message fails here.
 */
#include "host_error.h"

#include <gtest/gtest.h>

namespace quelvar_desktop {
namespace {

TEST(HostError, DisplayAndDebugFormsOfEveryVariant) {
  struct Case {
    HostError error;
    std::string display;
    std::string debug;
  };
  const Case cases[] = {
      {HostError::io("disco cheio"), "Erro de I/O no cofre local: disco cheio",
       R"(Io("disco cheio"))"},
      {HostError::invalid_container_format(),
       "Arquivo de cofre local corrompido ou magic header inválido", "InvalidContainerFormat"},
      {HostError::crypto("tag"), "Falha criptográfica / autenticação AEAD recusada: tag",
       R"(Crypto("tag"))"},
      {HostError::serialization("EOF while parsing"), "Erro de serialização: EOF while parsing",
       R"(Serialization("EOF while parsing"))"},
      {HostError::untrusted_origin("https://evil.example"),
       "Origem de extensão não autorizada para Native Messaging: https://evil.example",
       R"(UntrustedExtensionOrigin("https://evil.example"))"},
      {HostError::frame_too_large(), "Mensagem Native Messaging excede limite de 1 MiB",
       "FrameTooLarge"},
  };
  for (const Case& c : cases) {
    // Both forms come from the same object: display shows the payload as it is, debug puts it in
    // quotes.
    EXPECT_EQ(c.error.display(), c.display);
    EXPECT_EQ(c.error.debug(), c.debug);
  }
}

TEST(HostError, DebugFormEscapesQuotesBackslashesAndControls) {
  // The row with NUL passes its length of 3 explicitly; built from the bare literal, the view
  // would end at the first byte and test an empty text.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a\"b\\c", R"("a\"b\\c")"},
      // Controls show in the one escape form of outside text, as quelvar's error line
      // shows them.
      {"l1\nl2\tx\r", R"("l1\u000al2\u0009x\u000d")"},
      {std::string_view("\0\x1b\x7f", 3), R"("\u0000\u001b\u007f")"},
      {"\xc2\x85", R"("\u0085")"},  // C1 control NEL
      {"ação ✓", "\"ação ✓\""},
      {"\xff", "\"\uFFFD\""},  // not UTF-8
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(debug_quoted(text), quoted);
}

TEST(HostError, OperatingSystemErrorNamesItsNumber) {
  // Number 32 is EPIPE on Linux, and the expected words are the system's untranslated text for it.
  EXPECT_EQ(HostError::io_errno(32).display(), "Erro de I/O no cofre local: Broken pipe (os error 32)");
}

}  // namespace
}  // namespace quelvar_desktop
