// Message kinds and emoji reactions.
#include "core/mail/mime/kinds.h"

#include <gtest/gtest.h>

#include "core/mail/mime/reaction.h"

namespace kelv::core::mail::mime {
namespace {

using Opt = std::optional<std::string>;

// The result shares ownership of the parsed message. Callers that use it through * or .get() in
// one expression rely on the temporary living until that expression ends.
std::shared_ptr<const ParsedMessage> parse(const std::string& raw) {
  auto p = parse_message(raw);
  EXPECT_TRUE(p);
  return p ? *p : nullptr;
}

TEST(Kinds, FromHeadersTable) {
  // Each entry holds whole header lines with their breaks, since the loop puts a From line before
  // it and the closing empty line after it. In the second entry the type is folded and quoted, and
  // the unrelated x parameter must not turn the receipt into a delivery report.
  const std::pair<std::string, Opt> cases[] = {
      {"Content-Type: multipart/report; report-type=disposition-notification; boundary=x\r\n", "receipt"},
      {"Content-Type: multipart/report;\r\n report-type=\"disposition-notification\"; x=delivery-status\r\n", "receipt"},
      {"Content-Disposition: REACTION\r\n", "reaction"},
      {"Content-Disposition: Reaction; foo=bar\r\n", "reaction"},
      {"Content-Type: text/calendar; METHOD=\"Reply\"\r\n", "calendar-reply"},
      {"Content-Type: text/calendar; method=REQUEST\r\n", std::nullopt},
      {"Content-Type: text/plain\r\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [h, want] : cases) EXPECT_EQ(kind_from_headers("From: a@b\r\n" + h + "\r\n"), want) << h;
}

// A scan is wanted when the headers show a multipart but do not settle the kind. A report type or
// a reaction disposition in the headers settles it, and a single text part has no inner parts to
// look at.
TEST(Kinds, NeedsPartScanTable) {
  EXPECT_TRUE(needs_part_scan("Content-Type: multipart/mixed; boundary=x\r\n"));
  EXPECT_FALSE(needs_part_scan("Content-Type: multipart/report; report-type=delivery-status\r\n"));
  EXPECT_FALSE(needs_part_scan("Content-Type: text/plain\r\n"));
  EXPECT_FALSE(needs_part_scan("Content-Disposition: reaction\r\nContent-Type: multipart/mixed\r\n"));
}

TEST(Kinds, FromPartTable) {
  // Builds a multipart of two parts from their header lines. The boundary is fixed, so neither
  // argument may contain a line "--B".
  auto multi = [](const std::string& a, const std::string& b) {
    return "Content-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\n" + a + "\r\n\r\nx\r\n--B\r\n" + b +
           "\r\n\r\ny\r\n--B--\r\n";
  };
  // In the first entry the calendar reply comes before the reaction, and the reaction still wins:
  // the kinds are ranked, not taken in the order of the parts.
  const std::pair<std::string, Opt> cases[] = {
      {multi("Content-Type: text/calendar; method=REPLY", "Content-Disposition: REACTION"), "reaction"},
      {multi("Content-Type: text/calendar; METHOD=reply", "Content-Type: text/plain"), "calendar-reply"},
      {multi("Content-Type: text/plain", "Content-Type: text/html"), std::nullopt},
  };
  for (const auto& [raw, want] : cases) EXPECT_EQ(kind_from_part(*parse(raw), 0), want) << raw;
}

TEST(Kinds, ClassifyFetchedPrecedence) {
  // Sender and subject are given separately from the raw bytes. Several messages carry "Subject:
  // x" while the argument holds the telling subject, and the result follows the argument.
  struct Case {
    std::string raw;
    Opt sender, subject, want;
  };
  const Case cases[] = {
      {"Content-Type: multipart/report; report-type=delivery-status; boundary=b\r\n\r\n--b--\r\n", "x@y", "Hi", "dsn"},
      {"Content-Type: multipart/report; report-type=disposition-notification; x=delivery-status; boundary=b\r\n\r\n--b--\r\n",
       "x@y", "Hi", "receipt"},
      {"Subject: x\r\n\r\nbody", "MAILER-DAEMON@mx.example", "Undeliverable: hello", "dsn"},
      {"Subject: x\r\n\r\nbody", "friend@example.com", "Undeliverable: hello", std::nullopt},
      {"Auto-Submitted: auto-replied\r\n\r\nbody", "a@b", "Hi", "autoreply"},
      {"Auto-Submitted: auto-generated\r\n\r\nbody", "a@b", "Hi", std::nullopt},
      {"X-Autoreply: yes\r\n\r\nbody", "a@b", "Hi", "autoreply"},
      {"X-Autoreply: no\r\n\r\nbody", "a@b", "Hi", std::nullopt},
      {"X-Autorespond: 1\r\n\r\nbody", "a@b", "Hi", "autoreply"},
      {"Precedence: auto_reply\r\n\r\nbody", "a@b", "Hi", "autoreply"},
      {"Subject: x\r\n\r\nbody", "a@b", "Automatic reply: away", "autoreply"},
      {"Subject: x\r\n\r\nbody", "a@b", "  Réponse automatique : absent", "autoreply"},
      {"Subject: x\r\n\r\nbody", "a@b", "Out of office - back Monday", std::nullopt},
      {"Subject: x\r\n\r\nbody", "a@b", "OUT OF OFFICE\xC2\xA0: back Monday", "autoreply"},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_fetched_message(parse(c.raw).get(), c.sender, c.subject), c.want) << c.raw;
  // Without a parsed message and without columns there is nothing to judge by, and the answer is
  // no kind instead of a crash.
  EXPECT_EQ(classify_fetched_message(nullptr, std::nullopt, std::nullopt), std::nullopt);
}

TEST(Kinds, ClassifyStoredAndColumns) {
  // A stored calendar reply counts only when its second fact is empty; "See you" there makes it an
  // ordinary message. The method is compared exactly, so "reply" in small letters gives nothing,
  // although the header and part readers accept any case.
  EXPECT_EQ(classify_stored_message("X: y\r\n", std::nullopt, std::nullopt, CalendarFacts{"REPLY", std::nullopt}, false),
            "calendar-reply");
  EXPECT_EQ(classify_stored_message("X: y\r\n", std::nullopt, std::nullopt, CalendarFacts{"REPLY", "See you"}, false),
            std::nullopt);
  EXPECT_EQ(classify_stored_message("X: y\r\n", std::nullopt, std::nullopt, CalendarFacts{"reply", std::nullopt}, false),
            std::nullopt);
  EXPECT_EQ(classify_stored_message("X: y\r\n", std::nullopt, std::nullopt, std::nullopt, true), "reaction");
  EXPECT_EQ(classify_from_columns(std::nullopt, std::nullopt, true), "dsn");
  // The sender alone is not enough for a bounce. With the same postmaster address, the next line
  // adds a bounce subject and gets "dsn".
  EXPECT_EQ(classify_from_columns("postmaster@x", std::nullopt, false), std::nullopt);
  EXPECT_EQ(classify_from_columns("postmaster@x", "Mail delivery failed", false), "dsn");
  EXPECT_EQ(classify_from_columns("a@x", "Automatische Antwort: weg", false), "autoreply");
}

TEST(Kinds, MailerDaemonAndBounceTables) {
  // The part before the @ decides, with case, outer blanks and the dot in mail.daemon ignored.
  // "postmasters" shows that this name must match whole, while the entry with a long tail of
  // digits and letters shows that one name matches as a prefix, and one letter short of that
  // prefix fails.
  const std::pair<std::string, bool> daemons[] = {
      {"MAILER-DAEMON@x", true}, {"mailerdaemon", true}, {" Postmaster @x", true}, {"postmasters@x", false},
      {"MicrosoftExchange329e71ec88ae4615bbc36ab6ce41109e@x", true}, {"microsoftexchange@x", true},
      {"microsoftexchang@x", false}, {"mail.daemon@x", true}};
  for (const auto& [a, want] : daemons) EXPECT_EQ(is_mailer_daemon(a), want) << a;
  // Subjects are matched in several languages and without regard to case. "Remis : votre message"
  // has the blank that French puts before a colon.
  const std::pair<std::string, bool> subjects[] = {
      {"UNDELIVERABLE: x", true}, {"Échec de la remise", true}, {"Unzustellbar: x", true},
      {"Delivered: your message", true}, {"Hello", false}, {"Remis : votre message", true}};
  for (const auto& [s, want] : subjects) EXPECT_EQ(is_bounce_subject(s), want) << s;
}

TEST(Reactions, EmojiTable) {
  using V = std::vector<std::string>;
  // Emoji are counted as the reader sees them, not by code point. The family is three people and
  // two joiners (E2 80 8D) but one entry, while four flag letters make two flags. Of the heart and
  // the face on separate lines only the first line that isn't blank counts. Six emoji in a row, or
  // words beside one, are no reaction.
  const std::pair<std::string, std::optional<V>> cases[] = {
      {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", V{"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"}},  // thumbs up, skin tone
      {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", V{"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"}},  // flag FR
      {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA",
       V{"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"}},  // two flags
      {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
       V{"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"}},  // family
      {"1\xEF\xB8\x8F\xE2\x83\xA3", V{"1\xEF\xB8\x8F\xE2\x83\xA3"}},                    // keycap
      {"\n\r\n  \xE2\x9D\xA4\xEF\xB8\x8F  \r\n\xF0\x9F\x98\x80", V{"\xE2\x9D\xA4\xEF\xB8\x8F"}},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x81\xF0\x9F\x98\x82\xF0\x9F\x98\x83\xF0\x9F\x98\x84\xF0\x9F\x98\x85", std::nullopt},
      {"ok \xF0\x9F\x91\x8D", std::nullopt},
      {"   \n  ", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(reaction_emojis(text), want) << text;
}

TEST(Reactions, FromMessage) {
  // The first part is plain text for programs that don't know reactions; the second carries the
  // Reaction disposition. If the reader took the first text part, it would find "fallback" and no
  // emoji.
  auto raw = [](const std::string& extra, const std::string& body) {
    return "From: a@b\r\n" + extra +
           "Content-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\nContent-Type: text/plain\r\n\r\nfallback\r\n--B\r\n"
           "Content-Type: text/plain; charset=utf-8\r\nContent-Disposition: Reaction\r\n\r\n" + body + "\r\n--B--\r\n";
  };
  // Two ids are given and the first becomes the target, without its brackets.
  auto r = reaction_from_message(*parse(raw("In-Reply-To: <t1@x> <t2@x>\r\n", "\xF0\x9F\x91\x8D")));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->target, "t1@x");
  EXPECT_EQ(r->emoji_list, std::vector<std::string>{"\xF0\x9F\x91\x8D"});
  // A reaction without In-Reply-To is still returned, with an empty target, so the caller has to
  // deal with that case. A marked part with words only is no reaction at all.
  auto no_target = reaction_from_message(*parse(raw("", "\xF0\x9F\x91\x8D")));
  ASSERT_TRUE(no_target);
  EXPECT_FALSE(no_target->target);
  EXPECT_FALSE(reaction_from_message(*parse(raw("", "words only"))));
}

TEST(Reactions, LatestPerSenderAndTarget) {
  using V = std::vector<std::string>;
  // Bob's two rows are the same target and sender once brackets and case are ignored, so B at 20
  // replaces A at 10. Dave's later row has no emoji and takes back his D, so he has no result. The
  // two rows at 30 tie, and the earlier one, R, stays.
  std::vector<ReactionRow> rows = {
      {"<m1@x>", V{"A"}, "Bob@X.org", std::nullopt, 10},
      {"m1@x", V{"B"}, "bob@x.org", std::nullopt, 20},
      {"m1@x", V{"C"}, "carol@x.org", std::nullopt, 15},
      {"m2@x", V{"D"}, "dave@x.org", std::nullopt, 5},
      {" <m2@x> ", V{}, "dave@x.org", std::nullopt, 6},
      {"m3@x", V{"R"}, "me@x.org", "Me", 30},
      {"m3@x", V{"S"}, "me@x.org", std::nullopt, 30},
  };
  auto out = latest_reactions(rows);
  ASSERT_EQ(out.size(), 3u);
  // The results run from oldest to newest: C at 15, B at 20, R at 30.
  EXPECT_EQ(out[0].emoji_list, V{"C"});
  EXPECT_EQ(out[1].emoji_list, V{"B"});
  EXPECT_EQ(out[2].emoji_list, V{"R"});
}

}  // namespace
}  // namespace kelv::core::mail::mime
