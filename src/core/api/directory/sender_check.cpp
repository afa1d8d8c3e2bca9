#include "core/api/directory/sender_check.h"

#include <mutex>
#include <set>
#include <tuple>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/api/api_credentials.h"
#include "core/api/directory/published_keys.h"
#include "core/api/directory_config.h"
#include "shim/clock.h"

namespace kelv::core::api::directory {

namespace {

// (normalised address, Ed25519 key, ML-DSA-65 key) the directory confirmed.
using KeyTriple = std::tuple<std::string, std::string, std::string>;

struct VerifiedSenderKeys {
  std::mutex mutex;
  std::set<KeyTriple> confirmed;
};

VerifiedSenderKeys& verified_sender_keys() {
  static VerifiedSenderKeys keys;
  return keys;
}

bool already_confirmed(const KeyTriple& t) {
  auto& keys = verified_sender_keys();
  std::lock_guard lock(keys.mutex);
  return keys.confirmed.contains(t);
}

void remember_confirmed(KeyTriple t) {
  auto& keys = verified_sender_keys();
  std::lock_guard lock(keys.mutex);
  keys.confirmed.insert(std::move(t));
}

using Answer = asio::experimental::concurrent_channel<void(boost::system::error_code, bool)>;

// True only for a "published" answer within the limit. The request runs as
// a task of its own: the HTTP exchange cannot be interrupted, so on time-out
// it is left to end (or time out) by itself and its late answer is dropped.
asio::awaitable<bool> published_within_limit(DirectoryConfig config, KeyTriple triple) {
  using namespace asio::experimental::awaitable_operators;
  auto ex = co_await asio::this_coro::executor;
  auto answer = std::make_shared<Answer>(ex, 1);
  asio::co_spawn(
      ex,
      [config = std::move(config), triple, answer]() -> asio::awaitable<void> {
        auto r = co_await verify_published_keys(config, std::get<0>(triple), std::get<1>(triple), std::get<2>(triple));
        answer->try_send(boost::system::error_code{}, r && *r);
      },
      asio::detached);
  auto raced = co_await (shim::clock().sleep_for(kSenderCheckLimit) || answer->async_receive(asio::use_awaitable));
  co_return raced.index() == 1 && std::get<1>(raced);
}

}  // namespace

asio::awaitable<void> check_sender_with_directory(storage::CacheDb& db, std::string account_id,
                                                  kelvpass::PackageInfo& package) {
  auto config = load_directory_config(db);
  if (!config) co_return;
  // No request to the maker's services on behalf of a Google OAuth account
  // (nor of an account that cannot be read).
  if (account_uses_google(db, account_id).value_or(true)) co_return;
  if (!package.signer) co_return;
  auto& signer = *package.signer;
  if (!signer.valid || signer.trust != "tofu") co_return;
  if (signer.address.empty() || !signer.signing_keys || signer.signing_keys->first.empty()) co_return;
  KeyTriple triple{normalised_address(signer.address), signer.signing_keys->first, signer.signing_keys->second};
  // The lock is never held across the request.
  if (already_confirmed(triple)) {
    signer.trust = "directory";
    co_return;
  }
  // Without a session there is nothing to ask; the check ends quietly.
  if (const auto& token = config->session_token; !token || token->empty()) co_return;
  if (!co_await published_within_limit(std::move(*config), triple)) co_return;
  remember_confirmed(std::move(triple));
  signer.trust = "directory";
}

}  // namespace kelv::core::api::directory
