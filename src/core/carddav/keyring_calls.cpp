/*
 * Runs each blocking keyring call as a job on the pool and suspends the calling coroutine until it
 * ends, so that the executor's thread stays free.
 */
#include "core/carddav/keyring_calls.h"

#include <openssl/crypto.h>

#include "core/keyring/keyring.h"
#include "shim/runtime.h"

namespace kelv::core::carddav {

namespace asio = boost::asio;

namespace {

// Handles and jobs are named: g++ 12 destroys temporaries of a co_await
// expression twice.
template <class F>
asio::awaitable<std::invoke_result_t<F&>> on_blocking_pool(F job) {
  auto handle = shim::spawn_blocking(std::move(job));
  auto r = co_await handle.join();
  if (!r) co_return fail(CoreError::message(r.error().text()));
  co_return std::move(*r);
}

}  // namespace

asio::awaitable<Result<std::string>> keyring_get_async(std::string entry) {
  auto job = [entry] { return keyring::secret_get(entry); };
  co_return co_await on_blocking_pool(std::move(job));
}

asio::awaitable<Result<void>> keyring_set_async(std::string entry, std::string secret) {
  // The job owns its copy of the secret, and mutable lets it overwrite that copy once the keyring
  // call returns.
  auto job = [entry, secret]() mutable {
    auto r = keyring::secret_set(entry, secret);
    OPENSSL_cleanse(secret.data(), secret.size());
    return r;
  };
  auto r = co_await on_blocking_pool(std::move(job));
  // The coroutine's parameter is a second copy, wiped whether the store succeeded or not.
  OPENSSL_cleanse(secret.data(), secret.size());
  co_return r;
}

asio::awaitable<Result<void>> keyring_delete_async(std::string entry) {
  auto job = [entry] { return keyring::secret_delete(entry); };
  co_return co_await on_blocking_pool(std::move(job));
}

}  // namespace kelv::core::carddav
