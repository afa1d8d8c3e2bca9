// Secrets kept outside the cache database, in the user's credential store
// (freedesktop Secret Service through libsecret), all under the service id
// "app.kelv.mails"; plus a process-wide map for passwords the user chose
// not to remember.
//
// Every call blocks on session-bus round trips: call these from blocking
// tasks or the database-opening thread, never from the UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "core/records/oauth.h"

namespace kelv::core::keyring {

inline constexpr std::string_view kService = "app.kelv.mails";
inline constexpr std::string_view kCacheKeyEntry = "__tvpdp_hu_iri_g7__";
inline constexpr std::string_view kApiKeyEntry = "__vbee_xfd_yrq_o0__";

// Keyring errors whose cause is that no credential store answers (no
// session bus, no Secret Service) carry this cause.
inline constexpr KeyringCause kKeyringUnavailable = KeyringCause::Unavailable;
bool keyring_unavailable(const CoreError& e);

// Where entries live. The program uses the Secret Service; tests may put
// the in-memory double in its place.
class SecretBackend {
 public:
  virtual ~SecretBackend() = default;
  // Absent when the store has no such entry.
  virtual Result<std::optional<std::string>> get(std::string_view service, std::string_view entry) = 0;
  virtual Result<void> set(std::string_view service, std::string_view entry, std::string_view value) = 0;
  // A missing entry counts as success.
  virtual Result<void> remove(std::string_view service, std::string_view entry) = 0;
};

// Items in the default collection with the attributes service, username
// (the entry name) and target "default"; the secret is UTF-8 text/plain.
std::shared_ptr<SecretBackend> secret_service_backend();

class MemorySecretBackend : public SecretBackend {
 public:
  Result<std::optional<std::string>> get(std::string_view service, std::string_view entry) override;
  Result<void> set(std::string_view service, std::string_view entry, std::string_view value) override;
  Result<void> remove(std::string_view service, std::string_view entry) override;
  // When set, every call fails with this error.
  void fail_with(std::optional<CoreError> e);
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> entries_;
  std::optional<CoreError> fail_;
};

// The backend every operation below uses (the Secret Service unless replaced).
std::shared_ptr<SecretBackend> keyring_backend();
void set_keyring_backend(std::shared_ptr<SecretBackend> backend);

// Primitives.
Result<std::optional<std::string>> keyring_get(std::string_view service, std::string_view entry);
Result<void> keyring_set(std::string_view service, std::string_view entry, std::string_view value);
Result<void> keyring_delete(std::string_view service, std::string_view entry);

// Mail-account and CardDAV passwords.
Result<std::string> secret_get(std::string_view entry);
// Stores the password; the in-memory copy is dropped only once the store
// has it, so a failing store never loses the password.
Result<void> secret_set(std::string_view entry, std::string_view password);
// Keeps the password for this run only and removes any stored copy. With
// no credential store running, the password is still kept in memory.
Result<void> secret_keep_in_memory(std::string_view entry, std::string_view password);
Result<void> secret_delete(std::string_view entry);
// Empties the in-memory map (tests).
void session_passwords_clear();

// OAuth tokens of an account, as compact JSON under "oauth:<account id>".
using records::OAuthTokens;
Result<void> oauth_tokens_save(std::string_view account_id, const OAuthTokens& t);
Result<OAuthTokens> oauth_tokens_load(std::string_view account_id);
Result<void> oauth_tokens_delete(std::string_view account_id);

Result<void> api_key_store(std::string_view key);
Result<void> api_key_delete();

// The cache-database key: 64 hexadecimal digits.
//  - a valid stored key is returned unchanged;
//  - with no entry, a fresh key is made and stored only when `may_create`
//    (the caller passes true only when no database file exists, or the file
//    is still plain and will be encrypted with the new key);
//  - an entry that is not a valid key is never overwritten: it is an error.
Result<std::string> cache_key_get_or_create(bool may_create);

// Texts of the key errors, rendered where they are shown.
base::texts::CodedText text_cache_key_missing();
base::texts::CodedText text_cache_key_malformed();

}  // namespace kelv::core::keyring
