// Message details from raw bytes: the outer/inner split of the fields, the
// receipt address, the marks taken from FETCH flags, SVG handling, the
// synthesized HTML rule, and the list collections that read parsed mail.
#include "core/mail/imap/detail.h"

#include <gtest/gtest.h>

#include "core/mail/imap/collections.h"
#include "core/mail/imap/summary.h"
#include "base/text/base64.h"
#include "core/lang/ui_lang.h"

namespace kelv::core::mail::imap {
namespace {

// Each LF gets a CR in front without a look at what precedes it, so the input must use bare LF;
// text that already has CRLF would end up with two CRs.
std::string crlf(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += "\r\n";
    else out.push_back(c);
  }
  return out;
}

// A parse failure is reported here and returned as null, so callers assert on the pointer before
// they read through it.
std::shared_ptr<const mime::ParsedMessage> parsed(std::string_view raw) {
  auto r = mime::parse_message(crlf(raw));
  EXPECT_TRUE(r) << (r ? "" : r.error().text());
  return r ? *r : nullptr;
}

// More structure headers than the parser accepts: a message that cannot be read.
std::string unreadable_message() {
  // The lines already end in CRLF, which is why the callers pass this text on without crlf().
  std::string s;
  for (int i = 0; i < 10001; ++i) s += "Content-Type: multipart/mixed; boundary=b\r\n";
  return s + "\r\nx\r\n";
}

TEST(Detail, ParseFailureIsTheParseErrorOfTheInterfaceLanguage) {
  const std::pair<std::uint8_t, const char*> cases[] = {
      {0, "parse échoué"}, {1, "parse failed"}, {2, "Analyse fehlgeschlagen"}};
  const auto bad = unreadable_message();
  for (const auto& [lang, text] : cases) {
    // The language is set before parsing, because the message is worded when the error is made.
    // From the expected texts, 0 is French, 1 English and 2 German.
    lang::set_ui_lang(lang);
    auto r = parse_email_detail(7, "INBOX", bad, false, false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ErrorKind::Parse);
    EXPECT_EQ(r.error().detail(), text);
    // Only the detail is translated; the "parse: " prefix is the same in all three languages.
    EXPECT_EQ(r.error().text(), std::string("parse: ") + text);
  }
  lang::set_ui_lang(0);
}

TEST(Detail, FieldsOfTheOuterMessage) {
  const std::string raw = crlf(
      "From: =?utf-8?q?Zo=C3=A9?= <zoe@example.org>\n"
      "To: Team: ann@example.org, \"Bob\" <bob@example.org>;, carl@example.org\n"
      "Cc: \"Dora\" <dora@example.org>\n"
      "Subject: caf\xc2\x92s\n"  // U+0092 is the right quote of windows-1252
      "Date: Mon, 30 Jun 2025 09:15:00 +0200\n"
      "Message-ID: <m1@example.org>\n"
      "References: <r1@example.org> <r2@example.org>\n"
      "Disposition-Notification-To: Zoé <zoe@example.org>\n"
      "MIME-Version: 1.0\n"
      "Content-Type: multipart/alternative; boundary=b\n\n"
      "--b\n"
      "Content-Type: text/plain; charset=utf-8\n\n"
      "Bonjour\n"
      "--b\n"
      "Content-Type: text/html; charset=utf-8\n\n"
      "<p>Bonjour</p>\n"
      "--b--\n");
  // The two booleans are the seen and flagged marks. They come from the caller, because raw
  // message bytes carry no IMAP flags.
  auto d = parse_email_detail(42, "INBOX", raw, true, false);
  ASSERT_TRUE(d) << d.error().text();
  EXPECT_EQ(d->uid, 42u);
  EXPECT_EQ(d->folder, "INBOX");
  EXPECT_TRUE(d->seen);
  EXPECT_FALSE(d->flagged);
  EXPECT_FALSE(d->mdnSent);
  ASSERT_TRUE(d->from);
  EXPECT_EQ(d->from->name, "Zoé");
  EXPECT_EQ(d->from->addr, "zoe@example.org");
  // Group members stand in for their group.
  ASSERT_EQ(d->to.size(), 3u);
  EXPECT_EQ(d->to[0].addr, "ann@example.org");
  // The comma inside the group separates members and the semicolon closes it, so ann and bob come
  // from "Team" and carl, who stands after it, follows in header order.
  EXPECT_EQ(d->to[1], (records::EmailAddress{"Bob", "bob@example.org"}));
  EXPECT_EQ(d->to[2].addr, "carl@example.org");
  ASSERT_EQ(d->cc.size(), 1u);
  EXPECT_EQ(d->cc[0].name, "Dora");
  // The header holds U+0092, a control character, as UTF-8. The expected bytes are U+2019, the
  // sign that windows-1252 has at 0x92.
  EXPECT_EQ(d->subject, "caf\xe2\x80\x99s");
  // 09:15 at +0200 is 07:15 UTC on 30 June 2025, which is 1751267700 in Unix seconds. Ignoring the
  // offset would give a value 7200 higher.
  EXPECT_EQ(d->date, 1751267700);
  // Message ids are stored without their angle brackets, here and in the references.
  EXPECT_EQ(d->messageId, "m1@example.org");
  EXPECT_EQ(d->references, (std::vector<std::string>{"r1@example.org", "r2@example.org"}));
  EXPECT_EQ(d->receiptTo, "zoe@example.org");
  ASSERT_TRUE(d->bodyText);
  EXPECT_NE(d->bodyText->find("Bonjour"), std::string::npos);
  ASSERT_TRUE(d->bodyHtml);
  EXPECT_NE(d->bodyHtml->find("<p>Bonjour</p>"), std::string::npos);
  EXPECT_FALSE(d->meta.answered);
  EXPECT_FALSE(d->meta.forwarded);
}

TEST(Detail, CalendarInvitationOfTheMessage) {
  const std::string raw = crlf(
      "From: Ann <ann@example.org>\n"
      "To: bob@example.org\n"
      "Subject: Invitation: Budget review\n"
      "MIME-Version: 1.0\n"
      "Content-Type: multipart/alternative; boundary=b\n\n"
      "--b\n"
      "Content-Type: text/plain; charset=utf-8\n\n"
      "You are invited.\n"
      "--b\n"
      "Content-Type: text/calendar; charset=utf-8; method=REQUEST\n\n"
      "BEGIN:VCALENDAR\n"
      "BEGIN:VEVENT\n"
      "UID:evt-1@example.org\n"
      "SEQUENCE:1\n"
      "DTSTART:20240315T090000Z\n"
      "SUMMARY:Budget review\n"
      "ORGANIZER;CN=Ann:mailto:ann@example.org\n"
      "ATTENDEE;PARTSTAT=NEEDS-ACTION:mailto:bob@example.org\n"
      "END:VEVENT\n"
      "END:VCALENDAR\n"
      "--b--\n");
  auto d = parse_email_detail(5, "INBOX", raw, false, false);
  ASSERT_TRUE(d) << d.error().text();
  // The text/calendar part is one of the alternatives of the body, next to the plain text, and
  // still has to be found and read into its own record.
  ASSERT_TRUE(d->calendar);
  EXPECT_EQ(d->calendar->method, "REQUEST");
  EXPECT_EQ(d->calendar->uid, "evt-1@example.org");
  EXPECT_EQ(d->calendar->sequence, 1u);
  EXPECT_EQ(d->calendar->summary, "Budget review");
  ASSERT_TRUE(d->calendar->start);
  // 20240315T090000Z is 09:00 UTC on 15 March 2024, which is 1710493200. The trailing Z marks UTC,
  // so no time zone data takes part.
  EXPECT_EQ(d->calendar->start->utc, 1710493200);
  ASSERT_TRUE(d->calendar->organizer);
  // The address is expected without the "mailto:" that precedes it in the ORGANIZER line.
  EXPECT_EQ(d->calendar->organizer->email, "ann@example.org");
  ASSERT_EQ(d->calendar->attendees.size(), 1u);
  EXPECT_EQ(d->calendar->attendees[0].partstat, "NEEDS-ACTION");
  // The calendar text itself is kept beside the parsed fields.
  EXPECT_NE(d->calendar->ics.find("UID:evt-1@example.org"), std::string::npos);

  // Ordinary mail has none.
  auto plain = parse_email_detail(6, "INBOX", crlf("From: a@example.org\nSubject: x\n\nHello\n"), false, false);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->calendar);
}

