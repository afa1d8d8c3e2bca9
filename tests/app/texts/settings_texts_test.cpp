// The settings window's formatters and notice texts by kind.
#include <gtest/gtest.h>

#include <string>

#include "app/texts/settings_texts.h"

namespace kelv::app::texts::settings {
namespace {

TEST(SettingsTexts, Formatters) {
  struct Case {
    std::string got;
    std::string expected;
  };
  // Each count chooses its own form, so 1 and 0 in one English line give "1 email cached · 0 full
  // bodies". Large numbers get no grouping sign: 1234 stays "1234".
  const Case cases[] = {
      {sent_count(Lang::Fr, 0), "0 envoyé"},
      {sent_count(Lang::Fr, 1), "1 envoyé"},
      {sent_count(Lang::Fr, 2), "2 envoyés"},
      {sent_count(Lang::En, 1), "1 sent"},
      {sent_count(Lang::En, 1234), "1234 sent"},
      {subscriber_count(Lang::Fr, 0), "0 abonné"},
      {subscriber_count(Lang::De, 0), "0 Abonnenten"},
      {subscriber_count(Lang::En, 0), "0 subscribers"},
      {addresses_read(Lang::Fr, 1, "hier"), "1 adresses, lu hier"},
      {addresses_read(Lang::De, 1, "gestern"), "1 Adresse, gelesen gestern"},
      {cached_mail_counts(Lang::En, 1, 0), "1 email cached · 0 full bodies"},
      {cached_mail_counts(Lang::De, 1, 0), "1 E-Mail im Cache · 0 vollständige Inhalte"},
      {cached_mail_counts(Lang::Fr, 1, 0), "1 mail en cache · 0 corps complet"},
      {reachable_version(Lang::En, ""), "Reachable (v)"},
      {arrow_join("a", "b"), "a \u2192 b"},
      {until_date(Lang::Fr, "x", "3 mai"), "x · jusqu'au 3 mai"},
      {image_count(Lang::De, 1, "2 MB"), "1 Bild · 2 MB"},
      {account_kind_name(Lang::De, 0), "Passwort"},
      {account_kind_name(Lang::Fr, 3), "POP3"},
      {account_kind_name(Lang::En, 1), "Google"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(SettingsTexts, CountNounFollowsTheLanguageNumberItself) {
  EXPECT_EQ(format_count_noun(0, 0, "ligne", "lignes"), "0 ligne");
  // Under language number 0 whatever is below 2 is singular, negative numbers included.
  EXPECT_EQ(format_count_noun(0, -2, "ligne", "lignes"), "-2 ligne");
  // The rule comes from the number passed in, not from the language of the words: 3 leads to
  // French texts elsewhere but counts zero as plural here.
  EXPECT_EQ(format_count_noun(3, 0, "ligne", "lignes"), "0 lignes");  // French texts, other rule
  EXPECT_EQ(format_count_noun(1, 0, "row", "rows"), "0 rows");
  EXPECT_EQ(format_count_noun(2, 1, "Zeile", "Zeilen"), "1 Zeile");
}

TEST(SettingsTexts, NoticeTextByKind) {
  struct Case {
    Lang lang;
    int kind;
    std::string a, b;
    int count_a, count_b;
    std::string expected;
  };
  // For kind 0 the first count isn't an amount but selects the text: 7 gives "Has an attachment",
  // 1 gives "Sender's domain". Kinds 2 and 3 are joining words and bring their own blanks on both
  // sides. Kind 31 changes its sentence when the date is empty. Kinds outside 0 to 31 give an
  // empty string, even with an argument set.
  const Case cases[] = {
      {Lang::En, 0, "", "", 7, 0, "Has an attachment"},
      {Lang::En, 0, "", "", 1, 0, "Sender's domain"},
      {Lang::En, 1, "", "", -1, 0, "Notifications"},
      {Lang::De, 2, "", "", 0, 0, " und "},
      {Lang::Fr, 3, "", "", 0, 0, " ou "},
      {Lang::Fr, 4, "abc", "", 0, 0, "« abc »"},
      {Lang::De, 4, "abc", "", 0, 0, "\u201eabc\u201c"},
      {Lang::En, 4, "abc", "", 0, 0, "\u201cabc\u201d"},
      {Lang::En, 15, "1.2", "", 0, 0, "Kelvaran 1.2 is available"},
      {Lang::En, 24, "", "", 0, 0, "Reachable (v)"},
      {Lang::Fr, 20, "3,5", "", 0, 0, "3,5 Mo"},
      {Lang::En, 31, "", "", 0, 0, "Conversations from before mute dates were kept"},
      {Lang::En, 31, "May 3", "", 0, 0, "Conversation of May 3"},
      {Lang::En, 32, "x", "", 0, 0, ""},
      {Lang::En, -1, "x", "", 0, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(notice_text(c.lang, c.kind, c.a, c.b, c.count_a, c.count_b), c.expected) << c.kind;
  }
  // Covers each kind in the range with all arguments filled, so an empty result can only mean a
  // German text that is missing.
  for (int kind = 0; kind <= 31; ++kind) {
    EXPECT_FALSE(notice_text(Lang::De, kind, "a", "b", 1, 2).empty()) << kind;
  }
}

TEST(SettingsTexts, ConversationReportLines) {
  const std::string_view none[6] = {};
  const std::string_view figures[6] = {"12", "3", "40", "", "", ""};
  EXPECT_EQ(conversation_report_line(Lang::Fr, 4, figures),
            "Conversations : 12 (par nombre de messages : 3 ; la plus longue : 40)");
  EXPECT_EQ(conversation_report_line(Lang::En, 4, figures), "Conversations: 12 (by number of messages: 3; longest: 40)");
  EXPECT_EQ(conversation_report_line(Lang::En, 1, figures), "Account 12 (3)");
  const std::string_view account[6] = {"a@b", "", "", "", "", ""};
  // A missing figure leaves its brackets empty; the line isn't shortened.
  EXPECT_EQ(conversation_report_line(Lang::De, 1, account), "Konto a@b ()");
  // 11 is the first number past the last line. Numbers outside the range give the failure
  // sentence, not an empty line.
  for (int line : {11, -1, 99}) {
    EXPECT_EQ(conversation_report_line(Lang::En, line, figures), "The measurement failed.") << line;
  }
  // Six different digits, so that two figures swapped in the long line would show.
  const std::string_view six[6] = {"1", "2", "3", "4", "5", "6"};
  EXPECT_EQ(conversation_report_line(Lang::En, 8, six),
            "Forwards (\u201cFwd:\u201d\u2026): 1; attached message: 2; recognised in the body: 3 of 4; not recognised: "
            "5; body not cached: 6");
  EXPECT_EQ(conversation_report_line(Lang::De, 0, none), "Kelvaran-Messung der Unterhaltungen");
  for (int line = 0; line <= 10; ++line) {
    EXPECT_FALSE(conversation_report_line(Lang::Fr, line, six).empty()) << line;
  }
}

}  // namespace
}  // namespace kelv::app::texts::settings
