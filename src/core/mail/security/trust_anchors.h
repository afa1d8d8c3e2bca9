// The root certificates S/MIME signatures are checked against. The usual
// source is the system's store (Debian's ca-certificates, or SSL_CERT_FILE /
// SSL_CERT_DIR when set); PEM "TRUSTED CERTIFICATE" entries keep their trust
// settings, so a root marked as not trusted for e-mail is refused by the
// e-mail trust purpose of the path check. Shared read-only between threads.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/mail/security/der.h"

typedef struct x509_store_st X509_STORE;

namespace kelv::core::mail::security {

class TrustAnchors {
 public:
  TrustAnchors();  // no anchor: every chain ends at an unknown issuer
  // Certificates given as DER; unreadable ones are skipped.
  static TrustAnchors from_der(const std::vector<Bytes>& roots);
  // Concatenated PEM certificates (CERTIFICATE or TRUSTED CERTIFICATE).
  static TrustAnchors from_pem(std::string_view pem);
  // The system's store: SSL_CERT_FILE, else /etc/ssl/certs/ca-certificates.crt,
  // plus the hashed folder SSL_CERT_DIR (else /etc/ssl/certs) for lookups.
  static Result<TrustAnchors> system();

  X509_STORE* store() const { return store_.get(); }
  std::size_t size() const { return count_; }

 private:
  struct StoreDeleter {
    void operator()(X509_STORE* s) const;
  };
  std::shared_ptr<X509_STORE> store_;
  std::size_t count_ = 0;
};

}  // namespace kelv::core::mail::security
