// The accounts page's rules without a window: the servers form's checks in
// their order, the POP3 delay and colours, and what a failed provider
// sign-in is said to be and shown as.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/accounts/account_rules.h"
#include "app/texts/failure_cause.h"

namespace kelv::app::accounts {
namespace {

using core::records::IncomingProtocol;
using core::records::Security;

// The expected codes are stable field names, not sentences, and a form yields a single code even
// when several fields are wrong. A new check in read_servers_form must therefore keep its place in
// the sequence incoming host, incoming port, outgoing host, outgoing port.
TEST(ServersForm, TheFirstWrongFieldIsNamedInFormOrder) {
  struct Case {
    ServersForm form;
    const char* code;  // empty: accepted
  };
  // Blanks around a host or port are dropped before checking, and a leading zero is allowed, so "
  // 993 " and "0993" both read as 993. Length and range are separate checks: 000993 has the right
  // value but six digits, while 65536 has five digits and fails on range alone. Port 0 is refused
  // too.
  const Case cases[] = {
      {{" imap.example.org ", " 993 ", 0, "smtp.example.org", "465", 0}, ""},
      {{"imap.example.org", "0993", 0, "smtp.example.org", "465", 0}, ""},
      {{"", "993", 0, "", "465", 0}, "imap-host"},
      {{"imap example.org", "993", 0, "smtp.example.org", "465", 0}, "imap-host"},
      {{"imap.example.org:993", "993", 0, "smtp.example.org", "465", 0}, "imap-host"},
      {{"imap.example.org/x", "993", 0, "smtp.example.org", "465", 0}, "imap-host"},
      {{"me@imap.example.org", "993", 0, "smtp.example.org", "465", 0}, "imap-host"},
      {{"imap.example.org", "0", 0, "smtp.example.org", "465", 0}, "imap-port"},
      {{"imap.example.org", "65536", 0, "smtp.example.org", "465", 0}, "imap-port"},
      {{"imap.example.org", "99999", 0, "smtp.example.org", "465", 0}, "imap-port"},
      {{"imap.example.org", "-993", 0, "smtp.example.org", "465", 0}, "imap-port"},
      {{"imap.example.org", "+", 0, "smtp.example.org", "465", 0}, "imap-port"},
      // Digits only, one to five of them.
      {{"imap.example.org", "+993", 0, "smtp.example.org", "465", 0}, "imap-port"},
      {{"imap.example.org", "000993", 0, "smtp.example.org", "465", 0}, "imap-port"},
      {{"imap.example.org", "993", 0, "smtp.example.org", "+465", 0}, "smtp-port"},
      {{"imap.example.org", "993", 0, "", "465", 0}, "smtp-host"},
      {{"imap.example.org", "993", 0, "smtp.example.org", "", 0}, "smtp-port"},
  };
  for (const auto& c : cases) {
    const auto read = read_servers_form(c.form, IncomingProtocol::Imap);
    // Names the failing row by its four text fields. The security choices are left out because
    // they are 0 in every row.
    const std::string label = c.form.incoming_host + "|" + c.form.incoming_port + "|" + c.form.outgoing_host + "|" +
                              c.form.outgoing_port;
    if (std::string(c.code).empty()) {
      // ASSERT stops the whole test here, so the lines below never read a result that holds an
      // error. The streamed error is evaluated only when the assertion fails.
      ASSERT_TRUE(read) << label << " -> " << read.error();
      // Accepted rows share this one expected host and port. A new accepted row must normalise to
      // the same pair, or the table needs columns for them.
      EXPECT_EQ(read->imapHost, "imap.example.org") << label;
      EXPECT_EQ(read->imapPort, 993) << label;
    } else {
      ASSERT_FALSE(read) << label;
      EXPECT_EQ(read.error(), c.code) << label;
    }
  }
}

TEST(ServersForm, SecurityChoicesAndProtocolAreKept) {
  // Port 995 goes with choice 2 and port 587 with choice 1, which shows that the security comes
  // from the choice and is not inferred from the port. The imap fields hold the incoming server
  // for POP3 as well.
  const auto read = read_servers_form({"pop.example.org", "995", 2, "smtp.example.org", "587", 1}, IncomingProtocol::Pop3);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->imapSecurity, Security::None);
  EXPECT_EQ(read->smtpSecurity, Security::Starttls);
  EXPECT_EQ(read->protocol, IncomingProtocol::Pop3);
  // An index outside the known choices falls back to Ssl, so a stray value from the form cannot
  // turn encryption off.
  for (int other : {-1, 3, 7}) EXPECT_EQ(security_of_choice(other), Security::Ssl) << other;
}

// The order matters in the first row: its text also holds AADSTS65001, yet the oauth_cancelled
// marker wins over the consent code. Without a marker the provider decides, so the same
// access_denied is GoogleRefused for google and Other for microsoft or yahoo.
TEST(SignInFailures, ClassifiedByMarkersThenByProvider) {
  struct Case {
    const char* text;
    const char* provider;
    SignInFailureKind kind;
  };
  // Codes match as whole words, where an underscore, a digit or a letter continues the word and a
  // parenthesis ends it. AADSTS650011 is thus not AADSTS65001, while (admin_policy_enforced)
  // matches. Letter case is ignored for the AADSTS code but counts for access_denied.
  const Case cases[] = {
      {"AADSTS65001 consent needed (oauth_cancelled)", "microsoft", SignInFailureKind::Cancelled},
      {"No response from the browser (oauth_timeout)", "google", SignInFailureKind::TimedOut},
      {"Anmeldung abgebrochen. (oauth_cancelled)", "google", SignInFailureKind::Cancelled},
      // The markers are whole words: a longer code that starts with one is
      // the provider's own failure.
      {"error=oauth_timeout_exceeded", "google", SignInFailureKind::Other},
      {"reason: xoauth_cancelled", "microsoft", SignInFailureKind::Other},
      {"error AADSTS65001: the user has not consented", "microsoft", SignInFailureKind::MicrosoftConsentNeeded},
      {"error aadsts65001: lower case", "microsoft", SignInFailureKind::MicrosoftConsentNeeded},
      {"error AADSTS650011: a longer code", "microsoft", SignInFailureKind::Other},
      {"Need admin approval", "microsoft", SignInFailureKind::MicrosoftConsentNeeded},
      {"interaction_required", "microsoft", SignInFailureKind::MicrosoftConsentNeeded},
      {"access_denied", "google", SignInFailureKind::GoogleRefused},
      {"error=org_internal", "google", SignInFailureKind::GoogleRefused},
      {"access_denied", "microsoft", SignInFailureKind::Other},
      {"ACCESS_DENIED", "google", SignInFailureKind::Other},
      {"no_access_denied_here", "google", SignInFailureKind::Other},
      {"(admin_policy_enforced)", "google", SignInFailureKind::GoogleRefused},
      {"refus\u00e9access_denied", "google", SignInFailureKind::Other},  // glued to a letter of another script
      {"access_denied", "yahoo", SignInFailureKind::Other},
  };
  for (const auto& c : cases)
    EXPECT_EQ(classify_sign_in_failure(c.text, c.provider), c.kind) << c.text << " / " << c.provider;
  // The provider's text is outside input: a long run of separators after
  // "admin" is read without a stack that grows with it.
  const std::string padded = "admin" + std::string(300000, ' ');
  // The final x makes the match fail only after the 300000 blanks have been passed, the costly
  // path for a backtracking matcher.
  EXPECT_EQ(classify_sign_in_failure(padded + "x", "microsoft"), SignInFailureKind::Other);
  // The same run followed by the expected word must still match, so capping the gap at a shorter
  // length would break this case.
  EXPECT_EQ(classify_sign_in_failure(padded + "consent", "microsoft"), SignInFailureKind::MicrosoftConsentNeeded);
}

// Checks which errors keep their text and which are replaced by a general sentence. The kind of
// error is not enough to decide: rows built with CoreError::message fall on both sides, so their
// text has to be examined.
TEST(SignInFailures, TheRepairNoticeKeepsTheCoresOwnSentences) {
  using core::CoreError;
  using texts::FailureCause;
  using texts::failure_word;
  struct Case {
    CoreError error;
    const char* provider;
    // Rows that expect a replacement take it from failure_word, so rewording those sentences does
    // not break them.
    std::string notice;
  };
  // Similar words must not be confused. "Connection refused" becomes ServerUnreachable, but
  // "Google refused the sign-in" stays as written; "timed out" from the token request becomes
  // TimedOut, but the browser's oauth_timeout text is kept whole, marker included.
  const Case cases[] = {
      // The refusals of a sign-in that is not the account's: their own words.
      {CoreError::invalid("you signed in with bob@example.org: choose the account ann@example.org"), "google",
       "you signed in with bob@example.org: choose the account ann@example.org"},
      {CoreError::invalid("ce compte ne se connecte pas avec ce fournisseur"), "microsoft",
       "ce compte ne se connecte pas avec ce fournisseur"},
      {CoreError::invalid("OAuth session expired \u2014 start signing in again"), "google",
       "OAuth session expired \u2014 start signing in again"},
      // The browser's silence is not a server that did not answer.
      {CoreError::message("No response from the browser: sign-in was abandoned. Try again. (oauth_timeout)"), "google",
       "No response from the browser: sign-in was abandoned. Try again. (oauth_timeout)"},
      {CoreError::message("Sign-in cancelled. (oauth_cancelled)"), "microsoft", "Sign-in cancelled. (oauth_cancelled)"},
      {CoreError::message("Google refused the sign-in: access_denied"), "google",
       "Google refused the sign-in: access_denied"},
      // The words of the network and the storage are named by their cause.
      {CoreError::message("token request: Connection refused"), "google", failure_word(FailureCause::ServerUnreachable)},
      {CoreError::message("token request timed out"), "microsoft", failure_word(FailureCause::TimedOut)},
      {CoreError::database(core::DatabaseFailure(SQLITE_IOERR, "disk I/O error")), "google", failure_word(FailureCause::StorageFailed)},
      {CoreError::keyring(core::KeyringFailure("no secret service")), "google", failure_word(FailureCause::KeyringFailed)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sign_in_repair_notice_text(c.error, c.provider), c.notice) << c.error.text();
}

TEST(AddressOptions, DelaysAndColours) {
  // Zero and negative delays both mean no deletion date, so neither can reach the unsigned day
  // count as a huge number.
  EXPECT_EQ(pop3_delete_after(0), std::nullopt);
  EXPECT_EQ(pop3_delete_after(-3), std::nullopt);
  EXPECT_EQ(pop3_delete_after(365), 365u);
  EXPECT_EQ(address_colour_choice(0), "#2563eb");
  EXPECT_EQ(address_colour_choice(9), "#475569");
  // Hex digits are lowered, so a colour typed in capitals compares equal to the palette entry at
  // index 0.
  EXPECT_EQ(checked_colour("#2563EB"), "#2563eb");
  // The accepted form is a hash sign and exactly six hex digits: five, seven, a g among them, a
  // missing hash or a colour name give no value instead of a default colour.
  for (const char* bad : {"", "2563eb", "#2563e", "#2563ebb", "#25g3eb", "red"})
    EXPECT_EQ(checked_colour(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace kelv::app::accounts
