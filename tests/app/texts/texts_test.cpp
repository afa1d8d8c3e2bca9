// The text catalogue and the builders: the language rule, literals present
// in every language, and the builders' edge cases byte for byte.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>


#include "app/texts/builders.h"
#include "app/texts/catalogue.h"
#include "support/format_fields.h"

namespace kelv::app::texts {
namespace {

using ::kelv::test::format_fields;

// Checks the text catalogue as a whole and then the builders that put names, counts and sizes into
// its sentences. The catalogue tests walk through every key and look at each language, so they
// cover new keys without being edited; the builder tests are tables of finished sentences written
// out by hand. Languages arrive either as a Lang or as a number, and the first test pins how a
// number becomes a Lang. One test changes the process's locale and environment and puts both back
// before it checks its results; the others keep no state.
TEST(Texts, LanguageRule) {
  struct Case {
    double number;
    Lang lang;
  };
  // A number only has to be very close to 1 or 2: 1.0000001 is English and 1.9999995 German, but
  // 1.00001 is already too far off. Whatever matches neither, such as 3 or -1, is French.
  const Case cases[] = {{0, Lang::Fr},   {1, Lang::En},         {2, Lang::De},   {3, Lang::Fr},
                        {-1, Lang::Fr},  {1.0000001, Lang::En}, {1.00001, Lang::Fr}, {1.9999995, Lang::De}};
  for (const Case& c : cases) EXPECT_EQ(language_of(c.number), c.lang) << c.number;
}

TEST(Texts, EveryKeyHasThreeNonEmptyLiterals) {
  for (std::size_t i = 0; i < kTextCount; ++i) {
    // The cast relies on the keys running from 0 to kTextCount - 1 without gaps.
    const auto key = static_cast<TextKey>(i);
    for (Lang lang : {Lang::Fr, Lang::En, Lang::De}) {
      EXPECT_FALSE(text(key, lang).empty()) << text_key_name(key);
    }
    // Looking the name up again has to lead back to the same key, which fails if two keys share a
    // name.
    EXPECT_EQ(text_key(text_key_name(key)), key);
  }
  // An unknown name gives an empty optional instead of a default key, so callers can tell a
  // misspelt name from a real text.
  EXPECT_FALSE(text_key("SharedTexts.no_such_text").has_value());
}

// A builder fills a text's {} fields with the same values in every
// language: a translation with a missing or extra field would throw or
// drop a value instead of showing the text.
TEST(Texts, EveryTextTakesTheSameFieldsInTheThreeLanguages) {
  for (std::size_t i = 0; i < kTextCount; ++i) {
    const auto key = static_cast<TextKey>(i);
    // Adds the key's name to each failure in this round of the loop, which the numbers alone would
    // not reveal.
    SCOPED_TRACE(std::string(text_key_name(key)));
    // French serves as the reference, so a mistake in the French text shows up as failures of the
    // other two.
    const int n = format_fields(text(key, Lang::Fr));
    EXPECT_EQ(format_fields(text(key, Lang::En)), n) << text(key, Lang::En);
    EXPECT_EQ(format_fields(text(key, Lang::De)), n) << text(key, Lang::De);
  }
}

// Anchors the column order of the tables: French, English, German.
TEST(Texts, ColumnsAreFrenchEnglishGerman) {
  for (std::string_view name : {"SharedTexts.dialog_cancel_label", "SettingsStrings.cancel"}) {
    const auto key = text_key(name);
    // An ASSERT, because the key is dereferenced just below; a missing name ends the test here.
    ASSERT_TRUE(key.has_value()) << name;
    // Passes the language as a number, which goes through another overload than the Lang used in
    // the loops above.
    EXPECT_EQ(text(*key, 0.0), "Annuler");
    EXPECT_EQ(text(*key, 1.0), "Cancel");
    EXPECT_EQ(text(*key, 2.0), "Abbrechen");
  }
}

// Texts that read the same are still texts of their own, so that one view's
// wording can change without changing another's.
TEST(Texts, EqualWordingsStaySeparateTexts) {
  // Every name in a group has to exist, be a key of its own and read like the first name in all
  // three languages. When one view's wording is changed on purpose, its name has to leave the
  // group or the test fails.
  const std::vector<std::vector<std::string_view>> groups = {
      {"account_close_label", "banner_close_label", "panel_close_label", "dialog_close_label"},
      {"editor_cancel_label", "dialog_cancel_label", "setup_cancel_label"},
      {"remove_label", "attachment_remove_label"},
      {"password_label", "password_field_label"},
      {"port_label", "setup_port_label"},
      {"connection_failed_label", "connection_failed_notice"},
      {"showcase_notifications_label", "notifications_category_label"},
      {"reader_archive_label", "list_archive_label"},
      {"reply_send_label", "send_label"},
      {"conversation_no_subject_text", "list_no_subject_text"},
      {"move_to_label", "reader_move_to_label"},
      {"delete_label", "reader_delete_label"},
  };
  for (const auto& group : groups) {
    std::vector<TextKey> keys;
    for (std::string_view name : group) {
      const auto key = text_key("SharedTexts." + std::string(name));
      ASSERT_TRUE(key.has_value()) << name;
      // Compares with the keys gathered so far and only then adds this one, so each pair is
      // checked once and no key is compared with itself.
      for (const TextKey other : keys) EXPECT_NE(other, *key) << name;
      keys.push_back(*key);
    }
    for (Lang lang : {Lang::Fr, Lang::En, Lang::De}) {
      for (const TextKey key : keys) EXPECT_EQ(text(key, lang), text(keys.front(), lang)) << text_key_name(key);
    }
  }
}

TEST(Texts, InvisibleCharactersAreKept) {
  const auto cc = text_key("SharedTexts.cc_field_label");
  ASSERT_TRUE(cc.has_value());
  // The no-break space is written as an escape because it looks like a plain one in an editor. It
  // keeps the colon on the same line as "Cc"; English has no space there at all.
  EXPECT_EQ(text(*cc, Lang::Fr), "Cc\u00a0:");
  EXPECT_EQ(text(*cc, Lang::En), "Cc:");
}

TEST(Texts, CountBuildersFollowEachLanguagesPluralRule) {
  struct Case {
    double language;
    int n;
    std::string expected;
  };
  // English and German use the singular for 1 only, while French uses it for 0 and 1. Negative
  // counts take the plural in all three, as in "-1 mails marqués comme lus". Large numbers are
  // written without group separators.
  const Case cases[] = {
      {1, 1, "1 email marked as read"},
      {1, 0, "0 emails marked as read"},
      {1, 2, "2 emails marked as read"},
      {0, 0, "0 mail marqué comme lu"},
      {3, 1, "1 mail marqué comme lu"},
      {-1, 2, "2 mails marqués comme lus"},
      {2, 1, "1 E-Mail als gelesen markiert"},
      {1, -1, "-1 emails marked as read"},
      {0, -1, "-1 mails marqués comme lus"},
      {1, 1000000, "1000000 emails marked as read"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(marked_read_count_text(language_of(c.language), c.n), c.expected) << c.language << " " << c.n;
  }
  EXPECT_EQ(marked_unread_count_text(Lang::De, -1), "-1 E-Mails als ungelesen markiert");
}

TEST(Texts, NameBuildersQuoteAndInsertUnchanged) {
  struct Case {
    // Holds the finished string, so one table can mix builders with different parameters; they all
    // run while the table is being built.
    std::string got;
    std::string expected;
  };
  const Case cases[] = {
      {sender_blocked_text(Lang::En, ""), " blocked."},
      {moved_to_folder_text(Lang::Fr, ""), "Déplacé dans «  »."},
      {moved_to_folder_text(Lang::En, "Reçus"), "Moved to \u201cReçus\u201d."},
      {moved_to_folder_text(Lang::De, "Archiv"), "Nach \u201eArchiv\u201c verschoben."},
      {filed_in_category_text(Lang::Fr, "Promotions"), "Rangé dans « Promotions »."},
      {sender_category_rule_text(Lang::En, "News", "a@b.c"), "Emails from a@b.c will go to \u201cNews\u201d."},
      {sender_category_rule_text(Lang::Fr, "News", "a@b.c"), "Les mails de a@b.c iront dans « News »."},
      {label_added_count_text(Lang::De, 1, "Rot"), "\u201eRot\u201c auf 1 E-Mail gesetzt."},
      // The labelling toast takes the singular for one message only, in
      // every language.
      {label_added_count_text(Lang::Fr, 0, "Rouge"), "« Rouge » posée sur 0 mails."},
      {label_added_count_text(Lang::Fr, 1, "Rouge"), "« Rouge » posée sur 1 mail."},
      {label_added_count_text(Lang::En, 0, "Red"), "\u201cRed\u201d added to 0 emails."},
      {label_added_count_text(Lang::En, 1, "Red"), "\u201cRed\u201d added to 1 email."},
      {label_added_count_text(Lang::De, 0, "Rot"), "\u201eRot\u201c auf 0 E-Mails gesetzt."},
      {label_added_count_text(Lang::En, 3, "Red"), "\u201cRed\u201d added to 3 emails."},
      {group_deleted_text(Lang::De, "Team"), "Gruppe \u201eTeam\u201c gelöscht"},
      {sender_blocked_swept_text(Lang::Fr, "x@y", 1), "x@y bloqué : 1 message rangé dans Spam."},
      {sender_blocked_swept_text(Lang::De, "x@y", 4), "x@y blockiert: 4 Nachrichten in den Spam verschoben."},
      {expired_offers_hint_text(Lang::En, 1), "1 expired offer: no longer useful, it can be put away."},
      {tracker_count_label(Lang::En, 1), "1 tracker"},
      {tracker_count_label(Lang::De, 1), "1 Tracker"},
      {tracker_count_label(Lang::Fr, 2), "2 pisteurs"},
      // French counts 0 in the singular, English and German do not.
      {tracker_count_label(Lang::Fr, 0), "0 pisteur"},
      {tracker_count_label(Lang::En, 0), "0 trackers"},
      {tracker_count_label(Lang::De, 0), "0 Tracker"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
  // No builder piece holds a no-break space.
  for (const Case& c : cases) EXPECT_EQ(c.got.find("\u00a0"), std::string::npos) << c.got;
}

TEST(Texts, SizesAndPercentages) {
  struct Case {
    unsigned long long bytes;
    Lang lang;
    // The amount carries no unit; the index beside it says which one applies, 0 for bytes, 1 for
    // kilobytes and 2 for megabytes. size_with_unit joins the two later.
    std::string amount;
    int unit;
  };
  // Steps are of 1000, not 1024. Kilobytes are rounded to whole numbers, so 1500 gives "2", and
  // megabytes keep one decimal, so 2345678 gives "2,3" in German. The unit is chosen from the
  // bytes before rounding: 999999 stays in kilobytes and reads "1000", and one byte more gives
  // "1.0" in megabytes.
  const Case cases[] = {
      {999, Lang::En, "999", 0},       {1000, Lang::En, "1", 1},       {1500, Lang::En, "2", 1},
      {999999, Lang::En, "1000", 1},   {1000000, Lang::En, "1.0", 2},  {1000000, Lang::Fr, "1,0", 2},
      {2345678, Lang::De, "2,3", 2},   {0, Lang::Fr, "0", 0},
  };
  for (const Case& c : cases) {
    const WrittenSize w = written_size(c.lang, c.bytes);
    EXPECT_EQ(w.amount, c.amount) << c.bytes;
    EXPECT_EQ(w.unit, c.unit) << c.bytes;
  }
  EXPECT_EQ(size_with_unit(Lang::Fr, "2,3", 2), "2,3 Mo");
  EXPECT_EQ(size_with_unit(Lang::En, "12", 1), "12 KB");
  EXPECT_EQ(size_with_unit(Lang::De, "5", 0), "5 B");
  EXPECT_EQ(percent_text(Lang::En, "42"), "42%");
  // French and German put a space before the percent sign, English does not. For the colon below,
  // the extra space is shown for French only.
  EXPECT_EQ(percent_text(Lang::Fr, "42"), "42 %");
  EXPECT_EQ(percent_text(Lang::De, "42"), "42 %");
  EXPECT_EQ(colon_join(Lang::Fr, "a", "b"), "a : b");
  EXPECT_EQ(colon_join(Lang::En, "a", "b"), "a: b");
}


// Qt's application object takes the user's locale for the C library too, so
// a French or German system would write "1,5" for an English window if the
// megabyte amount went through the C library. A comma locale is built for
// the test, since the machine may have none installed.
TEST(Texts, MegabytesIgnoreTheSystemLocale) {
  // A writable array, since mkdtemp replaces the X's in place with the name it picked.
  char dir_template[] = "/tmp/kelv-locale-XXXXXX";
  ASSERT_NE(::mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  const std::string build = "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
  // False when localedef is absent or fails; its output is discarded, so the only trace is the
  // skip at the end.
  const bool built = std::system(build.c_str()) == 0;
  const char* old_path = std::getenv("LOCPATH");
  // Copied before the variable is overwritten, because the pointer from getenv may not outlive
  // that change. The pointer itself is later used only to tell an unset variable from an empty
  // one.
  const std::string saved_path = old_path ? old_path : "";
  ::setenv("LOCPATH", dir.c_str(), 1);
  // Passing nullptr only asks for the current locale. The answer is copied because the next
  // setlocale call may overwrite it.
  const std::string saved_numeric = std::setlocale(LC_NUMERIC, nullptr);
  // Only the number format is switched, and only if the build worked. A null result means that the
  // C library did not take the new locale.
  const bool comma_locale = built && std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  std::vector<std::string> got;
  if (comma_locale) {
    // Results are gathered now and checked after the cleanup: a failing ASSERT returns from the
    // test at once and would leave the German locale in place for the tests that follow.
    for (Lang lang : {Lang::En, Lang::Fr, Lang::De}) got.push_back(written_size(lang, 1500000).amount);
  }
  std::setlocale(LC_NUMERIC, saved_numeric.c_str());
  // An unset variable has to be removed again, not set to an empty string, to bring back the
  // earlier state.
  if (old_path) {
    ::setenv("LOCPATH", saved_path.c_str(), 1);
  } else {
    ::unsetenv("LOCPATH");
  }
  std::system(("rm -rf '" + dir + "'").c_str());
  // Skipping comes after the cleanup for the same reason, as GTEST_SKIP also returns at once.
  if (!comma_locale) GTEST_SKIP() << "no comma locale could be built here";
  // Guards the three indexed reads below.
  ASSERT_EQ(got.size(), 3u);
  // 1500000 bytes are 1.5 megabytes; a comma here would mean that the system locale had leaked
  // into the English text.
  EXPECT_EQ(got[0], "1.5");
  EXPECT_EQ(got[1], "1,5");
  EXPECT_EQ(got[2], "1,5");
}

TEST(Texts, ComposerListAndReplyBuilders) {
  struct Case {
    std::string got;
    std::string expected;
  };
  // With an empty domain the surrounding spaces remain: English shows one before the colon, and
  // French two, because its colon brings its own. The flag chooses between ready and needing a
  // fix.
  const Case cases[] = {
      {invitation_sent_text(Lang::Fr, 0), "Invitation envoyée à 0 invité."},
      {invitation_sent_text(Lang::En, 0), "Invitation sent to 0 guests."},
      {invitation_sent_text(Lang::De, 0), "Einladung an 0 Gäste gesendet."},
      {invitation_update_sent_text(Lang::De, 1), "Aktualisierung an 1 Gast gesendet."},
      {mailing_started_text(Lang::Fr, "Lettre", 1, "Amis"), "Envoi de « Lettre » à 1 abonné de « Amis » commencé."},
      {mailing_started_text(Lang::En, "Letter", 2, "Friends"),
       "Started sending \"Letter\" to 2 subscribers of \"Friends\"."},
      {mailing_started_text(Lang::De, "Brief", 1, "Freunde"),
       "Versand von \u201eBrief\u201c an 1 Abonnenten von \u201eFreunde\u201c gestartet."},
      {domain_bulk_status_text(Lang::En, "", false), "Domain : needs fixing before sending"},
      {domain_bulk_status_text(Lang::Fr, "", true), "Domaine  : prêt pour un envoi en nombre"},
      {invalid_address_text(Lang::Fr, ""), "Adresse invalide : "},
      {reply_to_prompt_text(Lang::De, "Ana"), "Ana antworten\u2026"},
      {reply_to_prompt_text(Lang::Fr, "Ana"), "Répondre à Ana\u2026"},
      {mailing_list_title_text(Lang::En, "x"), "List x"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(Texts, AttachmentAndSizeBuilders) {
  struct Case {
    std::string got;
    std::string expected;
  };
  // The numbers are passed as strings that are already written, so "1,5" goes into the sentence as
  // given. An empty reason still leaves its brackets, "Preview failed ()."
  const Case cases[] = {
      {size_in_bytes_text(Lang::Fr, "0"), "0 o"},
      {size_in_bytes_text(Lang::En, "0"), "0 B"},
      {size_in_megabytes_text(Lang::De, "1,5"), "1,5 MB"},
      {size_with_unit(Lang::Fr, "3", -1), "3 Mo"},  // any index but 0 and 1 is megabytes
      {attachment_saved_text(Lang::En, "a.pdf"), "\"a.pdf\" saved."},
      {attachment_saved_text(Lang::Fr, "a.pdf"), "« a.pdf » enregistré."},
      {preview_failed_text(Lang::En, ""), "Preview failed (). Extract the file to open it."},
      {attachment_preview_limit_text(Lang::En, "30", "120"),
       "Preview limited to the first 30 pages of 120. Extract the file for the rest."},
      {attachment_preview_limit_text(Lang::De, "30", "120"),
       "Vorschau auf die ersten 30 von 120 Seiten begrenzt. Extrahieren Sie die Datei für den Rest."},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(Texts, AccountAndStatusBuilders) {
  struct Case {
    std::string got;
    std::string expected;
  };
  // An empty label keeps the separator of its language, " : x" in French and ": x" in German. Word
  // order may change with the language as well: "IMAP-Server" puts the protocol first and "Hôte
  // SMTP" puts it last.
  const Case cases[] = {
      {address_count_text(Lang::Fr, 0), "0 adresse"},
      {address_count_text(Lang::En, 0), "0 addresses"},
      {address_count_text(Lang::De, 1), "1 Adresse"},
      {after_days_text(Lang::De, 1), "Nach 1 Tag"},
      {after_days_text(Lang::Fr, 90), "Après 90 jours"},
      {label_and_detail_text(Lang::Fr, "", "x"), " : x"},
      {label_and_detail_text(Lang::De, "", "x"), ": x"},
      {server_host_label(Lang::De, "IMAP"), "IMAP-Server"},
      {server_host_label(Lang::Fr, "SMTP"), "Hôte SMTP"},
      {server_port_label(Lang::En, "IMAP"), "IMAP port"},
      {tracker_count_text(Lang::Fr, 0), "0 pisteur"},
      {tracker_count_text(Lang::En, 0), "0 trackers"},
      {tracker_count_text(Lang::De, 5), "5 Tracker"},
      {remove_item_text(Lang::De, "Konto"), "Konto entfernen"},
      // The address and the group name go in unchanged, also when empty.
      {address_removal_question(Lang::En, ""),
       "Remove  from Kelvaran?\n\nMessages cached on this device are erased. Nothing is deleted at your provider: you can "
       "add the address again later."},
      {address_removal_question(Lang::De, "zoé b@x.de"),
       "zoé b@x.de aus Kelvaran entfernen?\n\nAuf diesem Gerät zwischengespeicherte Nachrichten werden gelöscht. Bei Ihrem "
       "Anbieter wird nichts gelöscht: Sie können die Adresse später wieder hinzufügen."},
      {address_removal_question(Lang::Fr, "a@b"),
       "Retirer a@b de Kelvaran ?\n\nLes messages en cache sur cet appareil sont effacés. Rien n'est supprimé chez votre "
       "fournisseur : vous pourrez rajouter l'adresse plus tard."},
      {group_deletion_question(Lang::En, "Work"), "Delete the group \u201cWork\u201d?"},
      {group_deletion_question(Lang::Fr, "Work"), "Supprimer le groupe « Work » ?"},
      {group_deletion_question(Lang::De, "Work"), "Gruppe \u201eWork\u201c löschen?"},
      {group_deletion_question(Lang::En, ""), "Delete the group \u201c\u201d?"},
      {failed_status_text(Lang::Fr, "x"), "Échec : x"},
      {item_removed_text(Lang::En, "x"), "x removed."},
      {signed_by_other_address_text(Lang::En, "a@b"), "Signed by an address other than the sender's (a@b)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

}  // namespace
}  // namespace kelv::app::texts
