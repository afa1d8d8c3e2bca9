/*
 * Checks storing one account key under several addresses, finding an identity again by its
 * fingerprint, and deciding whether a received key belongs to an account. The storage test works
 * on the fixture's database and counts the rows after each step, so its steps depend on one
 * another. The check of a received key works on an account view built by hand.
 */
#include "core/kelvpass/identity_store.h"

#include <gtest/gtest.h>

#include "core/kelvpass/identity_bundle.h"
#include "base/text/base64.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/store_fixture.h"
#include "core/storage/features/identities.h"

namespace kelv::core::kelvpass {
namespace {

// Sets the interface language to English for the test, because error texts asked for without an
// index follow that setting.
class IdentityStore : public test::store::StoreTest {
 protected:
  void SetUp() override {
    // The base class goes first, before the tests use its database. The language is saved before
    // it is changed, so that TearDown can put back the earlier one.
    StoreTest::SetUp();
    saved_ = lang::ui_lang();
    lang::set_ui_lang(1);
  }
  void TearDown() override { lang::set_ui_lang(saved_); }
  std::size_t rows() { return storage::transfer_identities_load(*db)->size(); }
  std::uint8_t saved_ = 0;
};

TEST_F(IdentityStore, OneAccountKeyUnderSeveralAddresses) {
  const auto key = generate_identity_keys(" Alice@Example.ORG ");
  EXPECT_EQ(key.email, "alice@example.org");

  // An empty address list is a success with nothing stored, not an error.
  auto none = store_account_key_identities(*db, key, {});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(rows(), 0u);

  // The second address comes with a space and a capital letter and must be stored in its cleaned
  // form. The results follow the order of the list.
  auto both = store_account_key_identities(*db, key, {"alice@example.org", " Bob@Example.org"});
  ASSERT_TRUE(both) << both.error().text();
  ASSERT_EQ(both->size(), 2u);
  EXPECT_EQ((*both)[1].email, "bob@example.org");
  EXPECT_NE(crypto::identity_fingerprint((*both)[0]), crypto::identity_fingerprint((*both)[1]));
  EXPECT_EQ(crypto::account_key_fingerprint((*both)[0]), crypto::account_key_fingerprint((*both)[1]));
  EXPECT_EQ(rows(), 2u);

  // Already stored: nothing written, the identity still given back.
  auto again = store_account_key_identities(*db, key, {"bob@example.org"});
  ASSERT_TRUE(again);
  ASSERT_EQ(again->size(), 1u);
  EXPECT_EQ(rows(), 2u);

  const auto bob = crypto::identity_fingerprint((*both)[1]);
  auto found = find_identity_by_fingerprint(*db, bob);
  ASSERT_TRUE(found) << found.error().text();
  EXPECT_EQ(found->email, "bob@example.org");
  EXPECT_EQ(found->mldsa_public, (*both)[1].mldsa_public) << "public keys derived again from the stored seeds";

  // The lookup compares the fingerprint exactly, so the same digits in lower case count as not
  // found, just like an unknown value.
  std::string other_case = bob;
  for (auto& c : other_case) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string& missing : {other_case, std::string("0000")}) {
    auto r = find_identity_by_fingerprint(*db, missing);
    ASSERT_FALSE(r) << missing;
    // Shown as it is: no kind prefix, no generic sentence in its place.
    EXPECT_EQ(r.error().kind, ErrorKind::Message);
    EXPECT_EQ(r.error().text(), "identity " + missing + " not found");
  }
}

TEST_F(IdentityStore, ReceivedAccountKeyMustBelongToTheAccount) {
  // All four have the same address but newly generated keys, so the address cannot decide the
  // answer; the key must.
  const auto current = generate_identity_keys("a@example.org");
  const auto retired = generate_identity_keys("a@example.org");
  const auto device = generate_identity_keys("a@example.org");
  const auto stranger = generate_identity_keys("a@example.org");
  records::AccountView view;
  // Current and retired account keys are listed by their public Ed25519 key in base64, whereas a
  // device is listed under its address by identity fingerprint.
  view.key = records::AccountKeyView{base::text::base64_encode(current.ed25519_public), {"a@example.org"}, std::nullopt};
  view.previousKeys.push_back({base::text::base64_encode(retired.ed25519_public), std::nullopt, std::nullopt});
  view.addresses.push_back({"a@example.org", true, {{crypto::identity_fingerprint(device), "laptop"}}});

  struct Case {
    const char* what;
    const crypto::TransferIdentity* id;
    // True for an account key, current or retired, and false for the key of a listed device. False
    // is thus still an accepted key, and a caller has to tell it apart from a refusal.
    std::optional<bool> answer;  // none: refused
  };
  const Case cases[] = {{"current key", &current, true},
                        {"retired key", &retired, true},
                        {"device key", &device, false},
                        {"unknown key", &stranger, std::nullopt}};
  for (const auto& c : cases) {
    auto r = check_received_identity(view, *c.id);
    if (c.answer) {
      ASSERT_TRUE(r) << c.what;
      EXPECT_EQ(*r, *c.answer) << c.what;
    } else {
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error().kind, ErrorKind::Message);
      EXPECT_EQ(r.error().text(), "received key unknown to the account — transfer rejected");
    }
  }
  // Without any current key only the other lists count.
  view.key.reset();
  // The key accepted above is neither among the previous keys nor among the devices, so it is now
  // refused. An account view without a current key is valid input.
  EXPECT_FALSE(check_received_identity(view, current));
}

}  // namespace
}  // namespace kelv::core::kelvpass
