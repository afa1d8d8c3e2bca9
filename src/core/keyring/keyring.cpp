/*
 * Stores and fetches named secrets through one replaceable backend, with a process-wide map as
 * second source for passwords. Password lookups ask the store first and the map second; OAuth
 * tokens, the API key and the cache key use the store alone. The backend pointer and the session
 * map each have their own mutex, and neither is held during a call into the backend. Failures come
 * back as results, and the unavailable cause decides whether the map may stand in for the store.
 */
#include "core/keyring/keyring.h"

#include <openssl/rand.h>

#include "shim/log.h"
#include "shim/wipe.h"

namespace kelv::core::keyring {
namespace {

std::mutex g_backend_mutex;
std::shared_ptr<SecretBackend> g_backend;

// Passwords the user chose not to remember, for this run only.
struct SessionPasswords {
  std::mutex mutex;
  // The transparent comparator lets find take a string_view without building a string.
  std::map<std::string, std::string, std::less<>> map;
};
SessionPasswords SESSION_PASSWORDS;

void session_remove(std::string_view entry) {
  std::lock_guard l(SESSION_PASSWORDS.mutex);
  auto& m = SESSION_PASSWORDS.map;
  if (auto it = m.find(entry); it != m.end()) m.erase(it);
}

// Returns a copy, so the caller holds nothing that another thread could erase once the lock is
// released.
std::optional<std::string> session_find(std::string_view entry) {
  std::lock_guard l(SESSION_PASSWORDS.mutex);
  auto& m = SESSION_PASSWORDS.map;
  if (auto it = m.find(entry); it != m.end()) return it->second;
  return std::nullopt;
}

// Account "a1" becomes "oauth:a1", which keeps its tokens apart from a password stored under the
// plain name.
std::string oauth_entry(std::string_view account_id) { return "oauth:" + std::string(account_id); }

// Accepts both letter cases, although keys made here are lowercase; a stored key is handed back as
// it was written.
bool is_valid_key(std::string_view k) {
  if (k.size() != 64) return false;
  for (char c : k)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

}  // namespace

// Both the kind and the cause must match. Other keyring errors, such as a secret that is not text,
// do not open the way to the session map.
bool keyring_unavailable(const CoreError& e) {
  return e.kind == ErrorKind::Keyring && e.classification.as<KeyringCause>() == kKeyringUnavailable;
}

// ---- in-memory double ----

Result<std::optional<std::string>> MemorySecretBackend::get(std::string_view service, std::string_view entry) {
  std::lock_guard l(mutex_);
  // The injected failure is tested before the entries, so a failing call leaves them untouched.
  // Passing nullopt to fail_with restores normal work with the same contents.
  if (fail_) return fail(*fail_);
  auto it = entries_.find({std::string(service), std::string(entry)});
  if (it == entries_.end()) return std::optional<std::string>{};
  return std::optional<std::string>(it->second);
}

Result<void> MemorySecretBackend::set(std::string_view service, std::string_view entry, std::string_view value) {
  std::lock_guard l(mutex_);
  if (fail_) return fail(*fail_);
  entries_[{std::string(service), std::string(entry)}] = std::string(value);
  return {};
}

Result<void> MemorySecretBackend::remove(std::string_view service, std::string_view entry) {
  std::lock_guard l(mutex_);
  if (fail_) return fail(*fail_);
  entries_.erase({std::string(service), std::string(entry)});
  return {};
}

void MemorySecretBackend::fail_with(std::optional<CoreError> e) {
  std::lock_guard l(mutex_);
  fail_ = std::move(e);
}

std::size_t MemorySecretBackend::size() const {
  std::lock_guard l(mutex_);
  return entries_.size();
}

// ---- backend selection and primitives ----

std::shared_ptr<SecretBackend> keyring_backend() {
  std::lock_guard l(g_backend_mutex);
  // Created on first use, so a replacement set beforehand means that the real backend is never
  // made. Setting a null pointer makes the next call create it again.
  if (!g_backend) g_backend = secret_service_backend();
  // The caller gets shared ownership: a call in progress keeps its backend alive even if another
  // thread replaces it.
  return g_backend;
}

void set_keyring_backend(std::shared_ptr<SecretBackend> backend) {
  std::lock_guard l(g_backend_mutex);
  g_backend = std::move(backend);
}

Result<std::optional<std::string>> keyring_get(std::string_view service, std::string_view entry) {
  return keyring_backend()->get(service, entry);
}
Result<void> keyring_set(std::string_view service, std::string_view entry, std::string_view value) {
  return keyring_backend()->set(service, entry, value);
}
Result<void> keyring_delete(std::string_view service, std::string_view entry) {
  return keyring_backend()->remove(service, entry);
}

// ---- named entries ----

Result<std::string> secret_get(std::string_view entry) {
  auto stored = keyring_get(kService, entry);
  if (!stored) {
    // Without any credential store, a password kept for the session still
    // works; any other store failure is reported as it is.
    if (keyring_unavailable(stored.error()))
      if (auto mem = session_find(entry)) return *mem;
    // With the store unavailable and no session password, the store's own error is returned, not
    // "password missing", because nobody could tell whether an entry exists.
    return fail(stored.error());
  }
  if (auto& secret = *stored) {
    std::string out = std::move(*secret);
    shim::wipe(*secret);  // NOLINT(bugprone-use-after-move): what the move left behind is cleared
    return out;
  }
  if (auto mem = session_find(entry)) return *mem;
  // Reached only when the store answered and neither place has the entry; the classification lets
  // callers tell this from a broken store.
  return fail(CoreError::classified(base::texts::coded(base::texts::CoreText::Keyring_password_missing_for, entry),
                                    base::MailCause::PasswordMissing));
}

Result<void> secret_set(std::string_view entry, std::string_view password) {
  auto r = keyring_set(kService, entry, password);
  if (!r) return r;
  // A leftover session copy would be stale, and secret_get would return it if the store became
  // unavailable later.
  session_remove(entry);
  return {};
}

Result<void> secret_keep_in_memory(std::string_view entry, std::string_view password) {
  // The stored copy has to go first: secret_get prefers the store, so an old password left there
  // would hide the new one. If removal fails for a reason other than an unavailable store, the map
  // stays unchanged.
  auto r = keyring_delete(kService, entry);
  if (!r && !keyring_unavailable(r.error())) return r;
  if (!r)
    kelv::log::get("keyring")->warn("trousseau indisponible : mot de passe gardé en mémoire pour la session");
  std::lock_guard l(SESSION_PASSWORDS.mutex);
  SESSION_PASSWORDS.map.insert_or_assign(std::string(entry), std::string(password));
  return {};
}

Result<void> secret_delete(std::string_view entry) {
  // Dropped first, so the session copy is gone even when the store then reports a failure.
  session_remove(entry);
  return keyring_delete(kService, entry);
}

void session_passwords_clear() {
  std::lock_guard l(SESSION_PASSWORDS.mutex);
  SESSION_PASSWORDS.map.clear();
}

Result<void> oauth_tokens_save(std::string_view account_id, const OAuthTokens& t) {
  // The record writer cannot fail: every member is a text or an integer.
  return keyring_set(kService, oauth_entry(account_id), records::write_json(t));
}

Result<OAuthTokens> oauth_tokens_load(std::string_view account_id) {
  auto v = keyring_get(kService, oauth_entry(account_id));
  if (!v) return fail(v.error());
  // An absent entry is passed on too, and the record code decides what it means. The raw text is
  // wiped only after parsing, whatever the outcome.
  auto tokens = records::oauth_tokens_from_entry(*v, account_id);
  if (auto& entry = *v; entry.has_value()) shim::wipe(*entry);
  return tokens;
}

Result<void> oauth_tokens_delete(std::string_view account_id) {
  return keyring_delete(kService, oauth_entry(account_id));
}

Result<void> api_key_store(std::string_view key) { return keyring_set(kService, kApiKeyEntry, key); }
Result<void> api_key_delete() { return keyring_delete(kService, kApiKeyEntry); }

base::texts::CodedText text_cache_key_missing() { return base::texts::CoreText::Keyring_the_cache_key_is_missing_from; }

base::texts::CodedText text_cache_key_malformed() { return base::texts::CoreText::Keyring_the_cache_key_in_the_keyring; }

Result<std::string> cache_key_get_or_create(bool may_create) {
  auto v = keyring_get(kService, kCacheKeyEntry);
  // A store failure must not be taken for a missing entry: a new key would then be made while the
  // old one may still protect the database.
  if (!v) return fail(v.error());
  if (auto& key = *v) {
    if (is_valid_key(*key)) return std::move(*key);
    return fail(CoreError::message(text_cache_key_malformed()));
  }
  if (!may_create) return fail(CoreError::message(text_cache_key_missing()));
  unsigned char bytes[32];
  // Without random bytes there is no key; nothing has been stored at this point.
  if (RAND_bytes(bytes, sizeof bytes) != 1)
    return fail(CoreError::message(base::texts::coded(base::texts::CoreText::Keyring_key_generation, "RAND_bytes failed")));
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string key;
  key.reserve(64);
  for (unsigned char b : bytes) {
    // High half first, two digits per byte: 0xA7 becomes "a7", and 32 bytes give the 64 digits
    // is_valid_key asks for.
    key += kDigits[b >> 4];
    key += kDigits[b & 0x0f];
  }
  OPENSSL_cleanse(bytes, sizeof bytes);
  // The key is handed out only once it is stored. Otherwise a database could be encrypted with a
  // key that the next run cannot find.
  if (auto r = keyring_set(kService, kCacheKeyEntry, key); !r) {
    OPENSSL_cleanse(key.data(), key.size());
    return fail(r.error());
  }
  return key;
}

}  // namespace kelv::core::keyring
