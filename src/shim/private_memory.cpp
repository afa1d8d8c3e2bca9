#include "shim/private_memory.h"

#include <sys/prctl.h>

namespace kelv::shim {

bool keep_memory_private() {
  // The running program holds the account passwords, the database key and
  // the mail itself in clear. A core file left by a crash (or taken by a
  // tool that attaches to the process) would put all of it on disk, readable
  // by whatever reads the user's files; a process that is not dumpable
  // leaves none, and others of the same user can no longer read its memory
  // through /proc or attach to it. Crash reports are made by the program's
  // own handler, which this does not touch.
  return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}

}  // namespace kelv::shim
