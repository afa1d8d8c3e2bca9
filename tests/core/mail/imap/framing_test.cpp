/*
 * Feeds byte streams to a ResponseFramer and checks where it cuts them into whole responses. After
 * each feed(), next() gives a response, an empty optional when more bytes are needed, or an error
 * once a limit is passed. Streams go in at several chunk sizes because a connection may split them
 * anywhere.
 */
#include "core/mail/imap/framing.h"

#include <gtest/gtest.h>

namespace kelv::core::mail::imap {
namespace {

// One feed can complete several responses, so next() is called until it has nothing more; at chunk
// size 1000 all three come from one feed.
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
  // The literals hold bytes that would mislead a line reader: {5} covers a line break inside
  // "ab\r\nc", and {3} covers a closing parenthesis and a line break.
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

}  // namespace
}  // namespace kelv::core::mail::imap
