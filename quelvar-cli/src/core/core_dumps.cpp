/*
 * Applies two process-wide settings in turn and returns the first failure as an I/O error.
 */
#include "core/core_dumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>

namespace quelvar {

Result<void> keep_secrets_out_of_core_dumps() {
  if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) return CliError::io_errno(errno);
  struct rlimit limit;
  if (::getrlimit(RLIMIT_CORE, &limit) != 0) return CliError::io_errno(errno);
  // setrlimit() writes both limits, so the hard one read above goes back unchanged.
  limit.rlim_cur = 0;
  if (::setrlimit(RLIMIT_CORE, &limit) != 0) return CliError::io_errno(errno);
  return {};
}

}  // namespace quelvar
