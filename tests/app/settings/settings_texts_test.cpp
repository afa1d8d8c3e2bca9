// The sentences of the settings window's notices and search, in the three
// languages, with their plural rules.
#include "app/texts/settings_texts.h"

#include <gtest/gtest.h>

namespace kelv::app::texts::settings {
namespace {

// Pins the exact wording of the settings window's sentences by comparing whole strings, so a
// changed space, accent or full stop in the texts fails here. The notice test walks one table,
// each row holding the arguments of a call and the sentence expected in French, English and
// German. The search test does the same for the result count, then checks the sentences that carry
// a name or a query. The cases share no state and can be reordered or extended freely, but a
// reworded sentence has to change in its row too.
struct NoticeCase {
  // An int, so that the table can hold codes beyond 8 bits: 257 and -255 both equal 1 modulo 256,
  // and kind 1 would echo the text "x" instead of giving an empty sentence.
  int kind;
  // Inserted untranslated wherever a sentence has room for it; for kind 1 it is the whole notice
  // in every language.
  const char* text;
  // Picks singular or plural, and for kind 8 also the sentence: -1 gives the wording without a
  // number, while 0 is a real result and is printed. Kind 12 prints a negative count as it is, so
  // -2 reads "-2 addresses".
  int count;
  const char* fr;
  const char* en;
  const char* de;
};

TEST(SettingsNoticeText, EveryKindInTheThreeLanguages) {
  // Kinds without a sentence are given "x" as text, so a text leaking through shows up against the
  // expected empty string. Kind 3 has rows for 0 and 1 because the languages part there: French
  // keeps the singular for 0 ("0 mail"), English and German take the plural ("0 emails", "0
  // E-Mails"). The 1234 row fixes that no thousands separator is added.
  const NoticeCase cases[] = {
      {0, "x", 1, "", "", ""},
      {1, "Échec : hôte inconnu", 0, "Échec : hôte inconnu", "Échec : hôte inconnu", "Échec : hôte inconnu"},
      {1, "", 5, "", "", ""},
      {2, "", 0, "Nom enregistré.", "Name saved.", "Name gespeichert."},
      {3, "", 0, "Règles enregistrées : 0 mail reclassé.", "Rules saved: 0 emails re-sorted.",
       "Regeln gespeichert: 0 E-Mails neu sortiert."},
      {3, "", 1, "Règles enregistrées : 1 mail reclassé.", "Rules saved: 1 email re-sorted.",
       "Regeln gespeichert: 1 E-Mail neu sortiert."},
      {4, "x", 2, "", "", ""},
      {5, "Ana Lima", 0, "Certificat importé : Ana Lima.", "Certificate imported: Ana Lima.",
       "Zertifikat importiert: Ana Lima."},
      {6, "", 0, "Certificat supprimé.", "Certificate removed.", "Zertifikat entfernt."},
      {7, "", 1, "1 mail réindexé.", "1 email reindexed.", "1 E-Mail neu indexiert."},
      {7, "", 2, "2 mails réindexés.", "2 emails reindexed.", "2 E-Mails neu indexiert."},
      {7, "", 1234, "1234 mails réindexés.", "1234 emails reindexed.", "1234 E-Mails neu indexiert."},
      {8, "", -1, "Mails rangés à nouveau selon vos règles et corrections.",
       "Emails sorted again with your rules and corrections.", "E-Mails nach Ihren Regeln und Korrekturen neu sortiert."},
      {8, "", 1, "Mails rangés à nouveau : 1 classé par le modèle.", "Emails sorted again: 1 sorted by the model.",
       "Neu sortiert: 1 E-Mail vom Modell eingeordnet."},
      {8, "", 0, "Mails rangés à nouveau : 0 classé par le modèle.", "Emails sorted again: 0 sorted by the model.",
       "Neu sortiert: 0 E-Mails vom Modell eingeordnet."},
      {9, "", 1, "1 adresses connues.", "1 known address.", "1 bekannte Adresse."},
      {9, "", 3, "3 adresses connues.", "3 known addresses.", "3 bekannte Adressen."},
      {10, "", 0, "Contacts synchronisés.", "Contacts synced.", "Kontakte synchronisiert."},
      {11, "Travail", 0, "Synchronisé, sauf Travail.", "Synced, except Travail.", "Synchronisiert, außer Travail."},
      {12, "Carnet", 1, "Carnet : 1 adresses importées.", "Carnet: 1 address imported.", "Carnet: 1 Adresse importiert."},
      {12, "Carnet", -2, "Carnet : -2 adresses importées.", "Carnet: -2 addresses imported.",
       "Carnet: -2 Adressen importiert."},
      {13, "délai dépassé", 0, "Serveur ajouté, mais la lecture a échoué : délai dépassé",
       "Server added, but reading failed: délai dépassé",
       "Server hinzugefügt, aber das Lesen ist fehlgeschlagen: délai dépassé"},
      {14, "Nextcloud", 0, "Nextcloud retiré, ses contacts aussi.", "Nextcloud removed, along with its contacts.",
       "Nextcloud entfernt, samt seinen Kontakten."},
      {15, "a@b.org", 0, "a@b.org ne sera plus proposé.", "a@b.org will no longer be suggested.",
       "a@b.org wird nicht mehr vorgeschlagen."},
      {16, "a@b.org", 0, "a@b.org sera de nouveau proposé.", "a@b.org will be suggested again.",
       "a@b.org wird wieder vorgeschlagen."},
      {17, "x", 0, "", "", ""},
      {20, "x", 0, "", "", ""},
      {21, "", 0, "Mode développeur activé.", "Developer mode on.", "Entwicklermodus aktiviert."},
      {22, "Travail", 0, "Notifications rétablies : Travail.", "Notifications restored: Travail.",
       "Benachrichtigungen wiederhergestellt: Travail."},
      {23, "x", 0, "", "", ""},
      {255, "x", 0, "", "", ""},
      // Codes that an 8-bit kind would wrap onto a sentence stay without one.
      {257, "x", 0, "", "", ""},
      {-255, "x", 0, "", "", ""},
  };
  // Several rows share a kind, so a failure prints the count beside it to tell them apart.
  for (const auto& c : cases) {
    EXPECT_EQ(settings_notice_text(Lang::Fr, c.kind, c.text, c.count), c.fr) << c.kind << " " << c.count;
    EXPECT_EQ(settings_notice_text(Lang::En, c.kind, c.text, c.count), c.en) << c.kind << " " << c.count;
    EXPECT_EQ(settings_notice_text(Lang::De, c.kind, c.text, c.count), c.de) << c.kind << " " << c.count;
  }
  // Any language number other than 1 and 2 reads French.
  for (double n : {0.0, 3.0, -1.0}) EXPECT_EQ(settings_notice_text(language_of(n), 2, "", 0), "Nom enregistré.");
}

TEST(SettingsSearchTexts, CountAndNoMatch) {
  struct Case {
    int n;
    const char* fr;
    const char* en;
    const char* de;
  };
  // Zero gives an empty string rather than "0 settings found". Case is spelled out for each
  // element because a range-for cannot deduce a type from bare nested braces.
  for (const Case& c : {Case{0, "", "", ""}, Case{1, "1 réglage trouvé", "1 setting found", "1 Einstellung gefunden"},
                        Case{3, "3 réglages trouvés", "3 settings found", "3 Einstellungen gefunden"}}) {
    EXPECT_EQ(search_result_count(Lang::Fr, c.n), c.fr);
    EXPECT_EQ(search_result_count(Lang::En, c.n), c.en);
    EXPECT_EQ(search_result_count(Lang::De, c.n), c.de);
  }
  EXPECT_EQ(open_page_of(Lang::Fr, "Ana"), "Ouvrir la page de Ana");
  EXPECT_EQ(open_page_of(Lang::En, "Ana"), "Open the page of Ana");
  // German puts the verb after the name, so the sentence cannot be built by appending the name to
  // a fixed prefix.
  EXPECT_EQ(open_page_of(Lang::De, "Ana"), "Seite von Ana öffnen");
  // The query goes in as typed, spaces kept.
  EXPECT_EQ(search_no_match(Lang::En, " a b "),
            "No setting matches \u201c a b \u201d. Try another word, such as \u201ctheme\u201d, \u201cpassword\u201d or "
            "\u201cnotifications\u201d.");
}

}  // namespace
}  // namespace kelv::app::texts::settings
