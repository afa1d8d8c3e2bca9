/*
 * Checks how a refusal's status and body become one line of text in French, English or German, and
 * how the password length rule counts. directory_error_message returns a text that can be rendered
 * in any of the three by index: 0 for French, 1 for English, 2 for German. A known code picks a
 * fixed sentence, status 429 gives a waiting time, and the rest quotes the code or the body behind
 * the status. The tests hold a LangGuard, because the interface language is state that outlives a
 * single test.
 */
#include "core/api/directory/directory_errors.h"

#include <gtest/gtest.h>

#include "core/lang/ui_lang.h"

namespace kelv::core::api::directory {
namespace {

// Remembers the interface language and puts it back at the end of the scope, also when an ASSERT
// leaves the test early. Without it, a language set here would leak into whichever test runs next.
class LangGuard {
 public:
  LangGuard() : saved_(lang::ui_lang()) {}
  ~LangGuard() { lang::set_ui_lang(saved_); }

 private:
  // The language as its index, the same numbering that render and detail take.
  std::uint8_t saved_;
};

// Every code of the table, in the three languages, French first.
TEST(DirectoryErrors, EveryCodeInThreeLanguages) {
  LangGuard guard;
  struct Case {
    const char* code;
    const char* fr;
    const char* en;
    const char* de;
  };
  // Some codes share a sentence: the two about an address that is not owned or verified, and the
  // two about invalid pairing data.
  const Case cases[] = {
      {"not_authenticated", "session expirée : reconnectez-vous à Kelvaran", "session expired: sign in to Kelvaran again",
       "Sitzung abgelaufen: Bitte melden Sie sich erneut bei Kelvaran an"},
      {"invalid_credentials", "identifiants invalides", "invalid credentials", "ungültige Anmeldedaten"},
      {"address_not_verified", "adresse non vérifiée", "address not verified", "Adresse nicht bestätigt"},
      {"address_taken", "cette adresse est déjà rattachée à un compte", "this address is already linked to an account",
       "diese Adresse ist bereits mit einem Konto verknüpft"},
      {"weak_password", "mot de passe trop court (8 caractères minimum)", "password too short (8 characters minimum)",
       "Passwort zu kurz (mindestens 8 Zeichen)"},
      {"code_expired", "code expiré ou annulé : demandez-en un nouveau", "code expired or cancelled: request a new one",
       "Code abgelaufen oder ungültig: Fordern Sie einen neuen an"},
      {"too_many_attempts", "trop d'essais : ce code est annulé, demandez-en un nouveau",
       "too many attempts: this code has been cancelled, request a new one",
       "zu viele Versuche: Dieser Code ist ungültig, fordern Sie einen neuen an"},
      {"email_unavailable", "l'envoi des codes par e-mail n'est pas encore configuré sur le serveur",
       "sending codes by email is not yet configured on the server",
       "der Versand von Codes per E-Mail ist auf dem Server noch nicht eingerichtet"},
      {"email_failed", "l'envoi du code a échoué : réessayez dans un instant",
       "sending the code failed: try again in a moment",
       "der Code konnte nicht gesendet werden: Versuchen Sie es gleich noch einmal"},
      {"bad_token", "code incorrect : vérifiez-le et réessayez", "incorrect code: check it and try again",
       "falscher Code: Prüfen Sie ihn und versuchen Sie es erneut"},
      {"already_verified", "cette adresse est déjà vérifiée : connectez-vous", "this address is already verified: sign in",
       "diese Adresse ist bereits bestätigt: Melden Sie sich an"},
      {"not_your_verified_address", "vous ne possédez pas (ou n'avez pas vérifié) cette adresse",
       "you do not own (or have not verified) this address",
       "Sie besitzen diese Adresse nicht (oder haben sie nicht bestätigt)"},
      {"address_not_owned_or_unverified", "vous ne possédez pas (ou n'avez pas vérifié) cette adresse",
       "you do not own (or have not verified) this address",
       "Sie besitzen diese Adresse nicht (oder haben sie nicht bestätigt)"},
      {"not_found", "destinataire introuvable dans l'annuaire", "recipient not found in the directory",
       "Empfänger nicht im Verzeichnis gefunden"},
      {"expired", "appairage expiré : relancez le transfert", "pairing expired: restart the transfer",
       "Kopplung abgelaufen: Starten Sie die Übertragung neu"},
      {"already_delivered", "cet appairage a déjà reçu une clé", "this pairing has already received a key",
       "diese Kopplung hat bereits einen Schlüssel erhalten"},
      {"invalid_eph_pub", "données d'appairage invalides", "invalid pairing data", "ungültige Kopplungsdaten"},
      {"invalid_envelope", "données d'appairage invalides", "invalid pairing data", "ungültige Kopplungsdaten"},
      {"account_key_mismatch", "le compte a déjà une autre clé KelvPass", "the account already has another KelvPass key",
       "das Konto hat bereits einen anderen KelvPass-Schlüssel"},
  };
  for (const auto& c : cases) {
    // The "id" member plays no part.
    const std::string body = std::string(R"({"error":")") + c.code + R"(","id":"x1"})";
    // The status is 400 for every row, so the sentence is chosen by the code alone.
    EXPECT_EQ(directory_error_message(400, body).render(0), c.fr) << c.code;
    EXPECT_EQ(directory_error_message(400, body).render(1), c.en) << c.code;
    EXPECT_EQ(directory_error_message(400, body).render(2), c.de) << c.code;
  }
  // This text and the connection label are also available without an answer from the service, and
  // the first must read the same as the sentence for the code account_key_mismatch.
  EXPECT_EQ(account_key_mismatch_text().render(0), "le compte a déjà une autre clé KelvPass");
  EXPECT_EQ(directory_connection_label().render(0), "connexion à l'annuaire");
  EXPECT_EQ(directory_connection_label().render(2), "Verbindung zum Verzeichnis");
}

TEST(DirectoryErrors, RetryDelayAndFallback) {
  LangGuard guard;
  // Render is given its language explicitly below, so the expected texts do not depend on this
  // setting.
  lang::set_ui_lang(1);
  struct Case {
    std::uint16_t status;
    std::string body;
    std::string want;
  };
  // With status 429 a whole number in "retryAfter" is used as it stands, even -5. A missing value,
  // a string, a fraction, a number too large for a signed 64-bit integer or a body that is not
  // JSON gives 60. In the other rows a code is matched by exact case, so NOT_FOUND is quoted and
  // not translated; a code that is not a string, or JSON that breaks off, has the whole body
  // quoted.
  const Case cases[] = {
      {429, R"({"error":"too_soon","retryAfter":42})", "wait 42 s before requesting a new code"},
      {429, R"({"error":"too_soon","retryAfter":-5})", "wait -5 s before requesting a new code"},
      {429, R"({"error":"too_soon"})", "wait 60 s before requesting a new code"},
      {429, R"({"error":"too_soon","retryAfter":"42"})", "wait 60 s before requesting a new code"},
      {429, R"({"error":"too_soon","retryAfter":4.5})", "wait 60 s before requesting a new code"},
      {429, R"({"error":"too_soon","retryAfter":18446744073709551615})", "wait 60 s before requesting a new code"},
      {429, "too_soon", "wait 60 s before requesting a new code"},
      {404, R"({"error":"NOT_FOUND"})", "directory (404): NOT_FOUND"},
      {400, R"({"error":7})", R"(directory (400): {"error":7})"},
      {502, "", "directory (502): "},
      {500, "upstream down", "directory (500): upstream down"},
      {500, "line one\r\nline\x1b[31m two", "directory (500): line one line [31m two"},
      {500, R"({"error":"trunc)", R"(directory (500): {"error":"trunc)"},
  };
  // Control characters do not reach the error line: CR and LF together become one space, and so
  // does the escape character, which leaves "[31m" as harmless plain text. The body is streamed to
  // tell a failing row from the others.
  for (const auto& c : cases) EXPECT_EQ(directory_error_message(c.status, c.body).render(1), c.want) << c.body;
  // The word before the status is translated; the quoted body stays as the service sent it.
  EXPECT_EQ(directory_error_message(500, "upstream down").render(2), "Verzeichnis (500): upstream down");
  EXPECT_EQ(directory_error_message(502, "").render(0), "annuaire (502): ");
}

// A whole HTML page would fill the error line: it is cut, on a character
// boundary, and marked as cut.
TEST(DirectoryErrors, LongBodiesAreCut) {
  LangGuard guard;
  lang::set_ui_lang(1);
  std::string page = "<html>";
  // The page comes to 6 bytes of tag plus 500 letters of two bytes, 1006 in all.
  for (int i = 0; i < 500; ++i) page += "é";
  const std::string text = directory_error_message(403, page).render(1);
  const std::string prefix = "directory (403): ";
  ASSERT_TRUE(text.starts_with(prefix));
  EXPECT_TRUE(text.ends_with("…"));
  // Takes off the prefix and the closing ellipsis, itself three bytes in UTF-8, so that the limit
  // is checked against the quoted part alone.
  const std::string shown = text.substr(prefix.size(), text.size() - prefix.size() - std::string("…").size());
  EXPECT_LE(shown.size(), kErrorBodyShownMax);
  // The tag has six bytes and each letter two, so a cut between letters always leaves an even
  // length; an odd one would mean half a letter.
  EXPECT_EQ(shown.size() % 2, 0u) << "a two-byte letter was split";
  EXPECT_TRUE(shown.starts_with("<html>éé"));
}

TEST(DirectoryErrors, PasswordLengthCountsCharacters) {
  LangGuard guard;
  lang::set_ui_lang(0);
  EXPECT_TRUE(check_password_length("éèàùâêîô"));  // eight letters, sixteen bytes
  EXPECT_TRUE(check_password_length("12345678"));
  // The last entry is the telling one: seven accented letters take fourteen bytes, so a check that
  // counted bytes would accept it.
  for (const char* weak : {"", "1234567", "éèàùâêî"}) {
    auto r = check_password_length(weak);
    ASSERT_FALSE(r) << weak;
    EXPECT_EQ(r.error().detail(0), "mot de passe trop court (8 caractères minimum)");
  }
}

}  // namespace
}  // namespace kelv::core::api::directory
