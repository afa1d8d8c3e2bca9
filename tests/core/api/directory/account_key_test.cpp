// The account key status of the service account's addresses: which
// verified addresses the current key lists.
#include "core/api/directory/account_key.h"

#include <gtest/gtest.h>

namespace kelv::core::api::directory {
namespace {

records::AddressView address(std::string email, bool verified) {
  records::AddressView a;
  a.email = std::move(email);
  a.verified = verified;
  return a;
}

std::vector<std::pair<std::string, bool>> rows(const KeyStatus& s) {
  std::vector<std::pair<std::string, bool>> out;
  for (const auto& r : s.addresses) out.emplace_back(r.email, r.covered);
  return out;
}

TEST(AccountKeyStatus, VerifiedAddressesAreCoveredWhenTheKeyListsThemInAnyAsciiCase) {
  records::AccountView view;
  view.addresses = {address("alice@example.org", true), address("bob@example.org", true),
                    address("carol@example.org", false), address("zoë@example.org", true)};
  records::AccountKeyView key;
  key.emails = {"Alice@EXAMPLE.org", "carol@example.org", "ZOË@example.org"};
  view.key = key;

  const auto with_key = account_key_status({}, view);
  EXPECT_TRUE(with_key.has_key);
  // Carol is not verified and is left out; Zoë's key entry differs in a
  // letter outside ASCII, which is another address.
  EXPECT_EQ(rows(with_key), (std::vector<std::pair<std::string, bool>>{
                                {"alice@example.org", true}, {"bob@example.org", false}, {"zoë@example.org", false}}));

  view.key.reset();
  const auto without = account_key_status({}, view);
  EXPECT_FALSE(without.has_key);
  EXPECT_EQ(rows(without), (std::vector<std::pair<std::string, bool>>{
                               {"alice@example.org", false}, {"bob@example.org", false}, {"zoë@example.org", false}}));
}

}  // namespace
}  // namespace kelv::core::api::directory
