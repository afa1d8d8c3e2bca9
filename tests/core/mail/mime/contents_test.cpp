// Reading received messages: bodies, attachments, inline images, TNEF,
// digests, attached messages, and the forwarding view of attachments.
#include "core/mail/mime/contents.h"

#include <gtest/gtest.h>

#include "core/mail/mime/encode.h"
#include "core/mail/mime/forward.h"
#include "core/mail/mime/tnef.h"

namespace kelv::core::mail::mime {
namespace {

std::shared_ptr<const ParsedMessage> parse(const std::string& raw) {
  auto p = parse_message(raw);
  // EXPECT is used because ASSERT needs a function that returns void. A failed parse is reported
  // with the start of the input, and the caller gets null.
  EXPECT_TRUE(p) << raw.substr(0, 80);
  return p ? *p : nullptr;
}

// A multipart/mixed message of the given parts (each: headers, blank line,
// body) with a text body first.
std::string mixed(const std::vector<std::string>& parts, const std::string& text = "Hello") {
  // The CRLF before each "--B" belongs to the delimiter, not to the part, so the text body reads
  // back as "Hello" without a line end. The parts are passed without a final CRLF for the same
  // reason.
  std::string m = "From: a@example.com\r\nTo: b@example.com\r\nSubject: s\r\nMIME-Version: 1.0\r\n"
                  "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\n"
                  "Content-Type: text/plain\r\n\r\n" + text + "\r\n";
  for (const auto& p : parts) m += "--B\r\n" + p + "\r\n";
  return m + "--B--\r\n";
}

// A TNEF container: attachments (title, data) and an optional body.
std::string tnef(const std::vector<std::pair<std::string, std::string>>& files, const std::string& body = {}) {
  auto u32 = [](std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  auto attr = [&](std::uint8_t level, std::uint32_t id, const std::string& data) {
    std::uint16_t sum = 0;
    // The bytes are added as unsigned char: a signed 0x89 would count as a negative number. The
    // sum wraps at 16 bits and is stored low byte first, after the data.
    for (unsigned char c : data) sum = static_cast<std::uint16_t>(sum + c);
    return std::string(1, static_cast<char>(level)) + u32(id) + u32(static_cast<std::uint32_t>(data.size())) + data +
           std::string{static_cast<char>(sum & 0xFF), static_cast<char>(sum >> 8)};
  };
  std::string t = u32(0x223E9F78) + std::string("\x01\x00", 2);
  // An empty `body` writes no body attribute at all, which is not the same as writing an empty
  // one.
  if (!body.empty()) t += attr(1, 0x0002800C, body + std::string(1, '\0'));  // attBody (atpText)
  for (const auto& [name, data] : files) {
    // This attribute opens a new attachment, so it must come before the title and data that belong
    // to it.
    t += attr(2, 0x00069002, std::string(14, '\0'));
    t += attr(2, 0x00018010, name + std::string(1, '\0'));
    t += attr(2, 0x0006800F, data);
  }
  return t;
}

std::string b64_part(const std::string& headers, const std::string& bytes) {
  // `headers` must end with CRLF or be empty, since the encoding header is appended right after it
  // and the blank line follows.
  return headers + "Content-Transfer-Encoding: base64\r\n\r\n" + base64_encode(bytes, 76);
}

TEST(Contents, TextOnlyMessage) {
  auto p = parse("From: a@b.c\r\nSubject: x\r\n\r\nJust text\r\n");
  auto c = extract_contents(*p, false);
  // The text is the whole rest of the message here, with no delimiter after it, so its last CRLF
  // is kept.
  EXPECT_EQ(c.text, "Just text\r\n");
  EXPECT_FALSE(c.html);
  EXPECT_TRUE(c.attachments.empty());
}

TEST(Contents, NamedInlineTextAfterTheBodyIsAnAttachment) {
  auto p = parse(mixed({"Content-Type: text/plain; name=\"notes.txt\"\r\nContent-Disposition: inline; filename=\"notes.txt\"\r\n\r\nfile text",
                        "Content-Type: text/plain\r\n\r\nmore body"}));
  auto c = extract_contents(*p, true);
  // The second plain part has no name, yet it neither joins the text nor becomes an attachment:
  // the first text part is the body, and the named one is listed.
  EXPECT_EQ(c.text, "Hello");
  ASSERT_EQ(c.attachments.size(), 1u);
  EXPECT_EQ(c.attachments[0].name, "notes.txt");
  // A name does not turn the first text part into an attachment; it is still the body.
  auto first = parse("Content-Type: text/plain; name=\"only.txt\"\r\n\r\nbody text");
  EXPECT_EQ(extract_contents(*first, false).text, "body text");
}

TEST(Contents, BodiesFlowedHtmlOnlyAndC1Repair) {
  auto flowed = parse("Content-Type: text/plain; format=Flowed; DelSp=Yes\r\n\r\nsoft \r\nbreak\r\n");
  // The blank at the end of "soft " marks a soft break, and DelSp=Yes removes that blank as well,
  // so the halves join without a space. The unfolded text ends in a bare LF.
  EXPECT_EQ(message_bodies(*flowed).text, "softbreak\n");
  // With no plain part the text is derived from the HTML, with tags removed and entities decoded,
  // while the HTML itself is returned unchanged.
  auto html_only = parse("Content-Type: text/html\r\n\r\n<p>Hi &amp; bye</p>");
  auto b = message_bodies(*html_only);
  EXPECT_EQ(b.text, "Hi & bye");
  EXPECT_EQ(b.html, "<p>Hi &amp; bye</p>");
  // In ISO-8859-1 the bytes 93, 94 and 80 are control characters. They are read as Windows-1252
  // instead, giving the curly quotes and the euro sign.
  auto c1 = parse("Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n=93quoted=94 =80\r\n");
  EXPECT_EQ(message_bodies(*c1).text, "\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x82\xAC\r\n");
}

TEST(Contents, InlineImagesCarryBytesOnlyWithContentId) {
  auto png = std::string("\x89PNG\r\n\x1a\n", 8);
  // The parts differ in what decides whether bytes are carried: an image with a Content-ID, one
  // without, an id on a type that is no image, a type in capitals, and a type without a subtype.
  auto raw = mixed({b64_part("Content-Type: image/png\r\nContent-ID: <logo1>\r\n", png),
                    b64_part("Content-Type: image/png\r\n", png),
                    b64_part("Content-Type: application/pdf\r\nContent-ID: <doc>\r\n", "%PDF"),
                    b64_part("Content-Type: IMAGE/JPEG\r\nContent-ID: <j>\r\n", "jpg"),
                    b64_part("Content-Type: image\r\nContent-ID: <i>\r\n", "x")});
  auto p = parse(raw);
  // With false, bytes are carried only for images that have a Content-ID; with true, as at the end
  // of this test, for each attachment.
  auto cached = extract_contents(*p, false);
  ASSERT_EQ(cached.attachments.size(), 5u);
  EXPECT_EQ(cached.attachments[0].contentId, "logo1");
  EXPECT_EQ(cached.attachments[0].contentBase64, base64_encode(png));
  EXPECT_EQ(cached.attachments[0].size, 8u);
  EXPECT_FALSE(cached.attachments[1].contentBase64);
  EXPECT_FALSE(cached.attachments[2].contentBase64);
  EXPECT_TRUE(cached.attachments[3].contentBase64);
  EXPECT_EQ(cached.attachments[3].mime, "IMAGE/JPEG");
  // The missing subtype is filled in before the record is made.
  EXPECT_EQ(cached.attachments[4].mime, "image/octet-stream");
  // The record itself tests for the prefix "image/", slash included, so a bare "image" carries no
  // bytes.
  EXPECT_FALSE(attachment_record("x", "image", std::string("cid"), "x", false, std::nullopt).contentBase64);
  EXPECT_TRUE(attachment_record("x", "image/", std::string("cid"), "x", false, std::nullopt).contentBase64);
  for (const auto& a : extract_contents(*p, true).attachments) EXPECT_TRUE(a.contentBase64);
}

TEST(Contents, NamesTypesAndContentIdsTable) {
  struct Case {
    std::string headers;
    std::string name, mime;
    std::optional<std::string> cid;
  };
  // The rows check that filename wins over name, that a type without a subtype falls back to
  // application/octet-stream, that doubled angle brackets are stripped from an id, and that an id
  // with nothing inside them counts as absent.
  const Case cases[] = {
      {"X-Nothing: 1\r\n", "attachment", "application/octet-stream", std::nullopt},
      {"Content-Type: application\r\nContent-Disposition: attachment\r\n", "attachment", "application/octet-stream",
       std::nullopt},
      {"Content-Type: application/pdf; name=\"n.pdf\"\r\nContent-Disposition: attachment; filename=\"f.pdf\"\r\n",
       "f.pdf", "application/pdf", std::nullopt},
      {"Content-Type: application/pdf; name=\"n.pdf\"\r\n", "n.pdf", "application/pdf", std::nullopt},
      {"Content-Type: application/x-y\r\nContent-ID:  <<abc>>  \r\n", "attachment", "application/x-y", "abc"},
      {"Content-Type: application/x-y\r\nContent-ID: <>\r\n", "attachment", "application/x-y", std::nullopt},
      {"Content-Type: application/x-y\r\nContent-Disposition: attachment; filename*=utf-8''r%C3%A9sum%C3%A9.pdf\r\n",
       "résumé.pdf", "application/x-y", std::nullopt},
      // Names that would escape a folder are reduced to a safe base name.
      {"Content-Disposition: attachment; filename=\"../../etc/passwd\"\r\n", "passwd", "application/octet-stream",
       std::nullopt},
      {"Content-Disposition: attachment; filename=\"..\"\r\n", "attachment", "application/octet-stream", std::nullopt},
      {"Content-Disposition: attachment; filename=\"C:\\\\x\\\\evil.exe\"\r\n", "evil.exe", "application/octet-stream",
       std::nullopt},
  };
  for (const auto& c : cases) {
    // Each row's headers end in CRLF, so the CRLF added here is the blank line before the body.
    auto p = parse(mixed({c.headers + "\r\nbody"}));
    // The part under test is written after the text part, so it is the last in the message's list
    // of parts.
    const Part& part = p->parts.back();
    auto [name, mime] = part_name_and_mime(part);
    EXPECT_EQ(name, c.name) << c.headers;
    EXPECT_EQ(mime, c.mime) << c.headers;
    EXPECT_EQ(part_content_id(part), c.cid) << c.headers;
  }
}

TEST(Contents, TnefContainersTable) {
  // Two files: listed in place of the container.
  auto two = parse(mixed({b64_part("Content-Type: application/ms-tnef\r\nContent-Disposition: attachment; filename=winmail.dat\r\n",
                                   tnef({{"a.txt", "AAA"}, {"b.pdf", "BBB"}}))}));
  auto c = extract_contents(*two, true);
  ASSERT_EQ(c.attachments.size(), 2u);
  // The container gives way to its files. They carry no type of their own, so it follows from the
  // name: .txt gives text/plain and .pdf gives application/pdf.
  EXPECT_EQ(c.attachments[0].name, "a.txt");
  EXPECT_EQ(c.attachments[0].mime, "text/plain");
  EXPECT_EQ(c.attachments[1].mime, "application/pdf");
  EXPECT_EQ(base64_decode(*c.attachments[1].contentBase64), "BBB");

  // No file but a body: fills an empty text and leaves the list.
  auto body_only = parse(mixed({b64_part("Content-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\" WINMAIL.DAT \"\r\n",
                                         tnef({}, "Body from TNEF"))},
                               " "));
  // The message's own text is a single blank, which counts as empty. The container is recognised
  // by its name alone here, since its type is generic.
  c = extract_contents(*body_only, false);
  EXPECT_EQ(c.text, "Body from TNEF");
  EXPECT_TRUE(c.attachments.empty());

  // A non-empty own text stays; the container stays listed.
  auto kept = parse(mixed({b64_part("Content-Type: application/vnd.ms-tnef\r\n", tnef({}, "ignored"))}, "Own text"));
  c = extract_contents(*kept, false);
  EXPECT_EQ(c.text, "Own text");
  // The container has no files and its body is not used, so it stays listed; dropping it would
  // lose its content without a trace.
  ASSERT_EQ(c.attachments.size(), 1u);

  // Garbage named winmail.dat is an ordinary attachment.
  auto junk = parse(mixed({b64_part("Content-Type: application/ms-tnef\r\n", "not tnef at all")}));
  // Neither the type nor the name is enough: when decoding fails, the part keeps its own entry and
  // its own type.
  c = extract_contents(*junk, false);
  ASSERT_EQ(c.attachments.size(), 1u);
  EXPECT_EQ(c.attachments[0].mime, "application/ms-tnef");

  EXPECT_FALSE(decode_tnef("short"));
  auto truncated = tnef({{"a.txt", std::string(1000, 'x')}});
  // The last attribute has 1000 data bytes and a two-byte checksum, so the cut leaves 502 of the
  // 1000 that its length announces.
  truncated.resize(truncated.size() - 500);
  auto t = decode_tnef(truncated);
  ASSERT_TRUE(t);  // signature present: contents, maybe partial, never a crash
}

std::string digest_of(int n, const std::string& preamble = {}) {
  std::string m = "From: list@example.com\r\nSubject: Digest\r\nMIME-Version: 1.0\r\n"
                  "Content-Type: multipart/mixed; boundary=\"OUT\"\r\n\r\n--OUT\r\nContent-Type: text/plain\r\n\r\n" +
                  preamble + "\r\n--OUT\r\nContent-Type: multipart/digest; boundary=\"D\"\r\n\r\n";
  for (int i = 1; i <= n; ++i) {
    // In a multipart/digest a part without headers is a message, so the blank line right after the
    // delimiter starts one. The second message has a sender name made only of blanks.
    m += "--D\r\n\r\nFrom: " + std::string(i == 2 ? "\"  \" <two@example.com>" : "P" + std::to_string(i) + " <p@example.com>") +
         "\r\nSubject: Topic\r\n " + std::to_string(i) + "\r\nMessage-ID: <m" + std::to_string(i) +
         "@x>\r\nDate: Mon, 07 Jul 2025 09:05:03 +0200\r\n";
    // The third message is itself multipart, with a PDF inside; the others are plain text ending
    // in a line of 30 dashes, the same line that separates digest entries.
    if (i == 3)
      m += "Content-Type: multipart/mixed; boundary=\"I\"\r\n\r\n--I\r\nContent-Type: text/plain\r\n\r\nbody 3\r\n--I\r\n"
           "Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=in3.pdf\r\n\r\nPDF\r\n--I--\r\n";
    else
      m += "\r\nbody " + std::to_string(i) + "\r\n" + std::string(30, '-') + "\r\n";
  }
  return m + "--D--\r\n--OUT--\r\n";
}

TEST(Contents, DigestBecomesTextAndListsInnerAttachments) {
  auto p = parse(digest_of(3));
  auto c = extract_contents(*p, false);
  // Only the file inside the third message is listed; the messages of the digest go into the text
  // and are not attachments.
  ASSERT_EQ(c.attachments.size(), 1u);
  EXPECT_EQ(c.attachments[0].name, "in3.pdf");
  ASSERT_TRUE(c.text);
  const auto& t = *c.text;
  EXPECT_TRUE(t.starts_with(std::string(70, '-') + "\n\n")) << t;
  // The headers come in a fixed order, with Date ahead of Subject although the source has it last.
  // The dash line from the body gets a leading blank, so that it cannot be taken for a separator.
  EXPECT_NE(t.find("From: P1 <p@example.com>\nDate: Mon, 07 Jul 2025 09:05:03 +0200\nSubject: Topic 1\nMessage-ID: <m1@x>\n\nbody 1\n " +
                   std::string(30, '-')),
            std::string::npos)
      << t;
  // The blank display name is dropped and the address stands alone, without angle brackets.
  EXPECT_NE(t.find("From: two@example.com\n"), std::string::npos);
  EXPECT_TRUE(t.ends_with("\n\n" + std::string(30, '-') + "\n\nEnd of Digest\n**************\n"));
  EXPECT_FALSE(c.html);

  auto with_preamble = extract_contents(*parse(digest_of(1, "Today's topics")), false);
  EXPECT_TRUE(with_preamble.text->starts_with("Today's topics\n\n" + std::string(70, '-')));
}

// An empty part ahead of the bodies is passed over: the HTML part after it
// is the message's own HTML, which a digest leaves in place (only an HTML
// list that holds plain text gives way to the digest text).
TEST(Contents, AnEmptyFirstPartLeavesTheHtmlBesideADigest) {
  // The closing "--D--" has no CRLF because mixed() adds one after each part.
  const std::string digest =
      "Content-Type: multipart/digest; boundary=\"D\"\r\n\r\n--D\r\n\r\nFrom: P <p@example.com>\r\n"
      "Subject: Topic\r\n\r\nbody\r\n--D--";
  // The empty string gives mixed() a first text part without content, ahead of the HTML.
  auto p = parse(mixed({"Content-Type: text/html\r\n\r\n<p>Own</p>", digest}, ""));
  ASSERT_TRUE(p);
  auto c = extract_contents(*p, false);
  EXPECT_EQ(c.html, std::optional<std::string>("<p>Own</p>"));
  ASSERT_TRUE(c.text);
  // The text ahead of the digest is derived from the HTML part, since the plain part is empty.
  EXPECT_TRUE(c.text->starts_with("Own\n\n" + std::string(70, '-'))) << *c.text;

  // With plain text in the HTML list the digest text is the only body.
  auto plain = extract_contents(*parse(mixed({digest}, "Intro")), false);
  EXPECT_FALSE(plain.html);
  ASSERT_TRUE(plain.text);
  EXPECT_TRUE(plain.text->starts_with("Intro\n\n" + std::string(70, '-'))) << *plain.text;
}

TEST(Contents, ReferencesTailAndText) {
  std::string refs = "References:";
  for (int i = 0; i < 60; ++i) refs += " <r" + std::to_string(i) + "@x>";
  auto p = parse("From: a@b.c\r\n" + refs + "\r\n\r\nx");
  auto tail = references_tail(*p);
  ASSERT_EQ(tail.size(), 50u);
  // Of r0 to r59 the last 50 are kept, so the oldest left is r10: the recent end of the thread
  // matters more than its start.
  EXPECT_EQ(tail.front(), "<r10@x>");
  auto folded = parse("From: a@b.c\r\nReferences: <a@x>\r\n\t<b@x>\r\n  <c@x>\r\n\r\nx");
  // Each fold, whatever mix of CRLF, tabs and blanks it holds, becomes a single space.
  EXPECT_EQ(folded->references_text(), "<a@x> <b@x> <c@x>");
  // The parsed list holds bare ids, while references_tail() returns them with their angle
  // brackets.
  EXPECT_EQ(folded->references, (std::vector<std::string>{"a@x", "b@x", "c@x"}));
  auto p2 = parse("From: a@b.c\r\nIn-Reply-To: <irt@x>\r\n\r\nx");
  // In-Reply-To stands in only in references_tail(); the references text stays empty, so the two
  // must not be used for each other.
  EXPECT_EQ(p2->references_text(), "");
  EXPECT_EQ(references_tail(*p2), std::vector<std::string>{"<irt@x>"});
}

std::string nest(int levels) {
  // The innermost message is made first and has no attachment; each turn of the loop then wraps
  // the result in one more message, so nest(5) holds levels 0 to 5.
  std::string inner = "From: Level" + std::to_string(levels) + " <l@x>\r\nSubject: level " + std::to_string(levels) +
                      "\r\n\r\ninnermost\r\n";
  for (int i = levels - 1; i >= 0; --i) {
    // Each level needs a boundary of its own: with a shared one, the delimiters of the inner
    // message would end the outer part too early.
    inner = "From: Level" + std::to_string(i) + " <l@x>\r\nTo: t@x, Group: g1@x, g2@x;\r\nSubject: level " +
            std::to_string(i) + "\r\nDate: Mon, 07 Jul 2025 09:05:03 +0000\r\nMIME-Version: 1.0\r\n"
            "Content-Type: multipart/mixed; boundary=\"L" + std::to_string(i) + "\"\r\n\r\n--L" + std::to_string(i) +
            "\r\nContent-Type: text/plain\r\n\r\ntext " + std::to_string(i) + "\r\n--L" + std::to_string(i) +
            "\r\nContent-Type: message/rfc822\r\n\r\n" + inner + "\r\n--L" + std::to_string(i) + "--\r\n";
  }
  return inner;
}

TEST(Contents, AttachedMessagesAreSummarisedThreeLevelsDeep) {
  auto p = parse(nest(5));
  auto c = extract_contents(*p, false);
  ASSERT_EQ(c.attachments.size(), 1u);
  auto m1 = c.attachments[0].message;
  ASSERT_TRUE(m1);
  EXPECT_EQ(m1->subject, "level 1");
  EXPECT_EQ(m1->from->name, "Level1");
  // The group in the To header is flattened: t@x, g1@x and g2@x count as three recipients, and the
  // group name is no entry.
  ASSERT_EQ(m1->to.size(), 3u);
  EXPECT_EQ(m1->to[2].addr, "g2@x");
  EXPECT_EQ(m1->date, 1751879103);
  // The delimiter takes the CRLF, so the text has no line end, unlike the encoded message in the
  // next test.
  EXPECT_EQ(m1->bodyText, "text 1");
  auto m2 = m1->attachments.at(0).message;
  ASSERT_TRUE(m2);
  auto m3 = m2->attachments.at(0).message;
  ASSERT_TRUE(m3);
  EXPECT_EQ(m3->subject, "level 3");
  // Level 4 is still listed as an attachment of level 3, but without a summary, so a deep chain
  // cannot make the result grow without bound.
  EXPECT_FALSE(m3->attachments.at(0).message);
}

TEST(Contents, EncodedAttachedMessageIsParsedFromItsBytes) {
  // The inner message is base64 text in the raw input, so it can be parsed only after the transfer
  // encoding is undone.
  auto p = parse(mixed({b64_part("Content-Type: message/rfc822\r\n", "From: e@x\r\nSubject: encoded inner\r\n\r\nhi\r\n")}));
  auto c = extract_contents(*p, false);
  ASSERT_EQ(c.attachments.size(), 1u);
  ASSERT_TRUE(c.attachments[0].message);
  EXPECT_EQ(c.attachments[0].message->subject, "encoded inner");
  EXPECT_EQ(c.attachments[0].message->bodyText, "hi\r\n");
}

TEST(Contents, MessageTypesOtherThanRfc822AreNotSummarised) {
  auto p = parse(mixed({"Content-Type: message/delivery-status\r\n\r\nReporting-MTA: dns; x\r\n",
                        "Content-Type: message/global\r\n\r\nFrom: g@x\r\nSubject: global\r\n\r\nbody"}));
  auto c = extract_contents(*p, false);
  ASSERT_EQ(c.attachments.size(), 2u);
  // The report stays listed as an attachment, but it is no mail message and gets no summary;
  // message/global is treated like message/rfc822.
  EXPECT_FALSE(c.attachments[0].message);
  ASSERT_TRUE(c.attachments[1].message);
  EXPECT_EQ(c.attachments[1].message->subject, "global");
}

TEST(Forward, ForwardAttachmentsTable) {
  auto raw = mixed({"Content-Type: text/plain; charset=iso-8859-1; name=\"n.txt\"; format=fixed\r\n"
                    "Content-Disposition: attachment; filename=\"f.txt\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\nd=E9j=E0",
                    "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment\r\nContent-Type: application/octet-stream\r\n\r\nAAEC",
                    b64_part("Content-Disposition: attachment\r\n", "plain"),
                    "Content-Type: message/rfc822\r\n\r\nFrom: a@b\r\nSubject: Inner / subject?\r\n\r\nbody",
                    "Content-Type: message/rfc822\r\n\r\nFrom: a@b\r\n\r\nbody"});
  auto p = parse(raw);
  ASSERT_EQ(p->attachments.size(), 5u);
  std::vector<PreparedAttachment> got;
  // The second argument is the position counted from 1. It goes into the fallback name, so the
  // unnamed second part becomes "piece-jointe-2".
  for (std::size_t i = 0; i < 5; ++i) got.push_back(prepared_attachment_of_part(*p->part(p->attachments[i]), i + 1));
  EXPECT_EQ(got[0].name, "f.txt");
  // The data is converted to UTF-8, so the charset must be rewritten with it or a reader would
  // decode the text wrongly. The name parameter is left out, while format is kept.
  EXPECT_EQ(got[0].mime, "text/plain; charset=utf-8; format=fixed");
  EXPECT_EQ(got[0].data, "d\xC3\xA9j\xC3\xA0");
  EXPECT_EQ(got[1].name, "piece-jointe-2");
  EXPECT_EQ(got[2].name, "piece-jointe-3");
  EXPECT_EQ(got[2].mime, "application/octet-stream");
  EXPECT_EQ(got[2].data, "plain");
  // The name is built from the subject: the slash and the question mark go, and the blanks left
  // around them shrink to one. Without a subject the fallback is "message.eml".
  EXPECT_EQ(got[3].name, "Inner subject.eml");
  EXPECT_EQ(got[3].mime, "message/rfc822");
  // An attached message goes as its own bytes (the writer sets its line ends).
  std::string inner = got[3].data;
  // Carriage returns are removed so that the comparison does not depend on the line ends.
  std::erase(inner, '\r');
  EXPECT_EQ(inner, "From: a@b\nSubject: Inner / subject?\n\nbody");
  EXPECT_EQ(got[4].name, "message.eml");

  // Type and subtype are lowercased, and both `name` and the parameter with a star are left out. A
  // value with a blank or a quote is quoted and escaped, while a plain token stays bare.
  ContentType ct{"Application", "X-Thing", {{"name", "n"}, {"q", "a b\"c"}, {"bad*", "x"}, {"ok", "tok"}}};
  EXPECT_EQ(content_type_value(ct, false), "application/x-thing; q=\"a b\\\"c\"; ok=tok");

  // With true the whole message goes as one file, named after its subject and byte for byte equal
  // to the input; with false its own attachments are forwarded one by one.
  auto whole = forward_attachments(raw, true);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].name, "s.eml");
  EXPECT_EQ(whole[0].data, raw);
  EXPECT_EQ(forward_attachments(raw, false).size(), 5u);
}

// A forwarded file keeps only a plain name: the sender's folders, controls
// and a name of dots are never carried into the forward.
TEST(Forward, ForwardedFileNamesAreCleaned) {
  // The path rows keep what follows the last slash or backslash, and decoded controls are removed,
  // so "a", CR, LF, "B", tab, "c.txt" gives "aBc.txt". The doubled backslashes are escapes inside
  // the quoted header value and stand for one each.
  const std::pair<std::string, std::string> cases[] = {
      {"Content-Disposition: attachment; filename=\"../../.ssh/authorized_keys\"", "authorized_keys"},
      {"Content-Disposition: attachment; filename=\"C:\\\\Users\\\\x\\\\run.bat\"", "run.bat"},
      {"Content-Disposition: attachment; filename*=utf-8''a%0D%0AB%09c.txt", "aBc.txt"},
      {"Content-Disposition: attachment; filename=\"..\"", "attachment"},
      {"Content-Type: application/octet-stream; name=\"/tmp/n.bin\"\r\nContent-Disposition: attachment", "n.bin"},
  };
  for (const auto& [header, name] : cases) {
    // These headers have no CRLF at the end, so both the line end and the blank line are added
    // here.
    auto raw = mixed({header + "\r\n\r\nx"});
    auto p = parse(raw);
    ASSERT_EQ(p->attachments.size(), 1u) << header;
    // A name given as ".." becomes "attachment", not the numbered fallback: the number is used
    // only when the part has no name at all.
    EXPECT_EQ(prepared_attachment_of_part(*p->part(p->attachments[0]), 1).name, name) << header;
  }
}

}  // namespace
}  // namespace kelv::core::mail::mime