TEST(Detail, BodiesOfTextOnlyAndFlowedMessages) {
  auto text_only = parse_email_detail(1, "INBOX",
                                      crlf("From: a@example.org\nContent-Type: text/plain\n\nJust text\n"), false,
                                      false);
  ASSERT_TRUE(text_only);
  // A message with only a text part must report no HTML, rather than HTML made up from the text.
  EXPECT_FALSE(text_only->bodyHtml);
  EXPECT_TRUE(text_only->attachments.empty());
  auto flowed = parse_email_detail(
      2, "INBOX",
      crlf("From: a@example.org\nContent-Type: text/plain; format=flowed; delsp=yes\n\nJoined \nword\n"), false,
      false);
  ASSERT_TRUE(flowed);
  ASSERT_TRUE(flowed->bodyText);
  // In flowed text a line that ends in a space continues on the next one, and delsp=yes says that
  // this space is to be deleted. "Joined " and "word" therefore join without a gap.
  EXPECT_NE(flowed->bodyText->find("Joinedword"), std::string::npos) << *flowed->bodyText;
}

// The first usable address wins, and a header without one gives nothing. An Auto-Submitted value
// such as auto-replied suppresses the request, so that automatic mail gets no receipt; "No" in
// whatever case and an empty value do not.
TEST(Detail, ReceiptAddress) {
  struct Case {
    const char* headers;
    std::optional<std::string> want;
  } cases[] = {
      {"Disposition-Notification-To: Ann <ann@example.org>\n", "ann@example.org"},
      {"Disposition-Notification-To: ann@example.org, bob@example.org\n", "ann@example.org"},
      {"Disposition-Notification-To: <ann@example.org>\n", "ann@example.org"},
      {"Disposition-Notification-To: nobody\n", std::nullopt},
      {"Disposition-Notification-To: ann @example.org\n", std::nullopt},
      {"Auto-Submitted: auto-replied\nDisposition-Notification-To: ann@example.org\n", std::nullopt},
      {"Auto-Submitted: No\nDisposition-Notification-To: ann@example.org\n", "ann@example.org"},
      {"Auto-Submitted:  \nDisposition-Notification-To: ann@example.org\n", "ann@example.org"},
      {"Subject: none asked\n", std::nullopt},
  };
  for (const auto& c : cases) {
    auto m = parsed(std::string("From: x@example.org\n") + c.headers + "\nbody\n");
    ASSERT_TRUE(m);
    EXPECT_EQ(receipt_to(*m), c.want) << c.headers;
  }
}

