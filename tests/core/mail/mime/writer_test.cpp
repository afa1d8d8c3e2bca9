// The outgoing writer: structure, headers, encodings, failures, and the
// differential read-back by GMime and by Python's email package.
#include "core/mail/mime/writer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <random>
#include <set>

#include "core/mail/mime/address.h"
#include "core/mail/mime/contents.h"
#include "core/mail/mime/encode.h"
#include "core/mail/mime/parsed.h"
#include "base/text/flowed.h"
#include "core/mail/mime/date.h"
#include "core/mail/mime/test_util.h"
#include "core/lang/ui_lang.h"
#include "support/temp_dir.h"

namespace kelv::core::mail::mime {
namespace {

using kelv::test::TempDir;
using namespace kelv::test::mime;

// The address is fixed, and several tests rely on its domain, example.org, in the ids and
// envelopes they expect.
Account account(std::optional<std::string> name = std::nullopt) { return make_account("me@example.org", std::move(name)); }

// A file attachment: the bytes are written to a file of the folder.
NewAttachment file(const TempDir& dir, const std::string& name, const std::string& mime, const std::string& bytes) {
  // The counter gives each call its own file, f1, f2 and so on, so attachments written to one
  // folder never overwrite each other. The display name stays out of the path, which lets tests
  // use names with quotes, semicolons or 120 letters.
  static int n = 0;
  auto path = dir / ("f" + std::to_string(++n));
  write_file(path, bytes);
  return {name, mime, path.string()};
}

// The smallest message the tests build on: one recipient, a subject and a text body. Tests change
// the fields they care about before building.
NewEmail simple(std::string body = "Hello") {
  NewEmail m;
  m.to = {"you@example.com"};
  m.subject = "Hi";
  m.bodyText = std::move(body);
  return m;
}

// Builds with a fixed Message-ID so that tests can compare it. A refused message is recorded as a
// failure and an empty BuiltMessage comes back, so the calling test runs on; tests that expect a
// refusal call build_outgoing_message themselves.
BuiltMessage build(const NewEmail& m, const OutgoingOptions* o = nullptr, const Account& a = account()) {
  auto r = build_outgoing_message(a, m, o, {}, std::string("<id1@example.org>"));
  EXPECT_TRUE(r) << (r ? "" : r.error().text());
  return r ? *r : BuiltMessage{};
}

// A v4 UUID in lower-case hex: 8-4-4-4-12 with hyphens or 32 plain
// digits; version nibble 4, variant 8, 9, a or b.
bool is_uuid_v4_text(std::string_view t, bool hyphens = true) {
  // 36 is the 32 digits plus four hyphens. Checking the length first also keeps the fixed indexes
  // used below within the text.
  if (t.size() != (hyphens ? 36u : 32u)) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    bool dash = hyphens && (i == 8 || i == 13 || i == 18 || i == 23);
    // With hyphens, places 8, 13, 18 and 23 must hold one; every other place must hold a
    // lower-case hex digit, so capitals are refused.
    if (dash ? t[i] != '-' : std::string_view("0123456789abcdef").find(t[i]) == std::string_view::npos) return false;
  }
  // Without hyphens the version digit is at 12 and the variant at 16. With them, two hyphens come
  // before the version and three before the variant, hence 14 and 19 in the last line.
  if (!hyphens) return t[12] == '4' && std::string_view("89ab").find(t[16]) != std::string_view::npos;
  return t[14] == '4' && std::string_view("89ab").find(t[19]) != std::string_view::npos;
}

// Gives null after recording a failure when the bytes do not parse, so callers assert the pointer
// before they use it.
std::shared_ptr<const ParsedMessage> reparse(const BuiltMessage& b) {
  auto p = parse_message(b.bytes);
  EXPECT_TRUE(p);
  return p ? *p : nullptr;
}

// Top-level header names in order.
std::vector<std::string> header_names(const std::string& bytes) {
  std::vector<std::string> out;
  for (const auto& l : crlf_lines(bytes)) {
    // The first empty line ends the header block. Without this stop, body lines and the headers of
    // inner parts would be listed too.
    if (l.empty()) break;
    // A line that opens with a space or a tab continues the folded header above it and has no name
    // of its own.
    if (l[0] == ' ' || l[0] == '\t') continue;
    out.push_back(l.substr(0, l.find(':')));
  }
  return out;
}

TEST(Writer, PlainMessageIsMixedInMixedWithFlowedTextAndUtcDate) {
  auto b = build(simple());
  auto p = reparse(b);
  ASSERT_TRUE(p);
  // The parts are numbered from the outside in: 0 is the outer multipart, 1 the inner one, 2 the
  // text. Other tests reach attachments by such numbers through part().
  ASSERT_GE(p->parts.size(), 3u);
  EXPECT_TRUE(p->parts[0].content_type->is("multipart", "mixed"));
  EXPECT_TRUE(p->parts[1].content_type->is("multipart", "mixed"));
  EXPECT_TRUE(p->parts[2].content_type->is("text", "plain"));
  EXPECT_EQ(*p->parts[2].content_type->param("format"), "flowed");
  EXPECT_EQ(*p->parts[2].content_type->param("charset"), "utf-8");
  EXPECT_EQ(p->parts[2].body, "Hello");
  EXPECT_EQ(b.header("MIME-Version"), "1.0");
  auto date = b.header("Date");
  // 31 is the length with a weekday and a two-digit day, as in "Mon, 01 Jan 2024 00:00:00 +0000":
  // 5 for the weekday, 12 for the date, 9 for the time, 5 for the zone.
  ASSERT_EQ(date.size(), 31u) << date;
  EXPECT_TRUE(date.ends_with(" +0000"));
  auto parsed = parse_rfc5322_date(date);
  ASSERT_TRUE(parsed);
  // Parsing the date and formatting the result again must give the same text, which also proves
  // that the weekday agrees with the day.
  EXPECT_EQ(format_date_utc(parsed->unix_seconds), date);
  // The whole list is compared, so a header written without a value to carry, such as an empty Cc,
  // would fail here.
  EXPECT_EQ(header_names(b.bytes),
            (std::vector<std::string>{"From", "Subject", "Message-ID", "To", "MIME-Version", "Date", "Content-Type"}));
}

TEST(Writer, HeaderOrderWithEveryOptionalHeader) {
  auto m = simple();
  m.cc = {"c@example.com"};
  // Bcc is set but is missing from the expected list below: it must leave no header behind.
  m.bcc = {"b@example.com"};
  // Only inReplyTo is set, yet References is expected too, because the parent's id is put there as
  // well.
  m.inReplyTo = "<p@x>";
  m.requestReadReceipt = true;
  OutgoingOptions o;
  o.reply_to = "list@example.com";
  // Extra headers keep the order given here and stand between Reply-To and To.
  o.extra_headers = {{"List-Unsubscribe", "<mailto:u@example.com>"}, {"Precedence", "bulk"}};
  auto b = build(m, &o);
  EXPECT_EQ(header_names(b.bytes),
            (std::vector<std::string>{"From", "Subject", "Message-ID", "Reply-To", "List-Unsubscribe", "Precedence", "To",
                                      "Cc", "In-Reply-To", "References", "Disposition-Notification-To",
                                      "MIME-Version", "Date", "Content-Type"}));
  EXPECT_EQ(b.header("Disposition-Notification-To"), "<me@example.org>");
}

TEST(Writer, InReplyToAndReferencesTable) {
  struct Case {
    std::optional<std::string> irt;
    std::vector<std::string> refs;
    std::string want_irt, want_refs;
  };
  // Ids are trimmed and end up in one pair of brackets: "  <<abc@x>> " becomes "<abc@x>". The
  // parent's id closes References unless it is already there, and blank entries such as "<>" are
  // dropped. Without a usable parent id, References stays empty even when other references were
  // given.
  const Case cases[] = {
      {"  <<abc@x>> ", {}, "<abc@x>", "<abc@x>"},
      {"<abc@x>", {"abc@x"}, "<abc@x>", "<abc@x>"},
      {"<abc@x>", {"<other@y>"}, "<abc@x>", "<other@y> <abc@x>"},
      {"<abc@x>", {"  ", "<>", "first@z"}, "<abc@x>", "<first@z> <abc@x>"},
      {"<> ", {"other@y"}, "", ""},
      {"   ", {"other@y"}, "", ""},
      {std::nullopt, {"other@y"}, "", ""},
      // Line breaks inside ids never reach a header.
      {"<abc@x>\r\nBcc: evil@x", {}, "", ""},
      {"<abc@x>", {"ok@y", "bad@y>\r\nX-Injected: 1"}, "<abc@x>", "<ok@y> <abc@x>"},
  };
  for (const auto& c : cases) {
    auto m = simple();
    m.inReplyTo = c.irt;
    m.references = c.refs;
    auto b = build(m);
    EXPECT_EQ(b.header("In-Reply-To"), c.want_irt) << c.irt.value_or("(none)");
    EXPECT_EQ(b.header("References"), c.want_refs) << c.irt.value_or("(none)");
    EXPECT_EQ(b.bytes.find("X-Injected"), std::string::npos);
    // The search includes the line break before the name, so it looks for a real header line and
    // not for the letters in the middle of one.
    EXPECT_EQ(b.bytes.find("\r\nBcc:"), std::string::npos);
  }
}

TEST(Writer, HeaderLinesFoldWithin76Columns) {
  auto m = simple();
  // The accents and the long dash force encoded words, and the length forces several of them, so
  // both the folding and the joining on reading are put to work.
  m.subject = "Réunion trimestrielle : budget, planning et questions diverses — à lire avant jeudi, merci";
  m.to = {"Zoë Ünal <zoe@example.com>", "\"Doe, John\" <john@example.com>", "Jane Doe <jane@example.com>",
          "x@example.com", "Émile Ça <emile@example.com>"};
  m.inReplyTo = "<a-rather-long-message-id-1234567890@mail.example.com>";
  m.references = {"<first-message-id-1234567890@mail.example.com>", "<second-message-id-1234567890@mail.example.com>"};
  auto b = build(m, nullptr, account("Jöhn Sénder with a fairly long display name, indeed"));
  for (const auto& l : crlf_lines(b.bytes)) {
    // Only the top-level header block is measured; the body is under the wider limit tested in
    // NoLineOver998Octets. The lines come without their CR LF, so 76 counts the visible columns.
    if (l.empty()) break;
    EXPECT_LE(l.size(), 76u) << l;
  }
  auto p = reparse(b);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->subject, m.subject);
  // "Doe, John" holds a comma inside quotes. Five mailboxes show that it was not split in two
  // while the long list was folded.
  EXPECT_EQ(p->to.size(), 5u);
}

