/*
 * Plays an account API and a key directory to a client, as two HTTP servers whose handlers share
 * one state behind mutex_. Login or open_session gives a session token for the API's account
 * paths; identity-token exchanges it for a second token that the directory's account paths accept,
 * and both lead back to the same Account. The constructor registers the fixed paths, while
 * set_published_bundles and set_link_status add one path per address or link. Requests pass
 * through the wrapper made by `route`, where a fault set for the path replaces the handler's
 * answer. Setters may change the state between requests, as the handlers read it afresh under the
 * lock.
 */
#include "support/directory_stand_in.h"

#include <algorithm>

#include <openssl/evp.h>

namespace kelv::test {

namespace {

using Json = nlohmann::json;

StandInReply json_reply(int status, const Json& body) {
  return reply(status, {{"Content-Type", "application/json"}}, body.dump());
}
StandInReply error_reply(int status, const std::string& code) { return json_reply(status, Json{{"error", code}}); }

// Without the header, or with another scheme, the token is empty and so matches none of the
// "session-" or "identity-" keys.
std::string bearer(const StandInRequest& r) {
  const std::string h = r.header("Authorization");
  return h.starts_with("Bearer ") ? h.substr(7) : std::string();
}

// Exceptions are off: a body that does not parse becomes a discarded value, in which `str` and
// `contains` find no fields.
Json body_of(const StandInRequest& r) { return Json::parse(r.body, nullptr, false); }

// A missing key, a value of another type and an empty string all read as empty. Handlers that must
// know whether a field was sent ask `contains` as well.
std::string str(const Json& j, const char* key) {
  return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

}  // namespace

// The value a client is expected to derive from its password: scrypt with N = 65536, r = 8, p = 1,
// salted with the prefix and the account's salt, as 64 lowercase hex digits. These parameters need
// about 128 * 8 * 65536 bytes, 64 MiB, which the 80 MiB limit has to leave room for.
std::string DirectoryStandIn::expected_auth(const std::string& password, const std::string& salt) {
  const std::string full = "kelvaran-auth-v1:" + salt;
  unsigned char out[32];
  if (EVP_PBE_scrypt(password.data(), password.size(), reinterpret_cast<const unsigned char*>(full.data()),
                     full.size(), 65536, 8, 1, 80ull * 1024 * 1024, out, sizeof out) != 1) {
    return {};
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : out) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
}

void DirectoryStandIn::route(HttpStandIn& server, const std::string& path,
                             std::function<StandInReply(const StandInRequest&)> handler) {
  // The handler keeps `this`, so this object must outlive the serving of requests. The fault is
  // looked up on each request, so it can be set or lifted after the path is registered.
  server.route(path, [this, path, handler = std::move(handler)](const StandInRequest& r) {
    DirectoryFault fault = DirectoryFault::None;
    {
      // The lock ends with this block because the handlers take mutex_ themselves, and locking a
      // std::mutex twice on one thread would deadlock.
      std::lock_guard lock(mutex_);
      if (auto it = faults_.find(path); it != faults_.end()) fault = it->second;
    }
    switch (fault) {
      case DirectoryFault::TooMany: return json_reply(429, Json{{"error", "too_soon"}, {"retryAfter", 42}});
      case DirectoryFault::Unavailable: return reply(503, {{"Content-Type", "text/plain"}}, "service unavailable");
      case DirectoryFault::Html500:
        return reply(500, {{"Content-Type", "text/html"}},
                     "<html><head><title>500</title></head>\n<body><h1>Internal Server Error</h1>" +
                         std::string(4000, 'x') + "</body></html>");
      // Status and content type look right and the body stops inside a string, so only parsing it
      // shows the failure.
      case DirectoryFault::TruncatedJson: return reply(200, {{"Content-Type", "application/json"}}, R"({"token":"ab)");
      case DirectoryFault::Stall: return silent_reply();
      case DirectoryFault::None: break;
    }
    return handler(r);
  });
}

// The caller must hold mutex_, as the pointer leads into accounts_. Handlers never erase an
// account, deletion only sets a flag, so the pointer outlasts the stretch in which auth_matches
// lets the lock go. A session opened for an unknown account id makes `at` throw.
DirectoryStandIn::Account* DirectoryStandIn::by_session(const StandInRequest& r) {
  auto it = sessions_.find(bearer(r));
  return it == sessions_.end() ? nullptr : &accounts_.at(it->second);
}

// As by_session, but for the tokens that identity-token issued; a session token finds nothing
// here.
DirectoryStandIn::Account* DirectoryStandIn::by_identity(const StandInRequest& r) {
  auto it = identities_.find(bearer(r));
  return it == identities_.end() ? nullptr : &accounts_.at(it->second);
}

// Locks for itself and returns a copy of the id, so code that already holds mutex_ must use
// by_session instead.
std::string DirectoryStandIn::account_of_session(const StandInRequest& r) {
  std::lock_guard lock(mutex_);
  const Account* a = by_session(r);
  return a ? a->id : std::string();
}

std::string DirectoryStandIn::account_of_identity(const StandInRequest& r) {
  std::lock_guard lock(mutex_);
  const Account* a = by_identity(r);
  return a ? a->id : std::string();
}

DirectoryStandIn::DirectoryStandIn() {
  route(api, "/v1/account/auth-params", [this](const StandInRequest& r) {
    std::lock_guard lock(mutex_);
    if (legacy_login_) return error_reply(404, "not_found");
    Account* a = by_session(r);
    // A client that has not logged in yet has no session, so a POST may name the account by its
    // address instead.
    if (!a && r.method == "POST") {
      const std::string email = str(body_of(r), "email");
      for (auto& [id, acc] : accounts_) {
        if (acc.email == email) a = &acc;
      }
    }
    if (!a) return error_reply(401, "not_authenticated");
    // The set answer replaces the salt only once an account was found; an unknown caller still
    // gets 401.
    if (auth_params_answer_) return json_reply(200, *auth_params_answer_);
    return json_reply(200, Json{{"v", 1}, {"salt", a->salt}});
  });
  route(api, "/v1/account/login", [this](const StandInRequest& r) {
    const Json body = body_of(r);
    // A unique_lock rather than a lock_guard, because auth_matches releases it while it derives.
    std::unique_lock lock(mutex_);
    Account* a = nullptr;
    for (auto& [id, acc] : accounts_) {
      if (acc.email == str(body, "email")) a = &acc;
    }
    if (!a) return error_reply(403, "invalid_credentials");
    const bool has_password = body.contains("password");
    if (has_password && str(body, "password") != a->password) return error_reply(403, "invalid_credentials");
    // Only a request without a password uses up the flag, so the client's second try, with the
    // password, is let through to the normal answer.
    if (upgrade_once_ && !has_password) {
      upgrade_once_ = false;
      return error_reply(409, "password_upgrade_required");
    }
    if (!has_password) {
      if (legacy_login_) return error_reply(403, "invalid_credentials");
      if (!auth_matches(*a, str(body, "auth"), lock)) return error_reply(403, "invalid_credentials");
    }
    // Comes after the credentials, so a wrong password for an unverified address is still answered
    // with invalid_credentials.
    if (unverified_.count(a->email)) return error_reply(403, "address_not_verified");
    // The counter is shared with account ids and identity tokens, so the numbers are unique across
    // all three but do not count sessions.
    const std::string token = "session-" + std::to_string(next_id_++);
    sessions_[token] = a->id;
    return json_reply(200, Json{{"accountId", a->id}, {"token", token}});
  });
  route(api, "/v1/account/identity-token", [this](const StandInRequest& r) {
    std::lock_guard lock(mutex_);
    Account* a = by_session(r);
    if (!a) return error_reply(401, "not_authenticated");
    // The audience must equal the directory's base URL exactly; a trailing slash more or less is
    // refused.
    if (str(body_of(r), "audience") != directory.url("")) return error_reply(400, "bad_audience");
    const std::string token = "identity-" + std::to_string(next_id_++);
    identities_[token] = a->id;
    ++identity_tokens_issued_;
    Json answer{{"token", token}};
    if (identity_expiry_) answer["expiresAt"] = *identity_expiry_;
    return json_reply(200, answer);
  });
  route(api, "/v1/account/me", [this](const StandInRequest& r) {
    std::lock_guard lock(mutex_);
    Account* a = by_session(r);
    if (!a) return error_reply(401, "not_authenticated");
    return json_reply(200, Json{{"accountId", a->id}, {"email", a->email}});
  });
  route(directory, "/v1/account/me", [this](const StandInRequest& r) {
    std::lock_guard lock(mutex_);
    Account* a = by_identity(r);
    if (!a) return error_reply(401, "not_authenticated");
    // Works on a copy, so the filled-in fields do not reach the stored view. The accountId is
    // overwritten with one that differs from the API's: acct-1 is shown as directory-says-acct-1.
    Json view = a->directory_view;
    if (!view.contains("addresses")) view["addresses"] = Json::array();
    view["accountId"] = "directory-says-" + a->id;
    return json_reply(200, view);
  });
  route(api, "/v1/account/key-backup", [this](const StandInRequest& r) {
    std::unique_lock lock(mutex_);
    Account* a = by_session(r);
    if (!a) return error_reply(401, "not_authenticated");
    if (r.method == "GET") {
      if (!a->backup) return error_reply(404, "not_found");
      return json_reply(200, Json{{"backup", *a->backup}});
    }
    const Json body = body_of(r);
    if (upgrade_once_ && !body.contains("password")) {
      upgrade_once_ = false;
      return error_reply(409, "password_upgrade_required");
    }
    if (!auth_matches(*a, str(body, "auth"), lock)) return error_reply(403, "invalid_credentials");
    a->backup = str(body, "backup");
    return json_reply(200, Json{{"ok", true}});
  });
  // Registered on both servers and bound to no token, only to address and code. The code is not
  // used up, so sending it again succeeds too. Erasing the address from unverified_ is what lets
  // its login through.
  auto verify = [this](const StandInRequest& r) {
    const Json body = body_of(r);
    std::lock_guard lock(mutex_);
    auto it = codes_.find(str(body, "email"));
    if (it == codes_.end() || it->second != str(body, "token")) return error_reply(400, "bad_token");
    unverified_.erase(it->first);
    return json_reply(200, Json{{"verified", true}, {"email", it->first}});
  };
  route(directory, "/v1/account/verify", verify);
  route(api, "/v1/account", [this](const StandInRequest& r) {
    std::unique_lock lock(mutex_);
    Account* a = by_session(r);
    if (!a || r.method != "DELETE") return error_reply(401, "not_authenticated");
    const Json body = body_of(r);
    if (body.contains("password")) {
      if (str(body, "password") != a->password) return error_reply(403, "invalid_credentials");
    } else {
      if (upgrade_once_) {
        upgrade_once_ = false;
        return error_reply(409, "password_upgrade_required");
      }
      if (!auth_matches(*a, str(body, "auth"), lock)) return error_reply(403, "invalid_credentials");
    }
    // The entry itself stays, so deleted_at_api can still be asked and an identity token still
    // leads to the account.
    a->deleted_api = true;
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      // Ends all the account's sessions, the caller's included. As identity-token needs a session,
      // a client that also wants to delete at the directory must have its identity token
      // beforehand.
      it = it->second == a->id ? sessions_.erase(it) : std::next(it);
    }
    return json_reply(200, Json{{"deleted", a->id}});
  });
  route(directory, "/v1/account", [this](const StandInRequest& r) {
    std::lock_guard lock(mutex_);
    Account* a = by_identity(r);
    if (!a || r.method != "DELETE") return error_reply(401, "not_authenticated");
    // Independent of the API's deletion: each server sets its own flag, so a test can tell which
    // of the two was reached.
    a->deleted_directory = true;
    return json_reply(200, Json{{"ok", true}});
  });
  route(api, "/v1/account/password", [this](const StandInRequest& r) {
    std::unique_lock lock(mutex_);
    Account* a = by_session(r);
    if (!a) return error_reply(401, "not_authenticated");
    const Json body = body_of(r);
    if (body.contains("currentPassword")) {
      if (str(body, "currentPassword") != a->password) return error_reply(403, "invalid_credentials");
    } else {
      if (upgrade_once_) {
        upgrade_once_ = false;
        return error_reply(409, "password_upgrade_required");
      }
      if (!auth_matches(*a, str(body, "currentAuth"), lock)) return error_reply(403, "invalid_credentials");
    }
    a->salt = str(body, "newAuthSalt");
    // With a non-empty value stored here, auth_matches compares against it directly and no longer
    // derives one from the password.
    a->auth = str(body, "newAuth");
    // Without a string here the earlier backup stays as it was.
    if (body.contains("keyBackup") && body["keyBackup"].is_string()) a->backup = str(body, "keyBackup");
    std::int64_t revoked = 0;
    // Spares the session that made the request: with three open for the account, two are ended and
    // the answer says 2. Identity tokens are not touched.
    if (body.value("revokeOtherSessions", false)) {
      const std::string own = bearer(r);
      for (auto it = sessions_.begin(); it != sessions_.end();) {
        if (it->second == a->id && it->first != own) {
          it = sessions_.erase(it);
          ++revoked;
        } else {
          ++it;
        }
      }
    }
    return json_reply(200, Json{{"revokedSessions", revoked}});
  });
  route(api, "/v1/account/export", [this](const StandInRequest& r) {
    std::lock_guard lock(mutex_);
    Account* a = by_session(r);
    if (!a) return error_reply(401, "not_authenticated");
    return json_reply(200, Json{{"zeta", 1}, {"account", Json{{"id", a->id}, {"email", a->email}}}});
  });
  route(directory, "/v1/account/addresses", [this](const StandInRequest& r) {
    std::lock_guard lock(mutex_);
    if (!by_identity(r)) return error_reply(401, "not_authenticated");
    // Comes after the token check but before the nonce check, so a set answer is also given for a
    // malformed nonce.
    if (directory_add_address_answer_) return *directory_add_address_answer_;
    const Json body = body_of(r);
    // Only the length of the nonce is looked at. The address is echoed, not added to the account's
    // directory view.
    if (str(body, "verifyNonce").size() != 64) return error_reply(400, "bad_nonce");
    return json_reply(200, Json{{"email", str(body, "email")}, {"codeSent", true}, {"sender", "verify@dir.test"},
                                {"autoVerify", false}});
  });
  // Keeps no state and asks for no token, so it needs neither `this` nor the lock. Both servers
  // use it, but only the directory's can be overridden.
  auto resend = [](const StandInRequest& r) {
    const Json body = body_of(r);
    if (str(body, "verifyNonce").size() != 64) return error_reply(400, "bad_nonce");
    return json_reply(200, Json{{"email", str(body, "email")}, {"codeSent", true}, {"sender", "verify@dir.test"}});
  };
  route(directory, "/v1/account/resend", [this, resend](const StandInRequest& r) {
    {
      std::lock_guard lock(mutex_);
      if (directory_resend_answer_) return *directory_resend_answer_;
    }
    return resend(r);
  });
  route(api, "/v1/account/resend", resend);
  route(api, "/v1/account/signup", [this](const StandInRequest& r) {
    const Json body = body_of(r);
    std::lock_guard lock(mutex_);
    for (const auto& [id, acc] : accounts_) {
      if (acc.email == str(body, "email")) return error_reply(409, "address_taken");
    }
    // No password is stored, just the salt and auth value the client sent, which login then
    // compares directly. The address is not marked unverified; a test that wants login refused
    // calls set_unverified.
    Account a;
    a.id = "acct-" + std::to_string(next_id_++);
    a.email = str(body, "email");
    a.salt = str(body, "authSalt");
    a.auth = str(body, "auth");
    // Copied before the move below, which leaves `a.id` unspecified.
    const std::string id = a.id;
    accounts_[id] = std::move(a);
    return json_reply(200, Json{{"accountId", id}, {"email", str(body, "email")}, {"codeSent", true},
                                {"sender", "Kelvaran <verify@dir.test>"}});
  });
  route(api, "/v1/account/logout", [this](const StandInRequest& r) {
    std::lock_guard lock(mutex_);
    // Erasing an unknown token does nothing, so logging out twice gets the same answer.
    sessions_.erase(bearer(r));
    return json_reply(200, Json::object());
  });
  route(directory, "/v1/keys", [this](const StandInRequest& r) {
    std::lock_guard lock(mutex_);
    Account* a = by_identity(r);
    if (!a) return error_reply(401, "not_authenticated");
    const Json body = body_of(r);
    // Recorded before the key is compared, so published() also lists bodies refused with
    // account_key_mismatch.
    published_.push_back(body);
    // A reference, unlike the copy in account/me, so what is published shows in the next view.
    Json& view = a->directory_view;
    const std::string ed = body["bundle"]["signing"]["ed25519"].get<std::string>();
    const bool has_key = view.contains("key") && view["key"].is_object();
    // One signing key per account unless the client asks to replace it. Key A published for x and
    // then y lists both addresses; key B then gets 409, or with `replace` moves A to previousKeys
    // and starts again with only its own address.
    if (has_key && view["key"]["ed25519"] != ed) {
      if (!body.value("replace", false)) return error_reply(409, "account_key_mismatch");
      view["previousKeys"].push_back(Json{{"ed25519", view["key"]["ed25519"]}});
    }
    // Must follow the push to previousKeys, which still reads the old key from the view.
    if (!has_key || view["key"]["ed25519"] != ed) view["key"] = Json{{"ed25519", ed}, {"emails", Json::array()}};
    // Published again for an address it lists: still one entry.
    auto& emails = view["key"]["emails"];
    if (std::find(emails.begin(), emails.end(), body["bundle"]["email"]) == emails.end())
      emails.push_back(body["bundle"]["email"]);
    return json_reply(200, Json{{"ok", true}});
  });
  route(api, "/v1/sync", [this](const StandInRequest& r) {
    std::lock_guard lock(mutex_);
    if (!by_session(r) || r.method != "DELETE") return error_reply(401, "not_authenticated");
    ++sync_deletes_;
    return json_reply(200, Json{{"ok", true}});
  });
  route(api, "/v1/account/verify", verify);
  route(directory, "/v1/keys/verify", [this](const StandInRequest& r) {
    std::lock_guard lock(mutex_);
    if (!by_identity(r)) return error_reply(401, "not_authenticated");
    if (verify_answer_) return json_reply(200, *verify_answer_);
    const Json body = body_of(r);
    // Address and both keys must match one entry together. Entries come from
    // add_published_signing_keys; bundles sent to /v1/keys do not count here.
    const std::array<std::string, 3> asked{str(body, "email"), str(body, "ed25519"), str(body, "mldsa65")};
    bool published = false;
    for (const auto& k : signing_keys_) published = published || k == asked;
    return json_reply(200, Json{{"published", published}});
  });
}

void DirectoryStandIn::set_published_bundles(const std::string& address, Json bundles) {
  std::string segment;
  for (unsigned char c : address) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
      segment += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      segment += '%';
      segment += kHex[c >> 4];
      segment += kHex[c & 15];
    }
  }
  // The handler holds its own copies of address and bundles. Null bundles stand for an address
  // with nothing published and give 404.
  route(directory, "/v1/keys/" + segment, [this, address, bundles](const StandInRequest& r) {
    std::lock_guard lock(mutex_);
    if (!by_identity(r)) return error_reply(401, "not_authenticated");
    if (bundles.is_null()) return error_reply(404, "not_found");
    return json_reply(200, Json{{"email", address}, {"bundles", bundles}, {"devices", Json::array()}});
  });
}

