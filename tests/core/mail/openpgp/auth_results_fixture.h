// Authentication results carrying only a DMARC verdict and its domain, as
// the Autocrypt tests need them.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "core/mail/openpgp/security_records.h"

namespace kelv::core::mail::openpgp {

inline AuthResults dmarc(std::string result, std::optional<std::string> from) {
  AuthResults r;
  r.dmarc = std::move(result);
  r.dmarcFrom = std::move(from);
  return r;
}

}  // namespace kelv::core::mail::openpgp
