#include "core/mail/imap/protocol/framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelv::core::mail::imap {
namespace {

std::vector<std::string> drain(ResponseFramer& f) {
  std::vector<std::string> out;
  for (;;) {
    auto r = f.next();
    EXPECT_TRUE(r.has_value());
    if (!r || !*r) return out;
    out.push_back(**r);
  }
}

TEST(Framing, CutsLinesAndChainedLiteralsWhateverTheChunking) {
  const std::string stream =
      "* OK hello\r\n"
      "* 1 FETCH (BODY[HEADER] {5}\r\nab\r\nc BODY[TEXT] {3}\r\n)\r\n UID 4)\r\n"
      "K1 OK done\r\n";
  for (std::size_t chunk : {1u, 2u, 7u, 1000u}) {
    ResponseFramer f;
    std::vector<std::string> got;
    for (std::size_t i = 0; i < stream.size(); i += chunk) {
      f.feed(std::string_view(stream).substr(i, chunk));
      auto part = drain(f);
      got.insert(got.end(), part.begin(), part.end());
    }
    ASSERT_EQ(got.size(), 3u) << chunk;
    EXPECT_EQ(got[0], "* OK hello\r\n");
    EXPECT_EQ(got[1], "* 1 FETCH (BODY[HEADER] {5}\r\nab\r\nc BODY[TEXT] {3}\r\n)\r\n UID 4)\r\n");
    EXPECT_EQ(got[2], "K1 OK done\r\n");
    EXPECT_TRUE(f.idle());
  }
}

TEST(Framing, LimitsAreEnforcedWhileReading) {
  FramingLimits lim;
  lim.max_line = 100;
  lim.max_literal = 1000;
  lim.max_depth = 4;
  struct Case {
    const char* name;
    std::string bytes;  // never complete: the error must come before the end
    FramingError expected;
  } cases[] = {
      {"long line without end", "* OK " + std::string(200, 'x'), FramingError::LineTooLong},
      {"huge literal announced, no data yet", "* 1 FETCH (BODY[] {4000000000}\r\n", FramingError::LiteralTooLarge},
      {"absurd literal size", "* 1 FETCH (BODY[] {99999999999999999999999}\r\n", FramingError::LiteralTooLarge},
      {"deep nesting", "* 1 FETCH (BODY (((((", FramingError::TooDeep},
  };
  for (const auto& c : cases) {
    ResponseFramer f(lim);
    f.feed(c.bytes);
    auto r = f.next();
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error(), c.expected) << c.name;
    // Broken for good: the connection must be dropped.
    f.feed("\r\n");
    EXPECT_FALSE(f.next().has_value()) << c.name;
  }
}

TEST(Framing, ParenthesesInsideQuotedStringsDoNotCount) {
  FramingLimits lim;
  lim.max_depth = 2;
  // Escapes inside quotes, split anywhere, keep the quote state right.
  const std::string s = "* 1 FETCH (ENVELOPE (\"((\\\"(((\\a(\" NIL))\r\n";
  for (std::size_t chunk : {1u, 3u, 100u}) {
    ResponseFramer f(lim);
    std::optional<std::string> got;
    for (std::size_t i = 0; i < s.size() && !got; i += chunk) {
      f.feed(std::string_view(s).substr(i, chunk));
      auto r = f.next();
      ASSERT_TRUE(r.has_value()) << chunk;
      if (*r) got = **r;
    }
    EXPECT_EQ(got, s) << chunk;
  }
}

// A literal weighs on the budget from its announcement, before a byte of it
// is buffered, and its share leaves with the response it belongs to: the
// reader holds it as long as it holds the response. A small response is
// copied out, a large one leaves in the framer's own buffer; either way the
// response after it is cut as before.
TEST(Framing, ALiteralIsChargedFromItsAnnouncementUntilItsResponseIsLetGo) {
  for (std::size_t size : {100u, 3u << 20}) {
    ResponseBudget budget(8u << 20);
    ResponseFramer f({}, &budget);
    const std::string head = "* 1 FETCH (UID 1 BODY[] {" + std::to_string(size) + "}\r\n";
    const std::string response = head + std::string(size, 'b') + ")\r\n";
    f.feed(head);
    ASSERT_TRUE(f.next().has_value());
    EXPECT_EQ(budget.held(), size) << size << ": taken at the announcement";
    // The rest of the literal, the end of its line and the next response
    // arrive in pieces.
    const std::string rest = response.substr(head.size()) + "K1 OK done\r\n";
    std::vector<std::string> got;
    for (std::size_t i = 0; i < rest.size(); i += 64 * 1024) {
      f.feed(std::string_view(rest).substr(i, 64 * 1024));
      for (auto r = f.next(); r && *r; r = f.next()) {
        got.push_back(std::move(**r));
        if (got.size() == 1) {
          ResponseCharge held = f.take_frame_charge();
          EXPECT_EQ(held.taken(), size) << size << ": handed out with its response";
          EXPECT_EQ(budget.held(), size) << size;
        }
      }
    }
    ASSERT_EQ(got.size(), 2u) << size;
    EXPECT_EQ(got[0], response) << size;
    EXPECT_EQ(got[1], "K1 OK done\r\n") << size;
    EXPECT_EQ(budget.held(), 0u) << size << ": given back once the response was let go";
  }
}

