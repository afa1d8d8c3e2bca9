// Link resolution errors and the keyboard-shortcut help rows.
#include <gtest/gtest.h>

#include <string>

#include "app/texts/window_lists.h"

namespace kelv::app::texts {
namespace {

TEST(WindowLists, ResolveErrorTexts) {
  struct Case {
    Lang lang;
    std::string code, expected;
  };
  // Only the empty code reads as the general sentence; a code without a
  // sentence (letter case counts) is shown as the service sent it.
  const Case cases[] = {
      {Lang::En, "", "Couldn't resolve the link."},
      {Lang::Fr, "", "Échec de la résolution."},
      {Lang::De, "", "Auflösung fehlgeschlagen."},
      {Lang::De, "upstream_timeout", "Der Weiterleitungsdienst antwortet nicht."},
      {Lang::En, "Upstream_Timeout", "Upstream_Timeout"},
      {Lang::De, "rate_limited", "rate_limited"},
      {Lang::Fr, "http_502", "http_502"},
      {Lang::En, "Service says: <click here>", "Service says: <click here>"},
      {Lang::Fr, "invalid_api_key", "Clé d'API invalide."},
      {Lang::En, "unreachable ", "unreachable "},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_error_text(c.lang, c.code), c.expected) << c.code;
}

TEST(WindowLists, ShortcutRows) {
  for (Lang lang : {Lang::Fr, Lang::En, Lang::De}) {
    const auto rows = keyboard_shortcut_list(lang);
    ASSERT_EQ(rows.size(), 16u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].keys.size(), (i == 0 || i == 1 || i == 6) ? 2u : 1u) << i;
      EXPECT_FALSE(rows[i].label.empty());
    }
  }
  EXPECT_EQ(keyboard_shortcut_list(Lang::De)[6].keys, (std::vector<std::string>{"Entf", "#"}));
  EXPECT_EQ(keyboard_shortcut_list(Lang::Fr)[12].keys[0], "Échap");
  EXPECT_EQ(keyboard_shortcut_list(Lang::De)[12].keys[0], "Esc");
  EXPECT_EQ(keyboard_shortcut_list(Lang::Fr)[13].keys[0], "Ctrl+clic");
  EXPECT_EQ(keyboard_shortcut_list(Lang::De)[14].keys[0], "Umschalt+Klick");
  // The range key is named in the list's own language: French "Maj",
  // English "Shift".
  EXPECT_EQ(keyboard_shortcut_list(Lang::Fr)[14].keys[0], "Maj+clic");
  EXPECT_EQ(keyboard_shortcut_list(Lang::En)[14].keys[0], "Shift+click");
  EXPECT_EQ(keyboard_shortcut_list(Lang::En)[13].keys[0], "Ctrl+click");
  EXPECT_EQ(keyboard_shortcut_list(Lang::En)[11].label, "Keyboard shortcuts");
  EXPECT_EQ(keyboard_shortcut_list(Lang::En)[0].keys[1], "\u2193");
}

}  // namespace
}  // namespace kelv::app::texts
