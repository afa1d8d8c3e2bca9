// Notice sentences by kind, and the list-action sentences of kind 30.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "app/texts/composer_status.h"
#include "app/texts/file_refusal.h"
#include "app/texts/status_texts.h"

namespace kelv::app::texts {
namespace {

// Calls the text functions with a language and a few plain values and compares the whole returned
// sentence, so a changed space, quote mark or dash fails a row. Each test builds its own table and
// shares no state with the others, so they can run in any order. The tables pin the wording of
// known kinds and also what comes back for unknown kinds, unknown words and empty values. File
// refusals get a different check: a reason is turned into a word and back, then worded in three
// languages that have to differ. The checks are EXPECT ones, so one bad row doesn't hide the rows
// after it.
TEST(StatusTexts, KindsGiveTheirSentences) {
  struct Case {
    Lang lang;
    int kind;
    // An empty expected means that the kind has no sentence, whatever text is passed. The detail
    // is a second value after the text: kind 28 with "h" and "TLS" gives "Connexion refusée (h) :
    // TLS", and without a detail the sentence ends at the bracket.
    std::string text, detail, expected;
  };
  // Empty text is not handled alike by all kinds. Kind 5 drops the separator and ends at its own
  // full stop, while kind 9 keeps it and ends in " : ". Kind 31 ignores the text, so the database
  // wording "UNIQUE constraint failed" never reaches the reader.
  const Case cases[] = {
      {Lang::En, 0, "x", "", ""},
      {Lang::En, 99, "x", "", ""},
      {Lang::En, 33, "", "", "Link disabled: a link that runs a script never opens."},
      {Lang::Fr, 33, "", "", "Lien désactivé : un lien qui lance un script ne s'ouvre jamais."},
      {Lang::Fr, -1, "", "", ""},
      {Lang::De, 1, "", "", "Archiviert."},
      {Lang::Fr, 5, "", "", "Le message n'a pas pu être remis à sa place."},
      {Lang::Fr, 5, "disque plein", "", "Le message n'a pas pu être remis à sa place. : disque plein"},
      {Lang::En, 8, "busy", "", "The message couldn't be deleted.: busy"},
      {Lang::Fr, 9, "x", "", "Impossible de modifier le mail : x"},
      {Lang::Fr, 9, "", "", "Impossible de modifier le mail : "},
      {Lang::En, 9, "x", "", "Couldn't change the message: x"},
      {Lang::De, 9, "x", "", "Die Nachricht konnte nicht geändert werden: x"},
      // The failure notices are worded in each language, none left in French.
      {Lang::En, 10, "x", "", "The accounts can't be read: x"},
      {Lang::De, 11, "x", "", "Ordner nicht verfügbar: x"},
      {Lang::En, 12, "x", "", "Couldn't refresh the list: x"},
      {Lang::De, 13, "x", "", "Weitere Seiten nicht verfügbar: x"},
      {Lang::En, 14, "x", "", "Search failed: x"},
      {Lang::De, 15, "x", "", "Diese Nachricht kann nicht gelesen werden: x"},
      {Lang::En, 18, "x", "", "Couldn't display the message: x"},
      {Lang::En, 20, "", "", "Enter the password."},
      {Lang::De, 29, "x", "", "Das Konto konnte nicht gespeichert werden: x"},
      {Lang::En, 17, "timeout", "", "Reaction not sent: timeout"},
      {Lang::Fr, 16, "", "", "Réaction envoyée."},
      {Lang::De, 17, "Zeitüberschreitung", "", "Reaktion nicht gesendet: Zeitüberschreitung"},
      {Lang::Fr, 34, "fichier illisible", "", "Renvoi impossible : fichier illisible"},
      {Lang::En, 34, "no such message", "", "Could not resend: no such message"},
      {Lang::De, 34, "x", "", "Erneutes Senden nicht möglich: x"},
      {Lang::De, 19, "", "", "Ungültige E-Mail-Adresse"},
      {Lang::Fr, 20, "", "", "Saisissez le mot de passe."},
      {Lang::En, 25, "", "", "Unknown provider \u2014 estimated configuration"},
      {Lang::Fr, 26, "délai", "", "Échec de connexion : délai"},
      {Lang::En, 27, "x", "", "Connection failed: x"},
      {Lang::En, 28, "imap.example.org", "", "Connection refused (imap.example.org)"},
      {Lang::En, 28, "imap.example.org", "TLS", "Connection refused (imap.example.org): TLS"},
      {Lang::Fr, 28, "h", "TLS", "Connexion refusée (h) : TLS"},
      {Lang::Fr, 31, "UNIQUE constraint failed", "", "Cette adresse est déjà configurée."},
      {Lang::En, 31, "", "", "This address is already set up."},
      {Lang::De, 31, "", "", "Diese Adresse ist bereits eingerichtet."},
      // Past the batch result only the kinds the window gives have a sentence.
      {Lang::En, 32, "a.eml", "refusal:not_found", ""},
      {Lang::Fr, 36, "x", "y", ""},
      // A send of an earlier run whose end the server never answered.
      {Lang::En, 35, "Hello", "", "\"Hello\" may have been sent: the send was cut off before the server answered. "
                                  "Check the \"Sent\" folder or ask the recipient; sent again, it keeps the same "
                                  "identifier (Message-ID)."},
      {Lang::Fr, 35, "Bonjour", "", "« Bonjour » a peut-être été envoyé : l'envoi a été interrompu avant la réponse du "
                                    "serveur. Vérifiez le dossier « Envoyés » ou demandez au destinataire ; envoyé de "
                                    "nouveau, il garde le même identifiant (Message-ID)."},
      {Lang::De, 35, "Hallo", "", "\u201eHallo\u201c wurde vielleicht gesendet: Das Senden wurde vor der Antwort des "
                                  "Servers unterbrochen. Prüfen Sie den Ordner \u201eGesendet\u201c oder fragen Sie "
                                  "den Empfänger; erneut gesendet, behält sie dieselbe Kennung (Message-ID)."},
      // Without a subject the sentence names the message as the list does.
      {Lang::En, 35, "", "", "\"(no subject)\" may have been sent: the send was cut off before the server answered. "
                             "Check the \"Sent\" folder or ask the recipient; sent again, it keeps the same "
                             "identifier (Message-ID)."},
  };
  // Several rows share a kind, so the kind printed on failure narrows the search and the two
  // compared strings tell which row it was.
  for (const Case& c : cases) {
    EXPECT_EQ(status_message_text(c.lang, c.kind, c.text, c.detail), c.expected) << c.kind;
  }
  // Kind 30 needs a count, which the table's rows have no column for, so it is checked apart. Here
  // the text is an action word, not something to display: "archived" with 3 becomes "3 emails
  // archived".
  EXPECT_EQ(status_message_text(Lang::En, 30, "archived", "", {3, ""}), "3 emails archived");
}

TEST(StatusTexts, ListActionWords) {
  struct Case {
    Lang lang;
    std::string word;
    // Zero is the case to watch: English takes the plural, "0 emails archived", and French the
    // singular, "0 mail archivé". Sentences without a number still receive a count, as "att-saved"
    // does with 0.
    int count;
    // What detail and target mean depends on the word. For "moved-to" the detail "trash" is a
    // known role and is worded in the reader's language, so the target "Corbeille" is not shown in
    // English; "Projets/2024" is no role and appears as it is. For "category-sender" the detail is
    // the category and the target the sender's address.
    std::string detail, target, expected;
  };
  // Words are matched with their letter case, so "Archived" gives nothing although "archived" has
  // a sentence. An unknown word gives an empty string, but an unknown category does not:
  // "whatever" is worded as "Primary".
  const Case cases[] = {
      {Lang::En, "archived", 1, "", "", "1 email archived"},
      {Lang::Fr, "archived", 1, "", "", "1 mail archivé"},
      {Lang::En, "archived", 0, "", "", "0 emails archived"},
      {Lang::Fr, "archived", 0, "", "", "0 mail archivé"},
      {Lang::Fr, "archived", 2, "", "", "2 mails archivés"},
      {Lang::En, "Archived", 2, "", "", ""},
      // A failed open is told on the attachment list, never by a toast.
      {Lang::En, "att-open-failed", 1, "a.pdf", "", ""},
      {Lang::En, "moved-to", 1, "trash", "Corbeille", "Moved to \u201cTrash\u201d."},
      {Lang::Fr, "moved-to", 1, "Projets/2024", "Projets/2024", "Déplacé dans « Projets/2024 »."},
      {Lang::De, "category", 1, "promotions", "", "In \u201eWerbung\u201c verschoben."},
      {Lang::En, "category", 1, "whatever", "", "Moved to \u201cPrimary\u201d."},
      {Lang::En, "category-sender", 1, "newsletters", "news@x.org",
       "Emails from news@x.org will go to \u201cNewsletters\u201d."},
      {Lang::En, "blocked-swept", 2, "spam@x", "", "spam@x blocked: 2 messages moved to Spam."},
      {Lang::De, "live-max", 0, "", "", "Live-Verfolgung nach 30 Min. ohne Aktivität beendet"},
      {Lang::En, "att-saved", 0, "a.pdf", "", "\"a.pdf\" saved."},
      {Lang::En, "att-open-refused", 1, "SETUP.EXE", "", "\u201cSETUP.EXE\u201d: save this type of file before opening it."},
      {Lang::Fr, "att-open-refused", 1, "run.sh", "", "« run.sh » : type de fichier à enregistrer avant de l'ouvrir."},
      {Lang::Fr, "similar-done", 3, "Urgent", "", "« Urgent » posée sur 3 mails."},
      // No ticked message kept: the plural, French included.
      {Lang::Fr, "similar-done", 0, "Urgent", "", "« Urgent » posée sur 0 mails."},
      {Lang::De, "similar-done", 1, "Dringend", "", "\u201eDringend\u201c auf 1 E-Mail gesetzt."},
      {Lang::En, "nothing", 3, "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list_action_text(c.lang, c.word, c.count, c.detail, c.target), c.expected) << c.word;
  }
}

TEST(StatusTexts, UpdateProgressLine) {
  struct Case {
    Lang lang;
    // Filled by position: the step, whether only changes are downloaded, then the amount so far
    // with its unit and the total with its unit. The amounts are strings already written for the
    // language, so "1,2" keeps its comma and no rounding happens here.
    UpdateProgress progress;
    std::string expected;
  };
  // An empty total leaves out the second half and ends the line in an ellipsis. Steps outside the
  // known ones, here -1 and 4, read as "Preparing", and unit 7 reads as megabytes. An empty amount
  // still leaves its surrounding spaces, hence the two before "B".
  const Case cases[] = {
      {Lang::En, {0, false, "12", 2, "", 0}, "Downloading\u2026 12 MB"},
      {Lang::De, {0, true, "1,2", 2, "30,5", 2}, "Änderungen werden heruntergeladen \u2013 1,2 MB von 30,5 MB"},
      {Lang::En, {0, false, "500", 1, "2.0", 2}, "Downloading \u2014 500 KB of 2.0 MB"},
      {Lang::Fr, {0, false, "500", 1, "2,0", 7}, "Téléchargement \u2014 500 Ko sur 2,0 Mo"},
      {Lang::En, {1, false, "", 0, "", 0}, "Verifying signature\u2026"},
      {Lang::Fr, {3, false, "", 0, "", 0}, "Redémarrage de Kelvaran\u2026"},
      {Lang::En, {-1, false, "", 0, "", 0}, "Preparing\u2026"},
      {Lang::En, {4, false, "", 0, "", 0}, "Preparing\u2026"},
      {Lang::En, {0, false, "", 0, "", 0}, "Downloading\u2026  B"},
  };
  for (const Case& c : cases) EXPECT_EQ(update_progress_text(c.lang, c.progress), c.expected);
}

TEST(StatusTexts, FolderNames) {
  // The role decides the name and the third argument is the fallback: "inbox" is translated and
  // "INBOX" is not used.
  EXPECT_EQ(folder_role_name(Lang::Fr, "inbox", "INBOX"), "Boîte de réception");
  // Roles are matched with their letter case, so "Inbox" is unknown and the fallback comes back
  // untranslated. With an unknown role and an empty fallback the result is empty too.
  EXPECT_EQ(folder_role_name(Lang::En, "Inbox", "INBOX"), "INBOX");
  EXPECT_EQ(folder_role_name(Lang::En, "INBOX", "x"), "x");
  EXPECT_EQ(folder_role_name(Lang::De, "other", ""), "");
  EXPECT_EQ(folder_role_name(Lang::De, "spam", "Junk"), "Spam");
  EXPECT_EQ(folder_role_name(Lang::Fr, "archive", "All"), "Archives");
}

TEST(ComposerStatus, KindsGiveTheirSentences) {
  struct Case {
    // Kept as a number so that each row also passes through language_of: 3 and -1 both end up as
    // French.
    double language;
    // These kinds are numbered apart from those of status_message_text. Kind 9 here hands back its
    // text, while there it says that a message couldn't be changed.
    int kind;
    std::string text, detail;
    int count;
    std::string expected;
  };
  // Kinds 0 and 37 upwards give an empty string even with a text. Kind 6 without a text drops its
  // colon, but kind 14 keeps it and ends in "Invalid address: ". Text is not trimmed: " as typed.
  // " after "Message not sent: " leaves two spaces in a row.
  const Case cases[] = {
      {1, 0, "", "", 0, ""},
      {1, 37, "", "", 0, ""},
      {0, 38, "x", "", 0, ""},
      {2, 39, "x", "", 0, ""},
      {0, 40, "x", "", 0, ""},
      {1, 255, "x", "", 0, ""},
      {1, 9, "Déjà écrit.", "", 0, "Déjà écrit."},
      {2, 9, "", "", 0, ""},
      {1, 6, "", "", 0, "Reply not sent"},
      {1, 6, "timeout", "", 0, "Reply not sent: timeout"},
      {0, 6, "délai", "", 0, "Réponse non envoyée : délai"},
      {1, 5, " as typed. ", "", 0, "Message not sent:  as typed. "},
      {1, 1, "Hello", "", 0, "Sending \"Hello\"\u2026"},
      {3, 1, "Hello", "", 0, "Envoi de « Hello »\u2026"},
      {2, 1, "Hallo", "", 0, "\u201eHallo\u201c wird gesendet\u2026"},
      {2, 32, "", "", 0, "Das Ende muss nach dem Beginn liegen."},
      {2, 33, "", "", 0, "Der Videolink muss mit https:// beginnen."},
      {-1, 35, "", "", 0, "Une adresse d'invité n'est pas valide."},
      {1, 7, "", "", 0, "Message sent, but saving a copy to \"Sent\" failed."},
      {0, 16, "a.zip", "accès refusé", 0, "Impossible de joindre « a.zip » : accès refusé"},
      {0, 17, "film.mov", "31 Mo", 0, "« film.mov » dépasse la limite de 25 Mo de pièces jointes (31 Mo)."},
      {1, 19, "May news", "Friends", 1, "Started sending \"May news\" to 1 subscriber of \"Friends\"."},
      {0, 28, "", "", 0, "Invitation envoyée à 0 invité."},
      {1, 14, "", "", 0, "Invalid address: "},
      {0, 15, "", "", 0, "Ajoutez au moins un destinataire."},
      {1, 15, "", "", 0, "Add at least one recipient."},
      {2, 15, "", "", 0, "Fügen Sie mindestens einen Empfänger hinzu."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(send_status_text(language_of(c.language), c.kind, c.text, c.detail, c.count), c.expected) << c.kind;
  }
  // Every kind 1 to 36 says something in every language (kind 9 repeats its text).
  for (int kind = 1; kind <= 36; ++kind) {
    // The text has to be non-empty here, since kind 9 returns it as it came and would otherwise
    // fail the check.
    for (Lang lang : {Lang::Fr, Lang::En, Lang::De}) {
      EXPECT_FALSE(send_status_text(lang, kind, "t", "d", 2).empty()) << kind;
    }
  }
}

TEST(StatusTexts, EveryFileRefusalTravelsAsItsWordAndIsWordedInEachLanguage) {
  using K = FileRefusal;
  // The kinds are listed by hand, so a kind added to the enum is covered only once it is added
  // here.
  for (K kind : {K::TooLarge, K::NotAMessage, K::NotFound, K::AccessDenied, K::IsAFolder, K::ReadFailed,
                 K::WindowFailed}) {
    // Only TooLarge is given numbers; the other kinds carry zeros. Using 9 and 8 rather than one
    // value twice lets a comparison of the numbers notice a swap.
    const FileRefusalReason reason{kind, kind == K::TooLarge ? 9u : 0u, kind == K::TooLarge ? 8u : 0u};
    EXPECT_EQ(file_refusal_of_word(file_refusal_word(reason)), reason) << file_refusal_word(reason);
    // Each language has its own words for it.
    const std::string fr = file_refusal_text(Lang::Fr, reason);
    const std::string en = file_refusal_text(Lang::En, reason);
    const std::string de = file_refusal_text(Lang::De, reason);
    // All three pairs are compared, because French differing from English and English from German
    // would still allow French and German to be the same.
    EXPECT_NE(fr, en);
    EXPECT_NE(en, de);
    EXPECT_NE(fr, de);
  }
  // Several system errors share one kind: ENOTDIR, where a part of the path is not a folder,
  // counts as not found just like ENOENT. EIO and even 0, which is no error at all, give
  // ReadFailed, so the caller gets a refusal in either case.
  struct Case {
    int error;
    K kind;
  } cases[] = {{ENOENT, K::NotFound}, {ENOTDIR, K::NotFound}, {EACCES, K::AccessDenied}, {EPERM, K::AccessDenied},
               {EISDIR, K::IsAFolder}, {EIO, K::ReadFailed}, {0, K::ReadFailed}};
  for (const Case& c : cases) EXPECT_EQ(file_refusal_of_errno(c.error).kind, c.kind) << c.error;
}

}  // namespace
}  // namespace kelv::app::texts
