// The receiving screen's listing command against a real cache database
// holding the user's transfer identities.
#include <gtest/gtest.h>

#include "core/commands/kelvpass/list_received.h"
#include "identity_fixture.h"
#include "core/kelvpass/header.h"
#include "core/kelvpass/writer.h"
#include "core/lang/ui_lang.h"
#include "base/text/base64.h"

namespace kelv::core::commands::kelvpass {
namespace {

// Lists packages made by the real writer: package_for writes two files, seals them and encodes
// them in base64, and list_received_package opens the result with the identities kept in the cache
// database. An identity from store_identity can therefore receive, while one from random_identity
// is a stranger to the database. Identities have to be stored before the command runs. Failures
// are checked by the text they give, which depends on the interface language at the moment of
// reading.
class ListReceived : public test::kelvpass::TransferCommandTest {
 protected:
  std::string package_for(const crypto::TransferIdentity& to, const crypto::TransferIdentity& from) {
    const auto a = dir.path() / "a.txt";
    const auto b = dir.path() / "b.md";
    // The unnamed stream ends with its statement, which flushes and closes the file before
    // write_package reads it by path.
    std::ofstream(a) << "alpha";
    std::ofstream(b) << "# beta";
    auto sent = core::kelvpass::write_package({a, b}, {core::kelvpass::public_bundle_of(to)}, from);
    EXPECT_TRUE(sent);
    return base::text::base64_encode(sent->package);
  }
};

TEST_F(ListReceived, ListsWithTheStoredIdentities) {
  const auto older = store_identity("old@example.org", "2025-01-01T00:00:00+00:00");
  const auto newer = store_identity("new@example.org", "2026-01-01T00:00:00+00:00");
  auto ids = load_local_identities(*db);
  ASSERT_TRUE(ids);
  ASSERT_EQ(ids->size(), 2u);
  // The creation dates lie a year apart, and the older identity is expected first.
  EXPECT_EQ((*ids)[0].email, "old@example.org");

  // Sealed for the second identity of the list and signed by the first, so using only the first
  // identity would not open it.
  auto listing = run(list_received_package(*app_, package_for(newer, older)));
  ASSERT_TRUE(listing) << listing.error().text();
  ASSERT_EQ(listing->files.size(), 2u);
  EXPECT_EQ(listing->files[1].name, "b.md");
  EXPECT_EQ(std::string(listing->files[0].data.begin(), listing->files[0].data.end()), "alpha");
  ASSERT_TRUE(listing->info.signer);
  EXPECT_TRUE(listing->info.signer->valid);

  // A sender whose bundle does not match its signature: the files are
  // still listed, and the signer is reported as invalid.
  auto bytes = base::text::base64_decode(package_for(newer, older));
  ASSERT_TRUE(bytes);
  auto area = core::kelvpass::read_v3_header(*bytes);
  ASSERT_TRUE(area);
  auto header = area->header;
  // Only the claimed fingerprint changes. The recipient entries and the ciphertext stay as
  // written, so the newer identity can still decrypt the files.
  header.sender.fingerprint = crypto::identity_fingerprint(test::kelvpass::random_identity("q@example.org"));
  auto forged = core::kelvpass::assemble_v3_file(records::encode_header_v3(header).value(), area->ciphertext);
  auto forged_listing = run(list_received_package(*app_, base::text::base64_encode(forged)));
  ASSERT_TRUE(forged_listing) << forged_listing.error().text();
  EXPECT_EQ(forged_listing->files.size(), 2u);
  ASSERT_TRUE(forged_listing->info.signer);
  EXPECT_FALSE(forged_listing->info.signer->valid);
}

TEST_F(ListReceived, FailuresReachTheScreenAsText) {
  // With one identity stored, the failure comes from finding no match, not from having nothing to
  // try.
  store_identity("me@example.org", "2025-01-01T00:00:00+00:00");
  const auto stranger = test::kelvpass::random_identity("x@example.org");
  auto not_mine = run(list_received_package(*app_, package_for(stranger, stranger)));
  ASSERT_FALSE(not_mine);
  EXPECT_TRUE(not_mine.error().text().starts_with("not_a_recipient: none of your local identities"))
      << not_mine.error().text();

  // '-' and '_' belong to the URL-safe alphabet, not the standard one, and the last text has six
  // characters, so its padding is absent.
  for (const char* bad : {"S1ZQRg-", "S1ZQRg_=", "S1ZQRg"}) {
    auto r = run(list_received_package(*app_, bad));
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().kind, ErrorKind::Invalid);
    EXPECT_TRUE(r.error().text().starts_with("invalid: invalid base64: ")) << r.error().text();
  }
}

// A failure reads in the language of the moment it is shown, not in the one
// in force when the package was opened: the screen may have changed its
// language in between.
TEST_F(ListReceived, FailuresReadInTheLanguageOfTheMomentTheyAreShown) {
  store_identity("me@example.org", "2025-01-01T00:00:00+00:00");
  const auto stranger = test::kelvpass::random_identity("x@example.org");
  lang::set_ui_lang(0);
  auto not_mine = run(list_received_package(*app_, package_for(stranger, stranger)));
  auto bad = run(list_received_package(*app_, "S1ZQRg-"));
  ASSERT_FALSE(not_mine);
  ASSERT_FALSE(bad);
  const struct {
    std::uint8_t lang;
    std::string not_mine;
    std::string bad_start;
  } cases[] = {
      {1, "not_a_recipient: none of your local identities is among the recipients of this package",
       "invalid: invalid base64: "},
      {2, "not_a_recipient: keine Ihrer lokalen Identitäten gehört zu den Empfängern dieses Pakets",
       "invalid: Ungültiges Base64: "},
      {0, "not_a_recipient: aucune identité locale ne figure parmi les destinataires de ce paquet",
       "invalid: base64 invalide: "},
  };
  // The same two errors are read again under each language, so a text fixed at the time of failure
  // would not pass. Ending on 0 puts back the language set above.
  for (const auto& c : cases) {
    lang::set_ui_lang(c.lang);
    EXPECT_EQ(not_mine.error().text(), c.not_mine) << int(c.lang);
    EXPECT_TRUE(bad.error().text().starts_with(c.bad_start)) << bad.error().text();
  }
}

}  // namespace
}  // namespace kelv::core::commands::kelvpass
