#include "platform/core_dumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>

namespace quelvar::platform {
namespace {

// Written once, before any child is started; read in a forked child.
struct rlimit starting_limit {};
bool lowered = false;

}  // namespace

SystemResult<void> keep_secrets_out_of_core_dumps() {
  if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) return SystemError::from_errno(errno);
  struct rlimit limit;
  if (::getrlimit(RLIMIT_CORE, &limit) != 0) return SystemError::from_errno(errno);
  if (!lowered) starting_limit = limit;
  limit.rlim_cur = 0;
  if (::setrlimit(RLIMIT_CORE, &limit) != 0) return SystemError::from_errno(errno);
  lowered = true;
  return {};
}

void restore_starting_core_limit() {
  // The hard limit was never lowered, so raising the soft one back cannot fail.
  if (lowered) ::setrlimit(RLIMIT_CORE, &starting_limit);
}

}  // namespace quelvar::platform
