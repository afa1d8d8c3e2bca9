// The texts the address pages build from stored data: signature previews,
// the S/MIME identity rows of an address (selection, summary, validity),
// the cache summary and the outcome of an offline download, in the three
// languages.
#include "app/settings/addresses/address_rows.h"

#include <gtest/gtest.h>

#include <ctime>

#include "support/env_guard.h"

namespace kelv::app::settings::addresses {
namespace {

using core::commands::secure::CertSummary;
using texts::Lang;

// Lines are skipped while they are blank or hold only "--" once trimmed; the first other line
// comes back with its own spaces but without a trailing carriage return. In the first case the
// empty line and " -- " are passed over and "  Best regards " keeps its blanks. "---" is not a
// separator, and a body with nothing else gives an empty preview.
TEST(SignaturePreview, FirstMeaningfulLineAsWritten) {
  struct Case {
    const char* body;
    const char* preview;
  } const cases[] = {
      {"\n -- \n  Best regards \nKind wishes", "  Best regards "},
      {"--\r\nCamille\r\n", "Camille"},
      {"", ""},
      {"--", ""},
      {"\n\n--\n -- \n\t\n", ""},
      {"---\nx", "---"},
      {"Only line", "Only line"},
      {"\u00a0\u2003\nNon-breaking blanks before", "Non-breaking blanks before"},
  };
  for (const auto& c : cases) EXPECT_EQ(signature_preview(c.body), c.preview) << c.body;
}

// Pins the time zone, because the expected dates are UTC days: read in a zone west of Greenwich, a
// bound at 00:00 UTC would fall on the day before.
class IdentityRows : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("TZ", "UTC");
    // Changing TZ alone is not enough; the C library has to reread it before local times are
    // converted.
    tzset();
  }
  void TearDown() override { tzset(); }
  test::EnvGuard env_;
};

// Issuer and fingerprint are fixed, so every expected summary starts with "Sarvena CA". A nullopt
// leaves that field absent, which is how the fallback cases are built.
CertSummary cert(std::vector<std::string> emails, std::optional<std::string> cn, std::optional<std::int64_t> from,
                 std::optional<std::int64_t> until) {
  CertSummary c;
  c.emails = std::move(emails);
  c.common_name = std::move(cn);
  c.not_before = from;
  c.not_after = until;
  c.issuer = "Sarvena CA";
  c.fingerprint = "3F:0A";
  return c;
}

TEST_F(IdentityRows, SelectionByAddressIgnoresAsciiCaseOnly) {
  const std::vector<CertSummary> all = {
      cert({"Ana@Example.ORG", "ana.lima@other.test"}, "Ana Lima", 1741132800, 1772668800),
      cert({"bob@example.org"}, "Bob", std::nullopt, std::nullopt),
      cert({"\xc3\x89lise@example.org"}, "\xc3\x89lise", std::nullopt, std::nullopt),
  };
  // The time lies inside Ana's validity period. Bob's certificate has no dates and is left out for
  // its address alone.
  const auto rows = identity_rows_for_address(all, "ana@example.org", 1750000000, Lang::En);
  // Fatal on purpose, since rows[0] is read next.
  ASSERT_EQ(rows.size(), 1u);
  // One matching address selects the certificate, and the row then lists all its addresses in
  // their stored spelling, not just the one asked for.
  EXPECT_EQ(rows[0].addresses, "Ana@Example.ORG, ana.lima@other.test");
  EXPECT_EQ(rows[0].subject, "Ana Lima");
  // A non-ASCII letter in another case is another address.
  EXPECT_TRUE(identity_rows_for_address(all, "\xc3\xa9lise@example.org", 0, Lang::En).empty());
  // The same bytes do match, so the empty result above comes from the letter's case and not from
  // its being non-ASCII.
  EXPECT_EQ(identity_rows_for_address(all, "\xc3\x89lise@example.org", 0, Lang::En).size(), 1u);
}