void DirectoryStandIn::add_published_signing_keys(const std::string& address, const std::string& ed25519,
                                                  const std::string& mldsa65) {
  std::lock_guard lock(mutex_);
  signing_keys_.push_back({address, ed25519, mldsa65});
}

void DirectoryStandIn::set_verify_answer(std::optional<Json> answer) {
  std::lock_guard lock(mutex_);
  verify_answer_ = std::move(answer);
}

// Enter with `lock` held; it is held again on return. A stored auth value is compared at once.
// Otherwise the value is derived with scrypt, which is slow, so the lock is let go meanwhile to
// keep other requests moving.
bool DirectoryStandIn::auth_matches(Account& a, const std::string& auth, std::unique_lock<std::mutex>& lock) {
  if (!a.auth.empty()) return auth == a.auth;
  // Copied under the lock, since set_password or set_salt may change the account while it is
  // released.
  const std::string password = a.password, salt = a.salt;
  lock.unlock();
  const bool ok = auth == expected_auth(password, salt);
  lock.lock();
  return ok;
}

std::vector<Json> DirectoryStandIn::published() const {
  std::lock_guard lock(mutex_);
  return published_;
}

std::size_t DirectoryStandIn::sync_deletes() const {
  std::lock_guard lock(mutex_);
  return sync_deletes_;
}

