// The Secret Service backend over libsecret's synchronous calls.
#include <libsecret/secret.h>

#include <openssl/crypto.h>

#include <algorithm>

#include "core/keyring/keyring.h"
#include "shim/wipe.h"

namespace kelv::core::keyring {
namespace {

// Matched by attributes only, so items written by other tools with the same
// attributes (secret-tool, for one) are found as well.
const SecretSchema* schema() {
  static const SecretSchema s = {
      "org.freedesktop.Secret.Generic",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

CoreError from_gerror(GError* e, const char* what) {
  std::string text = std::string(what) + ": " + (e && e->message ? e->message : "unknown error");
  const bool unavailable = e && (e->domain == G_DBUS_ERROR || e->domain == G_IO_ERROR);
  if (e) g_error_free(e);
  return CoreError::keyring(
      KeyringFailure(std::move(text), unavailable ? std::optional(kKeyringUnavailable) : std::nullopt));
}

class SecretServiceBackend : public SecretBackend {
 public:
  Result<std::optional<std::string>> get(std::string_view service, std::string_view entry) override {
    std::string svc(service), user(entry);
    GError* err = nullptr;
    gchar* pw = secret_password_lookup_sync(schema(), nullptr, &err, "service", svc.c_str(), "username",
                                            user.c_str(), nullptr);
    if (err) return fail(from_gerror(err, "Couldn't access platform secure storage"));
    if (!pw) return std::optional<std::string>{};
    std::string out(pw);
    secret_password_free(pw);
    // Entries are text: a secret that is not UTF-8 was written by something
    // else and is not handed on as a password.
    if (!g_utf8_validate(out.data(), static_cast<gssize>(out.size()), nullptr)) {
      shim::wipe(out);
      return fail(CoreError::keyring(
          KeyringFailure("Couldn't access platform secure storage: the stored secret is not UTF-8 text")));
    }
    std::optional<std::string> found(std::move(out));
    shim::wipe(out);  // NOLINT(bugprone-use-after-move): what the move left behind is cleared
    return found;
  }

  Result<void> set(std::string_view service, std::string_view entry, std::string_view value) override {
    std::string svc(service), user(entry), val(value);
    std::string label = svc + ": " + user;
    GError* err = nullptr;
    // The store replaces an item with the same attributes.
    gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), val.c_str(), nullptr,
                                             &err, "service", svc.c_str(), "username", user.c_str(), "target",
                                             "default", nullptr);
    OPENSSL_cleanse(val.data(), val.size());
    if (err || !ok) return fail(from_gerror(err, "Platform secure storage failure"));
    return {};
  }

  Result<void> remove(std::string_view service, std::string_view entry) override {
    std::string svc(service), user(entry);
    GError* err = nullptr;
    secret_password_clear_sync(schema(), nullptr, &err, "service", svc.c_str(), "username", user.c_str(), nullptr);
    if (err) return fail(from_gerror(err, "Platform secure storage failure"));
    return {};
  }
};

}  // namespace

std::shared_ptr<SecretBackend> secret_service_backend() { return std::make_shared<SecretServiceBackend>(); }

}  // namespace kelv::core::keyring