TEST(Detail, AddressesOfAHeader) {
  auto m = parsed(
      "To: \"A\x82\" <a@example.org>, undisclosed-recipients:;, b@example.org\n"
      "Cc: Friends: c@example.org;\n\nx\n");
  ASSERT_TRUE(m);
  // The group "undisclosed-recipients" has no members and adds no entry, which leaves two
  // addresses from three list elements.
  auto to = message_addresses(m->to);
  ASSERT_EQ(to.size(), 2u);
  EXPECT_EQ(to[0].name, "A\xe2\x80\x9a");  // U+0082 read as windows-1252's low quote
  EXPECT_EQ(to[1], (records::EmailAddress{std::nullopt, "b@example.org"}));
  auto cc = message_addresses(m->cc);
  ASSERT_EQ(cc.size(), 1u);
  EXPECT_EQ(cc[0].addr, "c@example.org");
  EXPECT_TRUE(message_addresses({}).empty());
}

// The size is that of the raw bytes, not of the base64 text. The content id is what marks the
// attachment as inline for rasterize_inline_svgs.
records::Attachment attachment(std::string mime, std::string_view bytes, std::optional<std::string> cid) {
  records::Attachment a;
  a.name = "a";
  a.mime = std::move(mime);
  a.size = bytes.size();
  a.contentId = std::move(cid);
  a.contentBase64 = base::text::base64_encode(bytes);
  return a;
}