// Like the other accessors that look up an account with `at`, throws std::out_of_range for an id
// that was never added.
bool DirectoryStandIn::deleted_at_api(const std::string& account_id) const {
  std::lock_guard lock(mutex_);
  return accounts_.at(account_id).deleted_api;
}

bool DirectoryStandIn::deleted_in_directory(const std::string& account_id) const {
  std::lock_guard lock(mutex_);
  return accounts_.at(account_id).deleted_directory;
}

std::size_t DirectoryStandIn::open_sessions(const std::string& account_id) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& [token, id] : sessions_) n += id == account_id;
  return n;
}

std::string DirectoryStandIn::salt(const std::string& account_id) const {
  std::lock_guard lock(mutex_);
  return accounts_.at(account_id).salt;
}

void DirectoryStandIn::set_directory_resend_answer(std::optional<StandInReply> answer) {
  std::lock_guard lock(mutex_);
  directory_resend_answer_ = std::move(answer);
}

void DirectoryStandIn::set_directory_add_address_answer(std::optional<StandInReply> answer) {
  std::lock_guard lock(mutex_);
  directory_add_address_answer_ = std::move(answer);
}

// Leaves `auth` empty, so logins are checked against the value derived from the password until one
// is stored.
std::string DirectoryStandIn::add_account(const std::string& email, const std::string& password) {
  std::lock_guard lock(mutex_);
  Account a;
  a.id = "acct-" + std::to_string(next_id_++);
  a.email = email;
  a.password = password;
  static constexpr char kHex[] = "0123456789abcdef";
  // A fixed pattern instead of random digits, so runs repeat. next_id_ has already moved on: at 2
  // the salt begins 2907. Steps of 7 modulo 16 visit every digit, so the 32 places hold each one
  // twice.
  for (std::size_t i = 0; i < 32; ++i) a.salt += kHex[(i * 7 + next_id_) % 16];
  const std::string id = a.id;
  accounts_[id] = std::move(a);
  return id;
}

