// The security records this area fills (from the core records) and the JSON
// names of their enumerations.
#pragma once

#include <string_view>

#include "core/records/meta.h"
#include "core/records/security.h"

namespace kelv::core::mail::openpgp {

using records::AuthResults;
using records::AutocryptKey;
using records::Encryption;
using records::MailSecurity;
using records::Scheme;
using records::SignatureCheck;
using records::SignatureReason;
using records::SignatureStatus;

inline std::string_view scheme_json(Scheme s) {
  return records::EnumInfo<Scheme>::names[static_cast<std::size_t>(s)];
}
inline std::string_view status_json(SignatureStatus s) {
  return records::EnumInfo<SignatureStatus>::names[static_cast<std::size_t>(s)];
}
inline std::string_view reason_json(SignatureReason r) {
  return records::EnumInfo<SignatureReason>::names[static_cast<std::size_t>(r)];
}

}  // namespace kelv::core::mail::openpgp
