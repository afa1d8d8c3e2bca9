// Signing in to the maker account on this device: the password is proven
// with the derived value (sent itself only to a service without auth
// parameters, or on its upgrade request, and never again for an account
// this device has signed in before); the session is stored; then the
// account key is taken care of: renewed on the service when this device
// holds it, restored from the service's copy when it does not. The key step
// never fails the sign-in: its outcome says what happened.
#pragma once

#include <functional>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/records/directory.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::api::directory {

namespace asio = boost::asio;

struct SignInHooks {
  // Wakes the settings synchronisation after a restore.
  std::function<void()> request_settings_sync;
  // Starts the image-token task (unless one runs).
  bool start_token_refresh = true;
};

asio::awaitable<Result<records::KeyBackupOutcome>> sign_in_account(std::shared_ptr<storage::CacheDb> db,
                                                                   std::string address, std::string password,
                                                                   SignInHooks hooks = {});
asio::awaitable<Result<records::AccountView>> account_view_command(std::shared_ptr<storage::CacheDb> db);
// The directory's verification, or the account API's when the directory
// does not offer it (404).
asio::awaitable<Result<records::VerifyResult>> verify_address_command(std::shared_ptr<storage::CacheDb> db,
                                                                      std::string address, std::string token);

base::texts::CodedText server_not_up_to_date_text();

// Creating the account: the password never travels (a value derived with a
// fresh salt does), no session is stored, and a mailed code starts the
// automatic verification through `register_autoverify` (base address as
// configured, address, sender, time of request, nonce).
struct SignUpOutcome {
  std::string email;
  std::optional<std::string> verify_token;
  bool code_sent = false;
  bool auto_verify = false;
};
using SignUpRegister = std::function<bool(const std::string&, const std::string&, const std::string&, std::int64_t,
                                          const std::string&)>;
asio::awaitable<Result<SignUpOutcome>> sign_up_account(std::shared_ptr<storage::CacheDb> db,
                                                       std::string address, std::string password,
                                                       SignUpRegister register_autoverify);
// Tells the service the session ends (best effort) and forgets it here.
asio::awaitable<Result<void>> sign_out_account(std::shared_ptr<storage::CacheDb> db);

}  // namespace kelv::core::api::directory