// Three outcomes are told apart: an SVG with a content id is replaced by the bitmap, an SVG
// without one or with a failed conversion keeps its type but loses its content, and other files
// stay as they were.
TEST(Detail, InlineSvgBecomesABitmapOthersLoseTheirContent) {
  const std::string svg = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  const SvgRasterizer ok = [](std::string_view) {
    return std::optional<std::pair<std::string, std::string>>({"image/png", "PNG!"});
  };
  const SvgRasterizer broken = [](std::string_view) { return std::optional<std::pair<std::string, std::string>>(); };
  // SVG is told as the rasteriser tells it: a type naming svg, gzip bytes
  // with an XML type, or an svg start tag at the head of the bytes.
  const std::string gz("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8);
  // The svg tag sits inside the body here, not at the head of the bytes, so the content must not
  // be taken for an SVG even though the attachment has a content id.
  const std::string html = "<html><body><svg/></body></html>";
  struct Case {
    std::string mime;
    std::string bytes;
    std::optional<std::string> cid;
    const SvgRasterizer* r;
    std::string want_mime;
    std::optional<std::string> want_content;
  } cases[] = {
      {"image/svg+xml", svg, "logo@x", &ok, "image/png", "PNG!"},
      {"application/octet-stream", svg, "logo@x", &ok, "image/png", "PNG!"},  // told by its content
      {"text/svg", "not markup", "logo@x", &ok, "image/png", "PNG!"},           // told by its type
      {"application/xml", gz, "logo@x", &ok, "image/png", "PNG!"},              // compressed SVG
      {"text/html", html, "page@x", &ok, "text/html", html},                    // HTML is not SVG
      {"image/svg+xml", svg, std::nullopt, &ok, "image/svg+xml", std::nullopt},
      {"image/svg+xml", svg, "logo@x", &broken, "image/svg+xml", std::nullopt},
  };
  for (const auto& c : cases) {
    std::vector<records::Attachment> list{attachment(c.mime, c.bytes, c.cid)};
    rasterize_inline_svgs(list, *c.r);
    EXPECT_EQ(list[0].mime, c.want_mime);
    std::optional<std::string> content;
    // Decoding happens only if there is content. An attachment whose content was removed thus
    // stays distinct from one whose content is empty.
    if (list[0].contentBase64) content = base::text::base64_decode_padded(*list[0].contentBase64);
    EXPECT_EQ(content, c.want_content) << c.mime;
  }
  // Attached messages first; other files untouched; no content stays none.
  records::Attachment outer = attachment("message/rfc822", "From: a\r\n\r\nx", std::nullopt);
  outer.message.emplace();
  // The SVG is put inside an attached message and has no content id. It loses its content only if
  // the function descends into attached messages.
  outer.message->attachments.push_back(attachment("image/svg+xml", svg, std::nullopt));
  std::vector<records::Attachment> list{outer, attachment("image/png", "\x89PNG", std::nullopt)};
  // A copy of the PNG whose content is then removed stands for a file that arrives without
  // content. Appending an element of the same vector is allowed even when the vector has to grow.
  list.push_back(list[1]);
  list[2].contentBase64.reset();
  auto before = list;
  rasterize_inline_svgs(list, ok);
  EXPECT_FALSE(list[0].message->attachments[0].contentBase64);
  // The attached message's own bytes remain as they were although the parsed list inside it
  // changed.
  EXPECT_EQ(list[0].contentBase64, before[0].contentBase64);
  EXPECT_EQ(list[1], before[1]);
  EXPECT_EQ(list[2], before[2]);
}

// HTML counts as synthesized when it is exactly what synthesized_html gives for the text beside
// it. Without a text there is nothing to compare with, so the third case keeps its HTML although
// it has the synthesized form.
TEST(Detail, SynthesizedHtmlIsDroppedEverywhere) {
  const std::string text = "a < b & \"c\"";
  struct Case {
    std::optional<std::string> text, html;
    bool kept;
  } cases[] = {{text, synthesized_html(text), false},
               {text, "<html><body><p>a &lt; b</p></body></html>", true},
               {std::nullopt, synthesized_html(""), true},
               {text, std::nullopt, false}};
  for (const auto& c : cases) {
    auto t = c.text;
    auto h = c.html;
    std::vector<records::Attachment> none;
    drop_synthesized_html(t, h, none);
    // The case without HTML has none afterwards either, whatever its mark says.
    EXPECT_EQ(h.has_value(), c.kept && c.html.has_value());
    EXPECT_EQ(t, c.text);
  }
  EXPECT_EQ(synthesized_html(text), "<html><body>a &lt; b &amp; &quot;c&quot;</body></html>");
  records::Attachment a;
  a.message.emplace();
  a.message->bodyText = "x";
  a.message->bodyHtml = synthesized_html("x");
  std::vector<records::Attachment> list{a};
  std::optional<std::string> t, h;
  // The outer text and HTML are both absent here. What is checked is that the HTML of a message
  // attached in the list is dropped as well.
  drop_synthesized_html(t, h, list);
  EXPECT_FALSE(list[0].message->bodyHtml);
}

// The empty section name stands for the whole message, as in BODY[]. Without a body no section is
// added, which differs from a section that is present but empty.
FetchItem fetched(std::optional<std::uint32_t> uid, std::vector<std::string> flags, std::optional<std::string> body) {
  FetchItem it;
  it.uid = uid;
  it.has_flags = true;
  it.flags = std::move(flags);
  if (body) it.sections.push_back({"", std::nullopt, std::move(body)});
  return it;
}

TEST(Detail, FetchedItemsGiveDetailsWithTheirMarks) {
  // These bytes contain line feeds. They are base64-encoded before crlf() runs over the message,
  // so the line-end conversion cannot alter the picture.
  const std::string png = "\x89PNG\r\n\x1a\nrest";
  const std::string raw = crlf(
      "From: a@example.org\nSubject: files\nMIME-Version: 1.0\n"
      "Content-Type: multipart/mixed; boundary=m\n\n"
      "--m\nContent-Type: text/plain\n\nSee attached.\n"
      "--m\nContent-Type: image/png\nContent-Disposition: attachment; filename=p.png\n"
      "Content-Transfer-Encoding: base64\n\n" +
      base::text::base64_encode(png) +
      "\n--m\nContent-Type: application/pdf\nContent-Disposition: attachment; filename=d.pdf\n"
      "Content-Transfer-Encoding: base64\n\n" +
      base::text::base64_encode("%PDF-1.4") + "\n--m--\n");
  // Three answers, one of which cannot be read, plus items without UID or body.
  std::vector<FetchItem> items{fetched(3, {"\\Seen", "\\Answered", "$mdnsent", "$FORWARDED"}, raw),
                               fetched(4, {}, unreadable_message()), fetched(5, {"\\Flagged"}, raw),
                               fetched(std::nullopt, {}, raw), fetched(0, {}, raw),
                               fetched(6, {"\\Seen"}, std::nullopt)};
  std::vector<records::MailDetail> got;
  for (const auto& it : items)
    if (auto d = detail_from_fetched("INBOX", it)) got.push_back(std::move(*d));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].uid, 3u);
  EXPECT_TRUE(got[0].seen);
  EXPECT_FALSE(got[0].flagged);
  // The flags were given as "$mdnsent" and "$FORWARDED", so these keywords have to match without
  // regard to case.
  EXPECT_TRUE(got[0].mdnSent);
  EXPECT_TRUE(got[0].meta.answered);
  EXPECT_TRUE(got[0].meta.forwarded);
  EXPECT_EQ(got[1].uid, 5u);
  EXPECT_TRUE(got[1].flagged);
  EXPECT_FALSE(got[1].mdnSent || got[1].meta.answered || got[1].meta.forwarded);
  // For the cache only images carry their content; the reader gets all.
  ASSERT_EQ(got[0].attachments.size(), 2u);
  EXPECT_EQ(got[0].attachments[0].contentBase64, base::text::base64_encode(png));
  // The PDF stays in the list with its place and name, but its content is left out; the same bytes
  // read through parse_email_detail below do carry it.
  EXPECT_FALSE(got[0].attachments[1].contentBase64);
  auto reader = parse_email_detail(3, "INBOX", raw, false, false);
  ASSERT_TRUE(reader);
  ASSERT_EQ(reader->attachments.size(), 2u);
  EXPECT_EQ(reader->attachments[1].contentBase64, base::text::base64_encode("%PDF-1.4"));
  EXPECT_EQ(reader->attachments[1].name, "d.pdf");
}