TEST(Writer, BccReachesOnlyTheEnvelope) {
  auto m = simple();
  m.to = {"a@example.com"};
  m.cc = {"Cee <c@example.com>"};
  m.bcc = {"Hidden <hidden@example.net>"};
  auto b = build(m);
  EXPECT_EQ(b.envelope.from, "me@example.org");
  // The envelope lists bare addresses without display names, first To, then Cc, then Bcc.
  EXPECT_EQ(b.envelope.to, (std::vector<std::string>{"a@example.com", "c@example.com", "hidden@example.net"}));
  EXPECT_EQ(b.bytes.find("hidden@example.net"), std::string::npos);
  // No Bcc field in any header (the letters alone may turn up in a random
  // boundary or Message-ID).
  for (const auto& l : crlf_lines(b.bytes)) {
    // substr copes with lines shorter than four characters, and an empty line gives an empty name.
    // Body lines are checked along with the headers.
    std::string name = l.substr(0, 4);
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which bytes above 127 have where char is signed.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_NE(name, "bcc:") << l;
  }

  // A Bcc entry naming an address already reached adds no recipient; the To
  // and Cc entries stay as written, repeats included.
  m.to = {"a@example.com", "A@EXAMPLE.COM"};
  m.bcc = {"Again <A@Example.com>", "hidden@example.net", "Hidden <HIDDEN@example.net>", "c@example.com"};
  EXPECT_EQ(build(m).envelope.to,
            (std::vector<std::string>{"a@example.com", "A@EXAMPLE.COM", "c@example.com", "hidden@example.net"}));
}