// Skips login and its checks, so it also works for unverified addresses and in legacy mode. The id
// is not looked up until the token is used.
std::string DirectoryStandIn::open_session(const std::string& account_id) {
  std::lock_guard lock(mutex_);
  const std::string token = "session-" + std::to_string(next_id_++);
  sessions_[token] = account_id;
  return token;
}

void DirectoryStandIn::set_salt(const std::string& account_id, std::string salt) {
  std::lock_guard lock(mutex_);
  accounts_.at(account_id).salt = std::move(salt);
}

void DirectoryStandIn::set_password(const std::string& account_id, std::string password) {
  std::lock_guard lock(mutex_);
  accounts_.at(account_id).password = std::move(password);
}

// An empty value brings back the derivation from password and salt.
void DirectoryStandIn::set_auth_value(const std::string& account_id, std::string auth) {
  std::lock_guard lock(mutex_);
  accounts_.at(account_id).auth = std::move(auth);
}

void DirectoryStandIn::set_auth_params_answer(std::optional<Json> answer) {
  std::lock_guard lock(mutex_);
  auth_params_answer_ = std::move(answer);
}

void DirectoryStandIn::set_unverified(const std::string& email) {
  std::lock_guard lock(mutex_);
  unverified_.insert(email);
}

// Makes auth-params answer 404 and login refuse a request without a password, so only the plain
// password gets in.
void DirectoryStandIn::set_legacy_login(bool on) {
  std::lock_guard lock(mutex_);
  legacy_login_ = on;
}

