#include "core/crypto/random.h"

#include <sys/random.h>

#include <cerrno>

#include "shim/fatal.h"

namespace kelv::core::crypto {

void fill_random(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      shim::fatal("getrandom");
    }
    if (n == 0) shim::fatal("getrandom");
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace kelv::core::crypto