TEST(Writer, FailuresTable) {
  // Error texts follow the interface language, which is shared by the whole process. It is set to
  // English for the texts below and put back to 0 at the end.
  lang::set_ui_lang(1);
  struct Case {
    std::string account_email;
    std::vector<std::string> to;
    std::string want;
    ErrorKind kind;
  };
  // The kind tells where the build stopped: Smtp for an envelope without recipients, Invalid for
  // the account's own address, Message for a typed recipient. One bad recipient refuses the whole
  // message, even after a good one.
  const Case cases[] = {
      {"me@example.org", {}, "missing destination address, invalid envelope", ErrorKind::Smtp},
      {"no-at-sign", {"a@b.c"}, "Missing domain or user", ErrorKind::Invalid},
      {"me@example.org", {"Name <a@b.c"}, "Unbalanced angle bracket", ErrorKind::Message},
      {"me@example.org", {"a b@c.d"}, "Invalid email user", ErrorKind::Message},
      {"me@example.org", {"a@-bad-.d"}, "Invalid email domain", ErrorKind::Message},
      {"me@example.org", {"a@b.c\r\nBcc: x@y.z"}, "Invalid input", ErrorKind::Message},
      {"me@example.org", {"ok@b.c", "@b.c"}, "Missing domain or user", ErrorKind::Message},
      // A recipient without an at-sign is refused by the address reader
      // before the builder sees it.
      {"me@example.org", {"ok@b.c", "nobody.example.org"}, "Missing domain or user", ErrorKind::Message},
  };
  for (const auto& c : cases) {
    auto m = simple();
    m.to = c.to;
    auto r = build_outgoing_message(make_account(c.account_email), m, nullptr, {}, std::string("<i@x>"));
    ASSERT_FALSE(r) << c.want;
    EXPECT_EQ(r.error().kind, c.kind) << c.want;
    EXPECT_EQ(r.error().detail(), c.want);
    // detail() is the bare text, and text() puts the prefix of the kind in front of it, so the two
    // are checked separately.
    EXPECT_EQ(r.error().text(), std::string(CoreError::prefix(c.kind)) + c.want);
  }
  lang::set_ui_lang(0);
}

