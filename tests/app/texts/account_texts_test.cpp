// The account screens' outcome line, security choices and sign-in names.
#include <gtest/gtest.h>

#include <string>

#include "app/texts/account_texts.h"

namespace kelv::app::texts {
namespace {

// Kinds 0 and 10, on either side of the kinds with a sentence, give an empty line even if a text
// is left over from before.
TEST(AccountTexts, OutcomeLineByKind) {
  struct Case {
    Lang lang;
    int kind;
    // The two strings change role with the kind. Kind 4 reports the cause from detail and leaves
    // the address in text out of the sentence. Kind 9 takes the incoming server's failure from
    // text and the outgoing one's from detail, an empty string meaning that this server signed in.
    std::string text, detail, expected;
  };
  // Kinds 2, 5 and 7 treat a cause differently. Kind 2 adds it after a colon, kind 5 shows it
  // instead of the label, and kind 7 adds it after a space because its label is already a full
  // sentence. A word starting with "failure:" is first replaced by its sentence, and whatever
  // follows a line break, such as the fingerprint, is kept as it stands. In kind 8 the text names
  // the faulty field, and an unknown name falls back to the outgoing port.
  const Case cases[] = {
      {Lang::En, 0, "leftover", "", ""},
      {Lang::En, 10, "x", "", ""},
      {Lang::En, 1, "", "", "Your emails will be sent with the address only."},
      {Lang::En, 1, "Ana Lima", "", "Your emails will be sent as \"Ana Lima\"."},
      {Lang::Fr, 1, "Ana", "", "Vos mails partiront au nom de « Ana »."},
      {Lang::De, 1, "Ana", "", "Ihre E-Mails werden im Namen \u201eAna\u201c versendet."},
      {Lang::En, 2, "", "", "Connection failed"},
      {Lang::En, 2, "timeout", "", "Connection failed: timeout"},
      {Lang::Fr, 2, "délai", "", "Échec de connexion : délai"},
      {Lang::En, 3, "a@b.c", "", "a@b.c removed."},
      {Lang::En, 4, "a@b.c", "locked", "Couldn't remove the account: locked"},
      {Lang::De, 5, "Schon geschrieben", "", "Schon geschrieben"},
      {Lang::De, 5, "", "", "Verbindung fehlgeschlagen"},
      {Lang::Fr, 6, "", "", "Serveurs enregistrés."},
      {Lang::En, 7, "", "", "Connection refused: nothing was saved."},
      {Lang::En, 7, "TLS", "", "Connection refused: nothing was saved. TLS"},
      // A cause the outcome carries is told in the window's language.
      {Lang::En, 5, "failure:credentials_refused", "",
       "The server refused the user name or password. Check them, then try again."},
      {Lang::De, 2, "failure:timed_out", "",
       "Verbindung fehlgeschlagen: Der Server hat nicht rechtzeitig geantwortet. Versuchen Sie es später erneut."},
      {Lang::En, 7, "failure:server_unreachable", "",
       "Connection refused: nothing was saved. The server can't be reached. Check your internet connection or try "
       "again later."},
      {Lang::En, 7, "failure:certificate_refused\nSHA-256 fingerprint IMAP : AB:CD", "",
       "Connection refused: nothing was saved. The server's certificate isn't trusted, so the connection was stopped. "
       "Check the certificate before you trust it.\nSHA-256 fingerprint IMAP : AB:CD"},
      // The sign-in repair's report: each server with its outcome.
      {Lang::En, 9, "", "failure:credentials_refused", "Incoming: signed in\nOutgoing (SMTP): The server refused the "
                                                       "user name or password. Check them, then try again."},
      {Lang::Fr, 9, "failure:server_unreachable", "", "Réception : Le serveur ne répond pas. Vérifiez votre connexion à "
                                                      "Internet ou réessayez plus tard.\nEnvoi (SMTP) : connexion "
                                                      "réussie"},
      {Lang::En, 8, "imap-port", "", "Invalid incoming port (1 to 65535)."},
      {Lang::De, 8, "smtp-host", "", "Ungültiger Ausgangsserver."},
      {Lang::En, 8, "anything", "", "Invalid outgoing port (1 to 65535)."},
  };
  for (const Case& c : cases) {
    // Only the kind is added to a failure, so rows that share one are told apart by the compared
    // sentences.
    EXPECT_EQ(server_settings_message(c.lang, c.kind, c.text, c.detail), c.expected) << c.kind;
  }
}

TEST(AccountTexts, ChoicesAndMethods) {
  // The order of the labels matters as much as their words, since a choice is found by its
  // position: index 2 is the one without encryption, as the French check reads it.
  EXPECT_EQ(security_choice_labels(Lang::De), (std::vector<std::string>{"SSL/TLS", "STARTTLS", "Keine"}));
  EXPECT_EQ(security_choice_labels(Lang::Fr)[2], "Aucune");
  EXPECT_EQ(sign_in_method_label(Lang::Fr, 1), "Google");
  // The method number may carry a small fraction: 3.0000001 still selects the name for 3.
  EXPECT_EQ(sign_in_method_label(Lang::De, 3.0000001), "POP3");
  // Numbers without a provider or protocol name, here 0 and 4, fall back to the word for password.
  EXPECT_EQ(sign_in_method_label(Lang::De, 0), "Passwort");
  EXPECT_EQ(sign_in_method_label(Lang::En, 4), "Password");
}

}  // namespace
}  // namespace kelv::app::texts
