// The settings search index and its query: the orders and edge cases the
// settings window's results list relies on.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/texts/catalogue.h"
#include "app/texts/settings_search.h"

namespace kelv::app::texts {
namespace {

// Tests the settings search from the index to the result list. settings_search_index builds the
// entries for a language, run_settings_search picks and orders those that fit a query, and
// search_fold lower-cases text and removes certain accents. This helper runs the first two and
// keeps only the names in result order, so a test can compare a whole list at once. Entries are
// counted from 1 in the table of shared texts but from 0 when the index is read.
std::vector<std::string> titles(Lang lang, std::string_view query, bool diagnostics = false) {
  std::vector<std::string> out;
  for (const auto& e : run_settings_search(settings_search_index(lang), query, diagnostics).results) {
    out.push_back(e.name);
  }
  return out;
}

using Titles = std::vector<std::string>;

TEST(SettingsSearch, IndexIsFixedWhateverTheLanguage) {
  // Language numbers with and without a text of their own, -1 included, must give the same layout,
  // since pages and sections may not depend on the language.
  for (double number : {0.0, 1.0, 2.0, 3.0, -1.0}) {
    const auto index = settings_search_index(language_of(number));
    // Stops the test on a wrong size, because the loop below reads both lists by position.
    ASSERT_EQ(index.size(), kSettingsSearchEntries);
    const auto english = settings_search_index(Lang::En);
    for (std::size_t i = 0; i < index.size(); ++i) {
      EXPECT_EQ(index[i].page, english[i].page);
      EXPECT_EQ(index[i].section, english[i].section);
      // Position 40 is entry 41, the conversation measurement. It is the only restricted entry,
      // which is why the query "measure" finds it only with diagnostics on.
      EXPECT_EQ(index[i].restricted, i == 40);
    }
  }
  EXPECT_EQ(settings_search_index(language_of(3))[0].name, "Adresses mail");
  EXPECT_EQ(settings_search_index(Lang::De)[0].name, "E-Mail-Adressen");
  EXPECT_TRUE(settings_search_index(Lang::En)[8].keywords.empty());   // entry 9
  EXPECT_TRUE(settings_search_index(Lang::En)[24].keywords.empty());  // entry 25
  EXPECT_EQ(settings_search_index(Lang::Fr)[39].keywords, "images, liens");
}

// The index names a page or a setting with the text the settings window
// shows for it, in each language, so that a result reads as its page does.
TEST(SettingsSearch, TitlesAndHintsAreTheWindowsOwnTexts) {
  const struct {
    std::size_t entry;  // 1-based, as the index counts
    TextKey title;
    // Left empty when the entry's keywords aren't compared; it doesn't mean that the entry has
    // none.
    std::optional<TextKey> hint;
  } shared[] = {
      {1, TextKey::SettingsStrings_nav_email_addresses, {}},
      {3, TextKey::SettingsStrings_smime_certificate, TextKey::SettingsStrings_smime_certificate_hint},
      {5, TextKey::SettingsStrings_nav_service, {}},
      {10, TextKey::SettingsStrings_behaviour, TextKey::SettingsStrings_after_archiving_reading_swipes},
      {23, TextKey::SettingsStrings_nav_notifications, {}},
      {33, TextKey::SettingsStrings_blocked_senders, TextKey::SettingsStrings_goes_to_spam},
      {39, TextKey::SettingsStrings_nav_help, {}},
      {41, TextKey::SettingsStrings_measure_conversations_title, TextKey::SettingsStrings_measure_conversations_description},
  };
  for (const Lang lang : {Lang::Fr, Lang::En, Lang::De}) {
    const auto index = settings_search_index(lang);
    for (const auto& c : shared) {
      // Adds the entry number to failures in this pass, since the compared texts don't tell which
      // row they belong to.
      SCOPED_TRACE(c.entry);
      EXPECT_EQ(index[c.entry - 1].name, text(c.title, lang));
      if (c.hint) {
        EXPECT_EQ(index[c.entry - 1].keywords, text(*c.hint, lang));
      }
    }
  }
}

TEST(SettingsSearch, QueriesGiveTheirOrders) {
  struct Case {
    Lang lang;
    std::string query;
    bool diagnostics;
    Titles expected;
  };
  // Order matters here: for "sig" the title that starts with it comes first, followed by entries
  // whose titles don't contain it. Several words must all match but need not all be in the title,
  // so "mail conv" finds "Conversations". Case, accents and outer blanks make no difference, as
  // "BLOQUÉS", "etiquettes" and "  CARDDAV  " show.
  const Case cases[] = {
      {Lang::En, "sig", false, {"Signatures", "Email addresses", "HTML mail in dark theme", "Quick replies"}},
      {Lang::Fr, "etiquettes", false, {"Étiquettes", "Boîte de réception"}},
      {Lang::En, "mail conv", false, {"Conversations"}},
      {Lang::En, "measure", false, {}},
      {Lang::En, "measure", true, {"Measure conversations"}},
      {Lang::En, "carddav", false, {"Contact servers (CardDAV)"}},
      {Lang::En, "  CARDDAV  ", false, {"Contact servers (CardDAV)"}},
      {Lang::En, "count unread", false, {"Count unread"}},
      {Lang::En, "muted", false, {"Muted conversations", "Notifications", "Arrive read and archived"}},
      {Lang::Fr, "BLOQUÉS", false, {"Expéditeurs bloqués"}},
      {Lang::De, "xyz", false, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(titles(c.lang, c.query, c.diagnostics), c.expected) << c.query;
}

TEST(SettingsSearch, ShortQueries) {
  const auto index = settings_search_index(Lang::En);
  struct Case {
    std::string query;
    bool too_short;
  };
  // A blank query is empty, not too short; only one remaining character is. Length is counted in
  // characters, so the two bytes of "é" are still one. The no-break space and the tab are trimmed,
  // which leaves "b". The literal is split before that letter because b would otherwise be read as
  // another hex digit of the escape.
  const Case cases[] = {{"", false}, {"   ", false}, {"a", true}, {" a ", true}, {"\xC3\xA9", true},
                        {"\xC2\xA0" "b\t", true}, {"ab", false}};
  for (const Case& c : cases) {
    const auto outcome = run_settings_search(index, c.query, false);
    EXPECT_EQ(outcome.too_short, c.too_short) << c.query;
    // "ab" is long enough to be searched and may find entries, so only its flag is checked.
    if (c.query != "ab") {
      EXPECT_TRUE(outcome.results.empty()) << c.query;
    }
  }
}

TEST(SettingsSearch, FoldsOnlyTheNineteenLetters) {
  EXPECT_EQ(search_fold("ÀÉÎÔÛ çëïü"), "aeiou ceiu");
  // Letters outside the folded set keep their accents, so a query has to contain them as they are
  // written.
  EXPECT_EQ(search_fold("ãåæìñòõøßÿœ"), "ãåæìñòõøßÿœ");
  // One letter becomes two code points here, so positions in folded text need not match those in
  // the original.
  EXPECT_EQ(search_fold("İ"), "i\xCC\x87");  // full lower-case mapping
  EXPECT_EQ(search_fold("ΣΑΣ"), "σασ");         // each character alone: no final sigma
}

TEST(SettingsSearch, ResultOpensItsPageAndPart) {
  const auto results = run_settings_search(settings_search_index(Lang::En), "blocked senders", false).results;
  // Stops before results[0] is read if the list is empty, and makes sure that the query points to
  // a single place.
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].page, 8);
  EXPECT_EQ(results[0].section, 2);
}

}  // namespace
}  // namespace kelv::app::texts