TEST(Writer, ExtraHeaderWithLineBreakIsRefusedInEveryLanguage) {
  // The numbers select French, English and German, in that order.
  const std::pair<std::uint8_t, std::string> cases[] = {{0, "en-tête X-Test invalide"},
                                                        {1, "invalid header X-Test"},
                                                        {2, "ungültiger Header X-Test"}};
  for (const auto& [lang, text] : cases) {
    lang::set_ui_lang(lang);
    OutgoingOptions o;
    o.extra_headers = {{"X-Test", "value\r\nBcc: injected@evil.example"}};
    auto r = build_outgoing_message(account(), simple(), &o, {}, std::string("<i@x>"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ErrorKind::Invalid);
    // The whole text is compared: it names the header but does not repeat the refused value.
    EXPECT_EQ(r.error().detail(), text);
  }
  lang::set_ui_lang(0);
}

// Unlike an extra header, a subject or a display name with a line break is accepted; the break has
// to be carried inside the encoded text. The samples use CR LF in the subject and the recipient's
// name, and a lone LF in the sender's name.
TEST(Writer, LineBreaksInSubjectAndNamesAreEncodedNeverInjected) {
  auto m = simple();
  m.subject = "Hello\r\nBcc: injected@evil.example";
  m.to = {"\"Eve\r\nX-Injected: 1\" <e@example.com>"};
  auto b = build(m, nullptr, account("Me\nX-Injected: 2"));
  for (const auto& l : crlf_lines(b.bytes)) {
    EXPECT_FALSE(l.starts_with("Bcc:")) << l;
    EXPECT_FALSE(l.starts_with("X-Injected")) << l;
  }
  auto p = reparse(b);
  ASSERT_TRUE(p && p->subject);
  // The subject must come back with its line break, so removing the break would not pass either.
  EXPECT_EQ(*p->subject, m.subject);
}

TEST(Writer, DisplayNameTable) {
  struct Case {
    std::optional<std::string> name;
    std::string want_from;
  };
  // A missing, empty or blank name leaves the bare address. Edge spaces, commas and quotes need a
  // quoted string, where inner quotes get a backslash. The spaces of " Jane " are kept, not
  // trimmed.
  const Case cases[] = {
      {std::nullopt, "me@example.org"},
      {"", "me@example.org"},
      {"   ", "me@example.org"},
      {"Jane Doe", "Jane Doe <me@example.org>"},
      {" Jane ", "\" Jane \" <me@example.org>"},
      {"Doe, John", "\"Doe, John\" <me@example.org>"},
      {"Say \"hi\"", "\"Say \\\"hi\\\"\" <me@example.org>"},
  };
  for (const auto& c : cases) {
    auto b = build(simple(), nullptr, account(c.name));
    EXPECT_EQ(b.header("From"), c.want_from);
  }
  OutgoingOptions o;
  // The sender name of the options takes precedence over the account's own display name, "Me".
  o.sender_name = "Newsletter";
  EXPECT_EQ(build(simple(), &o, account("Me")).header("From"), "Newsletter <me@example.org>");
}

TEST(Writer, AttachmentTypesAndReadFailures) {
  TempDir dir;
  // The length is given because the data starts with a NUL; without it the string would end there
  // and the file would be empty.
  write_file(dir / "a.bin", std::string("\x00\x01\xff", 3));
  auto m = simple();
  // Both entries use the same file, so only the declared types differ. Text that is no type falls
  // back to application/octet-stream, and a parameter after the type does not end up in the MIME
  // type read back.
  m.attachments = {{"a.bin", "not a type", (dir / "a.bin").string()},
                   {"b.pdf", "application/pdf; name=\"b.pdf\"", (dir / "a.bin").string()}};
  auto p = reparse(build(m));
  ASSERT_TRUE(p);
  ASSERT_EQ(p->attachments.size(), 2u);
  // attachments holds part numbers, not parts; part() turns each number into the part it stands
  // for.
  auto [n0, t0] = part_name_and_mime(*p->part(p->attachments[0]));
  auto [n1, t1] = part_name_and_mime(*p->part(p->attachments[1]));
  EXPECT_EQ(t0, "application/octet-stream");
  EXPECT_EQ(t1, "application/pdf");
  EXPECT_EQ(n0, "a.bin");

  const std::pair<std::uint8_t, std::string> langs[] = {{0, "lecture pièce jointe "},
                                                        {1, "reading attachment "},
                                                        {2, "Anhang "}};
  for (const auto& [lang, prefix] : langs) {
    lang::set_ui_lang(lang);
    auto bad = simple();
    bad.attachments = {{"x", "text/plain", (dir / "missing").string()}};
    auto r = build_outgoing_message(account(), bad, nullptr, {}, std::string("<i@x>"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ErrorKind::Invalid);
    // Only the start is compared, the localized words and the path, because the reason that may
    // follow is not fixed by this test.
    EXPECT_TRUE(r.error().detail().starts_with(prefix + (dir / "missing").string())) << r.error().detail();
  }
  // The files are read before the envelope is formed: with no recipient and
  // a missing file, the file is what the user is told about.
  lang::set_ui_lang(1);
  auto both = simple();
  // Two errors are set up at once, no recipient and an unreadable file. The kind shows which was
  // found first: Invalid for the file, where the empty envelope would give Smtp.
  both.to.clear();
  both.attachments = {{"x", "text/plain", (dir / "missing").string()}};
  auto r = build_outgoing_message(account(), both, nullptr, {}, std::string("<i@x>"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Invalid) << r.error().detail();
  EXPECT_TRUE(r.error().detail().starts_with("reading attachment ")) << r.error().detail();
  lang::set_ui_lang(0);
}

TEST(Writer, MessagesFromOutsideNeverReadLocalPaths) {
  auto m = simple();
  m.attachments = {{"passwd", "text/plain", "/etc/passwd"}};
  // FileAccess::None makes any attachment given by path an error of kind Invalid. The message is
  // refused as a whole and not sent on without the file.
  auto r = build_outgoing_message(account(), m, nullptr, {}, std::string("<i@x>"), FileAccess::None);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Invalid);
  // The path entry has to go before the second build, since it would refuse that one too. Contents
  // handed over in memory are still accepted under FileAccess::None.
  m.attachments.clear();
  auto ok = build_outgoing_with_id(account(), m, {{"up.txt", "text/plain", "uploaded"}}, FileAccess::None);
  ASSERT_TRUE(ok);
  auto p = parse_message(ok->bytes);
  ASSERT_TRUE(p && (*p)->attachments.size() == 1);
  EXPECT_EQ((*p)->part((*p)->attachments[0])->body, "uploaded");
}

TEST(Writer, TwoMessagesShareNoBoundaryAndNoMessageId) {
  auto a = generate_message_id(account(), simple(), nullptr, {});
  auto b = generate_message_id(account(), simple(), nullptr, {});
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->message_id, b->message_id);
  auto boundaries = [](const std::string& s) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while ((pos = s.find("boundary=\"", pos)) != std::string::npos) {
      // 10 is the length of boundary=" and 40 the length expected of a boundary. If one were
      // shorter, its closing quote would fall into the piece and fail the letters-and-digits check
      // below.
      out.push_back(s.substr(pos + 10, 40));
      // Steps past the match just found; otherwise find would return the same place for ever.
      pos += 10;
    }
    return out;
  };
  auto ba = boundaries(a->bytes), bb = boundaries(b->bytes);
  // One boundary belongs to the outer multipart and one to the inner. They must differ, or a
  // reader could not tell which of the two a delimiter line ends.
  ASSERT_EQ(ba.size(), 2u);
  EXPECT_NE(ba[0], ba[1]);
  for (const auto& x : ba) {
    EXPECT_EQ(x.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos);
    for (const auto& y : bb) EXPECT_NE(x, y);
  }
  // A sent message's id is "<" + 32 plain hex digits of a v4 UUID + "@" +
  // the account's domain + ">", with no hyphens.
  for (const auto* built : {&*a, &*b}) {
    const auto& id = built->message_id;
    // The sum is "<", 32 digits, "@", the 11 letters and dot of example.org, and ">": 46 in all.
    // The "@" is therefore at index 33, where the next check starts.
    ASSERT_EQ(id.size(), 1 + 32 + 1 + 11 + 1) << id;
    EXPECT_EQ(id.substr(33), "@example.org>");
    EXPECT_TRUE(is_uuid_v4_text(id.substr(1, 32), false)) << id;
    // The id must stand on the header's own line, unfolded, and be the same text that the caller
    // is given.
    EXPECT_NE(built->bytes.find("Message-ID: " + id + "\r\n"), std::string::npos);
  }
}

TEST(Writer, BuildWithIdCopiesEnvelopeAndHeader) {
  auto m = simple();
  m.bcc = {"z@example.com"};
  auto r = build_outgoing_with_id(account(), m, {});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->sender, "me@example.org");
  // The Bcc address is among the recipients handed back, after To, because delivery needs it
  // although no header shows it.
  EXPECT_EQ(r->recipients, (std::vector<std::string>{"you@example.com", "z@example.com"}));
  EXPECT_TRUE(r->message_id.starts_with("<"));
  EXPECT_NE(r->bytes.find("Message-ID: " + r->message_id + "\r\n"), std::string::npos);
}

TEST(Writer, TextTransferEncodingTable) {
  struct Case {
    std::string text;
    TransferEncoding want;
  };
  // The line limit is 75 characters for a single line but 74 for a line after a first one. The
  // share of non-ASCII bytes decides between the other two: 2 of 13 in "café au lait" gives
  // quoted-printable, 2 of 5 in "café" gives Base64. A NUL or a lone CR rules out 7bit even in
  // ASCII text.
  const Case cases[] = {
      {"short ascii\nlines", TransferEncoding::SevenBit},
      {std::string(75, 'a'), TransferEncoding::SevenBit},
      {std::string(76, 'a'), TransferEncoding::QuotedPrintable},
      {"x\n" + std::string(74, 'a'), TransferEncoding::SevenBit},
      {"x\n" + std::string(75, 'a'), TransferEncoding::QuotedPrintable},
      {"caf\xC3\xA9 au lait", TransferEncoding::QuotedPrintable},
      {"caf\xC3\xA9", TransferEncoding::Base64},
      {"\xE6\x97\xA5\xE6\x9C\xAC", TransferEncoding::Base64},
      {"tabs\tdo\tnot\tcount\t\t\t", TransferEncoding::SevenBit},
      {std::string("nul\0here", 8), TransferEncoding::QuotedPrintable},
      {"lone\rcr", TransferEncoding::QuotedPrintable},
  };
  for (const auto& c : cases) EXPECT_EQ(text_transfer_encoding(c.text), c.want) << c.text;
}

