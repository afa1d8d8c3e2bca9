// The reply reader without a network: status lines, the line cap enforced
// while a line arrives, multi-line blocks, the UIDL listing.
#include <gtest/gtest.h>

#include "core/mail/pop3/errors.h"
#include "core/mail/pop3/reply.h"
#include "core/net/mail_error.h"
#include "core/lang/ui_lang.h"

namespace kelv::core::mail::pop3 {
namespace {

TEST(Pop3Reply, StatusLines) {
  struct Case {
    std::string line;
    bool ok;
    std::string text;  // the text after +OK, or the error's text
  };
  // Just the first three characters are matched for success, in capitals, so "+OKAY then" passes
  // and leaves "AY then". A line that starts with neither +OK nor -ERR is a refusal quoted whole,
  // as "-ER" shows, while a real -ERR loses its prefix but keeps a bracketed code. The lone byte
  // C3 is no complete UTF-8 character and comes out as the replacement character EF BF BD.
  const std::vector<Case> cases = {
      {"+OK", true, ""},
      {"+OK ready  ", true, "ready"},
      {"+OKAY then", true, "AY then"},
      {"-ERR busy", false, "POP3: accueil refusé : busy"},
      {"-ERR", false, "POP3: accueil refusé : "},
      {"-ER", false, "POP3: accueil refusé : -ER"},
      {"+ok lower", false, "POP3: accueil refusé : +ok lower"},
      {"", false, "POP3: accueil refusé : "},
      {"-ERR [IN-USE] locked", false, "POP3: accueil refusé : [IN-USE] locked"},
      {"-ERR caf\xC3", false, "POP3: accueil refusé : caf\xEF\xBF\xBD"},
  };
  // The wanted texts are French, which is language 0. The setting outlives a test, so it is set
  // here, and the tests that change it put it back to 0 at their end.
  lang::set_ui_lang(0);
  for (const auto& c : cases) {
    auto r = pop3_expect_ok(c.line, "accueil");
    ASSERT_EQ(r.has_value(), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(*r, c.text);
    } else {
      EXPECT_EQ(r.error().text(), c.text);
      // Malformed and empty lines carry the same kind as a genuine -ERR, so callers can treat them
      // alike.
      EXPECT_EQ(net::mail_error_kind(r.error()), net::MailErrorKind::Refused);
    }
  }
}

TEST(Pop3Reply, RefusalTextsFollowTheInterfaceLanguage) {
  const std::vector<std::pair<std::uint8_t, std::string>> cases = {
      {0, "POP3: RETR refusé : no"}, {1, "POP3: RETR refused: no"}, {2, "POP3: RETR abgelehnt: no"}};
  for (const auto& [lang, want] : cases) {
    lang::set_ui_lang(lang);
    EXPECT_EQ(pop3_expect_ok("-ERR no", "RETR").error().text(), want);
  }
  lang::set_ui_lang(0);
}

TEST(Pop3Reply, ARefusalKeptAcrossALanguageChangeReadsInTheNewOne) {
  lang::set_ui_lang(0);
  // The error is made once, under language 0, and its text is asked for again after each change.
  // The step name has to follow too: "authentification" becomes "authentication", so neither the
  // sentence nor the name may be fixed as finished text when the error is made.
  const CoreError refusal = pop3_expect_ok("-ERR no", pass_name()).error();
  // Language 0 comes last to show that the text also changes back, not just away from the language
  // it was made in.
  const std::vector<std::pair<std::uint8_t, std::string>> cases = {
      {1, "POP3: authentication refused: no"}, {2, "POP3: Authentifizierung abgelehnt: no"},
      {0, "POP3: authentification refusé : no"}};
  for (const auto& [lang, want] : cases) {
    lang::set_ui_lang(lang);
    EXPECT_EQ(refusal.text(), want);
  }
  lang::set_ui_lang(0);
}

TEST(Pop3Reply, UndownloadableNotice) {
  // The count decides between singular and plural. In French two words change with it: "laissé"
  // and "refusé" for 1, "laissés" and "refusés" for 3.
  const std::vector<std::tuple<std::uint8_t, std::uint64_t, std::string>> cases = {
      {0, 1, "1 message POP3 laissé sur le serveur : trop volumineux ou refusé par le serveur"},
      {0, 3, "3 messages POP3 laissés sur le serveur : trop volumineux ou refusés par le serveur"},
      {1, 2, "2 POP3 messages left on the server: too large or refused by the server"},
      {2, 1, "1 POP3-Nachricht auf dem Server belassen: zu groß oder vom Server verweigert"},
  };
  for (const auto& [lang, n, want] : cases) {
    lang::set_ui_lang(lang);
    EXPECT_EQ(undownloadable_text(n).render(lang), want);
  }
  lang::set_ui_lang(0);
}

TEST(Pop3Reply, LineCapCountsTheLineEnd) {
  LineBuffer b;
  std::string line;
  // The letters plus CR LF come to exactly the cap, and the line is handed out with its end still
  // on it, hence the size checked below.
  const std::string exact = std::string(kMaxReplyLine - 2, 'a') + "\r\n";
  b.feed(exact);
  ASSERT_EQ(b.next_line(kMaxReplyLine, line), LineBuffer::Status::Line);
  EXPECT_EQ(line.size(), kMaxReplyLine);

  LineBuffer over;
  // One letter more makes the line cap + 1 bytes. It is refused although its LF has already
  // arrived, so a finished line gets no exemption from the cap.
  over.feed(std::string(kMaxReplyLine - 1, 'a') + "\r\n");
  EXPECT_EQ(over.next_line(kMaxReplyLine, line), LineBuffer::Status::TooLong);
}

TEST(Pop3Reply, ALineWithoutEndFailsOnceItReachesTheCap) {
  // The cap holds while the line is arriving: a server that never sends LF
  // cannot make the buffer grow past it.
  LineBuffer b;
  std::string line;
  const std::string chunk(8192, 'x');
  std::size_t fed = 0;
  LineBuffer::Status st = LineBuffer::Status::NeedMore;
  while (st == LineBuffer::Status::NeedMore) {
    b.feed(chunk);
    fed += chunk.size();
    st = b.next_line(kMaxReplyLine, line);
    // Ends the test if the reader never reports TooLong; the loop would otherwise go on feeding
    // for ever.
    ASSERT_LE(fed, kMaxReplyLine + chunk.size());
  }
  EXPECT_EQ(st, LineBuffer::Status::TooLong);
  // Failure comes on reaching the cap, not one chunk later. The equality also needs the cap to be
  // a multiple of the 8192-byte chunk, so a new cap value may call for another chunk size here.
  EXPECT_EQ(fed, kMaxReplyLine);
}

TEST(Pop3Reply, LinesSplitAcrossReadsComeOutWhole) {
  LineBuffer b;
  std::string line;
  // A CR alone ends nothing: the line stays pending until its LF arrives with the next read. That
  // read also brings the start of the following line, which must be kept for later.
  b.feed("+OK one\r");
  EXPECT_EQ(b.next_line(100, line), LineBuffer::Status::NeedMore);
  b.feed("\n+OK tw");
  ASSERT_EQ(b.next_line(100, line), LineBuffer::Status::Line);
  EXPECT_EQ(line, "+OK one\r\n");
  EXPECT_EQ(b.next_line(100, line), LineBuffer::Status::NeedMore);
  // A bare LF ends a line as well as CR LF does.
  b.feed("o\n");
  ASSERT_EQ(b.next_line(100, line), LineBuffer::Status::Line);
  EXPECT_EQ(strip_line_end(line), "+OK two");
  // The whole run of CR and LF at the end goes, not just one pair.
  EXPECT_EQ(strip_line_end("x\r\r\n\n"), "x");
  EXPECT_EQ(b.pending(), 0u);
}

// Feeds a block's lines as the reader cuts them.
Result<std::string> decode(std::string_view wire, std::size_t limit) {
  LineBuffer b;
  b.feed(wire);
  BlockDecoder d(limit);
  std::string line;
  for (;;) {
    // The decoder, not a fixed constant, says how long the next raw line may be, so an endless
    // line is stopped before it reaches add_line.
    auto st = b.next_line(d.max_raw_line(), line);
    if (st == LineBuffer::Status::TooLong) return fail(CoreError::pop3("too long"));
    if (st == LineBuffer::Status::NeedMore) {
      // Nothing is left over and the terminator has not been seen, so the block was cut short and
      // must not pass for a complete one.
      if (b.pending() == 0) return fail(CoreError::pop3("unterminated"));
      // The input is over, so the bytes without an LF count as the last line. This lets "a\r\n."
      // end properly when the connection closes right after the dot.
      line = b.take_rest();
    }
    auto done = d.add_line(line);
    if (!done) return fail(done.error());
    if (*done) return d.take();
  }
}

TEST(Pop3Reply, MultiLineBlocks) {
  struct Case {
    std::string wire;
    std::string want;
  };
  // A line that starts with two dots loses one, so "..." becomes "..". A single dot before other
  // text stays, as in ".x", and ". " with a trailing space is text, not the terminator. Line ends
  // come out as CR LF whatever came in, empty lines are kept, and the terminator itself is not
  // part of the result.
  const std::vector<Case> cases = {
      {".\r\n", ""},
      {"a\r\nb\r\n.\r\n", "a\r\nb\r\n"},
      {"...\r\n.\r\n", "..\r\n"},
      {".x\r\n.\r\n", ".x\r\n"},
      {"bare\nlf\n.\n", "bare\r\nlf\r\n"},
      {"\r\n\r\n.\r\n", "\r\n\r\n"},
      {"a\r\n.", "a\r\n"},  // the terminator's LF never came before the close
      {"a\r\n. \r\n.\r\n", "a\r\n. \r\n"},
  };
  for (const auto& c : cases) {
    auto r = decode(c.wire, 1000);
    ASSERT_TRUE(r) << c.wire << ": " << r.error().text();
    EXPECT_EQ(*r, c.want) << c.wire;
  }
  // The one line is complete, but without the closing dot the block still fails.
  EXPECT_FALSE(decode("a\r\n", 1000));
}

TEST(Pop3Reply, BlockLimitIsInclusive) {
  lang::set_ui_lang(0);
  const std::string body = std::string(8, 'x');  // 8 + CR LF = 10 bytes
  // The terminator is not counted: the wire carries 13 bytes, of which the 10 of the body are held
  // against the limit.
  EXPECT_EQ(decode(body + "\r\n.\r\n", 10).value(), body + "\r\n");
  auto over = decode(body + "\r\n.\r\n", 9);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().text(), "POP3: message trop volumineux");
  // A line without LF cannot be buffered past the limit either.
  BlockDecoder d(10);
  LineBuffer b;
  b.feed(std::string(d.max_raw_line(), 'y'));
  std::string line;
  EXPECT_EQ(b.next_line(d.max_raw_line(), line), LineBuffer::Status::TooLong);
}

TEST(Pop3Reply, UidlListing) {
  // Lines without an id ("2"), with a number that does not parse ("12a") or with nothing on them
  // are skipped without failing the listing. "+4" is read as 4, words after the id are ignored,
  // and the invalid byte FF becomes the replacement character, so 4 entries remain of the 7 lines.
  const auto entries = parse_uidl_listing("1 aaa\r\n2\r\n3 ccc extra\n12a ddd\r\n+4 eee\r\n\r\n5 f\xFFg\r\n");
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0], (Pop3Entry{1, "aaa"}));
  EXPECT_EQ(entries[1], (Pop3Entry{3, "ccc"}));
  EXPECT_EQ(entries[2], (Pop3Entry{4, "eee"}));
  EXPECT_EQ(entries[3], (Pop3Entry{5, "f\xEF\xBF\xBDg"}));
}

}  // namespace
}  // namespace kelv::core::mail::pop3
