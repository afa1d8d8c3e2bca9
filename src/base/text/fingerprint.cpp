/*
 * Builds computed and user-given fingerprints in one spelling, so that the two can be compared as
 * plain strings.
 */
#include "base/text/fingerprint.h"

#include <openssl/evp.h>

#include <cctype>

namespace kelv::base::text {

std::string sha256_fingerprint(const unsigned char* der, std::size_t len) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(der, len, md, &n, EVP_sha256(), nullptr);
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned i = 0; i < n; ++i) {
    if (i) out.push_back(':');
    out.push_back(hex[md[i] >> 4]);
    out.push_back(hex[md[i] & 15]);
  }
  return out;
}

std::string normalize_fingerprint(std::string_view fp) {
  std::string hexd;
  for (char c : fp) {
    if (std::isxdigit(static_cast<unsigned char>(c))) hexd.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  std::string out;
  for (std::size_t i = 0; i < hexd.size(); ++i) {
    // The colon goes before every even position but the first, so an odd digit count leaves a lone
    // last digit: "abc" gives "AB:C".
    if (i && i % 2 == 0) out.push_back(':');
    out.push_back(hexd[i]);
  }
  return out;
}

}  // namespace kelv::base::text