TEST(Writer, FileTransferEncodingTable) {
  struct Case {
    std::string bytes;
    TransferEncoding want;
  };
  // Stricter than the table for text: a file must come back byte for byte, so a bare LF, a lone
  // CR, a NUL, a non-ASCII byte or a long line all lead to Base64. No row wants quoted-printable,
  // not even "a\rb", whose like in a text body would get it.
  const Case cases[] = {
      {"a\r\nb\r\n", TransferEncoding::SevenBit},
      {"", TransferEncoding::SevenBit},
      {"a\nb", TransferEncoding::Base64},
      {"a\rb", TransferEncoding::Base64},
      {std::string("a\0b", 3), TransferEncoding::Base64},
      {"\xC3\xA9", TransferEncoding::Base64},
      {std::string(200, 'a'), TransferEncoding::Base64},
  };
  for (const auto& c : cases) EXPECT_EQ(file_transfer_encoding(c.bytes), c.want) << c.bytes;
}

TEST(Writer, HeaderEncodingHelpers) {
  std::string long_text(100, '\xC3');
  // Turns every second byte into the second half of the letter, so the string becomes 50 times "é"
  // in valid UTF-8.
  for (std::size_t i = 1; i < long_text.size(); i += 2) long_text[i] = '\xA9';
  // 75 characters is the limit RFC 2047 sets for one encoded word, its markers included. The
  // four-byte emoji after the two-byte letters shifts where the words can be cut.
  for (const auto& word : encoded_words(long_text + "\xF0\x9F\x98\x80 x")) EXPECT_LE(word.size(), 75u);
  // No "=" padding before the last word: readers that join adjacent words
  // before decoding would stop there.
  auto words = encoded_words("a:Z" + std::string(80, 'w') + "\xF0\x9F\x98\x80 \xF0\x9F\x98\x80<\xE6\x97\xA5\xE6\x9C\xAC:aa");
  ASSERT_GT(words.size(), 1u);
  // "=?=" is a padding sign followed by the end of a word. The loop stops before the last word,
  // which may be padded.
  for (std::size_t i = 0; i + 1 < words.size(); ++i) EXPECT_EQ(words[i].find("=?="), std::string::npos) << words[i];

  // Repeated brackets are reduced to one pair and missing ones are added. When nothing is left
  // inside, the result is no id at all and not "<>".
  const std::pair<std::string, std::optional<std::string>> ids[] = {
      {"  <<id@x>>  ", "<id@x>"}, {"<>", std::nullopt}, {"   ", std::nullopt}, {"id@x", "<id@x>"}};
  for (const auto& [in, want] : ids) EXPECT_EQ(angle_message_id(in), want) << in;

  const std::pair<std::string, std::string> domains[] = {
      {"me@example.org", "example.org"}, {"no-at", "kelvaran.invalid"}, {"end@", "kelvaran.invalid"},
      {"a@b@c.org", "c.org"}, {"sp@  ", "kelvaran.invalid"}};
  for (const auto& [addr, dom] : domains) {
    auto id2 = message_id_domain(addr);
    EXPECT_EQ(id2.size(), 1 + 32 + 1 + dom.size() + 1) << id2;
    EXPECT_TRUE(id2.starts_with("<") && id2.ends_with("@" + dom + ">")) << id2;
    EXPECT_TRUE(is_uuid_v4_text(id2.substr(1, 32), false)) << id2;
  }
}

// Every byte line of a set of hostile messages stays within 998 octets and
// every encoded word within 75 characters.
TEST(Writer, NoLineOver998Octets) {
  TempDir dir;
  std::string big_line(5000, 'x');
  write_file(dir / "long.txt", big_line);
  // The body joins a 5000-character ASCII line with 3000 lone lead bytes, which are not valid
  // UTF-8. Neither may break the build or the line limit.
  auto m = simple(big_line + "\n" + std::string(3000, '\xC3'));
  m.subject = std::string(2000, 'S') + " " + std::string(1500, '\xC3') + "\xA9";
  m.bodyHtml = "<p>" + std::string(4000, 'h') + "</p>";
  m.to = {"\"" + std::string(1200, 'N') + "\" <a@example.com>"};
  // This id is 1202 characters long, more than one line may hold, and it offers no space at which
  // it could be folded.
  m.references = {std::string(1200, 'r') + "@x", "ok@x"};
  m.inReplyTo = "irt@x";
  m.attachments = {{std::string(1500, 'f') + ".txt", "text/plain", (dir / "long.txt").string()},
                   {std::string(300, '\xC3') + ".txt", "text/plain", (dir / "long.txt").string()}};
  OutgoingOptions o;
  o.extra_headers = {{"X-Long", std::string(3000, 'v')}};
  auto r = build_outgoing_message(account(std::string(900, '\xC3')), m, &o,
                                  {{"fwd.eml", "message/rfc822", "Subject: x\n\n" + big_line + "\n"}},
                                  std::string("<i@x>"));
  ASSERT_TRUE(r) << r.error().text();
  for (const auto& l : crlf_lines(r->bytes)) {
    EXPECT_LE(l.size(), 998u) << l.substr(0, 60);
    // crlf_lines has already taken out the proper pairs, so any CR or LF still inside a line
    // stands alone.
    EXPECT_EQ(l.find('\r'), std::string::npos);
    EXPECT_EQ(l.find('\n'), std::string::npos);
  }
  std::size_t pos = 0;
  while ((pos = r->bytes.find("=?utf-8?b?", pos)) != std::string::npos) {
    // The search starts after the 10 characters of the opening marker. Base64 has no "?", so the
    // first "?=" found closes this word; the length below adds 2 to count that closing mark.
    auto end = r->bytes.find("?=", pos + 10);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end + 2 - pos, 75u);
    pos = end;
  }
}

