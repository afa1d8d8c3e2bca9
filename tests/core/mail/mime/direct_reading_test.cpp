// parse_message reads plain single-part messages without GMime's parse
// tree; every reading it gives must be the one GMime's tree gives
// (parse_message_through_gmime), field for field, for well-formed mail and
// for each way a message can leave the plain shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail/mime/parsed.h"
#include "core/mail/mime/test_util.h"
#include "support/temp_dir.h"

namespace kelv::core::mail::mime {
namespace {

namespace fs = std::filesystem;

void describe_addresses(const std::vector<AddressItem>& list, std::string& out) {
  out += "[";
  for (const auto& a : list) {
    out += "{" + a.name.value_or("<none>") + "|" + a.addr.value_or("<none>") + (a.group ? "|group" : "");
    describe_addresses(a.members, out);
    out += "}";
  }
  out += "]";
}

void describe_params(const std::vector<Param>& params, std::string& out) {
  for (const auto& p : params) out += ";" + p.name + "=" + p.value;
}

// Declared ahead because the two overloads call each other: a message describes its parts, and a
// part that holds a message describes that message in turn.
void describe(const ParsedMessage& m, std::string& out);

// Turns a part into text, so that two readings can be compared as strings and the first difference
// shown. A field of Part that is not written here is not compared, so a new field needs a line of
// its own.
void describe(const Part& p, std::string& out) {
  for (const auto& h : p.headers) out += "header " + h.name + ":" + h.raw_value + "\n";
  // An absent content type writes no line at all, which keeps it apart from a type that is present
  // but has no subtype.
  if (p.content_type) {
    out += "type " + p.content_type->type + "/" + p.content_type->subtype.value_or("<none>");
    describe_params(p.content_type->params, out);
    out += "\n";
  }
  if (p.disposition) {
    out += "disposition " + p.disposition->type;
    describe_params(p.disposition->params, out);
    out += "\n";
  }
  for (const auto& id : p.content_ids) out += "content-id " + id + "\n";
  out += "kind " + std::to_string(static_cast<int>(p.kind)) + "\n";
  // The size comes before the bytes because a body may hold line breaks and text that looks like
  // the lines of this description; the count fixes where it ends.
  out += "body " + std::to_string(p.body.size()) + ":" + p.body + "\n";
  out += "children";
  // Children are written as numbers and not followed. The loop over m.parts already describes each
  // part once, so the numbers are enough to compare the shape of the tree.
  for (auto c : p.children) out += " " + std::to_string(c);
  out += "\n";
  if (p.message) {
    out += "message {\n";
    describe(*p.message, out);
    out += "}\n";
  }
}

void describe(const ParsedMessage& m, std::string& out) {
  for (std::size_t i = 0; i < m.parts.size(); ++i) {
    out += "part " + std::to_string(i) + "\n";
    describe(m.parts[i], out);
  }
  // The three body lists hold numbers too, written in list order, so two readings with the same
  // parts in another order count as different.
  auto list = [&](const char* name, const std::vector<std::size_t>& v) {
    out += name;
    for (auto i : v) out += " " + std::to_string(i);
    out += "\n";
  };
  list("text", m.text_body);
  list("html", m.html_body);
  list("attachments", m.attachments);
  out += "header block " + m.raw_header_block + "\n";
  // These lines carry no label; the fixed order of the six fields tells them apart. An empty field
  // still writes [], so an address that moves from To to Cc changes two lines.
  for (const auto* a : {&m.from, &m.sender, &m.reply_to, &m.to, &m.cc, &m.bcc}) {
    describe_addresses(*a, out);
    out += "\n";
  }
  out += "subject " + m.subject.value_or("<none>") + "\n";
  out += "message-id " + m.message_id.value_or("<none>") + "\n";
  out += "date " + m.date_raw.value_or("<none>");
  // The raw date and the parsed one are separate facts. When the raw text could not be parsed it
  // stands alone, and the unknown mark keeps a zone that was not given apart from a real offset of
  // 0 minutes.
  if (m.date)
    out += " " + std::to_string(m.date->unix_seconds) + " " + std::to_string(m.date->zone_minutes) +
           (m.date->zone_unknown ? " unknown" : "");
  out += "\n";
  for (const auto& id : m.in_reply_to) out += "in-reply-to " + id + "\n";
  for (const auto& id : m.references) out += "references " + id + "\n";
  out += m.truncated ? "truncated\n" : "";
}

// A failure becomes text as well, so two readers that refuse a message agree only if their error
// texts match. A description starts with "part" or "text", so it can't be taken for an error.
std::string reading(const Result<std::shared_ptr<const ParsedMessage>>& r) {
  if (!r) return "error " + r.error().text();
  std::string out;
  describe(**r, out);
  return out;
}

// Both readings of `bytes`, compared; the message names the case.
void expect_same_reading(std::string_view name, std::string_view bytes, const ParseLimits& limits = {}) {
  // Both readers get the same limits; otherwise a difference could come from the limits and not
  // from the reading.
  const auto direct = reading(parse_message(bytes, limits));
  const auto gmime = reading(parse_message_through_gmime(bytes, limits));
  if (direct == gmime) return;
  // The first line that differs, rather than two whole readings.
  std::size_t at = 0;
  while (at < direct.size() && at < gmime.size() && direct[at] == gmime[at]) ++at;
  // Cuts out the line around the first difference. For "kind 1\nbody 3" against "kind 1\nbody 4",
  // at is 12, the last break before it is at 6, so start is 7 and the lines shown are "body 3" and
  // "body 4". Without a later break the count is huge and substr stops at the end of the string.
  const auto line = [&](const std::string& s) {
    // The search starts one byte before the difference because a break at that very place ends the
    // line instead of opening it. The test for 0 keeps at - 1 from wrapping around.
    const auto from = s.rfind('\n', at == 0 ? 0 : at - 1);
    const auto start = from == std::string::npos || at == 0 ? 0 : from + 1;
    return s.substr(start, s.find('\n', at) - start);
  };
  // ADD_FAILURE records the failure and lets the test go on, so one run lists every case that
  // differs and not just the first.
  ADD_FAILURE() << "case " << name << ": read without GMime's tree\n  " << line(direct) << "\nthrough it\n  "
                << line(gmime);
}

// The bytes are held in a string of their own since many cases are joined from kHead at run time;
// a view would point to a temporary that is gone by the time the loop runs.
struct Case {
  std::string_view name;
  std::string bytes;
};

// Five complete header lines without the empty line that ends the block, so a case can add more
// headers and must bring that empty line itself. Cases about odd or repeated Subject, From or
// Message-ID fields write their own block, since with kHead their field would be the second of its
// name.
const std::string kHead = "From: Ann <ann@example.org>\nTo: bob@example.org\nSubject: hello\n"
                          "Date: Tue, 1 Jul 2025 10:00:00 +0200\nMessage-ID: <m1@example.org>\n";

TEST(DirectReading, PlainMessagesReadAsGMimeReadsThem) {
  // No expected reading is written down; GMime's answer is the expectation. In "base64 spare bits"
  // the last group is bB==, where B is 1 and its low four bits belong to no byte. The text is
  // still "hell", as with bA==, and the two readers must agree on accepting it.
  const Case cases[] = {
      {"no content type", kHead + "\nbody line\nlast line without break"},
      {"crlf lines", "From: a@example.org\r\nSubject: s\r\n  folded\r\n\r\nline\r\n"},
      {"text/plain with charset", kHead + "Content-Type: text/plain; charset=\"utf-8\"\n\ncaf\xC3\xA9\n"},
      {"latin-1 body", kHead + "Content-Type: Text/Plain; charset=ISO-8859-1\n\ncaf\xE9\n"},
      {"8-bit body labelled us-ascii", kHead + "Content-Type: text/plain; charset=us-ascii\n\ncaf\xE9\n"},
      {"html", kHead + "Content-Type: text/html; charset=utf-8\n\n<p>hi</p>\n"},
      {"named text after no body", kHead + "Content-Type: text/plain; name=a.txt\n\nx\n"},
      {"attachment disposition",
       kHead + "Content-Type: text/plain\nContent-Disposition: attachment; filename=\"a.txt\"\n\nx\n"},
      {"binary leaf", kHead + "Content-Type: application/pdf\nContent-Transfer-Encoding: base64\n\nJVBERi0x\n"},
      {"content ids", kHead + "Content-ID: <a@b>\nContent-Id: <c@d>\n\nx\n"},
      {"empty body", kHead + "\n"},
      {"8bit", kHead + "Content-Transfer-Encoding: 8BIT\n\n\xC3\xA9\n"},
      {"7bit with blanks", kHead + "Content-Transfer-Encoding:  7bit \n\nx\n"},
      {"binary", kHead + "Content-Transfer-Encoding: binary\n\nx\0y\n"},
      {"quoted-printable", kHead + "Content-Transfer-Encoding: quoted-printable\n\na=3Db=3dc =\nd=C3=A9 \n=20\n"},
      {"quoted-printable crlf", "Subject: q\r\nContent-Transfer-Encoding: Quoted-Printable\r\n\r\nab=\r\ncd=0D=0A\r\n"},
      {"base64", kHead + "Content-Transfer-Encoding: base64\n\naGVs\nbG8g\r\nd29y bGQ=\n\n"},
      {"base64 two pads", kHead + "Content-Transfer-Encoding: base64\n\naGVsbA==\n"},
      {"base64 spare bits", kHead + "Content-Transfer-Encoding: base64\n\naGVsbB==\n"},
      {"base64 empty", kHead + "Content-Transfer-Encoding: base64\n\n\n"},
      {"encoded subject", "Subject: =?utf-8?q?caf=C3=A9?= =?utf-8?b?IMOp?=\nFrom: =?iso-8859-1?q?Jos=E9?= <j@x.org>\n\nx\n"},
      {"utf-8 subject", "Subject: caf\xC3\xA9\n\nx\n"},
      {"groups and lists",
       "From: a@x.org, \"B, b\" <b@x.org>\nTo: team: c@x.org, d@x.org;, e@x.org\nCc: (c) f@x.org\nBcc:\n\nx\n"},
      {"several senders", "From: a@x.org\nFrom: b@x.org\nSender: s@x.org\nReply-To: r@x.org\n\nx\n"},
      {"ids", "Message-ID:  <a@x> (c)\nIn-Reply-To: <b@x>\nReferences: <c@x>\n <d@x>\n\tgarbage <e@x>\n\nx\n"},
      {"two message ids", "Message-ID: <a@x>\nMessage-ID: <b@x>\n\nx\n"},
      {"message id without brackets", "Message-ID: a@x\n\nx\n"},
      {"empty values", "Subject:\nMessage-ID:\nDate:\nX-Empty:\n\nx\n"},
      {"bad date", "Date: someday\n\nx\n"},
      {"headers only", "Subject: s\n\n"},
      {"odd but plain names", "X-A.b_c!#$%&'*+-/=?^`{|}~: v\n\nx\n"},
  };
  for (const auto& c : cases) expect_same_reading(c.name, c.bytes);
}

// Each of these leaves the plain shape somewhere; the reading must still be
// GMime's, however GMime recovers.
TEST(DirectReading, DamagedMessagesReadAsGMimeReadsThem) {
  // The table goes from transfer encodings through charsets, 8-bit headers and content types to
  // the shape of the header block. For example, aGVsbA is one whole group of four symbols and two
  // left over with no padding, so a reader has to decide what to do with the rest.
  const Case cases[] = {
      {"base64 bad symbol", kHead + "Content-Transfer-Encoding: base64\n\naGVs*bG8=\n"},
      {"base64 short quantum", kHead + "Content-Transfer-Encoding: base64\n\naGVsbA\n"},
      {"base64 data after padding", kHead + "Content-Transfer-Encoding: base64\n\naGVsbA==\naGVs\n"},
      {"base64 lone padding", kHead + "Content-Transfer-Encoding: base64\n\n=\n"},
      {"base64 three pads", kHead + "Content-Transfer-Encoding: base64\n\naG===\n"},
      {"base64 form feed", kHead + "Content-Transfer-Encoding: base64\n\naGVs\fbG8=\n"},
      {"quoted-printable bad escapes", kHead + "Content-Transfer-Encoding: quoted-printable\n\na=zz b= \nc=4\n"},
      {"quoted-printable final equals", kHead + "Content-Transfer-Encoding: quoted-printable\n\nabc="},
      {"quoted-printable equals cr", kHead + "Content-Transfer-Encoding: quoted-printable\n\nab=\rcd\n"},
      {"unknown transfer encoding", kHead + "Content-Transfer-Encoding: x-gzip\n\nabc\n"},
      {"uuencode", kHead + "Content-Transfer-Encoding: x-uuencode\n\nbegin 644 a\n#86)C\n`\nend\n"},
      {"two transfer encodings",
       kHead + "Content-Transfer-Encoding: base64\nContent-Transfer-Encoding: 7bit\n\naGVsbG8=\n"},
      {"transfer encoding with comment", kHead + "Content-Transfer-Encoding: base64 (why)\n\naGVsbG8=\n"},
      {"unknown charset", kHead + "Content-Type: text/plain; charset=x-unknown-thing\n\ncaf\xE9\n"},
      {"charset only GMime converts", kHead + "Content-Type: text/plain; charset=iso-2022-kr\n\n\x1b$)C\x0e\x21\x21\x0f\n"},
      {"charset with language", kHead + "Content-Type: text/plain; charset*=utf-8''x\n\ncaf\xC3\xA9\n"},
      {"8-bit headers", "Subject: caf\xE9\nFrom: Jos\xE9 <j@x.org>\nX-Other: \xFF\xFE\n\nx\n"},
      {"8-bit second subject", "Subject: ok\nSubject: caf\xE9\n\nx\n"},
      {"8-bit message id", "Message-ID: <caf\xE9@x>\n\nx\n"},
      {"encoded message id", "Message-ID: =?utf-8?q?=3Ca=40x=3E?=\n\nx\n"},
      {"two content types", kHead + "Content-Type: text/plain\nContent-Type: text/html\n\n<p>x</p>\n"},
      {"content type without subtype", kHead + "Content-Type: text\n\nx\n"},
      {"content type with comment", kHead + "Content-Type: (c) text/plain\n\nx\n"},
      {"content type not a type", kHead + "Content-Type: application-x-gzip\n\nx\n"},
      {"multipart without boundary", kHead + "Content-Type: multipart/mixed\n\nx\n"},
      {"multipart never delimited", kHead + "Content-Type: multipart/mixed; boundary=zz\n\nx\n"},
      {"message at the top", kHead + "Content-Type: message/rfc822\n\nSubject: inner\n\ny\n"},
      {"no empty line", kHead + "body without a break"},
      {"no empty line, final break", kHead},
      {"blank continuation line", "Subject: a\n \nFrom: b@x.org\n\nx\n"},
      {"blank line of spaces", "Subject: a\n  \n\nx\n"},
      {"line without colon", "Subject: a\nnot a header\n\nx\n"},
      {"blank before colon", "Subject : a\n\nx\n"},
      {"empty name", ": a\n\nx\n"},
      {"first line folded", " Subject: a\n\nx\n"},
      {"mbox line", "From ann@example.org Tue Jul  1 10:00:00 2025\nSubject: a\n\nx\n"},
      {"no header block", "\nbody only\n"},
      {"lone cr in header", "Subject: a\rb\n\nx\n"},
      {"nul in header", std::string("Subject: a\0b\n\nx\n", 14)},
      {"8-bit name", "X-\xE9: a\n\nx\n"},
      {"empty input", ""},
  };
  for (const auto& c : cases) expect_same_reading(c.name, c.bytes);
}

TEST(DirectReading, LimitsApplyAlike) {
  // The 16 base64 symbols decode to the 11 bytes of "hello world". Both sizes lie above the copy
  // limit of 1 used below, and kHead alone is already longer than the input limit of 10. The other
  // limits keep their defaults, so each call tests one limit.
  const std::string body = kHead + "Content-Transfer-Encoding: base64\n\naGVsbG8gd29ybGQ=\n";
  // Limits of 0 and 1 stand on either side of what a single-part message needs, so a count that is
  // off by one in one reader shows up as a difference.
  expect_same_reading("no part allowed", body, ParseLimits{.max_parts = 0});
  expect_same_reading("one part allowed", body, ParseLimits{.max_parts = 1});
  expect_same_reading("no bytes to copy", body, ParseLimits{.max_copied_bytes = 1});
  expect_same_reading("too big", body, ParseLimits{.max_bytes = 10});
}

std::string addresses_of(const std::vector<AddressItem>& list) {
  std::string out;
  describe_addresses(list, out);
  return out;
}

// The lists are compared as text, so a failure prints both readings whole, group members included,
// next to the value that caused them.
void expect_same_addresses(std::string_view value) {
  EXPECT_EQ(addresses_of(parse_address_list(value)), addresses_of(parse_address_list_through_gmime(value)))
      << "list " << value;
}

TEST(DirectReading, AddressListsReadAsGMimeReadsThem) {
  const std::string_view lists[] = {
      // Plain mailboxes.
      "a@b.c", " a@b.c ", "<a@b.c>", "Ann Lee <a@b.c>", "Ann  Lee <a@b.c>", "Ann Lee  <a@b.c>", "Ann<a@b.c>",
      "\"Lee, Ann\" <a@b.c>", "\" Ann  \" <a@b.c>", "\"\" <a@b.c>", "\"A, (b) <c> @d\" <a@b.c>",
      "Ann. Lee <a@b.c>", "O'Neil <a@b.c>", "AnN+x/y <a@b.c>", "a.b+c@d-e.f", "A@B.COM", "a@b",
      "a@b.c, Bob <b@c.d>", "a@b.c  ,  d@e.f", "a@b.c,\td@e.f\t,\tAnn <g@h.i>", "\"Ann\"\t<a@b.c>", "a@-b.c",
      // Shapes left to GMime.
      "", "  ", "a@b.c,", ",a@b.c", "a@b.c,,d@e.f", "a@xn--bcher-kva.example", "Ann <a@XN--b.c>", "a@b.c.",
      "a@b..c", ".a@b.c", "a..b@c.d", "a@[1.2.3.4]", "a_b@c_d.e", "a@b.c (x)", "(x) a@b.c", "\"a b\"@c.d",
      "a@b.c <d@e.f>", "\"A\" B <a@b.c>", "Ann \"Lee\" <a@b.c>", "\"\" a@b.c", "Ann\tLee <a@b.c>", "< a@b.c >",
      "Ann <a@b.c", "Ann a@b.c>", "team: a@b.c, d@e.f;", "team:;", "=?utf-8?q?Ann?= <a@b.c>", "\"=?utf-8?q?A?=\" <a@b.c>",
      "Ann=?x <a@b.c>", "\"A\\\"B\" <a@b.c>", "Jos\xE9 <a@b.c>", "a@b.c\xE9", "a@b.c\r\n d@e.f", "a\0@b.c",
      "undisclosed-recipients:;", "a", "@b.c", "a@", "Ann <>", "<@b.c:a@d.e>", "a@b.c; d@e.f",
  };
  for (auto v : lists) expect_same_addresses(v);
}

// Brackets around each id keep the borders visible: one id "ab" gives [ab], while "a" and "b" give
// [a][b]. No ids give an empty text, but one empty id gives [].
std::string ids_of(const std::vector<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) out += "[" + id + "]";
  return out;
}

void expect_same_ids(std::string_view value) {
  EXPECT_EQ(ids_of(parse_message_ids(value)), ids_of(parse_message_ids_through_gmime(value))) << "ids " << value;
}

TEST(DirectReading, MessageIdListsReadAsGMimeReadsThem) {
  // Several values differ from a plain one by a single mark: a second @, a dot at the edge of
  // either side, a comma between ids or a missing final bracket. They pin down where the direct
  // reader must still agree with GMime.
  const std::string_view lists[] = {
      // Plain ids.
      "<a@b>", " <a@b> <c@d>", "<a@b>\r\n\t<c@d>\r\n", "<a@b><c@d>", "<a.b@c.d>", "<A+B=C/D$%@x-y.z>",
      // Left to GMime.
      "", " \r\n", "<ab>", "<a b@c>", "a@b", "<a@b> (x) <c@d>", "<a@b>, <c@d>", "<\"a\"@b>", "<a@b@c>", "<@b>",
      "<a@>", "<a@[1.2]>", "<a@b", "<a..b@c>", "<.a@b>", "<a@b.>", "<a@b..c>", "<a@b> junk", "<caf\xE9@b>",
      "<a@xn--b.c>", "<<a@b>>",
  };
  for (auto v : lists) expect_same_ids(v);
}

std::vector<std::string> seed_messages() {
  std::vector<fs::path> files;
  for (const auto& root : {kelv::test::test_data(""), fs::path(KELV_LIST_CORPUS)})
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (e.is_regular_file() && e.path().extension() == ".eml") files.push_back(e.path());
  // Directory iteration has no fixed order. Sorting gives each file a steady number in the failure
  // text and lets it draw the same random changes on each run over the same files.
  std::sort(files.begin(), files.end());
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(kelv::test::mime::read_file(f));
  return out;
}

// The test messages of the tree and the list corpus, as they are and with
// their bytes changed here and there to the ones the plain shape turns on.
TEST(DirectReading, RealAndMutatedMailReadsAsGMimeReadsIt) {
  const auto seeds = seed_messages();
  // With few or no files found the loops below would pass without testing much, so a wrong corpus
  // path has to fail here.
  ASSERT_GT(seeds.size(), 300u);
  for (std::size_t i = 0; i < seeds.size(); ++i) expect_same_reading("seed " + std::to_string(i), seeds[i]);

  // An array of single characters, because the NUL is one of the choices: sizeof counts exactly
  // the 14 entries, with no string terminator added and no stop at the NUL.
  static constexpr char kTurns[] = {'=', '\r', '\n', ' ', '\t', ':', '\0', '\xE9', 'A', '/', ';', '"', '(', '-'};
  // The seed is fixed and the draws use plain remainders, so the changes are the same with any
  // standard library. One generator serves all files, so adding a seed message changes the edits
  // made to those sorted after it.
  std::mt19937 rng(20250701);
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    for (int round = 0; round < 8; ++round) {
      std::string m = seeds[i];
      // An empty message has no position to change, and the remainder below would divide by zero.
      if (m.empty()) continue;
      // Most changes land in or near the header block, where the shape is
      // decided; some anywhere.
      const std::size_t head = std::min(m.size(), m.find("\n\n") == std::string::npos ? m.size() : m.find("\n\n") + 2);
      const int changes = 1 + static_cast<int>(rng() % 3);
      for (int k = 0; k < changes; ++k) {
        // One draw in four may hit any place, the others only the head. In "Subject: s\n\nx\n" the
        // break pair is at 10, so head is 12 of 14 bytes. Head is measured before the edits, and
        // erasing can make the message shorter than that, hence the min.
        const std::size_t span = (rng() % 4 == 0) ? m.size() : std::min(head, m.size());
        const std::size_t at = rng() % span;
        const char c = kTurns[rng() % sizeof kTurns];
        // Overwrite, insert before the place, or erase. The character is drawn even when erasing
        // has no use for it, so each change takes four draws whatever its kind.
        switch (rng() % 3) {
          case 0: m[at] = c; break;
          case 1: m.insert(m.begin() + static_cast<std::ptrdiff_t>(at), c); break;
          default: m.erase(at, 1); break;
        }
        // Erasing the last byte ends the changes, since the next remainder would be by zero. The
        // empty message is still compared below.
        if (m.empty()) break;
      }
      expect_same_reading("seed " + std::to_string(i) + " round " + std::to_string(round), m);
    }
  }
}