// A literal the budget has no room for is refused at its announcement,
// whether it passes the budget alone, with an earlier literal of its
// response, or beside what another session holds; the framer then holds
// nothing.
TEST(Framing, ALiteralPastWhatTheBudgetHasLeftIsRefusedAtItsAnnouncement) {
  constexpr std::uint64_t kBudget = 1u << 20;
  const struct Case {
    const char* what;
    std::string bytes;
    std::uint64_t held_elsewhere;
  } cases[] = {
      {"alone", "* 1 FETCH (BODY[] {1048577}\r\n", 0},
      {"with the response's first literal",
       "* 1 FETCH (BODY[1] {700000}\r\n" + std::string(700'000, 'a') + " BODY[2] {400000}\r\n", 0},
      {"beside another session", "* 1 FETCH (BODY[] {600000}\r\n", 500'000},
  };
  for (const auto& c : cases) {
    ResponseBudget budget(kBudget);
    ResponseCharge other(budget);
    ASSERT_TRUE(other.add(c.held_elsewhere));
    ResponseFramer f({}, &budget);
    f.feed(c.bytes);
    auto r = f.next();
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error(), FramingError::OverBudget) << c.what;
    EXPECT_EQ(budget.held(), c.held_elsewhere) << c.what;
    EXPECT_EQ(f.pending(), 0u) << c.what << ": the buffer freed";
  }
}

// A SEARCH answer of 100,000 numbers is one line of about 600 KB: it comes
// out in pieces of whole numbers, each a SEARCH line of its own, even with a
// line cap far below the answer, and the numbers read back in order.
TEST(Framing, ALongSearchLineIsHandedOutInPieces) {
  std::string line = "* SEARCH";
  for (std::uint32_t n = 1; n <= 100'000; ++n) line += " " + std::to_string(n);
  for (const std::string tail : {"\r\n", " (MODSEQ 917)\r\n"}) {
    for (std::size_t chunk : {1'000u, 64u * 1024, 1'000'000u}) {
      FramingLimits lim;
      lim.max_line = 200 * 1024;
      ResponseFramer f(lim);
      const std::string stream = line + tail + "K1 OK done\r\n";
      std::vector<std::string> got;
      for (std::size_t i = 0; i < stream.size(); i += chunk) {
        f.feed(std::string_view(stream).substr(i, chunk));
        auto part = drain(f);
        got.insert(got.end(), part.begin(), part.end());
      }
      ASSERT_GE(got.size(), 3u) << chunk;
      EXPECT_EQ(got.back(), "K1 OK done\r\n");
      std::uint32_t expected = 1;
      bool numbers_in_order = true;
      for (std::size_t i = 0; i + 1 < got.size(); ++i) {
        const auto& piece = got[i];
        ASSERT_EQ(piece.rfind("* SEARCH", 0), 0u) << chunk << " piece " << i;
        ASSERT_TRUE(piece.ends_with("\r\n"));
        EXPECT_LE(piece.size(), lim.max_line + 2);  // the cap, then CRLF
        std::string_view rest(piece);
        rest.remove_prefix(8);
        rest.remove_suffix(2);
        while (!rest.empty() && rest.front() == ' ') {
          rest.remove_prefix(1);
          if (rest.front() == '(') break;
          const auto sp = std::min(rest.find(' '), rest.size());
          numbers_in_order = numbers_in_order && std::to_string(expected++) == rest.substr(0, sp);
          rest.remove_prefix(sp);
        }
      }
      EXPECT_TRUE(numbers_in_order) << chunk;
      EXPECT_EQ(expected, 100'001u) << chunk;
    }
  }
}

// What real mail needs passes the default caps: 30 nested multiparts and a
// body structure of 10,001 parts (about 750 KB on one line).
TEST(Framing, DefaultCapsFitDeepAndWideStructures) {
  std::string deep = "* 1 FETCH (UID 1 BODYSTRUCTURE ";
  for (int i = 0; i < 30; ++i) deep += "(";
  deep += "(\"text\" \"plain\" NIL NIL NIL \"7bit\" 1 1)";
  for (int i = 0; i < 30; ++i) deep += " \"mixed\")";
  deep += ")\r\n";
  std::string wide = "* 2 FETCH (UID 2 BODYSTRUCTURE (";
  for (int i = 0; i < 10'001; ++i)
    wide += "(\"text\" \"plain\" (\"charset\" \"us-ascii\") NIL NIL \"7bit\" 10 1 NIL NIL NIL NIL)";
  wide += " \"mixed\"))\r\n";
  ASSERT_GT(wide.size(), 700'000u);
  ResponseFramer f;
  f.feed(deep + wide);
  auto got = drain(f);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], deep);
  EXPECT_EQ(got[1].size(), wide.size());
}

}  // namespace
}  // namespace kelv::core::mail::imap
