// The driver's blocking operations as tasks of the runtime's blocking pool,
// for callers on the async side. A failure of the worker itself (a thrown
// exception, a cancelled job) comes back as a plain-text error.
#pragma once

#include <string>

#include "core/mail/openpgp/codec.h"
#include "core/mail/openpgp/decrypt.h"
#include "core/mail/openpgp/gpg_driver.h"
#include "shim/runtime.h"

namespace kelv::core::mail::openpgp {

inline shim::JoinHandle<GpgResult<GpgVerifyOutput>> spawn_verify_detached(GpgHome home, std::string data,
                                                                          std::string signature) {
  return shim::spawn_blocking([home = std::move(home), data = std::move(data), sig = std::move(signature)] {
    return gpg_verify_detached(home, data, sig);
  });
}

inline shim::JoinHandle<Result<DecryptedMessage>> spawn_decrypt_openpgp_message(
    GpgHome home, std::string encrypted, bool as_inline, std::optional<std::string> sender) {
  return shim::spawn_blocking([home = std::move(home), enc = std::move(encrypted), as_inline,
                               sender = std::move(sender)] {
    return decrypt_openpgp_message(home, enc, as_inline, sender);
  });
}

inline shim::JoinHandle<std::optional<std::string>> spawn_find_key(GpgHome home, std::string address, bool secret) {
  return shim::spawn_blocking([home = std::move(home), address = std::move(address), secret] {
    return gpg_find_key(home, address, secret);
  });
}

// The plaintext is moved into the job and wiped there once gpg has read it.
inline shim::JoinHandle<GpgResult<std::string>> spawn_encrypt(GpgHome home, std::string plaintext,
                                                              std::vector<std::string> fingerprints) {
  return shim::spawn_blocking([home = std::move(home), plain = std::move(plaintext),
                               fprs = std::move(fingerprints)]() mutable {
    auto r = gpg_encrypt(home, plain, fprs);
    wipe(plain);
    return r;
  });
}

// Joins a blocking job from a plain thread, turning a worker failure into a
// plain text.
template <class T, class E>
std::expected<T, E> wait_blocking(shim::JoinHandle<std::expected<T, E>> job) {
  auto r = job.wait();
  if (!r) {
    if constexpr (std::is_same_v<E, std::string>) {
      return std::unexpected(r.error().text());
    } else {
      return std::unexpected(E{r.error().text(), {}, false});
    }
  }
  return std::move(*r);
}

}  // namespace kelv::core::mail::openpgp
