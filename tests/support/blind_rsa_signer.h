// The signer's side of RSA blind signatures, which the client never runs,
// for tests: the RFC 9474 Appendix A test key, signing a blinded message
// (m^d mod n), and the key's SubjectPublicKeyInfo under RSASSA-PSS.
#pragma once

#include <openssl/bn.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kelv::test::blind_rsa {

using Bytes = std::vector<std::uint8_t>;

namespace detail {
inline Bytes from_hex(const std::string& h) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
  }
  return out;
}
}  // namespace detail

// The vector file's values by name ("n", "e", "d", "msg", ...).
inline std::map<std::string, Bytes> load_rfc9474_vector() {
  std::ifstream f(test_data("crypto/rfc9474/rsabssa-sha384-pss-randomized.txt"));
  std::map<std::string, std::string> text;
  std::string line, cur;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (auto eq = line.find(" = "); eq != std::string::npos) {
      cur = line.substr(0, eq);
      text[cur] = line.substr(eq + 3);
    } else {
      text[cur] += line;
    }
  }
  std::map<std::string, Bytes> out;
  // Big numbers may have an odd number of digits (d does): pad on the left.
  for (auto& [k, v] : text) out[k] = detail::from_hex(v.size() % 2 ? "0" + v : v);
  return out;
}

// blind_sig = m^d mod n.
inline Bytes server_sign(const Bytes& blinded, const Bytes& d, const Bytes& n) {
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM* m = BN_bin2bn(blinded.data(), static_cast<int>(blinded.size()), nullptr);
  BIGNUM* bd = BN_bin2bn(d.data(), static_cast<int>(d.size()), nullptr);
  BIGNUM* bn = BN_bin2bn(n.data(), static_cast<int>(n.size()), nullptr);
  BIGNUM* s = BN_new();
  BN_mod_exp(s, m, bd, bn, ctx);
  Bytes out(n.size());
  BN_bn2binpad(s, out.data(), static_cast<int>(out.size()));
  BN_free(m);
  BN_free(bd);
  BN_free(bn);
  BN_free(s);
  BN_CTX_free(ctx);
  return out;
}

inline Bytes tlv(std::uint8_t tag, const Bytes& content) {
  Bytes out = {tag};
  const std::size_t n = content.size();
  if (n < 0x80) {
    out.push_back(static_cast<std::uint8_t>(n));
  } else if (n < 0x100) {
    out.insert(out.end(), {0x81, static_cast<std::uint8_t>(n)});
  } else {
    out.insert(out.end(), {0x82, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline const Bytes kRsassaPssOid = detail::from_hex("2a864886f70d01010a");

// SubjectPublicKeyInfo under RSASSA-PSS (or `oid`) with SHA-384 parameters.
inline Bytes pss_spki(const Bytes& n, const Bytes& e, const Bytes& oid = kRsassaPssOid) {
  Bytes sha384 = tlv(0x30, cat({tlv(0x06, detail::from_hex("608648016503040202")), {0x05, 0x00}}));
  Bytes mgf1 = tlv(0x30, cat({tlv(0x06, detail::from_hex("2a864886f70d010108")), sha384}));
  Bytes params = tlv(0x30, cat({tlv(0xa0, sha384), tlv(0xa1, mgf1), tlv(0xa2, tlv(0x02, {0x30}))}));
  Bytes alg = tlv(0x30, cat({tlv(0x06, oid), params}));
  Bytes n_int = n;
  if (n_int[0] & 0x80) n_int.insert(n_int.begin(), 0);
  Bytes rsa = tlv(0x30, cat({tlv(0x02, n_int), tlv(0x02, e)}));
  return tlv(0x30, cat({alg, tlv(0x03, cat({{0x00}, rsa}))}));
}

}  // namespace kelv::test::blind_rsa
