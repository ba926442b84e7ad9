/*
 * Pins the category and exact message that each kind of platform error gets, and checks that
 * with_cli_error hands on a value or a converted error.
 */
#include "core/system_error_wording.h"

#include <gtest/gtest.h>

namespace quelvar {
namespace {

TEST(SystemErrorWording, EachKindReadsAsQuelvarReportsIt) {
  // The first two rows are both system errors, one worded from an errno and one given its text,
  // and both must come out as Io. The messages are compared in full, so a change of wording fails
  // here.
  const struct {
    platform::SystemError error;
    ErrorCategory category;
    const char* message;
  } cases[] = {
      {platform::SystemError::from_errno(2), ErrorCategory::Io, "No such file or directory (os error 2)"},
      {platform::SystemError::described("Access is denied. (os error 5)"), ErrorCategory::Io,
       "Access is denied. (os error 5)"},
      {platform::SystemError::invalid_utf8(), ErrorCategory::Io, "stream did not contain valid UTF-8"},
      {platform::SystemError::refused_argument("%PATH%"), ErrorCategory::SecurityValidation,
       "Argumento '%PATH%' recusado: o cmd.exe o leria como comando"},
  };
  for (const auto& c : cases) {
    const CliError error = cli_error_of(c.error);
    EXPECT_EQ(error.category(), c.category) << c.message;
    EXPECT_EQ(error.message(), c.message);
  }
}

TEST(SystemErrorWording, AValuePassesThroughUnchanged) {
  const Result<int> value = with_cli_error(platform::SystemResult<int>(7));
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, 7);
  // A void result has no value to move out, so it takes its own branch in with_cli_error; its
  // error must still arrive converted.
  const Result<void> failed = with_cli_error(platform::SystemResult<void>(platform::SystemError::from_errno(9)));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "Bad file descriptor (os error 9)");
}

}  // namespace
}  // namespace quelvar
