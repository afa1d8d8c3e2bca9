// Notice sentences by kind, and the list-action sentences of kind 30.
#include <gtest/gtest.h>

#include <string>

#include "app/texts/status_texts.h"

namespace kelv::app::texts {
namespace {

// Each row feeds one kind with its text and detail. Kinds 0, 31 and -1 give an empty string, even
// when a text such as "x" is still set. An empty text leaves the label alone. Otherwise the text
// follows the language's colon: ": " in English, " : " in French. Kind 28 differs, as its text
// goes in brackets and its detail follows the colon, so "h" with "TLS" in French ends in "(h) :
// TLS".
TEST(StatusTexts, KindsGiveTheirSentences) {
  struct Case {
    Lang lang;
    int kind;
    std::string text, detail, expected;
  };
  const Case cases[] = {
      {Lang::En, 0, "x", "", ""},
      {Lang::En, 31, "x", "", ""},
      {Lang::Fr, -1, "", "", ""},
      {Lang::De, 1, "", "", "Archiviert."},
      {Lang::Fr, 5, "", "", "Le message n'a pas pu être remis à sa place."},
      {Lang::Fr, 5, "disque plein", "", "Le message n'a pas pu être remis à sa place. : disque plein"},
      {Lang::En, 8, "busy", "", "The message couldn't be deleted.: busy"},
      {Lang::En, 9, "x", "", "Impossible de modifier le mail : x"},
      {Lang::De, 9, "x", "", "Impossible de modifier le mail : x"},
      {Lang::En, 17, "timeout", "", "Reaction not sent: timeout"},
      {Lang::De, 19, "", "", "Ungültige E-Mail-Adresse"},
      {Lang::De, 20, "", "", "Saisissez le mot de passe."},
      {Lang::En, 25, "", "", "Unknown provider \u2014 estimated configuration"},
      {Lang::Fr, 26, "délai", "", "Échec de connexion : délai"},
      {Lang::En, 27, "x", "", "Connection failed: x"},
      {Lang::En, 28, "imap.example.org", "", "Connection refused (imap.example.org)"},
      {Lang::En, 28, "imap.example.org", "TLS", "Connection refused (imap.example.org): TLS"},
      {Lang::Fr, 28, "h", "TLS", "Connexion refusée (h) : TLS"},
  };
  for (const Case& c : cases) {
    // The failure output adds only the kind, and 5, 9 and 28 occur in several rows, so tell those
    // rows apart by the expected sentence.
    EXPECT_EQ(status_message_text(c.lang, c.kind, c.text, c.detail), c.expected) << c.kind;
  }
  // Kind 30 needs a count, which the table has no column for. The text is then the action word,
  // and the 3 in the last argument becomes the number in the sentence.
  EXPECT_EQ(status_message_text(Lang::En, 30, "archived", "", {3, ""}), "3 emails archived");
}

// Singular and plural depend on the language: English uses the singular for 1 only ("0 emails"),
// French for 0 and 1 ("0 mail"). Words are matched exactly, so "Archived" gives an empty string,
// as does the unknown word "nothing".
TEST(StatusTexts, ListActionWords) {
  struct Case {
    Lang lang;
    std::string word;
    int count;
    // What detail and target carry depends on the word. For "category-sender" the detail is the
    // category and the target the sender, while "blocked-swept" takes the sender from the detail.
    // For "moved-to", the detail "trash" gives the translated folder name in place of the target
    // "Corbeille".
    std::string detail, target, expected;
  };
  // An unknown category falls back to the primary one: "whatever" reads "Primary".
  const Case cases[] = {
      {Lang::En, "archived", 1, "", "", "1 email archived"},
      {Lang::Fr, "archived", 1, "", "", "1 mail archivé"},
      {Lang::En, "archived", 0, "", "", "0 emails archived"},
      {Lang::Fr, "archived", 0, "", "", "0 mail archivé"},
      {Lang::Fr, "archived", 2, "", "", "2 mails archivés"},
      {Lang::En, "Archived", 2, "", "", ""},
      {Lang::En, "moved-to", 1, "trash", "Corbeille", "Moved to \u201cTrash\u201d."},
      {Lang::Fr, "moved-to", 1, "Projets/2024", "Projets/2024", "Déplacé dans « Projets/2024 »."},
      {Lang::De, "category", 1, "promotions", "", "In \u201eWerbung\u201c verschoben."},
      {Lang::En, "category", 1, "whatever", "", "Moved to \u201cPrimary\u201d."},
      {Lang::En, "category-sender", 1, "newsletters", "news@x.org",
       "Emails from news@x.org will go to \u201cNewsletters\u201d."},
      {Lang::En, "blocked-swept", 2, "spam@x", "", "spam@x blocked: 2 messages moved to Spam."},
      {Lang::De, "live-max", 0, "", "", "Live-Verfolgung nach 30 Min. ohne Aktivität beendet"},
      {Lang::En, "att-saved", 0, "a.pdf", "", "\"a.pdf\" saved."},
      {Lang::Fr, "similar-done", 3, "Urgent", "", "« Urgent » posée sur 3 mails."},
      {Lang::En, "nothing", 3, "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list_action_text(c.lang, c.word, c.count, c.detail, c.target), c.expected) << c.word;
  }
}

}  // namespace
}  // namespace kelv::app::texts
