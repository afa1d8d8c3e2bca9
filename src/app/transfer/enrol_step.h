// How far an address is on its way to secure transfers on this device,
// from what the check found. No Qt.
#pragma once

#include <string>
#include <vector>

namespace kelv::app::transfer {

// The steps of the enabling panel.
enum EnrolStep : int {
  kEnrolNone = 0,        // no usable address
  kEnrolChecking = 1,
  kEnrolAlready = 2,     // a transfer identity of this device has the address
  kEnrolSignedOut = 3,   // no maker account signed in
  kEnrolReady = 4,       // can be enabled (also after a failed try)
  kEnrolVerify = 5,      // a code was mailed; the address awaits its verification
  kEnrolElsewhere = 6,   // the account key exists, on another device
  kEnrolEnabling = 7,
  kEnrolEnabled = 8,
};

struct AccountAddress {
  std::string email;
  bool verified = false;
};

struct EnrolFacts {
  std::string address;
  std::vector<std::string> identity_addresses;  // of this device's transfer identities
  bool signed_in = false;
  std::vector<AccountAddress> account_addresses;
  bool account_has_key = false;
  bool key_on_device = false;
};

// Letter case is ignored for ASCII letters when addresses are compared.
int transfer_enrolment_step(const EnrolFacts& facts);
bool same_address(const std::string& a, const std::string& b);

}  // namespace kelv::app::transfer
