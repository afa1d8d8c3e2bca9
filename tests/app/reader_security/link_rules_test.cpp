// Links from messages: which schemes may open, what cleaning removes, a
// visible text naming another host, redirectors, what the dialog shows and
// what a log line may say.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/reader_security/link_safety.h"

namespace kelv::app::reader_security {
namespace {

// The rule set is built on the first call and then kept in a function-local static, so the tests
// share one object by reference and none of them may expect a private copy.
const auto& rules() {
  static const auto r = mailview::links::default_clean_url_rules();
  return r;
}

TEST(LinkRules, OnlyWebAndMailLinksGoAnywhere) {
  struct Case {
    const char* url;
    LinkKind kind;
    const char* scheme;
  };
  for (const auto& c : {Case{"https://shop.example/a", LinkKind::Web, "https"},
                        Case{"  HTTP://shop.example/ ", LinkKind::Web, "http"},
                        Case{"mailto:claire@example.org?subject=Hi", LinkKind::Mailto, "mailto"},
                        Case{"ftp://files.example/x", LinkKind::Refused, "ftp"},
                        Case{"javascript:alert(1)", LinkKind::Refused, "javascript"},
                        Case{"file:///etc/passwd", LinkKind::Refused, "file"},
                        Case{"not a link", LinkKind::Refused, ""}}) {
    const auto [kind, scheme] = link_kind(c.url);
    EXPECT_EQ(kind, c.kind) << c.url;
    EXPECT_EQ(scheme, c.scheme) << c.url;
  }
}

TEST(LinkRules, LogLinesKeepSchemeAndHostOnly) {
  // The path goes as well as the query, so neither the reset token nor the address in "to="
  // reaches a log. A mail link keeps its scheme alone, since what follows it is a person's
  // address, and input without a usable scheme becomes "?".
  EXPECT_EQ(link_for_log("https://shop.example/reset?token=s3cret&to=me@example.org"), "https://shop.example");
  EXPECT_EQ(link_for_log("mailto:claire@example.org"), "mailto:");
  EXPECT_EQ(link_for_log("::"), "?");
}

TEST(LinkRules, CheckedLinksAndWhatTheDialogShows) {
  // The text of the clicked anchor: an address of another host for the
  // deceptive one.
  auto text_of = [](std::string_view url) {
    // "Shop" names no host, so there is nothing to compare with the real address and such a link
    // must not be flagged.
    return url.starts_with("https://evil.example") ? std::string("https://bank.example/login") : std::string("Shop");
  };
  // The defaults have both cleaning and confirmation on: the last row of the table still asks for
  // an ordinary link, and the tracked link at the end of this test loses its two parameters.
  LinkPrefs ask;
  LinkPrefs quick{.cleaning = true, .confirm = false};
  LinkPrefs raw{.cleaning = false, .confirm = false};
  struct Case {
    const char* name;
    std::string url;
    LinkPrefs prefs;
    std::string cleaned;
    int removed;
    bool flagged;
    bool redirector;
    // True only when confirmation is off and the link is neither flagged nor a redirector. The
    // deceptive and redirector rows use the same "quick" preferences as the first row and still
    // have to ask.
    bool at_once;
  };
  const Case cases[] = {
      {"tracking parameters removed", "https://shop.example/p?id=4&utm_source=mail&utm_medium=news", quick,
       "https://shop.example/p?id=4", 2, false, false, true},
      {"cleaning off keeps them", "https://shop.example/p?id=4&utm_source=mail", raw,
       "https://shop.example/p?id=4&utm_source=mail", 0, false, false, true},
      // Open then opens the very text of the message: the address shown
      // does not differ from the original.
      {"cleaning off keeps the link as written", " https://shop.example/p?id=4&utm_source=mail\t", raw,
       " https://shop.example/p?id=4&utm_source=mail\t", 0, false, false, true},
      {"deceptive text always asks", "https://evil.example/login", quick, "https://evil.example/login", 0, true,
       false, false},
      {"a redirector always asks", "https://bit.ly/3abc", quick, "https://bit.ly/3abc", 0, false, true, false},
      {"confirmation on asks for an ordinary link", "https://shop.example/", ask, "https://shop.example/", 0, false,
       false, false},
  };
  for (const auto& c : cases) {
    const auto link = check_link(c.url, text_of(c.url), c.prefs, rules());
    EXPECT_EQ(link.cleaned, c.cleaned) << c.name;
    EXPECT_EQ(static_cast<int>(link.removed.size()), c.removed) << c.name;
    EXPECT_EQ(link.mismatch.has_value(), c.flagged) << c.name;
    EXPECT_EQ(link.via_redirector, c.redirector) << c.name;
    EXPECT_EQ(link.open_at_once, c.at_once) << c.name;
    // The dialog's facts are derived from the checked link, so flag and count are compared twice,
    // once on each, to catch the two drifting apart.
    const auto f = dialog_facts(link);
    EXPECT_EQ(f.flagged, c.flagged) << c.name;
    EXPECT_EQ(f.removed_count, c.removed) << c.name;
    // The expected value comes from the row itself. With cleaning off even the leading blank and
    // the trailing tab stay in the cleaned address, so it equals the original and nothing is
    // reported as different.
    EXPECT_EQ(f.differs, c.cleaned != c.url) << c.name;
  }
  // Here the visible text is itself an address, so its host can be set against the real one. Head
  // and tail split the address that would open, not the text shown.
  const auto deceptive =
      dialog_facts(check_link("https://evil.example/login", "https://bank.example/login", ask, rules()));
  EXPECT_EQ(deceptive.shown_host, "bank.example");
  EXPECT_EQ(deceptive.real_host, "evil.example");
  EXPECT_EQ(deceptive.head, "evil.example");
  EXPECT_EQ(deceptive.tail, "/login");
  const auto tracked =
      dialog_facts(check_link("https://shop.example/p?id=4&utm_source=mail&utm_medium=news", "Shop", ask, rules()));
  // The names are joined in the order they have in the query.
  EXPECT_EQ(tracked.removed_trackers, "utm_source, utm_medium");
  EXPECT_EQ(tracked.removed_count, 2);
}

TEST(LinkRules, ResolvePreferenceReadsExactly) {
  struct Case {
    nlohmann::json prefs;
    const char* mode;
  };
  // The value must match in type and in case: "Always" with a capital and the boolean true both
  // fall back to "ask", just as a missing key does.
  for (const auto& c : {Case{nlohmann::json::object(), "ask"}, Case{{{"linkResolve", "always"}}, "always"},
                        Case{{{"linkResolve", "never"}}, "never"}, Case{{{"linkResolve", "Always"}}, "ask"},
                        Case{{{"linkResolve", true}}, "ask"}}) {
    EXPECT_EQ(read_link_prefs(c.prefs).resolve, c.mode) << c.prefs.dump();
  }
}

// A link on a redirector: when it may be revealed, one reveal at a time,
// the revealed address cleaned and shown, a failed one explained and open
// to another try, a late answer for another link ignored.
TEST(LinkRules, RevealingTheDestinationBehindARedirector) {
  // Each call returns a fresh link, because starting a reveal changes it. All conditions for a
  // reveal are met here, so a row only has to take away what it is about.
  auto redirected = [] {
    auto l = check_link("https://bit.ly/3abc", "", LinkPrefs{}, rules());
    l.checkAllowed = true;
    l.apiKeyConfigured = true;
    l.resolveMode = "ask";
    return l;
  };
  struct Case {
    const char* name;
    std::function<void(PendingLink&)> change;
    bool possible;
    // Compared after a cast to ui::ResolutionVerdict: 1 is given for a Google account, 2 for a
    // missing credential, and 0 when there is no reason to show, which includes the "never"
    // preference.
    int verdict;
  };
  const Case cases[] = {
      {"allowed", [](PendingLink&) {}, true, 0},
      {"preference never", [](PendingLink& l) { l.resolveMode = "never"; }, false, 0},
      {"google account",
       [](PendingLink& l) {
         l.checkAllowed = false;
         l.account_google_oauth = true;
         // "never" alone gives verdict 0, as the row above shows. Setting it here too proves that
         // the account's reason is still the one reported.
         l.resolveMode = "never";
       },
       false, 1},
      {"no credential for the service", [](PendingLink& l) { l.apiKeyConfigured = false; }, false, 2},
      {"not a redirector", [](PendingLink& l) { l.via_redirector = false; }, false, 0},
      // Nothing to reveal: no reason is given, even where a reveal would
      // be refused.
      {"google account, not a redirector",
       [](PendingLink& l) {
         l.checkAllowed = false;
         l.account_google_oauth = true;
         l.via_redirector = false;
       },
       false, 0},
      {"no credential, already revealed",
       [](PendingLink& l) {
         l.apiKeyConfigured = false;
         l.resolved = "https://example.org/";
       },
       false, 0},
  };
  for (const auto& c : cases) {
    auto l = redirected();
    c.change(l);
    EXPECT_EQ(link_resolution_eligible(l), c.possible) << c.name;
    EXPECT_EQ(dialog_facts(l).can_reveal, c.possible) << c.name;
    EXPECT_EQ(dialog_facts(l).reveal_verdict, static_cast<ui::ResolutionVerdict>(c.verdict)) << c.name;
    // This comes last because a successful start marks the link as being resolved, and the checks
    // above are meant to see it untouched.
    EXPECT_EQ(begin_link_resolution(l), c.possible) << c.name;
  }

  // One link now goes through a whole sequence, so the order of the steps below matters: each
  // starts from the state the previous one left.
  auto l = redirected();
  ASSERT_TRUE(begin_link_resolution(l));
  EXPECT_FALSE(begin_link_resolution(l)) << "one reveal at a time";
  EXPECT_TRUE(dialog_facts(l).revealing);
  // The second argument says which link the answer is for. It differs from the activated address,
  // so the answer is dropped and the reveal stays open for the right one.
  EXPECT_FALSE(apply_link_resolution(l, "https://bit.ly/other", {.url = "https://x.example/"}, true, rules()));
  EXPECT_TRUE(l.resolving) << "an answer for another link changes nothing";
  // No destination and no code: "?".
  ASSERT_TRUE(apply_link_resolution(l, "https://bit.ly/3abc", {}, true, rules()));
  EXPECT_EQ(dialog_facts(l).reveal_error, "?");
  EXPECT_FALSE(dialog_facts(l).revealing);
  ASSERT_TRUE(begin_link_resolution(l)) << "a failed reveal may be tried again";
  EXPECT_EQ(l.resolve_error, "") << "cleared when a reveal starts";
  // Cleaning also applies to the revealed address: "utm_source=mail" is dropped and "id=2" stays.
  // The host keeps its capital D.
  ASSERT_TRUE(apply_link_resolution(l, "https://bit.ly/3abc", {.url = "https://Dest.example/page?id=2&utm_source=mail"},
                                    true, rules()));
  const auto f = dialog_facts(l);
  EXPECT_TRUE(f.revealed);
  EXPECT_TRUE(f.can_reveal) << "still allowed: only a second reveal of a revealed link is refused";
  EXPECT_EQ(f.head, "Dest.example");
  EXPECT_EQ(f.tail, "/page?id=2");
  EXPECT_EQ(f.removed_trackers, "utm_source");
  EXPECT_TRUE(f.differs);
  EXPECT_EQ(l.destination(), "https://Dest.example/page?id=2");
  EXPECT_FALSE(begin_link_resolution(l));

  // Cleaning off: the revealed address as the service gave it; a phishing
  // verdict flags the link.
  auto raw = redirected();
  // The flag on the link and the argument passed with the answer are both off, so they agree.
  raw.cleaningOn = false;
  ASSERT_TRUE(begin_link_resolution(raw));
  ASSERT_TRUE(apply_link_resolution(raw, raw.activatedUrl,
                                    {.url = "https://d.example/?utm_source=x", .phishing = "login.d.example"}, false,
                                    rules()));
  EXPECT_EQ(raw.destination(), "https://d.example/?utm_source=x");
  EXPECT_EQ(dialog_facts(raw).phishing_host, "login.d.example");
  // There was no visible text to contradict the address, so the phishing verdict alone raises the
  // flag.
  EXPECT_TRUE(dialog_facts(raw).flagged);
}

// What each kind of answer leaves in the dialog of a link that an earlier
// answer flagged as phishing and left without a destination: the verdict
// is always the last answer's, except after a failure on this side, which
// only tells its own text.
TEST(LinkRules, EachAnswerLeavesItsOwnVerdictAndNote) {
  struct Case {
    const char* name;
    RevealAnswer answer;
    const char* phishing;
    const char* note;
    // An error code is kept apart from a text ready to be shown: only an answer with "failure"
    // sets this.
    bool note_is_text;
    bool revealed;
  };
  const Case cases[] = {
      {"a destination without verdict", {.url = "https://dest.example/"}, "", "", false, true},
      {"a destination with its verdict", {.url = "https://dest.example/", .phishing = "dest.example"}, "dest.example",
       "", false, true},
      {"a refusal with a verdict", {.error = "upstream_error", .phishing = "other.example"}, "other.example",
       "upstream_error", false, false},
      {"a refusal without verdict", {.error = "http_502"}, "", "http_502", false, false},
      {"no destination and no code", {}, "", "?", false, false},
      {"the credential store cannot be read", {.failure = "Trousseau verrouillé"}, "bad.example",
       "Trousseau verrouillé", true, false},
  };
  for (const auto& c : cases) {
    auto l = check_link("https://bit.ly/3abc", "", LinkPrefs{}, rules());
    l.checkAllowed = true;
    l.apiKeyConfigured = true;
    l.resolveMode = "ask";
    ASSERT_TRUE(begin_link_resolution(l)) << c.name;
    // This first answer leaves both a note and the verdict "bad.example" behind, so a row shows
    // what the second answer replaces. A destination without verdict must clear it, while the
    // "failure" row must keep it.
    ASSERT_TRUE(apply_link_resolution(l, l.activatedUrl, {.error = "quota_exceeded", .phishing = "bad.example"}, true,
                                      rules()));
    ASSERT_TRUE(begin_link_resolution(l)) << c.name;
    ASSERT_TRUE(apply_link_resolution(l, l.activatedUrl, c.answer, true, rules())) << c.name;
    const auto f = dialog_facts(l);
    EXPECT_EQ(f.phishing_host, c.phishing) << c.name;
    EXPECT_EQ(f.flagged, *c.phishing != '\0') << c.name;
    EXPECT_EQ(f.reveal_error, c.note) << c.name;
    EXPECT_EQ(f.reveal_error_is_text, c.note_is_text) << c.name;
    EXPECT_EQ(f.revealed, c.revealed) << c.name;
    EXPECT_FALSE(f.revealing) << c.name;
    // Another try starts without the note of the last one.
    if (!c.revealed) {
      ASSERT_TRUE(begin_link_resolution(l)) << c.name;
      EXPECT_EQ(dialog_facts(l).reveal_error, "") << c.name;
      EXPECT_FALSE(dialog_facts(l).reveal_error_is_text) << c.name;
    }
  }
}

TEST(LinkRules, HostIsSetApartAsWritten) {
  // The user part before "@" is left out of both halves, while the port stays with the host. Text
  // that is no address goes whole into the first half and leaves the second empty.
  EXPECT_EQ(split_link_host("https://user@Shop.Example:8443/a/b?c=1"),
            (std::pair<std::string, std::string>{"Shop.Example:8443", "/a/b?c=1"}));
  EXPECT_EQ(split_link_host("https://shop.example"), (std::pair<std::string, std::string>{"shop.example", ""}));
  EXPECT_EQ(split_link_host("no url here"), (std::pair<std::string, std::string>{"no url here", ""}));
}

}  // namespace
}  // namespace kelv::app::reader_security