// The values of the named top-level fields of those messages.
std::vector<std::string> field_values(std::initializer_list<std::string_view> names, bool unfolded) {
  std::vector<std::string> values;
  for (const auto& m : seed_messages()) {
    // The values are collected through GMime's tree, so what the direct reader does with these
    // messages has no influence on which values are tested. Messages that GMime's reading refuses
    // add nothing.
    auto parsed = parse_message_through_gmime(m);
    if (!parsed) continue;
    // Sizes are compared first because std::equal reads as many bytes from name as h.name has.
    // Setting bit 0x20 ignores case: 'T' is 0x54 and becomes 0x74, 't', while '-' is 0x2D and has
    // the bit already.
    for (const auto& h : (*parsed)->headers())
      for (auto name : names)
        if (h.name.size() == name.size() &&
            std::equal(h.name.begin(), h.name.end(), name.begin(), [](char a, char b) { return (a | 0x20) == (b | 0x20); })) {
          // Unfolding drops only the line break and keeps the blank after it: "a@x,\r\n b@x"
          // becomes "a@x, b@x". A field that occurs twice in a message gives two values.
          std::string v;
          for (char c : h.raw_value)
            if (!unfolded || (c != '\r' && c != '\n')) v += c;
          values.push_back(v);
        }
  }
  return values;
}