// The reader decrypts the attachment the security record names by its place
// in the detail's attachment list, so that place must be counted in that
// list, whatever a digest or another expanded part before it adds or takes.
TEST(Detail, EncryptedPayloadIsNamedByItsPlaceInTheAttachmentList) {
  // In a multipart/digest a part without a Content-Type is a message by default. The empty line
  // straight after "--D" ends the part's own headers, and the From line begins the inner message.
  const std::string digest_of_plain_message =
      "Content-Type: multipart/digest; boundary=\"D\"\n\n"
      "--D\n\n"
      "From: c@example.org\nSubject: inner\n\nhello\n"
      "--D--\n";
  const std::string digest_of_message_with_files =
      "Content-Type: multipart/digest; boundary=\"D\"\n\n"
      "--D\n\n"
      "From: c@example.org\nSubject: inner\nContent-Type: multipart/mixed; boundary=\"M\"\n\n"
      "--M\nContent-Type: text/plain\n\nhello\n"
      "--M\nContent-Type: text/plain\nContent-Disposition: attachment; filename=\"one.txt\"\n\n1\n"
      "--M\nContent-Type: text/plain\nContent-Disposition: attachment; filename=\"two.txt\"\n\n2\n"
      "--M--\n"
      "--D--\n";
  struct Case {
    const char* what;
    std::string before;  // parts ahead of the version part, each ending in a line break
  } cases[] = {
      {"nothing ahead", ""},
      {"a digest whose message lists no file", digest_of_plain_message},
      {"a digest whose message lists two files", digest_of_message_with_files},
  };
  for (const auto& c : cases) {
    // The text is built with bare LF and converted once, when it is parsed. Converting a piece
    // earlier would double its CRs.
    std::string raw =
        "From: a@example.org\nTo: b@example.org\nSubject: s\nMIME-Version: 1.0\n"
        "Content-Type: multipart/encrypted; protocol=\"application/pgp-encrypted\"; boundary=\"E\"\n\n";
    // The extra part goes ahead of the version part and so shifts the places of what follows it,
    // depending on how many entries the digest adds to the attachment list.
    if (!c.before.empty()) raw += "--E\n" + c.before;
    raw +=
        "--E\nContent-Type: application/pgp-encrypted\n\nVersion: 1\n\n"
        "--E\nContent-Type: application/octet-stream; name=\"encrypted.asc\"\n"
        "Content-Disposition: inline; filename=\"encrypted.asc\"\n\n"
        "-----BEGIN PGP MESSAGE-----\n\nwV4DAAAAAAAAAAASAQdAbm90IGEgcmVhbCBrZXk=\n-----END PGP MESSAGE-----\n"
        "--E--\n";
    auto d = parse_email_detail(9, "INBOX", crlf(raw), false, false);
    ASSERT_TRUE(d) << c.what;
    ASSERT_TRUE(d->security.encryption) << c.what;
    const auto at = d->security.encryption->payloadAttachment;
    ASSERT_TRUE(at) << c.what;
    // The place is checked against the list's size before it is used as an index, so a miscounted
    // payload fails the test instead of reading past the end.
    ASSERT_LT(*at, d->attachments.size()) << c.what;
    EXPECT_EQ(d->attachments[*at].name, "encrypted.asc") << c.what;
  }
}

