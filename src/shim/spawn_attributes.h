// The attributes of every program this one starts with posix_spawn: no
// signal blocked, and SIGPIPE back to its default action. This program
// ignores SIGPIPE (a peer that goes away is an error it reads, not a
// signal), and an ignored signal stays ignored through exec, where the
// started program would not expect it.
#pragma once

#include <signal.h>
#include <spawn.h>

namespace kelv::shim {

class SpawnAttributes {
 public:
  // `more_flags`: POSIX_SPAWN_* flags besides the two signal ones (their
  // values set by the caller on `get()`).
  explicit SpawnAttributes(short more_flags = 0) {
    posix_spawnattr_init(&attr_);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr_, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    posix_spawnattr_setflags(&attr_, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | more_flags));
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

}  // namespace kelv::shim