// Each value as it is and changed here and there to one of `turns`.
template <class Check>
void check_mutated(const std::vector<std::string>& values, std::string_view turns, unsigned seed, Check check) {
  std::mt19937 rng(seed);
  for (const auto& v : values) {
    check(v);
    // Each round starts from the untouched value and makes one change, so a failure is one edit
    // away from real mail. The test for an empty value guards the remainder, and turns must not be
    // empty for the same reason.
    for (int round = 0; round < 6 && !v.empty(); ++round) {
      std::string m = v;
      const std::size_t at = rng() % m.size();
      const char c = turns[rng() % turns.size()];
      switch (rng() % 3) {
        case 0: m[at] = c; break;
        case 1: m.insert(m.begin() + static_cast<std::ptrdiff_t>(at), c); break;
        // A value of one byte can be erased to nothing here; the empty list is then checked like
        // any other.
        default: m.erase(at, 1); break;
      }
      check(m);
    }
  }
}

// Every address field of those messages, unfolded as the reader reads it.
TEST(DirectReading, RealAndMutatedAddressListsReadAsGMimeReadsThem) {
  const auto values = field_values({"From", "Sender", "Reply-To", "To", "Cc", "Bcc"}, true);
  ASSERT_GT(values.size(), 500u);
  static constexpr char kTurns[] = {'<', '>', '"', ',', ' ', '.', '@', '(', ':', ';', '\\', '\xE9', '-', 'x'};
  // The size is passed on because the array has no terminator to mark its end.
  check_mutated(values, std::string_view(kTurns, sizeof kTurns), 20250702,
                [](std::string_view v) { expect_same_addresses(v); });
}

// Every In-Reply-To and References field, raw as the reader reads it.
TEST(DirectReading, RealAndMutatedMessageIdListsReadAsGMimeReadsThem) {
  const auto values = field_values({"In-Reply-To", "References"}, false);
  ASSERT_GT(values.size(), 300u);
  // Compared with the address test, the line feed, tab and [ replace the colon, semicolon and
  // hyphen. These values keep their folds, so breaks inside the list are part of what is read.
  static constexpr char kTurns[] = {'<', '>', '"', ',', ' ', '.', '@', '(', '\n', '\t', '\\', '\xE9', '[', 'x'};
  check_mutated(values, std::string_view(kTurns, sizeof kTurns), 20250703,
                [](std::string_view v) { expect_same_ids(v); });
}

}  // namespace
}  // namespace kelv::core::mail::mime
