/*
 * Compares addresses and reduces the facts of a check to one panel step, the first test that holds
 * deciding.
 */
#include "app/transfer/enrol_step.h"

#include <algorithm>

namespace kelv::app::transfer {

bool same_address(const std::string& a, const std::string& b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

int transfer_enrolment_step(const EnrolFacts& f) {
  if (std::any_of(f.identity_addresses.begin(), f.identity_addresses.end(),
                  [&](const std::string& a) { return same_address(a, f.address); }))
    return kEnrolAlready;
  if (!f.signed_in) return kEnrolSignedOut;
  const bool verified = std::any_of(f.account_addresses.begin(), f.account_addresses.end(), [&](const AccountAddress& a) {
    return a.verified && same_address(a.email, f.address);
  });
  if (!verified) return kEnrolReady;
  // Reached only by a verified address: an unverified one was already answered with kEnrolReady,
  // and the enabling sorts that case out. A key held here goes on to kEnrolReady as well.
  if (f.account_has_key && !f.key_on_device) return kEnrolElsewhere;
  return kEnrolReady;
}

}  // namespace kelv::app::transfer
