// CMS EnvelopedData and AuthEnvelopedData written by the tests with the forms
// the decryption cases need (OAEP parameters, key identifiers, GCM sizes, ...).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pki.h"

namespace kelv::test::env {

using kelv::core::mail::security::Bytes;
using kelv::core::mail::security::ByteView;

struct Recipient {
  Recipient(const pki::Issued* w) : who(w) {}  // NOLINT: implicit on purpose
  const pki::Issued* who = nullptr;
  bool by_key_id = false;
  enum Wrap { Pkcs1, Oaep } wrap = Pkcs1;
  std::optional<Bytes> oaep_params;       // the RSAES-OAEP-params element; none: defaults
  const char* oaep_md = "SHA1";
  const char* mgf1_md = "SHA1";
  std::optional<std::size_t> key_length;  // wrap a key of this length instead
};

struct Options {
  std::string cipher_oid = "2.16.840.1.101.3.4.1.42";
  bool authenticated = false;
  std::size_t nonce_length = 12;
  std::size_t tag_length = 16;
  std::optional<Bytes> auth_attrs;         // the [1] element
  bool tamper_auth_attrs = false;          // change them after sealing
  std::vector<Bytes> other_recipient_infos;
  bool originator_info = false;
  bool content_in_pieces = false;
  bool omit_mac = false;
};

Bytes build(ByteView content, const std::vector<Recipient>& recipients, const Options& opts = {});

// RSAES-OAEP-params with the hash, MGF1 hash (OIDs) and no label.
Bytes oaep_params(const std::string& hash_oid, const std::string& mgf_hash_oid);

}  // namespace kelv::test::env