TEST_F(IdentityRows, SummaryAndValidityByLanguageAndDate) {
  // 5 March 2025 to 5 March 2026, 00:00 UTC.
  const std::int64_t from = 1741132800, until = 1772668800;
  // The end is inclusive: at until the certificate still counts as valid, one second later it has
  // expired. Without a start only the end date is shown; without an end the validity is empty,
  // even though the start is known, and the summary is the issuer alone.
  struct Case {
    std::optional<std::int64_t> from, until;
    std::int64_t now;
    Lang lang;
    const char* summary;
    const char* validity;
  } const cases[] = {
      {from, until, until - 1, Lang::En, "Sarvena CA \u00b7 until 05/03/2026", "05/03/2025 \u2192 05/03/2026"},
      {from, until, until, Lang::De, "Sarvena CA \u00b7 bis 05/03/2026", "05/03/2025 \u2192 05/03/2026"},
      {from, until, until + 1, Lang::En, "Sarvena CA \u00b7 expired 05/03/2026", "05/03/2025 \u2192 05/03/2026"},
      {from, until, until + 1, Lang::Fr, "Sarvena CA \u00b7 expir\u00e9 le 05/03/2026", "05/03/2025 \u2192 05/03/2026"},
      {from, until, until + 1, Lang::De, "Sarvena CA \u00b7 abgelaufen am 05/03/2026", "05/03/2025 \u2192 05/03/2026"},
      {std::nullopt, until, 0, Lang::Fr, "Sarvena CA \u00b7 jusqu'au 05/03/2026", "05/03/2026"},
      {from, std::nullopt, 0, Lang::En, "Sarvena CA", ""},
  };
  for (const auto& c : cases) {
    const auto rows = identity_rows_for_address({cert({"a@b.test"}, "A", c.from, c.until)}, "a@b.test", c.now, c.lang);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].summary, c.summary);
    EXPECT_EQ(rows[0].validity, c.validity);
  }
}

// The lookup uses the second address while the subject takes the first, so the fallback follows
// the certificate's order and not the query.
TEST_F(IdentityRows, SubjectFallsBackToTheFirstAddressThenNothing) {
  auto rows = identity_rows_for_address({cert({"x@y.test", "z@y.test"}, std::nullopt, std::nullopt, std::nullopt)},
                                        "z@y.test", 0, Lang::En);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].subject, "x@y.test");
  // 253402300800 is one second after 9999-12-31 23:59:59 UTC; a year of five digits gives an empty
  // text.
  EXPECT_EQ(format_day_date(253402300800), "") << "year 10000";
}

TEST(OfflineTexts, CacheSummaryAndOutcomes) {
  EXPECT_EQ(cache_summary_text(Lang::En, 1532, 1200), "Cached: 1532 messages, 1200 of them readable offline.");
  EXPECT_EQ(cache_summary_text(Lang::De, 0, 0), "Im Cache: 0 Nachrichten, davon 0 offline lesbar.");
  EXPECT_EQ(cache_summary_text(Lang::Fr, 7, 3), "En cache : 7 messages, dont 3 lisibles hors connexion.");
  // A phase that is not known, such as "strange", reads like "error".
  struct Case {
    const char* phase;
    Lang lang;
    const char* text;
  } const cases[] = {
      {"done", Lang::En, "The whole mailbox is on this device."},
      {"done", Lang::Fr, "Toute la bo\u00eete est sur cet appareil."},
      {"cancelled", Lang::De, "Angehalten. Bereits Geladenes bleibt verf\u00fcgbar; erneut starten, um fortzufahren."},
      {"cancelled", Lang::En, "Stopped. What was already downloaded stays available; run it again to continue."},
      {"error", Lang::En, "Download interrupted: IMAP: gone. Run it again to resume."},
      {"strange", Lang::Fr, "T\u00e9l\u00e9chargement interrompu : IMAP: gone. Relancez pour reprendre."},
  };
  // Every phase gets the same detail, which shows that "done" and "cancelled" leave it out.
  for (const auto& c : cases) EXPECT_EQ(offline_outcome_text(c.lang, c.phase, "IMAP: gone"), c.text) << c.phase;
}

}  // namespace
}  // namespace kelv::app::settings::addresses
