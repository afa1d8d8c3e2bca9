/*
 * Checks how a mailing-list digest is split into a preamble, messages and a trailer, and how reply
 * threading and sender details are read from its messages. Two builders write the input as plain
 * text: one makes a message, the other joins messages with dash lines and adds a closing. The
 * tests pass that text, or digests spelled out by hand, to the splitter and compare the resulting
 * fields. Nothing is shared between tests except the two constant dash lines.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mailview/digest/digest.h"

namespace kelv::mailview::digest {
namespace {

// The 70-dash line ends the preamble; the 30-dash line stands between messages and before the
// closing.
const std::string kSep70(70, '-');
const std::string kSep30(30, '-');

// `extra` holds further header lines and must end each with a newline, since the blank line that
// starts the body comes right after it.
std::string message(const std::string& from, const std::string& subject, const std::string& body,
                    const std::string& extra = "") {
  return "From: " + from + "\nSubject: " + subject + "\n" + extra + "\n" + body + "\n";
}

std::string digest_of(const std::vector<std::string>& parts, const std::string& closing = "End of Test Digest") {
  std::string d = "Today's Topics:\n  1. One\n\n" + kSep70 + "\n\n";
  for (std::size_t i = 0; i < parts.size(); ++i) d += (i ? kSep30 + "\n\n" : "") + parts[i] + "\n";
  return d + kSep30 + "\n\n" + closing + "\n" + "********************************\n";
}

TEST(Digest, RecognitionTable) {
  const std::string one = message("ann@example.org", "One", "Body one");
  // The row with trailing spaces after the dashes is accepted with three asterisks, so the similar
  // rows around it are refused for their one change: two asterisks, 59 or 81 dashes, or a leading
  // space.
  struct Case {
    std::string body;
    bool digest;
  } cases[] = {
      {digest_of({one}), true},
      {digest_of({one}, "End of the Digestion"), false},
      {"x\n" + kSep70 + "\n" + one + kSep30 + "\nEnd of Test Digest\n**\n", false},
      {"x\n" + std::string(59, '-') + "\n" + one + kSep30 + "\nEnd of Test Digest\n***\n", false},
      {"x\n" + std::string(81, '-') + "\n" + one + kSep30 + "\nEnd of Test Digest\n***\n", false},
      {"x\n " + kSep70 + "\n" + one + kSep30 + "\nEnd of Test Digest\n***\n", false},
      {"x\n" + kSep70 + "  \n" + one + kSep30 + "\nEnd of Test Digest\n***\n", true},
      {"", false},
      {"End of Test Digest\n***", false},
  };
  for (const auto& c : cases) EXPECT_EQ(split_digest(c.body).has_value(), c.digest) << c.body;
  EXPECT_FALSE(split_digest(std::nullopt));
  // The LF result is the reference: the same digest with CRLF or lone CR endings must give an
  // equal body and trailer.
  auto lf = split_digest(digest_of({one}));
  std::string crlf, cr;
  for (char c : digest_of({one})) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    cr += c == '\n' ? '\r' : c;
  }
  ASSERT_TRUE(lf);
  for (const auto& variant : {crlf, cr}) {
    const auto d = split_digest(variant);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->messages.size(), 1u);
    EXPECT_EQ(d->messages[0].body, lf->messages[0].body);
    EXPECT_EQ(d->trailer, lf->trailer);
  }
}

TEST(Digest, MessagesPreambleAndTrailer) {
  // The indented dash line inside the first body must not split it, and loses its space. The empty
  // References falls back to In-Reply-To, and the first of two Message-IDs wins. The repeated
  // Subject is dropped, yet its continuation line still joins the first subject. The block with a
  // broken header goes to the trailer, ahead of the closing.
  const std::string body = "Intro\n\n" + kSep70 + "\n\nno headers here\n\n" + kSep30 + "\n\n" +
                           message("Ann <ann@example.org>", "First", "Line\n " + kSep30 + "\nafter",
                                   "Message-ID: <a@x> <b@x>\nReferences: \nIn-Reply-To: <p@x>\n") +
                           kSep30 + "\n\nNot: a header\nbroken line\n\n" + kSep30 + "\n\n" +
                           "FROM: bob@example.org (Bob)\nSubject: Split\n over lines\nSubject: ignored\n\tcontinued\n\n"
                           "Bob's text\n\nEnd of Test Digest\n*****\n";
  const auto d = split_digest(body);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->preamble, "Intro");
  ASSERT_EQ(d->messages.size(), 2u);
  EXPECT_EQ(d->messages[0].from, "Ann <ann@example.org>");
  EXPECT_EQ(d->messages[0].body, "Line\n" + kSep30 + "\nafter");
  EXPECT_EQ(d->messages[0].message_id, "<a@x>");
  EXPECT_EQ(d->messages[0].references, std::vector<std::string>{"<p@x>"});
  EXPECT_EQ(d->messages[1].subject, "Split over lines continued");
  EXPECT_EQ(d->messages[1].body, "Bob's text");
  EXPECT_EQ(d->trailer, "Not: a header\nbroken line\n\nEnd of Test Digest\n*****");
}

TEST(Digest, ThousandMessagesAndReferenceTail) {
  std::vector<std::string> parts;
  // One message more than the expected cap of 1000, so the last, a1000, must turn up in the
  // trailer as text.
  for (int i = 0; i < 1001; ++i) parts.push_back(message("a" + std::to_string(i) + "@x", "s", "b"));
  const auto d = split_digest(digest_of(parts));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->messages.size(), 1000u);
  EXPECT_TRUE(d->trailer.starts_with("From: a1000@x")) << d->trailer.substr(0, 40);

  std::string refs;
  // Of 60 ids the last 50 are kept, so the list starts at r10.
  for (int i = 0; i < 60; ++i) refs += "<r" + std::to_string(i) + "@x> ";
  const auto ids = extract_message_ids(refs);
  ASSERT_EQ(ids.size(), 50u);
  EXPECT_EQ(ids.front(), "<r10@x>");
  EXPECT_TRUE(extract_message_ids(std::nullopt).empty());

  DigestMessage m;
  m.message_id = "<m@x>";
  // The message's own id sits mid-list here; it must move to the end of the chain, not appear
  // twice. Without an id the references come back unchanged.
  m.references = {"<a@x>", "<m@x>", "<b@x>"};
  auto [irt, chain] = digest_reply_threading(m);
  EXPECT_EQ(irt, "<m@x>");
  EXPECT_EQ(chain, (std::vector<std::string>{"<a@x>", "<b@x>", "<m@x>"}));
  m.message_id.reset();
  EXPECT_EQ(digest_reply_threading(m).second, m.references);
}

TEST(Digest, SenderNameAndAddress) {
  // With no display name the address serves as the name; with no address the trimmed text does,
  // and the address is empty.
  struct Case {
    const char* from;
    const char* name;
    std::optional<std::string> address;
  } cases[] = {
      {"\"Ann Smith\" <Ann@Example.org>", "Ann Smith", "Ann@Example.org"},
      {"<ann@example.org>", "ann@example.org", "ann@example.org"},
      {"ann@example.org (Ann)", "Ann", "ann@example.org"},
      {"  just text  ", "just text", std::nullopt},
      {"Team list-owner@example.org", "Team list-owner@example.org", "list-owner@example.org"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(digest_sender_name(std::string(c.from)), c.name) << c.from;
    EXPECT_EQ(digest_sender_address(std::string(c.from)), c.address) << c.from;
  }
  EXPECT_EQ(digest_sender_name(std::nullopt), "");
  EXPECT_FALSE(digest_sender_address(std::nullopt));
}

}  // namespace
}  // namespace kelv::mailview::digest