// Used up by the first request without a password to reach the check in login, key-backup,
// password change or account deletion at the API, whichever comes first.
void DirectoryStandIn::require_password_upgrade_once() {
  std::lock_guard lock(mutex_);
  upgrade_once_ = true;
}

void DirectoryStandIn::set_backup(const std::string& account_id, std::optional<std::string> backup) {
  std::lock_guard lock(mutex_);
  accounts_.at(account_id).backup = std::move(backup);
}

std::optional<std::string> DirectoryStandIn::backup(const std::string& account_id) const {
  std::lock_guard lock(mutex_);
  return accounts_.at(account_id).backup;
}

// Sent as given and not enforced: the token keeps working here after that time. Without a value
// the field is left out.
void DirectoryStandIn::set_identity_token_expiry(std::optional<std::string> expires_at) {
  std::lock_guard lock(mutex_);
  identity_expiry_ = std::move(expires_at);
}

std::size_t DirectoryStandIn::identity_tokens_issued() const {
  std::lock_guard lock(mutex_);
  return identity_tokens_issued_;
}

void DirectoryStandIn::set_directory_view(const std::string& account_id, Json view) {
  std::lock_guard lock(mutex_);
  accounts_.at(account_id).directory_view = std::move(view);
}

void DirectoryStandIn::set_link_status(const std::string& link_id, Json answer) {
  const std::string path = "/v1/link/" + link_id;
  {
    std::lock_guard lock(mutex_);
    // Stored before the path is registered, so `at` in the handler finds it. The handler reads
    // links_ on each request, so a later call changes what the link answers.
    links_[link_id] = answer;
  }
  route(api, path, [this, link_id](const StandInRequest& r) {
    std::lock_guard lock(mutex_);
    if (!by_session(r)) return error_reply(401, "not_authenticated");
    return json_reply(200, links_.at(link_id));
  });
}

void DirectoryStandIn::set_verification_code(const std::string& email, std::string code) {
  std::lock_guard lock(mutex_);
  codes_[email] = std::move(code);
}

// Stays until set back to None. The key is the path alone, so a fault on /v1/account/me hits both
// servers, and the path of an address must be given percent-encoded.
void DirectoryStandIn::set_fault(const std::string& path, DirectoryFault fault) {
  std::lock_guard lock(mutex_);
  faults_[path] = fault;
}

}  // namespace kelv::test
