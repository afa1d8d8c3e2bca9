// The maker's account API and directory on 127.0.0.1 for tests: accounts
// with a password, a salt and sessions; auth parameters, login (the proof
// value, or the password itself in legacy mode), identity tokens for the
// directory, the two account views, the key backup with a one-time 409
// upgrade request, address verification and device-link status. Every
// request is logged by the two servers; a route can be switched to a fault
// (429, 503, an HTML 500, truncated JSON, or a stall that never answers).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/http_stand_in.h"

namespace kelv::test {

enum class DirectoryFault : std::uint8_t { None, TooMany, Unavailable, Html500, TruncatedJson, Stall };

class DirectoryStandIn {
 public:
  DirectoryStandIn();

  HttpStandIn api;        // the account API
  HttpStandIn directory;  // the published records and verification

  std::string api_url() const { return api.url(""); }
  std::string directory_url() const { return directory.url(""); }

  // A new account; returns its id. The salt is 32 lower-case hex characters.
  std::string add_account(const std::string& email, const std::string& password);
  // A session token for the account, as a login would give.
  std::string open_session(const std::string& account_id);
  void set_salt(const std::string& account_id, std::string salt);
  void set_password(const std::string& account_id, std::string password);
  // The auth value the account accepts, instead of deriving it per request.
  void set_auth_value(const std::string& account_id, std::string auth);
  // Replaces the auth-params answer for every account (nullopt: normal).
  void set_auth_params_answer(std::optional<nlohmann::json> answer);
  // The service has no auth parameters (404) and expects the password.
  void set_legacy_login(bool on);
  // The next login, or key-backup upload, answers 409
  // password_upgrade_required unless it carries the password.
  void require_password_upgrade_once();
  void set_backup(const std::string& account_id, std::optional<std::string> backup);
  std::optional<std::string> backup(const std::string& account_id) const;
  // The identity-token answer's "expiresAt" (nullopt: none in the answer).
  void set_identity_token_expiry(std::optional<std::string> expires_at);
  std::size_t identity_tokens_issued() const;
  // The directory's view of the account ("key", "previousKeys", "addresses").
  void set_directory_view(const std::string& account_id, nlohmann::json view);
  void set_link_status(const std::string& link_id, nlohmann::json answer);
  // Verification codes the directory accepts, by address.
  void set_verification_code(const std::string& email, std::string code);
  // Until its code is verified, a login with this address is refused with
  // 403 address_not_verified.
  void set_unverified(const std::string& email);
  // The auth value the service expects, computed here with OpenSSL.
  static std::string expected_auth(const std::string& password, const std::string& salt);

  // Deletion state of an account: at the account API, in the directory.
  bool deleted_at_api(const std::string& account_id) const;
  bool deleted_in_directory(const std::string& account_id) const;
  // Sessions of the account still open.
  std::size_t open_sessions(const std::string& account_id) const;
  // The account's salt (changed by a password change).
  std::string salt(const std::string& account_id) const;
  // The answer of the resend request on the directory (nullopt: normal).
  void set_directory_resend_answer(std::optional<StandInReply> answer);
  // The answer of adding an address on the directory (nullopt: normal).
  void set_directory_add_address_answer(std::optional<StandInReply> answer);

  // The bundles published by POST /v1/keys, with their "replace" flag, in order.
  std::vector<nlohmann::json> published() const;
  std::size_t sync_deletes() const;

  // Other people's published keys. The bundles GET /v1/keys/<address>
  // lists (null: 404 not_found); the address is matched percent-encoded.
  void set_published_bundles(const std::string& address, nlohmann::json bundles);
  // Signing keys POST /v1/keys/verify confirms for an address.
  void add_published_signing_keys(const std::string& address, const std::string& ed25519, const std::string& mldsa65);
  // Replaces the verification answer (nullopt: the normal one).
  void set_verify_answer(std::optional<nlohmann::json> answer);

  // The account of a request's "Bearer" session token, or of its directory
  // identity token; empty when none.
  std::string account_of_session(const StandInRequest& r);
  std::string account_of_identity(const StandInRequest& r);
  // A new session of the account (what a delivered device link hands out).
  std::string new_session(const std::string& account_id) { return open_session(account_id); }

  // The reply every request to `path` (on either server) gets until cleared.
  void set_fault(const std::string& path, DirectoryFault fault);

 private:
  struct Account {
    std::string id, email, password, salt;
    std::optional<std::string> backup;
    std::string auth;  // set by a password change; empty: derived from password and salt
    bool deleted_api = false, deleted_directory = false;
    nlohmann::json directory_view = nlohmann::json::object();
  };
  void route(HttpStandIn& server, const std::string& path,
             std::function<StandInReply(const StandInRequest&)> handler);
  Account* by_session(const StandInRequest& r);
  Account* by_identity(const StandInRequest& r);

  mutable std::mutex mutex_;
  std::map<std::string, Account> accounts_;       // by id
  std::map<std::string, std::string> sessions_;   // token → account id
  std::map<std::string, std::string> identities_;  // identity token → account id
  std::map<std::string, nlohmann::json> links_;
  std::map<std::string, std::string> codes_;
  std::set<std::string> unverified_;
  std::map<std::string, DirectoryFault> faults_;
  std::optional<nlohmann::json> auth_params_answer_;
  std::optional<StandInReply> directory_resend_answer_;
  std::optional<StandInReply> directory_add_address_answer_;
  bool auth_matches(Account& a, const std::string& auth, std::unique_lock<std::mutex>& lock);
  std::optional<std::string> identity_expiry_;
  bool legacy_login_ = false;
  bool upgrade_once_ = false;
  std::size_t next_id_ = 1;
  std::size_t identity_tokens_issued_ = 0;
  std::vector<nlohmann::json> published_;
  std::vector<std::array<std::string, 3>> signing_keys_;  // address, ed25519, mldsa65
  std::optional<nlohmann::json> verify_answer_;
  std::size_t sync_deletes_ = 0;
};

}  // namespace kelv::test
