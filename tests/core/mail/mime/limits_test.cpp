// Hostile input: every structure stays within its bounds and gives a
// result or a clear error.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/mail/mime/contents.h"
#include "core/mail/mime/kinds.h"
#include "core/mail/mime/meta.h"
#include "core/mail/mime/parsed.h"
#include "core/mail/mime/test_util.h"

namespace kelv::core::mail::mime {
namespace {

// Feeds parse_message input that is cut off, deep, wide or large, and checks that it ends in an
// error or in a result whose part counts and truncated flag respect the bounds. The messages are
// built as strings in memory, the deep ones by two helpers that nest whole messages or multiparts.
// Tests check the parse result before they dereference it, then often pass the message on to
// extract_contents. Bounds are the defaults unless a test lowers one field of ParseLimits.
std::string nested_rfc822(int levels) {
  std::string m = "Subject: innermost\r\n\r\nend\r\n";
  for (int i = 0; i < levels; ++i) m = "Subject: level " + std::to_string(i) + "\r\nContent-Type: message/rfc822\r\n\r\n" + m;
  return m;
}

std::string nested_multipart(int levels) {
  // Built front and back at once: prepending level by level would be quadratic.
  std::string head = "Subject: deep\r\n", tail;
  std::vector<std::string> closers;
  // Numbers run downwards, so the outermost boundary is the highest. For two levels the head opens
  // b1 and then b0, and the closers, written in reverse, end b0 before b1. Each turn's
  // Content-Type line serves as the header of the part the previous turn opened.
  for (int i = levels - 1; i >= 0; --i) {
    std::string b = "b" + std::to_string(i);
    head += "Content-Type: multipart/mixed; boundary=" + b + "\r\n\r\n--" + b + "\r\n";
    closers.push_back("\r\n--" + b + "--\r\n");
  }
  head += "Content-Type: text/plain\r\n\r\ncore\r\n";
  for (auto it = closers.rbegin(); it != closers.rend(); ++it) tail += *it;
  return head + tail;
}

TEST(Limits, TruncatedMimeGivesWhatIsThere) {
  std::string full =
      "Subject: t\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\nContent-Type: text/plain\r\n\r\nhello\r\n"
      "--B\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n--B--\r\n";
  // Cuts at each byte offset, from the empty string up to the complete message, so the end falls
  // inside headers, delimiters and base64 alike.
  for (std::size_t cut = 0; cut <= full.size(); ++cut) {
    auto p = parse_message(full.substr(0, cut));
    // A prefix may be refused, but only with a Parse error; there is then no message for the
    // readers below.
    if (!p) {
      EXPECT_EQ(p.error().kind, ErrorKind::Parse);
      continue;
    }
    auto c = extract_contents(**p, true);
    (void)mail_meta_from_message(**p);
    (void)classify_fetched_message(p->get(), std::nullopt, std::nullopt);
    // The PDF is the sole attachment in the full text, and a cut before it leaves none, hence a
    // bound and not an equality.
    EXPECT_LE(c.attachments.size(), 1u);
  }
}

TEST(Limits, TenLevelNestedMessage) {
  auto p = parse_message(nested_rfc822(10));
  ASSERT_TRUE(p);
  auto c = extract_contents(**p, false);
  // Summaries stop after three levels.
  int depth = 0;
  const Attachment* a = c.attachments.empty() ? nullptr : &c.attachments[0];
  // Follows the first attachment of each summary; the walk ends at an attachment that carries no
  // message of its own.
  while (a && a->message) {
    ++depth;
    a = a->message->attachments.empty() ? nullptr : &a->message->attachments[0];
  }
  EXPECT_EQ(depth, 3);
}

TEST(Limits, DeepStructuresAreBoundedOrRefused) {
  // Deeper than the walk limit: parsed, the rest kept as bytes.
  auto p = parse_message(nested_multipart(100));
  ASSERT_TRUE(p);
  EXPECT_TRUE((*p)->truncated);
  EXPECT_LE((*p)->parts.size(), 40u);
  // Far deeper: refused before the parser recurses.
  auto q = parse_message(nested_multipart(10001));
  ASSERT_FALSE(q);
  // The text is compared literally here and in three more checks, so rewording the error means
  // changing them too.
  EXPECT_EQ(q.error().detail(), "message trop imbriqué");
}

TEST(Limits, DigestOfThousandAndOneMessages) {
  std::string m = "Subject: big digest\r\nContent-Type: multipart/digest; boundary=D\r\n\r\n";
  // The blank line right after the delimiter leaves the part without headers; inside
  // multipart/digest such a part is a message/rfc822 by default.
  for (int i = 0; i < 1001; ++i) m += "--D\r\n\r\nSubject: entry " + std::to_string(i) + "\r\n\r\nbody\r\n";
  m += "--D--\r\n";
  auto p = parse_message(m);
  ASSERT_TRUE(p);
  EXPECT_EQ(digest_message_parts(**p).size(), 1000u);
  auto c = extract_contents(**p, false);
  ASSERT_TRUE(c.text);
  // Entries count from 0, so entry 999 is the thousandth and last one kept, and entry 1000 is the
  // one dropped.
  EXPECT_NE(c.text->find("Subject: entry 999\n"), std::string::npos);
  EXPECT_EQ(c.text->find("Subject: entry 1000\n"), std::string::npos);
}

TEST(Limits, PartCountIsBounded) {
  std::string m = "Content-Type: multipart/mixed; boundary=P\r\n\r\n";
  for (int i = 0; i < 200; ++i) m += "--P\r\nContent-Type: application/x-y\r\n\r\nz\r\n";
  m += "--P--\r\n";
  ParseLimits limits;
  limits.max_parts = 50;
  auto p = parse_message(m, limits);
  ASSERT_TRUE(p);
  EXPECT_TRUE((*p)->truncated);
  EXPECT_EQ((*p)->parts.size(), 50u);
}

// Wide is not deep: a message of more parts than the reader keeps is
// read up to the bound and marked cut, whatever the leaf parts' headers
// look like; containers past the depth bound are still refused.
TEST(Limits, WideMessagesAreReadUpToThePartBound) {
  const std::vector<std::pair<const char*, std::string>> leaves = {
      {"plain", "Content-Type: text/plain\r\n"},
      {"folded", "Content-Type:\r\n application/x-y;\r\n name=a\r\n"},
      {"upper case", "CONTENT-TYPE: IMAGE/PNG\r\n"},
  };
  for (const auto& [name, header] : leaves) {
    std::string m = "Subject: wide\r\nContent-Type: multipart/mixed; boundary=W\r\n\r\n";
    // One part more than the default bound, which the check below puts at 10000.
    for (int i = 0; i < 10001; ++i) m += "--W\r\n" + header + "\r\np" + std::to_string(i) + "\r\n";
    m += "--W--\r\n";
    auto p = parse_message(m);
    ASSERT_TRUE(p) << name << ": " << p.error().text();
    EXPECT_TRUE((*p)->truncated) << name;
    EXPECT_EQ((*p)->parts.size(), 10000u) << name;
  }
  // A value that may name a container counts, however it is written.
  for (const std::string header : {"Content-Type: (c) multipart/mixed; boundary=W\r\n",
                                   "Content-Type: \"message/rfc822\"\r\n", "Content-Type:\r\n Message/RFC822\r\n"}) {
    std::string m;
    // The lines repeat within a single header block, so nothing is really nested; the refusal
    // comes from counting values that may name a container.
    for (int i = 0; i < 10001; ++i) m += header;
    m += "\r\nbody\r\n";
    auto p = parse_message(m);
    ASSERT_FALSE(p) << header;
    EXPECT_EQ(p.error().detail(), "message trop imbriqué") << header;
  }
}

TEST(Limits, BoundaryThatNeverCloses) {
  std::string m = "Subject: open\r\nContent-Type: multipart/mixed; boundary=NEVER\r\n\r\n--NEVER\r\n"
                  "Content-Type: text/plain\r\n\r\nfirst\r\n--NEVER\r\nContent-Type: application/pdf\r\n\r\n" +
                  std::string(100000, 'x');
  auto p = parse_message(m);
  ASSERT_TRUE(p);
  auto c = extract_contents(**p, false);
  EXPECT_EQ(c.text, "first");
  ASSERT_EQ(c.attachments.size(), 1u);
  // The open part runs to the end of the input, so its 100000 bytes must all be counted.
  EXPECT_GE(c.attachments[0].size, 100000u);
}

TEST(Limits, OneMebibyteHeader) {
  std::string m = "Subject: " + std::string(1 << 20, 's') + "\r\nX-Big: " + std::string(1 << 20, 'x') +
                  "\r\nList-Unsubscribe: <" + std::string(1 << 20, 'u') + ">\r\n\r\nbody";
  auto p = parse_message(m);
  ASSERT_TRUE(p);
  EXPECT_EQ((*p)->subject->size(), 1u << 20);
  auto meta = mail_meta_from_message(**p);
  // The bracketed value has no https or mailto scheme, so there is nothing to offer.
  EXPECT_FALSE(meta.unsubscribe);
  EXPECT_EQ(extract_contents(**p, false).text, "body");
}

TEST(Limits, CopiedBytesAreBounded) {
  // Every nesting level repeats the bytes below it; the budget stops the
  // copies, not the parse.
  std::string m = "Subject: big\r\nContent-Type: application/octet-stream\r\n\r\n" + std::string(200000, 'x');
  // Twenty wrappers around 200000 bytes would mean about 4000000 copied bytes, four times the
  // budget, while the input itself stays little above 200000.
  for (int i = 0; i < 20; ++i) m = "Subject: l\r\nContent-Type: message/rfc822\r\n\r\n" + m;
  ParseLimits limits;
  limits.max_copied_bytes = 1000000;
  auto p = parse_message(m, limits);
  ASSERT_TRUE(p);
  EXPECT_TRUE((*p)->truncated);
  // The same input under default limits is not cut, which ties the flag above to the copy budget
  // and not to the depth of 20.
  auto unbounded = parse_message(m);
  ASSERT_TRUE(unbounded);
  EXPECT_FALSE((*unbounded)->truncated);
}

TEST(Limits, FoldedContentTypesCountTowardsTheDepthBound) {
  std::string m;
  for (int i = 0; i < 10001; ++i) m += "Content-Type :\r\n message/rfc822\r\n\r\n";
  m += "Content-Type: text/plain\r\n\r\ncore\r\n";
  auto p = parse_message(m);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().detail(), "message trop imbriqué");
}

// The readers run on background tasks: parses on several threads at once
// give the same results as one alone.
TEST(Limits, ParsesOnSeveralThreadsAgree) {
  std::string m =
      "Subject: =?iso-8859-1?q?caf=E9?=\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\n"
      "Content-Type: text/plain; charset=windows-1252\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n=93hi=94\r\n"
      "--B\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n--B--\r\n";
  // Computed before the threads start, as the reference they compare with. The temporary parse
  // result lives until this full expression ends, so the message is still there while it is read.
  auto one = extract_contents(**parse_message(m), true);
  std::vector<std::thread> threads;
  // Eight threads may add to this at once; the gtest check waits until they have finished.
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        auto p = parse_message(m);
        if (!p || (*p)->subject != "café" || extract_contents(**p, true).text != one.text) ++mismatches;
      }
    });
  // The threads hold references to m, one and mismatches, so they must be joined before the count
  // is read and the locals go away.
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(one.text, "\xE2\x80\x9Chi\xE2\x80\x9D");
}

TEST(Limits, OversizedInputIsRefused) {
  ParseLimits limits;
  limits.max_bytes = 1000;
  // One byte above the lowered limit.
  auto p = parse_message(std::string(1001, 'a'), limits);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().detail(), "message trop grand");
}

}  // namespace
}  // namespace kelv::core::mail::mime