TEST(Detail, TargetOfAnAccount) {
  records::Account a;
  a.email = "ann@example.org";
  a.imapHost = "imap.example.org";
  a.imapPort = 143;
  a.imapSecurity = records::Security::Starttls;
  auto t = imap_target_of(a);
  EXPECT_EQ(t.host, "imap.example.org");
  EXPECT_EQ(t.port, 143);
  // The security setting becomes a lower-case word in the target, and the account's address serves
  // as the login name. No certificate is pinned for an account that names none.
  EXPECT_EQ(t.security, "starttls");
  EXPECT_EQ(t.user, "ann@example.org");
  EXPECT_FALSE(t.pinned_cert_sha256);
}

// The section name is the one the server gives in answer to a request for the Content-Type field
// alone. Leaving out the header models an answer that came without that section.
FetchItem with_header(std::optional<std::uint32_t> uid, std::optional<std::string> header) {
  FetchItem it;
  it.uid = uid;
  if (header) it.sections.push_back({"HEADER.FIELDS (CONTENT-TYPE)", std::nullopt, crlf(*header)});
  return it;
}

TEST(Collections, MultipartUids) {
  std::vector<FetchItem> items{
      with_header(1, "Content-Type: multipart/mixed; boundary=x\n\n"),
      with_header(2, "Content-Type: text/plain\n\n"),
      with_header(3, "Content-Type: multipart/report; report-type=delivery-status; boundary=x\n\n"),
      with_header(4, "Content-Type: multipart/report; report-type=disposition-notification; boundary=x\n\n"),
      with_header(std::nullopt, "Content-Type: multipart/mixed; boundary=x\n\n"),
      with_header(6, std::nullopt),
      with_header(7, "Content-Type: Multipart/Alternative; boundary=x\n\n"),
  };
  // Of the seven items 1 and 7 remain. Delivery reports and read receipts are left out although
  // they are multipart, an item without a UID cannot be named, and the type is compared without
  // regard to case.
  EXPECT_EQ(multipart_uids(items), (std::vector<std::uint32_t>{1, 7}));
  EXPECT_TRUE(multipart_uids({}).empty());
}