// Random subjects, names, references and bodies (ASCII, line breaks, tabs,
// UTF-8) never break the layout: only CR LF line ends, no line over 998
// octets, no header but the writer's own, and GMime reads the subject and
// the names back unchanged.
TEST(Writer, RandomTextsKeepTheLayout) {
  // The fixed seed gives the same texts on every run, so a failure can be repeated. Adding,
  // removing or moving a call to text() changes all the samples after it.
  std::mt19937 rng(42);
  // The pieces are chosen to meet inside one value: line breaks, address and quoting marks, the
  // marks of encoded words, a ready-made Bcc line and an 80-letter word that cannot be folded.
  const std::vector<std::string> atoms = {"a", "Z", " ", "  ", "\t", "\r\n", "\n", "\r", ":", ";", ",", "\"", "\\",
                                          "<", ">", "=?", "?=", "@", "é", "日本", "\xF0\x9F\x98\x80", "Bcc: x@y.z",
                                          std::string(80, 'w')};
  auto text = [&](int max) {
    std::string t;
    // Gives 0 to max - 1 pieces, so empty texts turn up as well. max must be above zero, since it
    // is the divisor.
    int n = static_cast<int>(rng() % static_cast<unsigned>(max));
    for (int i = 0; i < n; ++i) t += atoms[rng() % atoms.size()];
    return t;
  };
  // The names this message may carry; Bcc is not one of them. A name from the random pieces
  // showing up here would mean that a value broke out of its header.
  const std::set<std::string> allowed = {"From", "Subject", "Message-ID", "To", "Cc", "In-Reply-To", "References",
                                         "MIME-Version", "Date", "Content-Type"};
  for (int iter = 0; iter < 300; ++iter) {
    auto m = simple(text(40));
    m.subject = text(30);
    std::string name = text(8);
    // The random text stands in front of the address unquoted, so some of these recipients are not
    // valid mailboxes. That is the one reason for which the build may fail here.
    m.to = {text(4) + " <to@example.com>"};
    m.cc = {"cc@example.com"};
    m.inReplyTo = text(6) + "id@x";
    m.references = {text(5), "r@x"};
    auto a = account(name);
    auto r = build_outgoing_message(a, m, nullptr, {}, std::string("<i@x>"));
    if (!r) {
      // A typed recipient may be refused (the address reader's own text),
      // never anything else.
      EXPECT_EQ(r.error().kind, ErrorKind::Message) << r.error().text();
      continue;
    }
    const auto& b = r->bytes;
    // The two checks work together: each LF needs a CR before it and each CR needs an LF after it,
    // so every line end is a whole pair.
    for (std::size_t i = 0; i < b.size(); ++i) {
      if (b[i] == '\n') {
        ASSERT_TRUE(i > 0 && b[i - 1] == '\r') << "bare LF at " << i;
      }
      if (b[i] == '\r') {
        ASSERT_TRUE(i + 1 < b.size() && b[i + 1] == '\n') << "bare CR at " << i;
      }
    }
    for (const auto& l : crlf_lines(b)) ASSERT_LE(l.size(), 998u);
    for (const auto& h : header_names(b)) EXPECT_TRUE(allowed.count(h)) << h << " in " << b.substr(0, 400);
    auto p = reparse(*r);
    ASSERT_TRUE(p);
    // GMime trims header values and display names, and a CR inside a decoded
    // word ends its reading there: the comparison allows exactly that.
    auto reader_form = [](std::string_view t, bool trim) {
      std::string out;
      for (char c : t)
        if (c != '\r') out += c;
      return trim ? std::string(trim_unicode(out)) : out;
    };
    // Subjects with a CR are left out because the reading may stop there; for the others both
    // sides are compared in the same reduced form.
    if (m.subject.find('\r') == std::string::npos) {
      EXPECT_EQ(reader_form(p->subject.value_or(""), true), reader_form(m.subject, true));
    }
    // A name that is blank after trimming is left out, because From then carries the bare address
    // and there is no name to read back.
    if (!trim_unicode(name).empty()) {
      ASSERT_FALSE(p->from.empty());
      EXPECT_EQ(reader_form(p->from[0].name.value_or(""), true), reader_form(name, true));
    }
  }
}

// The files are kept apart from the message because an attachment needs a path, which exists only
// once the running test has its folder. The bytes stay at hand for the comparison after reading.
struct RoundTrip {
  NewEmail message;
  std::vector<std::pair<std::string, std::string>> files;  // name, bytes
};

// Builds three samples: plain ASCII text, Unicode text with HTML and several kinds of mailbox, and
// a message with awkward files. The GMime and the Python test both use them, so a sample added
// here must suit both readers.
std::vector<RoundTrip> round_trips() {
  std::vector<RoundTrip> out;
  {
    RoundTrip t;
    t.message = simple("Plain text body.\nSecond line.\n");
    out.push_back(t);
  }
  {
    RoundTrip t;
    // Lines that open with ">" or with "From " have a meaning of their own in flowed text and in
    // mailbox files, so they are the ones most easily altered on the way.
    t.message = simple("Grüße aus Köln — ünïcödé\n> quoted line\nFrom the start\n");
    t.message.subject = "Réunion: ordre du jour 日本語 " + std::string(80, 'z');
    t.message.bodyHtml = "<html><body><p>Grüße</p>\r\n<p>" + std::string(200, 'x') + "</p></body></html>";
    t.message.to = {"\"Doe, John\" <john@example.com>", "Zoë Ünal <zoe@example.com>", "plain@example.com"};
    t.message.cc = {"Cc Person <cc@example.com>"};
    out.push_back(t);
  }
  {
    RoundTrip t;
    t.message = simple("Files attached.");
    // The contents cover each kind of line end, NUL and non-ASCII bytes; the names cover accents,
    // great length and the quote, semicolon and equals sign that act as syntax in a header
    // parameter. Strings with NUL bytes give their length, or they would be cut short.
    t.files = {{"crlf.txt", "line one\r\nline two\r\n"},
               {"bare-lf.txt", "one\ntwo\n"},
               {"lone-cr.bin", "a\rb\r"},
               {"nul.bin", std::string("\0\0a\0", 4)},
               {"résumé été.pdf", std::string("%PDF-1.4\n\xE2\xE3\xCF\xD3\n", 14)},
               {std::string(120, 'L') + ".txt", "long name"},
               {"Ünïcödé Ünïcödé Ünïcödé Ünïcödé Ünïcödé Ünïcödé Ünïcödé Ünïcödé.pdf", "continued name"},
               {"quote\"name;x=1.txt", "odd name"}};
    std::string binary;
    // 10240 bytes, in which each byte value occurs 40 times. That is enough for the encoded form
    // to run over many lines.
    for (int i = 0; i < 256 * 40; ++i) binary += static_cast<char>(i & 0xFF);
    t.files.push_back({"all-bytes.bin", binary});
    out.push_back(t);
  }
  return out;
}

