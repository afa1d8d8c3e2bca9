/*
 * Draws random bytes from the kernel for two kinds of caller: one that cannot go on without them
 * and one that can report a failure, whose source is replaceable through an atomic pointer.
 */
#include "core/crypto/random.h"

#include <sys/random.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "shim/fatal.h"

namespace kelv::core::crypto {

namespace {

bool system_random(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // getrandom may return fewer bytes than asked, so each pass continues at done.
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::atomic<RandomSource> g_try_source{nullptr};

}  // namespace

void fill_random(std::span<std::uint8_t> out) {
  if (!system_random(out)) shim::fatal("getrandom");
}

bool try_fill_random(std::span<std::uint8_t> out) {
  const RandomSource source = g_try_source.load();
  if ((source ? source : system_random)(out)) return true;
  std::fill(out.begin(), out.end(), 0);
  return false;
}

void set_try_random_source(RandomSource source) { g_try_source.store(source); }

}  // namespace kelv::core::crypto
