// CMS SignedData written by the tests with every knob the verifier's cases
// need (digest, signature algorithm, attributes, signer identifier, ...).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/mail/security/crypto.h"
#include "pki.h"

namespace kelv::test::cms {

using kelv::core::mail::security::Bytes;
using kelv::core::mail::security::ByteView;
using kelv::core::mail::security::DigestKind;

struct SignOptions {
  DigestKind digest = DigestKind::Sha256;
  std::optional<std::string> digest_oid;         // overrides the digest's OID
  std::optional<std::string> signature_oid;      // default: by key type
  bool signed_attrs = true;
  std::string content_type = "1.2.840.113549.1.7.1";
  std::optional<std::int64_t> signing_time;
  std::optional<Bytes> digest_over;              // digest these bytes instead of the content
  bool by_key_id = false;
  bool rsa_pss = false;                          // RSASSA-PSS padding (RSA keys)
};

Bytes signer_info(ByteView content, const pki::Issued& signer, const SignOptions& opts = {});
Bytes signed_data(std::optional<ByteView> encapsulated, const std::vector<Bytes>& signer_infos,
                  const std::vector<Bytes>& certificates);

}  // namespace kelv::test::cms