// A bounce is recognised either by its report type or, in plain text, by a sender and subject like
// those of the third row. The last row has such a subject but an ordinary sender and no header
// section, and gets no kind.
TEST(Summary, KindOfAListRow) {
  struct Case {
    const char* header;  // nullptr: no header section
    const char* from;
    const char* subject;
    bool reaction_part;
    std::optional<std::string> want;
  } cases[] = {
      {"Content-Type: multipart/report; report-type=disposition-notification; boundary=x\n\n", "a@x.org", "Read",
       false, "receipt"},
      {"Content-Type: multipart/report; report-type=delivery-status; boundary=x\n\n", "a@x.org", "Hi", false, "dsn"},
      {"Content-Type: text/plain\n\n", "MAILER-DAEMON@x.org", "Undelivered Mail Returned to Sender", false, "dsn"},
      {"Content-Type: multipart/mixed; boundary=x\n\n", "a@x.org", "Hi", true, "reaction"},
      {"Content-Type: text/plain\nAuto-Submitted: auto-replied\n\n", "a@x.org", "Hi", false, "autoreply"},
      {"Content-Type: text/plain\n\n", "a@x.org", "Hi", false, std::nullopt},
      {nullptr, "a@x.org", "Undelivered Mail Returned to Sender", false, std::nullopt},
  };
  for (const auto& c : cases) {
    FetchItem it = with_header(1, c.header ? std::optional<std::string>(c.header) : std::nullopt);
    const std::string from = c.from;
    const auto at = from.find('@');
    Envelope env;
    env.subject = c.subject;
    // An IMAP envelope carries the part before the @ and the host as separate fields, so the
    // address is split here to look like a server's answer.
    env.from.push_back(Address{std::nullopt, std::nullopt, from.substr(0, at), from.substr(at + 1)});
    it.envelope = env;
    if (c.reaction_part) {
      BodyStructure root;
      root.type = "MULTIPART";
      root.subtype = "MIXED";
      BodyStructure part;
      part.type = "TEXT";
      part.subtype = "PLAIN";
      // The reaction is marked by the disposition of a child part, so the body structure is
      // needed; the header section of that row says no more than multipart/mixed.
      part.disposition = Disposition{"reaction", {}};
      root.children.push_back(part);
      it.body_structure = root;
    }
    EXPECT_EQ(message_kind(it, std::string(c.from), std::string(c.subject)), c.want) << (c.header ? c.header : "-");
    // The same item goes through the summary, which has to take sender and subject from the
    // envelope. Both ways must give the same kind.
    EXPECT_EQ(summary_from_fetch("INBOX", it).kind, c.want);
  }
}

}  // namespace
}  // namespace kelv::core::mail::imap
