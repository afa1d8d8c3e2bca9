// Failures as the window tells them: the cause of each kind of core error,
// and the notice sentences in the three languages, without the protocol's
// words.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "app/texts/composer_status.h"
#include "app/texts/failure_cause.h"
#include "app/texts/status_texts.h"
#include "core/net/mail_error.h"
#include "core/net/tls_stream.h"

namespace kelv::app::texts {
namespace {

using core::CoreError;
using core::net::MailErrorKind;

// Builds a refused certificate the way failure_cause() recognises it: a TLS error that also
// carries the certificate classification.
CoreError certificate_error() {
  CoreError e = CoreError::tls("certificat refusé : self-signed certificate (SHA-256 " + std::string(95, 'A') + ")");
  // Without this mark the error would count as a general TLS failure, like the "wrong version
  // number" row, whatever its text says.
  e.classification = core::net::kCertificateRefused;
  return e;
}

// The cause comes from the error's type, its classification or its words, depending on what the
// error carries. For SMTP, codes 530 and 535 mean refused credentials, other codes starting with 4
// a busy server, and other codes starting with 5 a refusal, unless the detailed status points to
// the recipient.
TEST(FailureCause, EachErrorHasItsCause) {
  struct Case {
    CoreError error;
    // Empty means that no cause was recognised and the error's own text is to be shown.
    std::optional<FailureCause> cause;
  };
  // The detailed status must match as a whole: 5.1.1 and 5.1.10 blame the recipient, but 5.1.11
  // does not, although it begins with the same characters. Errors made by mail_error() follow
  // their given kind rather than their words, so "POP3: -ERR busy" with kind Refused is a refusal,
  // not a busy server. Plain messages are still searched for known network wording, which is how
  // the unresolved host gets its cause.
  const Case cases[] = {
      {CoreError::imap("no response: [AUTHENTICATIONFAILED] Authentication failed."),
       FailureCause::CredentialsRefused},
      {CoreError::smtp("535 5.7.8 Error: authentication failed"), FailureCause::CredentialsRefused},
      {CoreError::smtp("SMTP: 530 5.7.0 Authentication required"), FailureCause::CredentialsRefused},
      {CoreError::smtp("451 4.3.0 Try again later"), FailureCause::ServerBusy},
      {CoreError::smtp("554 5.7.1 Relay access denied"), FailureCause::ServerRefused},
      // A recipient the server refuses by its address's status.
      {CoreError::smtp("550 5.1.1 mailbox unavailable here"), FailureCause::RecipientRefused},
      {CoreError::smtp("SMTP: 553 5.1.3 Bad recipient address syntax"), FailureCause::RecipientRefused},
      {CoreError::smtp("550 5.1.10 Recipient address has null MX"), FailureCause::RecipientRefused},
      // The sender's address, a bare code and a temporary 4.1.1 are no refused recipient.
      {CoreError::smtp("553 5.1.8 Bad sender's system address"), FailureCause::ServerRefused},
      {CoreError::smtp("550 5.1.11 unknown"), FailureCause::ServerRefused},
      {CoreError::smtp("550 Mailbox unavailable"), FailureCause::ServerRefused},
      {CoreError::smtp("450 4.1.1 Recipient address rejected: try later"), FailureCause::ServerBusy},
      // The same refusals as the SMTP client's failures read once converted.
      {CoreError::smtp("permanent error (535): 5.7.8 Error: authentication failed"), FailureCause::CredentialsRefused},
      {CoreError::smtp("transient error (451): 4.3.0 Try again later"), FailureCause::ServerBusy},
      {CoreError::smtp("permanent error (550): 5.1.1 mailbox unavailable here"), FailureCause::RecipientRefused},
      {CoreError::smtp("permanent error (554): 5.7.1 Relay access denied"), FailureCause::ServerRefused},
      {CoreError::imap("connect 127.0.0.1:1993 — Connection refused"), FailureCause::ServerUnreachable},
      {CoreError::message("erreur réseau : Could not resolve host: autoconfig.example.invalid"),
       FailureCause::HostUnknown},
      {CoreError::imap("connect nowhere.invalid:993 — Host not found (authoritative)"), FailureCause::HostUnknown},
      {core::net::mail_error(MailErrorKind::Timeout, "IMAP: connect h:993 — délai dépassé"), FailureCause::TimedOut},
      {core::net::mail_error(MailErrorKind::PasswordMissing, "mot de passe absent pour a@b.c"),
       FailureCause::PasswordMissing},
      {core::net::mail_error(MailErrorKind::TokensMissing, "jetons OAuth absents"), FailureCause::SignInExpired},
      {core::net::mail_error(MailErrorKind::SignInRefused, "POP3: -ERR nope"), FailureCause::CredentialsRefused},
      {core::net::mail_error(MailErrorKind::Refused, "POP3: -ERR busy"), FailureCause::ServerRefused},
      {certificate_error(), FailureCause::CertificateRefused},
      {CoreError::tls("handshake: wrong version number"), FailureCause::SecureConnectionFailed},
      {CoreError::database(core::DatabaseFailure(SQLITE_IOERR, "disk I/O error")), FailureCause::StorageFailed},
      {CoreError::secret_store("no such object"), FailureCause::KeyringFailed},
      {CoreError::imap("bad response: Error in IMAP command"), FailureCause::ServerRefused},
      {CoreError::parse("unexpected token"), FailureCause::ServerUnreadable},
      {core::net::unframed_answer("parse: response nested too deeply"), FailureCause::ServerUnreadable},
      {CoreError::not_found("message 12"), FailureCause::NotFound},
      // A text written for the user keeps its words.
      {CoreError::message("Ce dossier est vide."), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(failure_cause(c.error), c.cause) << c.error.text();
  // Server words that look like a certificate refusal are not one.
  EXPECT_EQ(failure_cause(CoreError::classified("x", core::net::kCertificateRefused)), std::nullopt);
}

// Follows a failure along its two steps: failure_notice_text() reduces the error to a text without
// a language, and status_message_text() turns that text into a sentence. The language is chosen
// only in the second step, so the one value in refused serves the English, French and German rows.
TEST(FailureCause, NoticesSayWhatHappenedInTheWindowsLanguage) {
  const std::string refused = failure_notice_text(CoreError::imap("connect 127.0.0.1:1993 — Connection refused"));
  const std::string login = failure_notice_text(CoreError::smtp("535 5.7.8 Error: authentication failed"));
  struct Case {
    Lang lang;
    int kind;
    // Kind 28 expects the server's name in text and the failure in detail; the other kinds here
    // take the failure from text.
    std::string text, detail, expected;
  };
  const Case cases[] = {
      {Lang::En, 12, refused, "",
       "Couldn't refresh the list: The server can't be reached. Check your internet connection or try again later."},
      {Lang::Fr, 12, refused, "",
       "Actualisation impossible : Le serveur ne répond pas. Vérifiez votre connexion à Internet ou réessayez plus "
       "tard."},
      {Lang::De, 13, refused, "",
       "Weitere Seiten nicht verfügbar: Der Server ist nicht erreichbar. Prüfen Sie Ihre Internetverbindung oder "
       "versuchen Sie es später erneut."},
      {Lang::En, 7, login, "",
       "The message couldn't be moved.: The server refused the user name or password. Check them, then try "
       "again."},
      {Lang::En, 28, "SMTP", login,
       "Connection refused (SMTP): The server refused the user name or password. Check them, then try "
       "again."},
      {Lang::En, 28, "IMAP", failure_notice_text(certificate_error()),
       "Connection refused (IMAP): The server's certificate isn't trusted, so the connection was stopped. Check the "
       "certificate before you trust it."},
      // A text without a cause is joined as before, in the window's language.
      {Lang::En, 12, "Ce dossier est vide.", "", "Couldn't refresh the list: Ce dossier est vide."},
      {Lang::Fr, 9, "x", "", "Impossible de modifier le mail : x"},
      {Lang::De, 20, "", "", "Geben Sie das Passwort ein."},
  };
  for (const Case& c : cases) {
    const std::string shown = status_message_text(c.lang, c.kind, c.text, c.detail);
    EXPECT_EQ(shown, c.expected) << c.kind;
    // These are pieces of the raw errors and of the internal word, none of which may reach the
    // user. The dash after "Connection refused" matters, because kind 28's own label starts with
    // those two words. Likewise "IMAP:" doesn't match the label's "(IMAP):", where a bracket
    // stands before the colon.
    for (const char* raw : {"IMAP:", "535", "Connection refused —", "failure:"}) {
      EXPECT_EQ(shown.find(raw), std::string::npos) << shown;
    }
  }
}

// A message the outgoing server refuses for one of its recipients says so,
// and what to do, in the composer's notice: the label, the language's colon,
// then the cause's sentence.
TEST(FailureCause, ARefusedRecipientIsToldInTheComposersNotice) {
  // The status 5.1.1 makes this a refused recipient; with the bare code 550 it would become a
  // general server refusal and the advice about addresses would be lost.
  const std::string word = failure_notice_text(CoreError::smtp("550 5.1.1 mailbox unavailable here"));
  struct Case {
    Lang lang;
    const char* expected;
  };
  // The rows differ only in language, since one word made from the error has to serve all three.
  for (const Case& c : {
           Case{Lang::Fr, "Message non envoyé : Le serveur a refusé l'adresse d'un destinataire. Vérifiez les adresses, "
                          "puis renvoyez le message."},
           Case{Lang::En, "Message not sent: The server refused a recipient's address. Check the addresses, then send "
                          "the message again."},
           Case{Lang::De, "Nachricht nicht gesendet: Der Server hat die Adresse eines Empfängers abgelehnt. Prüfen Sie "
                          "die Adressen und senden Sie die Nachricht erneut."},
       }) {
    // Kind 5 is the composer's "not sent" notice. It takes the failure word as its text and
    // resolves it to the cause's sentence, as the status notices do.
    EXPECT_EQ(send_status_text(c.lang, 5, word, "", 0), c.expected);
  }
}

}  // namespace
}  // namespace kelv::app::texts