TEST(Writer, GMimeReadsBackHeadersBodiesAndAttachments) {
  TempDir dir;
  for (auto t : round_trips()) {
    // t is a copy of the sample, so the attachments can be added to its message here, once their
    // files exist in this test's folder.
    for (const auto& [name, bytes] : t.files) t.message.attachments.push_back(file(dir, name, "application/octet-stream", bytes));
    auto b = build(t.message, nullptr, account("Jöhn Sénder"));
    auto p = reparse(b);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->subject.value_or(""), t.message.subject);
    ASSERT_FALSE(p->from.empty());
    EXPECT_EQ(p->from[0].name.value_or(""), "Jöhn Sénder");
    EXPECT_EQ(p->from[0].addr.value_or(""), "me@example.org");
    ASSERT_EQ(p->to.size(), t.message.to.size());
    for (std::size_t i = 0; i < t.message.to.size(); ++i) {
      // The expected address and name come from reading the typed text with parse_mailbox, so
      // quotes around a name such as "Doe, John" do not count as part of it.
      auto want = parse_mailbox(t.message.to[i]);
      EXPECT_EQ(p->to[i].addr.value_or(""), want->addr);
      EXPECT_EQ(p->to[i].name.value_or(""), want->name.value_or(""));
    }
    auto c = extract_contents(*p, true);
    // Flowed text need not come back exactly as typed, so the body is compared with what one pass
    // through the flowed encoder and decoder gives.
    EXPECT_EQ(c.text.value_or(""), base::text::flowed_decode(base::text::flowed_encode(t.message.bodyText), false));
    if (t.message.bodyHtml) {
      std::string want;
      for (std::size_t i = 0; i < t.message.bodyHtml->size(); ++i) {
        char ch = (*t.message.bodyHtml)[i];
        // The HTML is expected back with CR LF line ends. Only an LF without a CR before it gets
        // one: "a\nb\r\n" becomes "a\r\nb\r\n", and the second pair is not doubled.
        if (ch == '\n' && (i == 0 || (*t.message.bodyHtml)[i - 1] != '\r')) want += '\r';
        want += ch;
      }
      EXPECT_EQ(c.html.value_or(""), want);
    }
    ASSERT_EQ(c.attachments.size(), t.files.size());
    for (std::size_t i = 0; i < t.files.size(); ++i) {
      EXPECT_EQ(c.attachments[i].name, t.files[i].first);
      // The decoder gives an optional, so content that is not valid Base64 fails the comparison,
      // even for an empty file.
      EXPECT_EQ(base64_decode(*c.attachments[i].contentBase64), t.files[i].second) << t.files[i].first;
    }
  }
}

TEST(Writer, PythonEmailReadsBackHeadersBodiesAndAttachments) {
  TempDir dir;
  for (auto t : round_trips()) {
    for (const auto& [name, bytes] : t.files) t.message.attachments.push_back(file(dir, name, "application/pdf", bytes));
    auto b = build(t.message, nullptr, account("Jöhn Sénder"));
    write_file(dir / "m.eml", b.bytes);
    // KELV_MIME_PY_DUMP must be a string literal, as it is joined to its neighbours when the
    // program is compiled. The path is passed to the shell unquoted, so the folder's name must
    // hold no spaces.
    auto out = run_capture("/usr/bin/python3 " KELV_MIME_PY_DUMP " " + (dir / "m.eml").string());
    // The last argument turns exceptions off: output that is no JSON, including the empty text of
    // a helper that did not start, gives a discarded value, which the next line reports with the
    // output itself.
    auto j = nlohmann::json::parse(out, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << out;
    EXPECT_TRUE(j["defects"].empty()) << j["defects"].dump();
    EXPECT_LE(j["max_line"].get<int>(), 998);
    std::map<std::string, std::string> h;
    // emplace keeps the first value when a header name occurs twice.
    for (const auto& kv : j["headers"]) h.emplace(kv[0].get<std::string>(), kv[1].get<std::string>());
    EXPECT_EQ(h["Subject"], t.message.subject);
    EXPECT_EQ(h["From"], "Jöhn Sénder <me@example.org>");
    EXPECT_EQ(h["Message-ID"], "<id1@example.org>");
    EXPECT_EQ(h.count("Bcc"), 0u);
    std::string cc;
    // The expected list is the typed entries joined by ", ". This works because the samples are
    // written in the very form in which Python prints a mailbox, quotes included.
    for (const auto& x : t.message.cc) cc += (cc.empty() ? "" : ", ") + x;
    EXPECT_EQ(h.count("Cc") ? h["Cc"] : "", cc);
    std::string to;
    for (const auto& x : t.message.to) to += (to.empty() ? "" : ", ") + x;
    EXPECT_EQ(h["To"], to);
    auto want_text = base::text::flowed_encode(t.message.bodyText);
    std::string lf;
    // Drops the CR of each CR LF pair and keeps any other, since Python's text is compared with LF
    // line ends.
    for (std::size_t i = 0; i < want_text.size(); ++i)
      if (!(want_text[i] == '\r' && i + 1 < want_text.size() && want_text[i + 1] == '\n')) lf += want_text[i];
    std::string got;
    for (char ch : j["text"].get<std::string>())
      if (ch != '\r') got += ch;
    // Python ends a re-encoded text part with a line end of its own.
    while (got.ends_with('\n') && !lf.ends_with('\n')) got.pop_back();
    EXPECT_EQ(got, lf);
    ASSERT_EQ(j["attachments"].size(), t.files.size());
    for (std::size_t i = 0; i < t.files.size(); ++i) {
      EXPECT_EQ(j["attachments"][i]["name"].get<std::string>(), t.files[i].first);
      EXPECT_EQ(j["attachments"][i]["type"].get<std::string>(), "application/pdf");
      // The files hold bytes that JSON text cannot carry, so the helper reports a SHA-256 digest
      // and the same digest is taken of the original bytes.
      EXPECT_EQ(j["attachments"][i]["sha256"].get<std::string>(), sha256_hex(t.files[i].second)) << t.files[i].first;
    }
  }
}

TEST(Writer, ForwardedPartsTravelWhole) {
  auto eml = std::string("From: a@b.c\nSubject: inner\n\nbody line\n");
  auto r = build_outgoing_message(account(), simple(), nullptr,
                                  {{"inner.eml", "message/rfc822", eml}, {"data.bin", "bogus", std::string("\x00\xff", 2)}},
                                  std::string("<i@x>"));
  ASSERT_TRUE(r);
  auto p = reparse(*r);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->attachments.size(), 2u);
  const Part* inner = p->part(p->attachments[0]);
  // An attached message is parsed into a message of its own, so its subject can be read from there
  // and not from the outer headers.
  ASSERT_TRUE(inner->message);
  EXPECT_EQ(inner->message->subject, "inner");
  auto [name, mime] = part_name_and_mime(*p->part(p->attachments[1]));
  // "bogus" has no subtype and so is not a usable type; the part is sent as
  // application/octet-stream with its two bytes unchanged.
  EXPECT_EQ(mime, "application/octet-stream");
  EXPECT_EQ(p->part(p->attachments[1])->body, std::string("\x00\xff", 2));
}

