/*
 * Loads root certificates into a reference-counted X509_STORE and counts those that went in. Both
 * loaders fill a fresh store one certificate at a time; the system loader passes a whole bundle
 * file through the PEM loader, then attaches a hashed directory to the same store. Copies of the
 * object share that store.
 */
#include "core/mail/security/trust_anchors.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "shim/log.h"

namespace kelv::core::mail::security {

void TrustAnchors::StoreDeleter::operator()(X509_STORE* s) const { X509_STORE_free(s); }

TrustAnchors::TrustAnchors() : store_(X509_STORE_new(), StoreDeleter{}) {}

TrustAnchors TrustAnchors::from_der(const std::vector<Bytes>& roots) {
  TrustAnchors t;
  for (const auto& der : roots) {
    // d2i_X509 advances the pointer it is given, so it gets this local one.
    const unsigned char* p = der.data();
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    if (x == nullptr) continue;
    if (X509_STORE_add_cert(t.store_.get(), x) == 1) ++t.count_;
    // The store holds its own reference after a successful add, so ours is released whether or not
    // the add worked.
    X509_free(x);
  }
  return t;
}

TrustAnchors TrustAnchors::from_pem(std::string_view pem) {
  TrustAnchors t;
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (bio == nullptr) return t;
  while (true) {
    // The _AUX reader also takes "TRUSTED CERTIFICATE" blocks with their
    // trust and rejection settings.
    X509* x = PEM_read_bio_X509_AUX(bio, nullptr, nullptr, nullptr);
    if (x == nullptr) break;
    if (X509_STORE_add_cert(t.store_.get(), x) == 1) ++t.count_;
    X509_free(x);
  }
  // The loop ends on a failed read, at the end of the input or at a broken block, which leaves an
  // entry in OpenSSL's error queue.
  ERR_clear_error();
  BIO_free(bio);
  return t;
}

Result<TrustAnchors> TrustAnchors::system() {
  const char* file_env = std::getenv("SSL_CERT_FILE");
  const char* dir_env = std::getenv("SSL_CERT_DIR");
  const std::filesystem::path file = file_env != nullptr && *file_env != '\0'
                                         ? std::filesystem::path(file_env)
                                         : std::filesystem::path("/etc/ssl/certs/ca-certificates.crt");
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    const std::error_code ec(errno, std::generic_category());
    kelv::log::get("security")->warn("magasin de certificats illisible : {} : {}", file.string(), ec.message());
    return fail(CoreError::io(ec));
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  TrustAnchors t = from_pem(ss.str());
  const std::string dir = dir_env != nullptr && *dir_env != '\0' ? dir_env : "/etc/ssl/certs";
  if (std::filesystem::is_directory(dir)) {
    // Directory certificates are looked up during verification, so count_ covers the bundle file
    // alone.
    X509_LOOKUP* lookup = X509_STORE_add_lookup(t.store_.get(), X509_LOOKUP_hash_dir());
    if (lookup != nullptr) X509_LOOKUP_add_dir(lookup, dir.c_str(), X509_FILETYPE_PEM);
  }
  return t;
}

}  // namespace kelv::core::mail::security
