// Quoting, command texts, sequence sets, dates, SASL helpers and the count
// a session keeps of the folder it has selected.
#include <gtest/gtest.h>

#include "core/mail/imap/protocol/commands.h"
#include "core/mail/imap/protocol/dates.h"
#include "core/mail/imap/protocol/quote.h"
#include "core/mail/session/sasl.h"
#include "core/mail/imap/protocol/sequence_set.h"
#include "core/mail/imap/protocol/selected_folder.h"

namespace kelv::core::mail::imap {
namespace {

TEST(Quote, EscapesAndRefusesLineBreaksAndNul) {
  EXPECT_EQ(quote_string("INBOX"), "\"INBOX\"");
  // A backslash goes in front of each quote and each backslash, so the five characters a"b\c
  // become seven between the outer quotes.
  EXPECT_EQ(quote_string("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(quote_string(""), "\"\"");
  EXPECT_EQ(quote_string("Éléments envoyés"), "\"Éléments envoyés\"");
  // The last string is built with an explicit length of 3, because construction from a plain C
  // string would stop at the NUL and leave just "a", which is valid. Such characters have no
  // escaped form in a quoted string, so the result is empty instead.
  for (std::string bad : {std::string("a\rb"), std::string("a\nb"), std::string("a\0b", 3)}) EXPECT_FALSE(quote_string(bad));
}

// The builders return the command without its tag and without the final line break. An argument
// that cannot be sent as it stands yields no command at all, not a repaired one.
TEST(Commands, ArgumentsAreCheckedBeforeSending) {
  EXPECT_EQ(cmd::login("me@x.org", "p\"w\\d"), "LOGIN \"me@x.org\" \"p\\\"w\\\\d\"");
  // The line break would end LOGIN early, and the server would read the rest as a second command
  // tagged K2.
  EXPECT_FALSE(cmd::login("me", "pw\r\nK2 DELETE INBOX"));
  EXPECT_EQ(cmd::authenticate("XOAUTH2", std::string_view("dXNlcj0=")), "AUTHENTICATE XOAUTH2 dXNlcj0=");
  // An empty initial response is written as "=", which the server can tell apart from no initial
  // response at all.
  EXPECT_EQ(cmd::authenticate("PLAIN", std::string_view("")), "AUTHENTICATE PLAIN =");
  EXPECT_FALSE(cmd::authenticate("XOAUTH2", std::string_view("abc\r\n")));
  EXPECT_EQ(cmd::fetch("1,5:7", "(UID FLAGS)", true), "UID FETCH 1,5:7 (UID FLAGS)");
  // The set must be written as numbers, commas and colons; words and spaces in it are refused.
  EXPECT_FALSE(cmd::fetch("1 OR 2", "(UID)", true));
  EXPECT_FALSE(cmd::fetch("1", "(UID)\r\nK9 LOGOUT", true));
  EXPECT_EQ(cmd::uid_store("42", "+FLAGS.SILENT", "(\\Seen)"), "UID STORE 42 +FLAGS.SILENT (\\Seen)");
  EXPECT_EQ(cmd::move("42", "Archive", true), "UID MOVE 42 \"Archive\"");
  EXPECT_FALSE(cmd::select("Bad\nName"));
  // The absent date leaves no gap in the command. The text ends with the literal's size, so the
  // message bytes are sent separately after it.
  EXPECT_EQ(cmd::append("Sent", "(\\Seen)", std::nullopt, 1234), "APPEND \"Sent\" (\\Seen) {1234}");
  EXPECT_EQ(cmd::status("INBOX", "(MESSAGES UNSEEN)"), "STATUS \"INBOX\" (MESSAGES UNSEEN)");
}

TEST(SequenceSet, UidListsAreSentAsRangesWithinTheLineLimit) {
  // Before cutting, the list is sorted, repeats and 0 are dropped, and neighbours are joined:
  // 9,3,1,2,3,0,7,8 becomes 1:3,7:9. With a limit of 8, "1:3,10" takes 6 characters and adding
  // ",20:21" would make 12, so a second chunk starts. Cuts fall between ranges, which is why a
  // range longer than the limit still goes out alone.
  struct Case {
    const char* name;
    std::vector<std::uint32_t> uids;
    std::size_t max;
    std::vector<std::string> chunks;
  } cases[] = {
      {"nothing", {}, 100, {}},
      {"only 0", {0}, 100, {}},
      {"one", {42}, 100, {"42"}},
      {"unsorted with repeats and 0", {9, 3, 1, 2, 3, 0, 7, 8}, 100, {"1:3,7:9"}},
      {"largest UID", {4294967295u, 4294967294u}, 100, {"4294967294:4294967295"}},
      {"cut between ranges", {1, 2, 3, 10, 20, 21}, 8, {"1:3,10", "20:21"}},
      {"a range longer than the budget still goes alone", {100000, 100001, 5}, 3, {"5", "100000:100001"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(uid_set_chunks(c.uids, c.max), c.chunks) << c.name;
    std::string whole;
    // With a limit of about a million characters each case fits one chunk, so plain joining
    // without commas is enough to compare with compress_uids.
    for (const auto& part : uid_set_chunks(c.uids, 1u << 20)) whole += part;
    EXPECT_EQ(compress_uids(c.uids), whole) << c.name;
  }
  // 20,000 scattered UIDs: every command line within the limit, every UID
  // sent once, in order.
  std::vector<std::uint32_t> many;
  // A step of 3 leaves no neighbours to join, so the set needs about 160,000 characters: 20,000
  // numbers of seven digits with their commas.
  for (std::uint32_t i = 0; i < 20000; ++i) many.push_back(1000000 + 3 * i);
  const std::string items = "(UID FLAGS BODY.PEEK[])";
  // The budget is worked out from the text before and after the set, so the separating space must
  // be passed as part of the suffix.
  const auto chunks = uid_set_chunks(many, uid_set_budget("UID FETCH ", " " + items));
  ASSERT_GT(chunks.size(), 1u);
  std::vector<std::uint32_t> back;
  for (const auto& part : chunks) {
    // Measures the full line, including a 17-character tag, the space after it and the closing
    // line break.
    EXPECT_LE(std::string("K1234567890123456 UID FETCH " + part + " " + items + "\r\n").size(), kMaxCommandLine);
    auto e = expand_sequence_set(part);
    ASSERT_TRUE(e);
    back.insert(back.end(), e->begin(), e->end());
  }
  EXPECT_EQ(back, many);
}

TEST(SequenceSet, JoinAndExpand) {
  std::vector<std::uint32_t> uids{7, 9, 12};
  EXPECT_EQ(join_uids(uids), "7,9,12");
  EXPECT_EQ(join_uids({}), "");
  // A range written backwards is read as the same range, so 12:11 gives 11 and 12.
  EXPECT_EQ(expand_sequence_set("1:3,9,12:11"), (std::vector<std::uint32_t>{1, 2, 3, 9, 11, 12}));
  // "1:*" is refused because the star has no fixed value here; 4294967296 is one more than a
  // 32-bit UID can hold.
  for (const char* bad : {"", "0", "1,", "a", "1:*", "4294967296"}) EXPECT_FALSE(expand_sequence_set(bad)) << bad;
  EXPECT_FALSE(expand_sequence_set("1:4294967295"));  // beyond the expansion cap
}

// The repeated value 1751356800 is 1 July 2025 08:00:00 UTC. The zone is subtracted to reach it:
// 10:00 +0200 and 04:00 -0400 both give 08:00. Seconds may be missing, a trailing comment is
// ignored, and the year 25 is read as 2025. Days, hours or zones out of range give no date; they
// are not carried over.
TEST(Dates, EnvelopeDateForms) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> expected;
  } cases[] = {
      {"Tue, 1 Jul 2025 10:00:00 +0200", 1751356800},
      {"  1 Jul 2025 08:00:00 GMT ", 1751356800},
      {"Tue, 01 Jul 2025 04:00 -0400 (EDT)", 1751356800},
      {"Tue, 1 Jul 25 08:00:00 +0000", 1751356800},
      {"1-Jul-2025 10:00:00 +0200", 1751356800},  // INTERNALDATE form
      // Unicode white space around it (no-break, ideographic, line
      // separator) is trimmed as ASCII white space is.
      {"\u00a0Tue, 1 Jul 2025 10:00:00 +0200\u3000", 1751356800},
      {"\u20281-Jul-2025 10:00:00 +0200\u00a0", 1751356800},
      {"Thu, 29 Feb 2024 00:00:00 +0000", 1709164800},
      {"Fri, 30 Feb 2024 00:00:00 +0000", std::nullopt},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
      {"Tue, 1 Jul 2025 25:00:00 +0000", std::nullopt},
      {"Tue, 1 Jul 2025 10:00:00 +9999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_envelope_date(c.text), c.expected) << c.text;
  EXPECT_EQ(format_internal_date(1751356800), "01-Jul-2025 08:00:00 +0000");
  EXPECT_EQ(parse_internal_date(format_internal_date(1751356800)), 1751356800);
}

TEST(Sasl, Xoauth2PayloadIsOneBase64LineWithItsSeparators) {
  // The token is long enough that an encoder which wraps its output would put line breaks in it.
  std::string token(3000, 't');
  auto p = session::xoauth2_payload("me@example.org", token);
  EXPECT_EQ(p.find_first_of("\r\n"), std::string::npos);
  auto raw = session::base64_decode(p);
  ASSERT_TRUE(raw);
  // The literal is split after \x01 because a hex escape takes as many hex digits as follow, and
  // the "a" of "auth" is one.
  EXPECT_TRUE(raw->starts_with("user=me@example.org\x01" "auth=Bearer "));
  EXPECT_TRUE(raw->ends_with("\x01\x01"));
  EXPECT_EQ(std::count(raw->begin(), raw->end(), '\x01'), 3);
  EXPECT_EQ(session::base64_decode("YWJj"), "abc");
  EXPECT_EQ(session::base64_decode("YQ=="), "a");
  EXPECT_EQ(session::base64_decode(""), "");
  // Refused in turn: incomplete padding, a space inside, data after the padding, and characters
  // outside the alphabet.
  for (const char* bad : {"YQ=", "Y Q==", "YQ==YQ==", "****"}) EXPECT_FALSE(session::base64_decode(bad)) << bad;
}

}  // namespace
}  // namespace kelv::core::mail::imap

namespace kelv::core::mail::imap {
namespace {

// The answers a session waiting with its folder selected may meet, from the
// server's lines, and whether the count it kept is still the folder's.
TEST(SelectedFolder, TheServersAnswersKeepTheCountOrSayItIsLost) {
  // Each row starts from 10 messages. EXISTS sets the count and EXPUNGE lowers it by one, so the
  // order matters: 10 EXPUNGE, 9 EXPUNGE, 9 EXISTS runs 10, 9, 8, 9. The same number twice, as in
  // 4 EXPUNGE, 4 EXPUNGE, removes two messages, since later ones move down after each.
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::size_t dropped_now;  // the folder was counted with none dropped
    bool known;
    std::uint32_t exists;
  };
  const Case cases[] = {
      {"nothing new", {}, 0, true, 10},
      {"flag changes and keep-alives", {"* 3 FETCH (FLAGS (\\Seen))", "* OK Still here", "* 2 RECENT"}, 0, true, 10},
      {"new mail", {"* 12 EXISTS"}, 0, true, 12},
      {"two expunged", {"* 4 EXPUNGE", "* 4 EXPUNGE"}, 0, true, 8},
      {"expunged then new mail, in order", {"* 10 EXPUNGE", "* 9 EXPUNGE", "* 9 EXISTS"}, 0, true, 9},
      {"new mail then expunged", {"* 11 EXISTS", "* 1 EXPUNGE"}, 0, true, 10},
      {"same UIDVALIDITY told again", {"* OK [UIDVALIDITY 77] ok"}, 0, true, 10},
      {"another UIDVALIDITY", {"* OK [UIDVALIDITY 78] changed"}, 0, false, 0},
      {"expunge beyond the count", {"* 11 EXPUNGE"}, 0, false, 0},
      {"vanished UIDs", {"* VANISHED 41:42"}, 0, false, 0},
      {"answers lost to the bound", {"* 11 EXISTS"}, 1, false, 0},
  };
  for (const auto& c : cases) {
    std::deque<Untagged> answers;
    for (const auto& line : c.lines) {
      auto r = parse_response(line + "\r\n");
      ASSERT_TRUE(r) << c.name << ": " << line;
      answers.push_back(std::get<Untagged>(*r));
    }
    // The starting point is 10 messages, UIDVALIDITY 77 and no dropped answers. Passing
    // dropped_now as 1 means an answer was lost since then, so even a later EXISTS does not save
    // the count.
    SelectedFolder folder{"INBOX", 10, 77u, 0};
    EXPECT_EQ(follow_selected(folder, answers, c.dropped_now), c.known) << c.name;
    // Once the count is lost, folder.exists has no meaning to check; the 0 in those rows only
    // fills the column.
    if (c.known) {
      EXPECT_EQ(folder.exists, c.exists) << c.name;
    }
  }
}

}  // namespace
}  // namespace kelv::core::mail::imap