// The part of a file forwarded from memory: headers in a fixed order, and
// a transfer encoding that carries the bytes unchanged. An attached message
// (the exact type text "message/rfc822") travels as text, 7bit or 8bit,
// whenever it can; any other file is 7bit only when it is short-lined
// ASCII text, Base64 otherwise.
TEST(Writer, ForwardedAttachmentPartTable) {
  struct Case {
    PreparedAttachment file;
    std::string type, encoding;
    std::string body;  // the bytes the part carries, decoded
  };
  const std::string ascii = "Subject: a\r\n\r\nbody\r\n";
  // The bytes e9 and e0 are Latin-1 letters and not valid UTF-8. This message cannot travel as
  // text, so its row below expects a plain binary file in Base64.
  const std::string latin1 = "Subject: a\r\n\r\nd\xe9j\xe0 vu\r\n";
  // Attached messages get CR LF line ends, as the second row shows, while other files keep their
  // bare LF and go as Base64. Only the part before the semicolon decides that a file is a message:
  // " message/rfc822 ; x=y" still counts as one, and its parameter is written back neatly.
  const std::vector<Case> cases = {
      {{"m.eml", "message/rfc822", ascii}, "message/rfc822", "7bit", ascii},
      {{"m.eml", "message/rfc822", "Subject: a\n\nd\xc3\xa9j\xc3\xa0\n"}, "message/rfc822", "8bit",
       "Subject: a\r\n\r\nd\xc3\xa9j\xc3\xa0\r\n"},
      {{"m.eml", "message/rfc822", latin1}, "application/octet-stream", "base64", latin1},
      {{"m.eml", " message/rfc822 ; x=y", ascii}, "message/rfc822; x=y", "7bit", ascii},
      // Written with capitals it is an ordinary file: its bare line ends
      // stay as they are, in Base64.
      {{"m.eml", "Message/RFC822", "Subject: a\nb\n"}, "message/rfc822", "base64", "Subject: a\nb\n"},
      {{"notes.txt", "text/plain; charset=us-ascii", "line one\r\nline two\r\n"}, "text/plain; charset=us-ascii",
       "7bit", "line one\r\nline two\r\n"},
      {{"x", "bogus", "abc"}, "application/octet-stream", "7bit", "abc"},
      {{"unix.txt", "text/plain", "a\nb\n"}, "text/plain", "base64", "a\nb\n"},
      {{"long.txt", "text/plain", std::string(200, 'x') + "\r\n"}, "text/plain", "base64",
       std::string(200, 'x') + "\r\n"},
      {{"d\xc3\xa9j\xc3\xa0.txt", "text/plain", "d\xc3\xa9j\xc3\xa0\r\n"}, "text/plain", "base64",
       "d\xc3\xa9j\xc3\xa0\r\n"},
      {{"data.bin", "application/octet-stream", std::string("\x00\xff\r\n", 4)}, "application/octet-stream",
       "base64", std::string("\x00\xff\r\n", 4)},
  };
  for (const auto& c : cases) {
    const std::string part = attachment_part(c.file);
    SCOPED_TRACE(part.substr(0, 160));
    EXPECT_EQ(header_names(part), (std::vector<std::string>{"Content-Type", "Content-Disposition",
                                                             "Content-Transfer-Encoding"}));
    EXPECT_TRUE(part.starts_with("Content-Type: " + c.type + "\r\n"));
    // The empty line right after the value shows that the encoding is the last header and carries
    // nothing more.
    EXPECT_NE(part.find("\r\nContent-Transfer-Encoding: " + c.encoding + "\r\n\r\n"), std::string::npos);
    const auto head_end = part.find("\r\n\r\n");
    std::string body = head_end == std::string::npos ? std::string() : part.substr(head_end + 4);
    if (part.find("Content-Transfer-Encoding: base64\r\n") != std::string::npos) {
      // 76 characters is the MIME limit for a line of Base64. It is checked before decoding, which
      // removes the line ends.
      for (const auto& line : crlf_lines(body)) EXPECT_LE(line.size(), 76u);
      // The text used when decoding fails equals none of the expected bodies, so a broken encoding
      // fails the comparison below.
      body = base64_decode(body).value_or("(not base64)");
    }
    EXPECT_EQ(body, c.body);
  }
}

}  // namespace
}  // namespace kelv::core::mail::mime
