// The pure pieces of replying: the HTML a reply quotes as text, the
// registrable domain behind the redirected-reply notice, the quote kept
// under a reply written in place, the reply-all choice of a reply taken up
// again, and the quick-reply lists.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/composer/compose_draft.h"
#include "app/composer/html_quote_text.h"
#include "app/composer/reply_language.h"
#include "app/composer/reply_text.h"
#include "app/reply/inline_reply.h"
#include "app/common/quick_replies.h"

namespace kelv::app::reply {
namespace {

// The `what` text is printed only when a row fails, so it can be any short label. The two strings
// are the input and the exact text expected from it, blanks and line feeds included.
struct HtmlCase {
  const char* what;
  std::string html;
  std::string text;
};

TEST(HtmlQuoteText, FollowsTheTableOfCases) {
  // Blocks such as paragraphs and headings are set apart by one blank line, and a run of breaks is
  // capped at that too: three `<br>` give two line feeds. Table rows get one line feed and cells
  // get nothing between them, hence "ab\nc". A "<" opens a tag only in some places: before a space
  // or a digit it stays as text, while "<b" with no closing ">" swallows the rest of the input.
  const HtmlCase cases[] = {
      {"paragraphs", "<p>Un</p><p>Deux</p>", "Un\n\nDeux"},
      {"three breaks", "a<br><br><br>b", "a\n\nb"},
      {"heading then text", "<h2>Titre</h2>suite", "Titre\n\nsuite"},
      {"tag never closed", "avant <b", "avant"},
      {"comparison sign", "si a < b et c > d alors", "si a < b et c > d alors"},
      {"less-than before a digit", "x<3 et y>2", "x<3 et y>2"},
      {"style skipped", "a<style>p { color: red }</style>b", "ab"},
      {"unclosed script", "a<script>var x = 1;", "a"},
      {"table cells and rows", "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "ab\nc"},
      {"two nbsp references stay", "a&nbsp;&nbsp;b", "a  b"},
      {"raw no-break spaces collapse", "a\u00a0\u00a0b", "a b"},
      {"numeric references", "&#65;&#x41;&#+65;", "AAA"},
      {"invalid references stay", "&#x;&#xD800;&AMP;", "&#x;&#xD800;&AMP;"},
      {"NUL and controls dropped", "&amp;&#0;x&#1;y\x01z", "&xyz"},
      {"windows-1252 range", "&#128;", "\u20ac"},
      {"reference too long", "&verylongname;", "&verylongname;"},
      {"upper-case tags and attributes", "a<BR>b<P class=\"x\">c</P>", "a\nb\nc"},
      {"comment holding >", "<!-- a > b -->c", "c"},
      {"lines trimmed", "<div>  un  </div>\n\n<div>deux</div>", "un\ndeux"},
      {"empty", "", ""},
  };
  // EXPECT rather than ASSERT lets the loop go on after a failing row, so one run reports each
  // broken case by its label.
  for (const auto& c : cases) EXPECT_EQ(composer::html_quote_text(c.html), c.text) << c.what;
}

TEST(RegistrableDomain, UsesThePublicSuffixList) {
  // The part after the "@" counts, or the whole string when there is none, in lower case and
  // without a closing dot. The result is the public suffix plus one label: "co.uk" is a suffix, so
  // "mail.example.co.uk" gives "example.co.uk". "github.io" is one too, which keeps
  // "alice.github.io" whole. A bare suffix such as "com" has no label to add and comes back as it
  // is.
  const std::pair<const char*, const char*> cases[] = {
      {"a@mail.example.co.uk", "example.co.uk"},
      {"x@Sub.Example.COM.", "example.com"},
      {"alice.github.io", "alice.github.io"},
      {"x@com", "com"},
      {"x@a.b.example.org", "example.org"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(composer::registrable_domain(in), out) << in;
}

TEST(RegistrableDomain, SitesOnOneSharedSuffixAreNotTheSameSender) {
  core::records::MailDetail m;
  m.from = core::records::EmailAddress{std::nullopt, "alice@alice.github.io"};
  m.meta.replyTo = {core::records::EmailAddress{std::nullopt, "bob@bob.github.io"}};
  // The sender reduces to "alice.github.io" and the recipient to "bob.github.io", so the reply
  // leaves the sender's domain and a notice is due. Comparing just the last two labels would see
  // "github.io" twice and stay silent.
  const auto notice = composer::reply_redirect_notice(m, {"bob@bob.github.io"});
  // ASSERT stops the test here, because the next line dereferences the optional.
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->recipient, "bob@bob.github.io");

  m.meta.replyTo = {core::records::EmailAddress{std::nullopt, "desk@www.alice.github.io"}};
  EXPECT_FALSE(composer::reply_redirect_notice(m, {"desk@www.alice.github.io"}));
}

TEST(InlineQuote, TakesTheTopPostedFormOfEitherReplyBody) {
  // The last argument chooses whether the answer goes above the quote (true) or below it. The two
  // bodies differ in layout, yet inline_quote_of must bring both to the same top-posted text.
  const auto top = composer::quoted_reply_text("On Monday, Bob wrote:", "Salut\nCa va ?", true);
  const auto below = composer::quoted_reply_text("On Monday, Bob wrote:", "Salut\nCa va ?", false);
  EXPECT_EQ(inline_quote_of(top.text), top.text);
  EXPECT_EQ(inline_quote_of(below.text), top.text);
  // The exact form matters: two line feeds, the attribution, "> " before each quoted line and a
  // closing line feed. The InlineReplyText and ClosingText cases write their quotes in this same
  // shape.
  EXPECT_EQ(top.text, "\n\nOn Monday, Bob wrote:\n> Salut\n> Ca va ?\n");
}

TEST(RestoredReplyAll, OnlyWhenTheToListIsTheDistinctReplyAllList) {
  const std::vector<std::string> reply{"bob@example.org"};
  const std::vector<std::string> all{"bob@example.org", "carol@example.org"};
  EXPECT_TRUE(restored_reply_all({"Bob <BOB@example.org>", "carol@example.org"}, reply, all));
  EXPECT_FALSE(restored_reply_all(reply, reply, all));
  // When the original had a single recipient, reply and reply-all hold the same addresses. A match
  // then tells nothing about the user's choice, and the answer is false.
  EXPECT_FALSE(restored_reply_all(reply, reply, reply)) << "the two lists are equal";
  // Part of the reply-all list is not enough: Carol alone matches neither set.
  EXPECT_FALSE(restored_reply_all({"carol@example.org"}, reply, all));
}

// Recipients that are neither of the reply's two sets, or copies, are the
// user's: no switch between the sets may drop them.
TEST(RecipientsEdited, WhenTheToListIsNeitherSetOrThereAreCopies) {
  composer::ComposeDraft d;
  d.to = {"bob@example.org"};
  EXPECT_FALSE(composer::recipients_edited(d)) << "no reply sets: a new message";
  // The first list of the pair is the plain reply's recipients, the second the reply-all's. A To
  // list equal to either one counts as untouched.
  d.reply_sets = std::pair(std::vector<std::string>{"bob@example.org"},
                           std::vector<std::string>{"bob@example.org", "carol@example.org"});
  struct Case {
    std::vector<std::string> to, cc;
    bool edited;
  };
  // An emptied To list counts as edited, and so does one that keeps Carol but drops Bob. In the
  // last row To equals the reply set, so the copy alone turns the answer to true.
  for (const Case& c : {Case{{"bob@example.org"}, {}, false},
                        Case{{"Bob <BOB@example.org>", "carol@example.org"}, {}, false},
                        Case{{"bob@example.org", "dan@example.org"}, {}, true},
                        Case{{"carol@example.org"}, {}, true},
                        Case{{}, {}, true},
                        Case{{"bob@example.org"}, {"dan@example.org"}, true}}) {
    // One draft serves all rows, so both To and Cc are overwritten on each pass; otherwise a copy
    // from one row would decide the next. The reply sets stay as set above.
    d.to = c.to;
    d.cc = c.cc;
    // Calling back() on an empty vector is undefined, and one row has an empty To list, hence the
    // check before the label is printed.
    EXPECT_EQ(composer::recipients_edited(d), c.edited) << (c.to.empty() ? "" : c.to.back());
  }
}

// Who a reply in place goes to: names where the recipients have one.
TEST(RecipientsLine, NamesWhereKnownElseAddresses) {
  // A quoted name loses its quotes but keeps its comma, so "Roy, Carole" is one recipient although
  // the line also joins recipients with ", ". An empty quoted name counts as none and the address
  // is shown instead.
  const struct {
    std::vector<std::string> to;
    std::string line;
  } cases[] = {
      {{"Bob Durand <bob@example.org>", "carol@example.org"}, "Bob Durand, carol@example.org"},
      {{"\"Roy, Carole\" <carole@example.org>"}, "Roy, Carole"},
      {{"\"\" <dan@example.org>"}, "dan@example.org"},
      // A recipient with neither keeps its place as an empty text.
      {{"bob@example.org", "", "carol@example.org"}, "bob@example.org, , carol@example.org"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(recipient_names_line(c.to), c.line);
  }
}

// The two lists beside the line: every recipient's address, and its name
// where it has one that is more than the address again.
TEST(RecipientLists, EachAddressWithItsNameOrNothing) {
  const struct {
    std::vector<std::string> to;
    std::vector<std::string> addresses, names;
  } cases[] = {
      {{"Bob Durand <bob@example.org>", "carol@example.org"},
       {"bob@example.org", "carol@example.org"},
       {"Bob Durand", ""}},
      {{"BOB@Example.org <bob@example.org>"}, {"bob@example.org"}, {""}},
      {{"\"Roy, Carole\" <carole@example.org>", "\"\" <dan@example.org>"},
       {"carole@example.org", "dan@example.org"},
       {"Roy, Carole", ""}},
      {{}, {}, {}},
  };
  for (const auto& c : cases) {
    // The row without recipients has no front() to read, so it is traced under an empty string.
    SCOPED_TRACE(c.to.empty() ? std::string() : c.to.front());
    const auto rows = reply_recipient_rows(c.to);
    EXPECT_EQ(rows.addresses, c.addresses);
    EXPECT_EQ(rows.names, c.names);
  }
}

// The reply box shows the body less its hidden quote, and the whole body
// once the user wrote inside the quote.
TEST(InlineReplyText, TheHiddenQuoteComesOffOnlyWhenItEndsTheBody) {
  const std::string quote = "\n\nOn Mon, Ann wrote:\n> Hi\n";
  // The match is an exact suffix test. "> Hi, edited" breaks it, so that body is shown whole, as
  // is a body shorter than the quote. A body that is nothing but the quote shows as empty, and an
  // empty quote takes nothing off.
  const struct {
    std::string body, quote, shown;
  } cases[] = {
      {"Thanks!" + quote, quote, "Thanks!"},
      {quote, quote, ""},
      {"Thanks!\n\nOn Mon, Ann wrote:\n> Hi, edited\n", quote, "Thanks!\n\nOn Mon, Ann wrote:\n> Hi, edited\n"},
      {"Hi", quote, "Hi"},
      {"Thanks!", "", "Thanks!"},
  };
  for (const auto& c : cases) EXPECT_EQ(inline_reply_text(c.body, c.quote), c.shown) << c.body;
}

// A draft taken up again as a reply ends with the reply's quote exactly
// once: added when missing, not doubled when the draft already ends with
// it (its trailing blanks aside), so the reply box can take it off again.
TEST(ClosingText, ADraftEndsWithTheReplysQuoteOnce) {
  const std::string quote = "\n\nOn Mon, Ann wrote:\n> Hi\n";
  // Both ends are compared without their trailing blanks, and on a match the tail is rewritten in
  // the closing text's exact form. The draft ending in "> Hi" thus regains its line feed, and the
  // one with "\n  \n" added loses it. An edited quote no longer matches, so the full quote is
  // added after it. A closing text of blanks alone counts as none and leaves the body unchanged.
  const struct {
    const char* name;
    std::string body, closing, result;
  } cases[] = {
      {"missing", "Thanks!", quote, "Thanks!" + quote},
      {"already there", "Thanks!" + quote, quote, "Thanks!" + quote},
      {"there, trailing blanks lost", "Thanks!\n\nOn Mon, Ann wrote:\n> Hi", quote, "Thanks!" + quote},
      {"there, blanks added", "Thanks!" + quote + "\n  \n", quote, "Thanks!" + quote},
      {"quote edited", "Thanks!\n\nOn Mon, Ann wrote:\n> Hi all\n", quote,
       "Thanks!\n\nOn Mon, Ann wrote:\n> Hi all\n" + quote},
      {"no closing text", "Thanks!", "", "Thanks!"},
      {"blank closing text", "Thanks!", "\n\n", "Thanks!"},
  };
  // The result has to end with the quote to the last character, since inline_reply_text takes off
  // nothing but an exact suffix.
  for (const auto& c : cases) EXPECT_EQ(with_closing_text(c.body, c.closing), c.result) << c.name;
}

TEST(QuickReplies, StoredListAndDefaults) {
  // No key, or a value that is not an array, means that no list is stored. That differs from the
  // stored empty array checked next, which yields a list without entries.
  EXPECT_FALSE(common::quick_replies_in(nlohmann::json::object()));
  EXPECT_FALSE(common::quick_replies_in(nlohmann::json{{"quickReplies", "Merci"}}));
  EXPECT_EQ(common::quick_replies_in(nlohmann::json{{"quickReplies", nlohmann::json::array()}}),
            std::vector<std::string>{});
  // Entries that are not strings are skipped one by one; the number 1 goes and the two texts keep
  // their order.
  EXPECT_EQ(common::quick_replies_in(nlohmann::json{{"quickReplies", {1, "Merci", "OK"}}}),
            (std::vector<std::string>{"Merci", "OK"}));

  // The setter keeps its list outside any object, so each later call in this test reads what the
  // last setter left. Texts are trimmed and blank ones dropped: of the two given here, only "Vu,
  // merci" remains.
  common::set_quick_reply_texts(std::vector<std::string>{"  ", " Vu, merci "});
  EXPECT_EQ(common::quick_reply_texts(1), std::vector<std::string>{"Vu, merci"});
  common::set_quick_reply_texts(std::vector<std::string>{" ", "\t"});
  EXPECT_TRUE(common::quick_reply_texts(1).empty()) << "a list of blanks is an empty list, not the defaults";
  // Passing no value drops the stored list and brings the defaults back, and the number given to
  // quick_reply_texts then selects which default list is returned. As the last setter call, it
  // also leaves no custom texts behind for tests that run later in the same process.
  common::set_quick_reply_texts(std::nullopt);
  EXPECT_EQ(common::quick_reply_texts(2).front(), "Erhalten, danke.");
  EXPECT_EQ(common::quick_reply_texts(7).back(), "Lu, merci !");
  EXPECT_EQ(common::default_quick_replies(1).size(), 3u);
}

}  // namespace
}  // namespace kelv::app::reply

namespace kelv::app::composer {
namespace {

TEST(ReplyLanguage, DeclaredTagsNormalised) {
  // Only the first tag of a list counts, cut to its primary part and put in lower case, with "_"
  // accepted as a separator: "DE_at" gives "de". Some codes are mapped to another, "nb" to "no"
  // and "iw" to "he". A language name or an unknown code yields no value instead of a guess.
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {"pt-BR, en", "pt"}, {"nb-NO", "no"}, {"iw", "he"}, {"DE_at", "de"},
      {"French", std::nullopt}, {"xx", std::nullopt}, {std::nullopt, std::nullopt},
  };
  for (const auto& [tag, code] : cases) EXPECT_EQ(normalize_language_tag(tag), code) << tag.value_or("(none)");
}

// A body without a usable language expects the fallback code that the loop passes in, here "xx".
struct LanguageCase {
  const char* what;
  std::optional<std::string> declared;
  std::string body;
  std::string expected;
};

TEST(ReplyLanguage, FollowsDeclarationAttributionScriptAndWords) {
  // The sources are tried in order: a declared tag, the attribution line above a quote, the script
  // of the letters, then common words. The first row is English text declared as "de", and the
  // declaration decides. Cyrillic alone does not mean Russian, as the Ukrainian row falls through
  // to the fallback. Words shared between languages are weak evidence: "og jeg ikke" ties Danish
  // with Norwegian, and three "de" make only three fifths for each language.
  const LanguageCase cases[] = {
      {"declared wins", "de", "Thanks, this is the one you wanted.", "de"},
      {"French attribution above a quote", std::nullopt,
       "OK\n\nLe 3 juin 2025 \u00e0 10:00, Bob Durand <bob@example.org> a \u00e9crit :\n> Bonjour\n", "fr"},
      {"attribution over two lines", std::nullopt,
       "OK\n\nAm 03.06.2025 um 10:00 schrieb Bob Durand\n<bob@example.org>:\n> Hallo\n", "de"},
      {"attribution over three lines", std::nullopt,
       "OK\n\nLe 3 juin 2025 \u00e0 10:00,\nBob Durand\n<bob@example.org> a \u00e9crit :\n> Bonjour\n", "fr"},
      // The attribution is looked for in the first 2000 lines only; the
      // writer's own text counts wherever it stands.
      {"own text on line 2000", std::nullopt,
       std::string(1999, '\n') + "Hi Bob, thanks for the report. I will read it and get back to you.", "en"},
      {"own text on line 2001", std::nullopt,
       std::string(2000, '\n') + "Hi Bob, thanks for the report. I will read it and get back to you.", "en"},
      {"own text on line 2001 after CRLF line ends", std::nullopt,
       [] {
         std::string s;
         for (int i = 0; i < 2000; ++i) s += "\r\n";
         return s + "Hi Bob, thanks for the report. I will read it and get back to you.";
       }(),
       "en"},
      {"an attribution past line 2000 is not looked for", std::nullopt,
       std::string(2000, '\n') + "Hi Bob, thanks for the report. I will read it and get back to you.\n\n"
                                  "Le 3 juin 2025 \u00e0 10:00, Bob Durand <bob@example.org> a \u00e9crit :\n> Bonjour\n",
       "en"},
      {"only the first 4000 characters of the own text are measured", std::nullopt,
       "merci merci bonjour " + std::string(4000, '7') +
           " Hi Bob, thanks for the report, you will have it and the rest. Thanks, and have a good day, the team.",
       "fr"},
      {"separator on the first line: no attribution looked for", std::nullopt,
       "-----Original Message-----\nFrom: Bob\nSent: Monday\nSubject: x\n\nok", "xx"},
      {"Russian", std::nullopt, "\u041f\u0440\u0438\u0432\u0435\u0442, \u043a\u0430\u043a \u0434\u0435\u043b\u0430? "
                                "\u042d\u0442\u043e \u043c\u044b.", "ru"},
      {"Ukrainian letters without Russian ones", std::nullopt,
       "\u0414\u044f\u043a\u0443\u044e, \u0457\u0445\u0430\u0442\u0438 \u0434\u043e \u041a\u0438\u0454\u0432\u0430", "xx"},
      {"Japanese", std::nullopt, "\u3053\u3093\u306b\u3061\u306f\u3001\u3088\u308d\u3057\u304f\u304a\u9858\u3044\u3057\u307e\u3059", "ja"},
      {"Greek", std::nullopt, "\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1 \u03c3\u03b5 \u03cc\u03bb\u03bf\u03c5\u03c2", "el"},
      {"English words", std::nullopt, "Hi Bob, thanks for the report. I will read it and get back to you.", "en"},
      {"French words", std::nullopt, "Bonjour, merci pour le rapport, je vous r\u00e9ponds dans la semaine.", "fr"},
      {"Danish and Norwegian tie", std::nullopt, "og jeg ikke og jeg ikke", "xx"},
      {"takk counts for Norwegian only", std::nullopt, "takk og jeg ikke takk takk", "no"},
      {"four letters", std::nullopt, "Bien", "xx"},
      {"words of one language only count whole", std::nullopt, "merci merci bonjour", "fr"},
      {"a word five languages share counts a fifth for each", std::nullopt, "de de de", "xx"},
      {"digits and apostrophes cut words", std::nullopt, "l'\u00e9t\u00e9 2024: merci merci, merci!", "fr"},
  };
  // "xx" is safe to tell apart as a fallback because normalize_language_tag does not know it, so a
  // row expecting it proves that nothing was detected.
  for (const auto& c : cases) EXPECT_EQ(detect_reply_language(c.declared, c.body, "xx"), c.expected) << c.what;
}

}  // namespace
}  // namespace kelv::app::composer

#include "app/reply/similar_suggestions.h"

namespace kelv::app::reply {
namespace {

// By default a candidate suggests "Factures" and carries no labels, which makes it eligible for
// checking under that label. Tests override the last two arguments only where a different
// suggestion or an existing label matters.
SimilarCandidate candidate(std::string account, std::string folder, std::uint32_t uid, float score,
                           std::vector<std::string> suggested = {"Factures"}, std::vector<std::string> labels = {}) {
  SimilarCandidate c;
  c.account = std::move(account);
  c.folder = std::move(folder);
  c.uid = uid;
  c.score = score;
  c.suggested_labels = std::move(suggested);
  c.labels = std::move(labels);
  return c;
}

TEST(SimilarPanelState, KeysNeverRunTogether) {
  // Joined without a separator, both keys would read "ab12": "a", "b1", 2 and "a", "b", 12.
  EXPECT_NE(candidate_key(candidate("a", "b1", 2, 1)), candidate_key(candidate("a", "b", 12, 1)));
  // The length is given because the key holds NUL characters, at which a plain C string would end:
  // 3 + 1 + 5 + 1 + 1 = 11. The "7" is a literal of its own so that it is not read as part of the
  // octal escape before it.
  EXPECT_EQ(candidate_key(candidate("acc", "INBOX", 7, 1)), std::string("acc\0INBOX\0" "7", 11));

  // Two such messages: ticking one must not tick the other.
  SimilarPanelState s;
  // Both scores of 0.1 lie under the threshold of 0.5, so nothing is checked automatically and the
  // toggle below makes the only check.
  store_similar_results(s, {candidate("a", "b1", 2, 0.1f), candidate("a", "b", 12, 0.1f)}, 0.5f);
  toggle_similar_result(s, 0);
  const auto targets = checked_candidate_targets(label_candidates(s), s.checked);
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets.front(), (CandidateTarget{"a", "b1", 2}));
}

TEST(SimilarPanelState, TheAutomaticCheckSelectsEachGoodMatchOnce) {
  SimilarPanelState s;
  set_similar_label_filter(s, "Factures");
  // The first score equals the threshold, which is enough to pass. Any comparison with NaN is
  // false, so the second fails. The third scores well but already carries the label, and the
  // fourth suggests a different one.
  store_similar_results(s,
                        {candidate("a", "INBOX", 1, 0.85f), candidate("a", "INBOX", 2, std::nanf("")),
                         candidate("a", "INBOX", 3, 0.9f, {"Factures"}, {"Factures"}),
                         candidate("a", "INBOX", 4, 0.9f, {"Voyages"})},
                        0.85f);
  // The filter goes by suggested label alone: candidates 1, 2 and 3 are listed, even though just
  // the first is checked.
  EXPECT_EQ(label_candidates(s).size(), 3u) << "only the chosen label's";
  EXPECT_EQ(checked_candidate_targets(label_candidates(s), s.checked), (std::vector<CandidateTarget>{{"a", "INBOX", 1}}))
      << "at the threshold yes, NaN never, already labelled no";

  // This unticks candidate 1, which the automatic check had selected. The state remembers that
  // choice across the next load, where the same candidate passes the threshold again.
  toggle_similar_result(s, 0);
  store_similar_results(s, {candidate("a", "INBOX", 1, 0.85f)}, 0.85f);
  EXPECT_TRUE(s.checked.empty()) << "unchecked by the user, it stays so on a new load";
  // A rejected candidate is one that passes the threshold but is left unchecked, so the user's
  // untick is what puts candidate 1 in this list.
  EXPECT_EQ(rejected_candidate_targets(label_candidates(s), s.checked, s.threshold, s.label_filter),
            (std::vector<CandidateTarget>{{"a", "INBOX", 1}}));

  // Changing the filter, here to no label at all, starts the automatic check afresh. The earlier
  // untick is forgotten and candidate 1, at 0.85, is checked again.
  set_similar_label_filter(s, std::nullopt);
  EXPECT_EQ(s.checked.size(), 1u) << "another label starts from its good matches";
}

TEST(SimilarPanelState, RowsSplitAtTheFirstMiss) {
  SimilarPanelState s;
  store_similar_results(
      s, {candidate("a", "I", 1, 0.91f), candidate("b", "I", 2, 0.80f), candidate("a", "I", 3, 0.95f)}, 0.85f);
  const auto list = label_candidates(s);
  // The list keeps the order given and is not sorted by score. 0.91 passes and 0.80 misses, so the
  // split is at position 1, and the 0.95 after it does not move it.
  EXPECT_EQ(split_position(list, 0.85f), 1u);
  // The callback turns an account id into the text shown for it; for "b" it returns an empty
  // string, which the row takes over.
  const auto rows = candidate_rows(list, s.checked, split_position(list, 0.85f),
                                   [](const std::string& id) { return id == "a" ? std::string("me@example.org") : ""; });
  ASSERT_EQ(rows.size(), 3u);
  // Only the row at the split carries the mark, so a heading or divider tied to it appears once.
  EXPECT_TRUE(rows[1].first_below);
  EXPECT_FALSE(rows[2].first_below);
  EXPECT_TRUE(rows[2].checked) << "it passes, though after the split";
  EXPECT_EQ(rows[0].account_text, "me@example.org");
  EXPECT_EQ(rows[1].account_text, "");
  // 0.125 is exact in binary, so this is a true half: 12.5 rounds up to 13.
  EXPECT_EQ(score_percent(0.125f), 13);
  // Converting NaN or an out-of-range float to int is undefined in C++, so both are handled before
  // the conversion: NaN gives 0 and a huge score gives the largest int.
  EXPECT_EQ(score_percent(std::nanf("")), 0);
  EXPECT_EQ(score_percent(1e30f), std::numeric_limits<int>::max());
}

}  // namespace
}  // namespace kelv::app::reply

#include "app/composer/body_texts.h"

namespace kelv::app::composer {
namespace {

TEST(BodyTexts, SignatureGetsExactlyOneDelimiter) {
  // Blank lines around the signature are dropped, and a first line of "--", "-- " or "---" is
  // replaced by the standard "-- ". A signature without such a line gets one, and one made only of
  // blanks stays empty, with no delimiter.
  const std::pair<const char*, const char*> cases[] = {
      {"Ana Lima\nAtelier", "-- \nAna Lima\nAtelier"},
      {"-- \nAna Lima", "-- \nAna Lima"},
      {"\n--\n\nAna Lima\r\n", "-- \nAna Lima"},
      {"---\nAna", "-- \nAna"},
      {" \n\n\t", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_signature(in), out) << in;
  EXPECT_EQ(signature_body("-- \nAna Lima\nAtelier"), "Ana Lima\nAtelier");
  // The body already ends with its blank line, so no further line feeds are added before the
  // delimiter.
  EXPECT_EQ(append_signature("Bonjour,\n\n", std::string("Ana")), "Bonjour,\n\n-- \nAna");
  EXPECT_EQ(append_signature(" \n", std::string("Ana")), "-- \nAna") << "no leading line feeds under a blank body";
  EXPECT_EQ(append_signature("Bonjour", std::string("  ")), "Bonjour");
  EXPECT_EQ(append_signature("Bonjour", std::nullopt), "Bonjour");
}

TEST(BodyTexts, QuoteRemovalAsGeneratedOrLineByLine) {
  const std::string quote = "Ann wrote:\n> the decrypted words\n> ok\n";
  struct Case {
    const char* what;
    std::string body;
    std::optional<std::string> result;
  };
  // A quote found as generated is cut whole, with the blank lines above it. Otherwise the
  // attribution and the lines marked ">" go one by one. If a recognisable quoted line then remains
  // without its marker, the result is no value, so the caller learns that the quote is still
  // there. "ok" is too short to tell and stays in the reply.
  const Case cases[] = {
      {"as generated", "My answer.\n\n\n" + quote, "My answer."},
      {"edited inside", "My answer.\n\nAnn wrote:\n> the decrypted wordz\n> ok\n", "My answer."},
      {"a long line lost its marker", "My answer.\n\nAnn wrote:\nthe decrypted words\n", std::nullopt},
      {"a short line lost its marker", "My answer.\n\nAnn wrote:\n> the decrypted wordz\nok\n", "My answer.\n\nok"},
  };
  for (const auto& c : cases) EXPECT_EQ(remove_quoted_text(c.body, quote), c.result) << c.what;
  // With no generated quote to compare, the form of the lines decides: the attribution and the ">"
  // line go, and the text on both sides stays.
  EXPECT_EQ(remove_quoted_text("Hi\nBob wrote:\n> x\nbye", std::nullopt), "Hi\nbye");

  // A quoted line left in the reply tells that the quote is still there
  // when it has more than five characters, a numeric character (of any
  // script) or more than two letters or digits; shorter lines never make
  // the removal fail.
  const std::string short_quote = "Ann wrote:\n> the decrypted words\n> %s\n";
  const struct {
    const char* line;
    bool recognised;
  } lines[] = {
      {"abcdef", true},  {"a1", true},     {"\u0663", true},  // Arabic-Indic three
      {"a-b-c", true},   {"Merci", true},  {"\u00e9t\u00e9", true}, {"Bob", true}, {"\u05e9\u05dc\u05dd", true},
      {"a-b", false},    {"-- ", false},   {"\u2014", false}, {"ok", false},    {"", false},
  };
  for (const auto& l : lines) {
    std::string q = short_quote;
    q.replace(q.find("%s"), 2, l.line);
    // "wordz" differs from the quote on purpose, so the match as a whole fails and the removal
    // goes line by line. The tested line then stands without its marker, as if the user had
    // deleted it.
    const std::string body = "My answer.\n\nAnn wrote:\n> the decrypted wordz\n" + std::string(l.line) + "\n";
    // The expectation is inverted: a recognised line makes the removal fail, so no value is
    // returned.
    EXPECT_EQ(remove_quoted_text(body, q).has_value(), !l.recognised) << l.line;
  }
}

TEST(BodyTexts, ForwardBlockGoesAndComesBackOnce) {
  const std::string block = "\n\n---- Forwarded ----\nHello\n";
  const std::string inline_body = "See below." + block;
  // True takes the block out of the body and false puts it at the end. The two undo each other
  // exactly, because the block brings its own leading line feeds.
  const auto attached = toggle_forward_block(inline_body, block, true);
  EXPECT_EQ(attached, "See below.");
  EXPECT_EQ(toggle_forward_block(attached, block, false), inline_body);
  EXPECT_EQ(toggle_forward_block(inline_body, block, false), inline_body) << "already there";
  // Taking out a block that the body does not hold leaves the text as it was.
  EXPECT_EQ(toggle_forward_block("Nothing", block, true), "Nothing");
}

TEST(BodyTexts, PreviewLine) {
  // Blank lines and lines starting with ">" are passed over, and the first other line is trimmed.
  // If there is none, as in the next check, the preview is empty.
  EXPECT_EQ(body_preview_line("\r\n> quoted\n  Premi\u00e8re ligne  \nsuite", 40), "Premi\u00e8re ligne");
  EXPECT_EQ(body_preview_line("> a\n\n", 40), "");
  EXPECT_EQ(body_preview_line("abcde", 5), "abcde");
  EXPECT_EQ(body_preview_line("abcdef", 5), "abcd\u2026");
}

}  // namespace
}  // namespace kelv::app::composer
