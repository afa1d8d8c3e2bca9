// Damaged mail as it arrives from the wild: each fixture shows one way a
// message breaks the rules, and the reader must recover at least what
// Python's email package (policy=default) recovers from the same bytes:
// subject, sender names, text and HTML bodies, attachment names and
// contents. Where we read more carefully than Python, the case says why and
// gives what we show instead.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail/mime/contents.h"
#include "core/mail/mime/encode.h"
#include "core/mail/mime/parsed.h"
#include "core/mail/mime/repair.h"
#include "core/mail/mime/test_util.h"
#include "support/temp_dir.h"

namespace kelv::core::mail::mime {
namespace {

using kelv::test::TempDir;
using kelv::test::mime::read_file;
using kelv::test::mime::run_capture;
using kelv::test::mime::sha256_hex;
using kelv::test::mime::write_file;

// One fixture, filled by position: name and bytes alone mean that our reading must match Python's,
// and each engaged optional replaces Python's answer for its field. Fixtures rely on this order,
// so a new field belongs at the end, with a default.
struct Damaged {
  // A view, like why below: it has to point at text that outlives the fixture, which the string
  // literals in the table do.
  std::string_view name;
  std::string bytes;
  // Set where we deliberately differ from Python: what we read, and why.
  std::optional<std::string> our_text = std::nullopt;
  // Compared with the sender names in order, one entry per address; a sender without a display
  // name counts as an empty string.
  std::optional<std::vector<std::string>> our_from_names = std::nullopt;
  // Printed when an exception's comparison with our reading fails, so that whoever sees the
  // failure learns the reason for the difference before changing the reader.
  std::string_view why = {};
  // An engaged but empty list is not the same as none: it demands that we list no files, as the
  // case with the empty first part does, while none means comparing names and contents with
  // Python's.
  std::optional<std::vector<std::string>> our_file_names = std::nullopt;
};

// Lets the fixtures be written with plain LF and still reach the reader with the CRLF line ends of
// real mail. Input must not hold CRLF already: "a\r\n" would become "a\r\r\n". A literal passed
// here ends at its first NUL byte, so a body with NUL bytes has to be encoded, as the base64
// UTF-16 bodies are.
std::string crlf(std::string_view lf) {
  std::string out;
  for (char c : lf) {
    // The CR goes in ahead of the LF that the next statement copies, so "a\nb" becomes "a\r\nb"
    // and all other bytes, 8-bit ones included, pass unchanged.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Line ends and trailing line breaks differ between the readers only in
// form: both are compared as LF without trailing breaks.
std::string plain_lines(std::string_view s) {
  // Drops every CR, even a lone one, then strips LFs and blanks from the end of the whole text;
  // blanks at the end of inner lines stay. "a \r\nb \r\n\r\n" becomes "a \nb". Expected values
  // that are not passed through here, such as our_text, must already have this form.
  std::string out;
  for (char c : s)
    if (c != '\r') out += c;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The fixtures for the comparison with Python. Each needs a text body that Python finds, either as
// text or as an undivided multipart, because the comparison stops without one. The same holds for
// messages attached inside a fixture, which are compared by the same function but cannot carry
// exceptions of their own.
std::vector<Damaged> damaged_messages() {
  // Raw bytes are written as hex escapes, and such an escape swallows every hex digit that follows
  // it. "\xE9 ok" is one byte and then a blank, but an escape directly before a letter from a to f
  // or a digit needs the literal split in two.
  return {
      {"adjacent padded and unpadded encoded words",
       crlf("From: =?UTF-8?B?SsOpcg==?= =?UTF-8?B?w7RtZQ==?= <j@example.org>\n"
            "To: a@example.org\n"
            "Subject: =?UTF-8?B?YQ==?= =?UTF-8?B?Yg==?= =?UTF-8?B?YWI?= =?utf-8?q?_c?=\n"
            "MIME-Version: 1.0\n"
            "Content-Type: multipart/mixed; boundary=\"b1\"\n"
            "\n"
            "--b1\n"
            "Content-Type: text/plain; charset=utf-8\n"
            "\n"
            "hello\n"
            "--b1\n"
            "Content-Type: application/octet-stream; name=\"=?UTF-8?B?cmFw?= =?UTF-8?B?cG9ydC5wZGY=?=\"\n"
            "Content-Disposition: attachment; filename=\"=?UTF-8?B?cmFw?= =?UTF-8?B?cG9ydC5wZGY=?=\"\n"
            "Content-Transfer-Encoding: base64\n"
            "\n"
            "AAECAwQ=\n"
            "--b1--\n"),
       std::nullopt,
       std::vector<std::string>{"J\xC3\xA9r\xC3\xB4me"},
       "RFC 2047 6.2: white space between adjacent encoded words is not displayed; Python's address "
       "parser keeps it in display names (\"J\xC3\xA9r \xC3\xB4me\") though it drops it in subjects"},
      {"multipart without a boundary parameter",
       crlf("From: a@example.org\n"
            "Subject: no boundary\n"
            "MIME-Version: 1.0\n"
            "Content-Type: multipart/mixed\n"
            "\n"
            "The preamble is what the sender wrote.\n"
            "--x\n"
            "Content-Type: text/plain\n"
            "\n"
            "inner\n"
            "--x--\n")},
      {"multipart whose boundary never occurs",
       crlf("From: a@example.org\n"
            "Subject: lost boundary\n"
            "MIME-Version: 1.0\n"
            "Content-Type: multipart/alternative; boundary=\"zzz\"\n"
            "\n"
            "First paragraph of the real text.\n"
            "--yyy\n"
            "Content-Type: text/plain\n"
            "\n"
            "second\n"
            "--yyy--\n")},
      {"no blank line after the top-level headers",
       crlf("From: a@example.org\n"
            "Subject: glued\n"
            "Content-Type: text/plain; charset=utf-8\n"
            "This line starts the body.\n"
            "Second line.\n")},
      {"no blank line after the headers of parts",
       crlf("From: a@example.org\n"
            "Subject: glued parts\n"
            "MIME-Version: 1.0\n"
            "Content-Type: multipart/mixed; boundary=\"g\"\n"
            "\n"
            "--g\n"
            "Content-Type: text/plain; charset=utf-8\n"
            "Body of the first part.\n"
            "--g\n"
            "Content-Type: application/pdf; name=\"a.pdf\"\n"
            "Content-Disposition: attachment; filename=\"a.pdf\"\n"
            "Content-Transfer-Encoding: base64\n"
            "JVBERi0xLjQKJeLjz9MK\n"
            "--g--\n")},
      {"content type without a subtype",
       crlf("From: a@example.org\n"
            "Subject: bare text\n"
            "MIME-Version: 1.0\n"
            "Content-Type: text;charset=iso-8859-1\n"
            "Content-Transfer-Encoding: 8bit\n"
            "\n"
            "caf\xE9 cr\xE8me\n")},
      {"malformed type that keeps its name",
       crlf("From: a@example.org\n"
            "Subject: named\n"
            "MIME-Version: 1.0\n"
            "Content-Type: multipart/mixed; boundary=\"n\"\n"
            "\n"
            "--n\n"
            "Content-Type: text/plain\n"
            "\n"
            "see the report\n"
            "--n\n"
            "Content-Type: application; name=\"report.pdf\"\n"
            "Content-Disposition: attachment\n"
            "Content-Transfer-Encoding: base64\n"
            "\n"
            "JVBERi0xLjQK\n"
            "--n--\n")},
      {"content type that cannot be read",
       crlf("From: a@example.org\n"
            "Subject: unreadable type\n"
            "MIME-Version: 1.0\n"
            "Content-Type: @@@\n"
            "\n"
            "Plain words after all.\n")},
      {"two content types: the first decides",
       crlf("From: a@example.org\n"
            "Subject: two types\n"
            "MIME-Version: 1.0\n"
            "Content-Type: text/plain; charset=utf-8\n"
            "Content-Type: multipart/mixed; boundary=\"q\"\n"
            "\n"
            "Text that a multipart reading would lose.\n"
            "--q\n"
            "Content-Type: text/plain\n"
            "\n"
            "part\n"
            "--q--\n")},
      {"bytes invalid in UTF-8",
       crlf("From: a@example.org\n"
            "Subject: broken utf-8\n"
            "MIME-Version: 1.0\n"
            "Content-Type: text/plain; charset=utf-8\n"
            "Content-Transfer-Encoding: 8bit\n"
            "\n"
            "caf\xE9 ok \xF0\x9F\x98 end \xC3( \xED\xA0\x80 \xE2\x82\xAC\n")},
      {"charset that only the system converters read",
       crlf("From: a@example.org\n"
            "Subject: korean\n"
            "MIME-Version: 1.0\n"
            "Content-Type: text/plain; charset=iso-2022-kr\n"
            "\n"
            "\x1B$)C\x0E>H3gGO<<?d\x0F world\n")},
      {"8-bit bytes declared as us-ascii",
       crlf("From: a@example.org\n"
            "Subject: ascii that is not\n"
            "MIME-Version: 1.0\n"
            "Content-Type: text/plain; charset=us-ascii\n"
            "Content-Transfer-Encoding: 8bit\n"
            "\n"
            "na\xEFve caf\xE9 \x93quoted\x94\n"),
       "na\xC3\xAFve caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D",
       std::nullopt,
       "Python turns each 8-bit byte into U+FFFD; such mail comes from Windows programs that wrote windows-1252 "
       "and labelled it us-ascii, so we read it as windows-1252 and lose no letter"},
      {"alternative whose HTML is wrapped in related",
       crlf("From: a@example.org\n"
            "Subject: related html\n"
            "MIME-Version: 1.0\n"
            "Content-Type: multipart/alternative; boundary=\"alt\"\n"
            "\n"
            "--alt\n"
            "Content-Type: text/plain; charset=utf-8\n"
            "\n"
            "The plain version.\n"
            "--alt\n"
            "Content-Type: multipart/related; boundary=\"rel\"\n"
            "\n"
            "--rel\n"
            "Content-Type: text/html; charset=utf-8\n"
            "\n"
            "<p>The <b>HTML</b> version <img src=\"cid:logo@x\"></p>\n"
            "--rel\n"
            "Content-Type: image/png; name=\"logo.png\"\n"
            "Content-ID: <logo@x>\n"
            "Content-Transfer-Encoding: base64\n"
            "\n"
            "iVBORw0KGgo=\n"
            "--rel--\n"
            "--alt--\n")},
      {"attached message that starts with an mbox line",
       crlf("From: a@example.org\n"
            "Subject: forwarded\n"
            "MIME-Version: 1.0\n"
            "Content-Type: multipart/mixed; boundary=\"m\"\n"
            "\n"
            "--m\n"
            "Content-Type: text/plain\n"
            "\n"
            "see attached\n"
            "--m\n"
            "Content-Type: message/rfc822\n"
            "\n"
            "From someone@example.net Mon Jan  1 00:00:00 2024\n"
            "From: Inner Sender <b@example.net>\n"
            "Subject: inner\n"
            "Content-Type: multipart/mixed; boundary=\"i\"\n"
            "\n"
            "--i\n"
            "Content-Type: text/plain\n"
            "\n"
            "inner text\n"
            "--i\n"
            "Content-Type: application/pdf; name=\"x.pdf\"\n"
            "Content-Disposition: attachment; filename=\"x.pdf\"\n"
            "Content-Transfer-Encoding: base64\n"
            "\n"
            "JVBERi0xLjQK\n"
            "--i--\n"
            "--m--\n")},
      {"empty first part ahead of the text",
       crlf("From: a@example.org\n"
            "Subject: empty first\n"
            "MIME-Version: 1.0\n"
            "Content-Type: multipart/mixed; boundary=\"e\"\n"
            "\n"
            "--e\n"
            "Content-Type: text/plain\n"
            "\n"
            "--e\n"
            "Content-Type: text/plain; charset=utf-8\n"
            "\n"
            "the real text\n"
            "--e--\n"),
       "the real text",
       std::nullopt,
       "Python shows the empty first part as the body and lists the text as a file; an empty part shows "
       "nothing, so the first body with words in it is the one the sender meant",
       std::vector<std::string>{}},
      {"doubled boundary line ahead of the text",
       crlf("From: a@example.org\n"
            "Subject: doubled\n"
            "MIME-Version: 1.0\n"
            "Content-Type: multipart/mixed; boundary=\"e\"\n"
            "\n"
            "--e\n"
            "--e\n"
            "Content-Type: text/plain; charset=utf-8\n"
            "\n"
            "the real text\n"
            "--e--\n")},
      {"adjacent ISO-2022-JP encoded words",
       crlf("From: a@example.org\n"
            "Subject: =?ISO-2022-JP?B?GyRCJDMkcyRLJEEkTxsoQg==?= =?ISO-2022-JP?B?GyRCQCQzJhsoQg==?=\n"
            "MIME-Version: 1.0\n"
            "Content-Type: text/plain; charset=us-ascii\n"
            "\n"
            "x\n")},
      {"utf-16 body with a little-endian byte-order mark",
       crlf("From: a@example.org\n"
            "Subject: utf-16 le\n"
            "MIME-Version: 1.0\n"
            "Content-Type: text/plain; charset=utf-16\n"
            "Content-Transfer-Encoding: base64\n"
            "\n"
            "//5oAOkAbABsAG8A\n")},
      {"utf-16 body with a big-endian byte-order mark",
       crlf("From: a@example.org\n"
            "Subject: utf-16 be\n"
            "MIME-Version: 1.0\n"
            "Content-Type: text/plain; charset=UTF-16\n"
            "Content-Transfer-Encoding: base64\n"
            "\n"
            "/v8AaADpAGwAbABv\n")},
      {"boundary lines followed by text",
       crlf("From: a@example.org\n"
            "Subject: trailing\n"
            "MIME-Version: 1.0\n"
            "Content-Type: multipart/mixed; boundary=\"b\"\n"
            "\n"
            "--b trailing text\n"
            "Content-Type: text/plain\n"
            "\n"
            "first part\n"
            "--b\ttrailing\n"
            "Content-Type: application/pdf; name=\"y.pdf\"\n"
            "Content-Disposition: attachment; filename=\"y.pdf\"\n"
            "Content-Transfer-Encoding: base64\n"
            "\n"
            "JVBERi0xLjQK\n"
            "--b-- end\n"),
       "first part",
       std::nullopt,
       "RFC 2046 5.1.1: a line is a delimiter when the boundary follows its two hyphens; the rest of the line "
       "need not match. Python wants nothing but blanks after it and keeps the whole body undivided. We read "
       "the parts, and take only blanks or text after a blank as such a rest, so \"--bx\" stays text",
       std::vector<std::string>{"y.pdf"}},
      {"type without a subtype that names no media type",
       crlf("From: a@example.org\n"
            "Subject: odd type\n"
            "MIME-Version: 1.0\n"
            "Content-Type: application-x-gzip\n"
            "\n"
            "plain words\n")},
      {"no header block at all",
       crlf("Hello there,\n"
            "this message came without any header.\n"
            "\n"
            "Bye\n")},
      {"empty header block",
       crlf("\n"
            "Only a body after an empty line.\n")},
  };
}

// What one message yields, reduced to the values that can be compared with Python's dump. It holds
// copies, so it stays usable after the parsed message is gone, and it nests the way attached
// messages do.
struct OurReading {
  // None when the message has no subject, which the comparison keeps apart from an empty subject.
  std::optional<std::string> subject;
  std::vector<std::string> from_names;
  std::optional<std::string> text, html;
  std::vector<std::pair<std::string, std::string>> files;  // name, SHA-256; attached messages apart
  std::vector<OurReading> messages;                        // attached messages
};

// Runs the parsed message through extract_contents, as a caller wanting bodies and files would,
// and collects the result. It calls itself for attached messages, so the depth of the recursion is
// the depth of their nesting.
OurReading read_ours(const ParsedMessage& m) {
  OurReading r;
  r.subject = m.subject;
  // Nameless senders keep their place as an empty string, so the list still lines up with
  // Python's, address by address.
  for (const auto& a : flatten_addresses(m.from)) r.from_names.push_back(a.name.value_or(""));
  auto c = extract_contents(m, true);
  r.text = c.text;
  r.html = c.html;
  // m.attachments and c.attachments are walked with one index, so entry i of both must describe
  // the same part. That is why attached messages are skipped with continue and still use up their
  // index: were they missing from c.attachments, later files would get the wrong name and
  // contents.
  for (std::size_t i = 0; i < m.attachments.size(); ++i) {
    const Part* p = m.part(m.attachments[i]);
    // Attached messages are compared by their own subject, bodies and files instead of by a hash
    // of their bytes, so they go to a list of their own.
    if (p && p->kind == BodyKind::Message) {
      // A message part that holds no parsed message lands in neither list; the count of attached
      // messages compared later then comes out one short of Python's.
      if (p->message) r.messages.push_back(read_ours(*p->message));
      continue;
    }
    // at() throws if the contents list is shorter than the attachment list, so a mismatch ends the
    // test instead of reading past the end.
    const auto& a = c.attachments.at(i);
    // Contents are compared as a hash of the decoded bytes. Missing contents hash as empty, while
    // base64 that cannot be decoded hashes as "?", so a decoding failure cannot pass for an empty
    // file.
    r.files.emplace_back(a.name, sha256_hex(base64_decode(a.contentBase64.value_or("")).value_or("?")));
  }
  return r;
}

// Compares our reading with Python's (`j`, from py_email_dump.py); `c`
// carries the deliberate differences of the top-level message.
void expect_reads_as_python(const OurReading& ours, const nlohmann::json& j, const Damaged& c) {
  // Stays none if the dump lists no Subject, as for the fixtures without headers, and then ours
  // must be none too. With several Subject headers the last one in the dump is used.
  std::optional<std::string> subject;
  // The dump gives headers as name and value pairs in a list, not as an object, so repeated names
  // survive. The JSON is const here, and a const lookup does not add missing keys: the dump must
  // contain every key this function reads, with null for a value it lacks.
  for (const auto& kv : j["headers"])
    if (kv[0].get<std::string>() == "Subject") subject = kv[1].get<std::string>();
  EXPECT_EQ(ours.subject, subject);
  auto py_names = j["from_names"].get<std::vector<std::string>>();
  // An exception is checked from both sides: our reading must equal the stated value, and Python's
  // must still differ from it. Once a newer Python agrees, the second check fails and the
  // exception can be removed.
  if (c.our_from_names) {
    EXPECT_EQ(ours.from_names, *c.our_from_names) << c.why;
    EXPECT_NE(py_names, *c.our_from_names) << "Python now reads it as we do: drop the exception";
  } else {
    EXPECT_EQ(ours.from_names, py_names);
  }

  // Python keeps a multipart whose boundary is missing or absent as one
  // undivided body: that body is the text.
  std::optional<std::string> py_text;
  // Python's own text wins and the undivided body is the fallback, so a multipart that Python
  // could split is compared by its chosen text part.
  if (j["text"].is_string()) py_text = j["text"].get<std::string>();
  else if (j["undivided"].is_string()) py_text = j["undivided"].get<std::string>();
  // A fatal assertion in this helper leaves the helper, not the test: the remaining checks of this
  // message are skipped, and the caller goes on with the next fixture or attached message.
  ASSERT_TRUE(py_text) << "every fixture has a text Python reads";
  ASSERT_TRUE(ours.text) << "no text body";
  // our_text is compared as written, without plain_lines, so it has to use LF and end without a
  // line break or blank.
  if (c.our_text) {
    EXPECT_EQ(plain_lines(*ours.text), *c.our_text) << c.why;
    EXPECT_NE(plain_lines(*py_text), *c.our_text) << "Python now reads it as we do: drop the exception";
  } else {
    EXPECT_EQ(plain_lines(*ours.text), plain_lines(*py_text));
  }
  // HTML is checked in one direction: what Python finds we must find too, but HTML that we find
  // and Python does not is no failure.
  if (j["html"].is_string()) {
    ASSERT_TRUE(ours.html);
    EXPECT_EQ(plain_lines(*ours.html), plain_lines(j["html"].get<std::string>()));
  }

  // Python's raw names pass through safe_file_name before the comparison, since our side lists the
  // names it would show. A file without a name goes in as an empty string, so ours must carry
  // whatever safe_file_name makes of that.
  std::vector<std::pair<std::string, std::string>> py_files;
  for (const auto& f : j["files"])
    py_files.emplace_back(safe_file_name(f["name"].is_string() ? f["name"].get<std::string>() : ""),
                          f["sha256"].get<std::string>());
  // Here the names alone are compared, in order. Without an exception, the branch below compares
  // names together with hashes, and the order of the files counts as well.
  if (c.our_file_names) {
    std::vector<std::string> names;
    for (const auto& f : ours.files) names.push_back(f.first);
    EXPECT_EQ(names, *c.our_file_names) << c.why;
  } else {
    EXPECT_EQ(ours.files, py_files);
  }
  // Fatal because the loop below uses one index for both lists; with unequal counts it could run
  // past the end of Python's.
  ASSERT_EQ(ours.messages.size(), j["messages"].size()) << "attached messages";
  for (std::size_t i = 0; i < ours.messages.size(); ++i) {
    SCOPED_TRACE("attached message " + std::to_string(i));
    // An empty Damaged has no exceptions, so attached messages must match Python strictly; the
    // differences stated for a fixture concern its outer message.
    expect_reads_as_python(ours.messages[i], j["messages"][i], Damaged{});
  }
}

// Gives the same bytes to both readers: Python gets them as a file, ours in memory. The file is
// overwritten for each fixture, and the directory must live until the last run has finished.
TEST(DamagedMail, ReadsAtLeastWhatPythonEmailReads) {
  TempDir dir;
  for (const auto& c : damaged_messages()) {
    SCOPED_TRACE(std::string(c.name));
    write_file(dir / "m.eml", c.bytes);
    // KELV_MIME_PY_DUMP has to be a string literal supplied by the build, since it is joined to
    // its neighbours at compile time.
    auto out = run_capture("/usr/bin/python3 " KELV_MIME_PY_DUMP " " + (dir / "m.eml").string());
    // Parsed with exceptions off: bad output gives a discarded value, and the assertion below then
    // prints what the script wrote, which says more than a JSON error would.
    auto j = nlohmann::json::parse(out, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << out;
    auto parsed = parse_message(c.bytes);
    // Unlike the assertions in the helper, this one stands in the test body, so a fixture that
    // fails to parse ends the whole test and later fixtures are not run.
    ASSERT_TRUE(parsed) << parsed.error().detail();
    expect_reads_as_python(read_ours(**parsed), j, c);
  }
}

// Checks the repair step by itself, on exact bytes, where the test above sees only its effect on
// the finished reading. The rows without an expected output matter as much as the others: a repair
// that touches sound mail would alter what the sender wrote.
TEST(DamagedMail, StructureRepairsTable) {
  struct Case {
    std::string_view name, in;
    std::optional<std::string_view> out;  // none: nothing to repair
  };
  // An inserted blank line takes the line end of its message: "just text\r\n" gains "\r\n" in
  // front, while "Subject: a\nbody\n" gains a bare "\n". Several rows come in pairs that mark a
  // limit: an mbox line stays at the top but goes inside an attached message, and "--b junk" is
  // cut to "--b" while "--bx y" is left as text.
  const Case cases[] = {
      {"sound message", "Subject: a\r\nX-B: c\r\n d\r\n\r\nbody\r\n", std::nullopt},
      {"mbox line first", "From x@y Mon Jan  1 00:00:00 2024\nSubject: a\n\nbody\n", std::nullopt},
      {"glued body", "Subject: a\nbody\n", "Subject: a\n\nbody\n"},
      {"no headers", "just text\r\n", "\r\njust text\r\n"},
      {"obsolete blank before colon", "Subject : a\nbody\n", "Subject : a\n\nbody\n"},
      {"second type renamed, folding kept",
       "Content-Type: text/plain\nContent-Type: multipart/mixed;\n boundary=q\n\nx\n",
       "Content-Type: text/plain\nX-Duplicate-Content-Type: multipart/mixed;\n boundary=q\n\nx\n"},
      {"glued part after a folded boundary parameter",
       "Content-Type: multipart/mixed;\n boundary=\"b b\"\n\n--b b\nContent-Type: text/plain\nhi\n--b b--\n",
       "Content-Type: multipart/mixed;\n boundary=\"b b\"\n\n--b b\nContent-Type: text/plain\n\nhi\n--b b--\n"},
      {"glued headers of an attached message",
       "Content-Type: message/rfc822\n\nSubject: inner\ninner body\n",
       "Content-Type: message/rfc822\n\nSubject: inner\n\ninner body\n"},
      {"undeclared boundary is body text", "Subject: a\n\n--b\nnot: a header block\nx\n", std::nullopt},
      {"mbox line opening an attached message",
       "Content-Type: message/rfc822\n\nFrom x@y Mon Jan  1 00:00:00 2024\nSubject: inner\n\nbody\n",
       "Content-Type: message/rfc822\n\nSubject: inner\n\nbody\n"},
      {"header named From with a blank before its colon stays",
       "Content-Type: message/rfc822\n\nFrom : x@y\nSubject: inner\n\nbody\n", std::nullopt},
      {"delimiter and close lines with text after a blank",
       "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b junk\r\n\r\nx\r\n--b-- end\r\n",
       "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nx\r\n--b--\r\n"},
      {"boundary that starts a longer word is body text",
       "Content-Type: multipart/mixed; boundary=b\n\n--bx y\n\nx\n", std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = repair_structure(c.in);
    if (!c.out) {
      // No bytes at all is the expected answer for an unchanged message; returning an equal copy
      // would fail here.
      EXPECT_FALSE(r.bytes) << c.name;
    } else {
      EXPECT_EQ(r.bytes.value_or("(unchanged)"), *c.out) << c.name;
    }
  }
  // Besides the bytes, the repair reports which boundaries it met as delimiters. "used" is
  // declared and occurs; "--other" looks like a delimiter but no header declares it, so the set
  // must hold one entry.
  auto r = repair_structure("Content-Type: multipart/mixed; boundary=used\n\n--used\n\nx\n--used--\n"
                            "--other\n");
  EXPECT_TRUE(r.delimited.contains("used"));
  EXPECT_EQ(r.delimited.size(), 1u);
}

// The HTML sits one level deeper than the plain text, inside the related group. Each list must
// still get exactly one body: "plain" as text, "<p>html</p>" as HTML, and the image must be
// counted as an attachment, not as a body.
TEST(DamagedMail, AlternativeWithRelatedHtmlKeepsOneBodyPerList) {
  auto p = parse_message(crlf("Content-Type: multipart/alternative; boundary=a\n\n--a\n"
                              "Content-Type: text/plain\n\nplain\n--a\n"
                              "Content-Type: multipart/related; boundary=r\n\n--r\n"
                              "Content-Type: text/html\n\n<p>html</p>\n--r\n"
                              "Content-Type: image/png\nContent-ID: <i@x>\n\nPNG\n--r--\n--a--\n"));
  ASSERT_TRUE(p);
  // Refers into the message held by p, so p has to stay alive as long as m is used.
  const ParsedMessage& m = **p;
  // Both size checks are fatal because the lines below take element 0 of each list.
  ASSERT_EQ(m.text_body.size(), 1u);
  ASSERT_EQ(m.html_body.size(), 1u);
  EXPECT_EQ(plain_lines(m.part(m.text_body[0])->body), "plain");
  EXPECT_EQ(plain_lines(m.part(m.html_body[0])->body), "<p>html</p>");
  EXPECT_EQ(m.attachments.size(), 1u);
}

// Content types a careful reader still reads.
TEST(DamagedMail, ContentTypesThatCannotBeReadTable) {
  struct Case {
    std::string_view header;
    std::string_view mime;  // as listed for an attachment
    // Whether the part must be offered as the message's text; if false, the text body list must be
    // empty.
    bool text_body;
  };
  // What can still be read is kept: "text/" becomes text/plain and "image" keeps its main type
  // with octet-stream as subtype. An unreadable type with a name, "@@@; name=\"x.bin\"", counts as
  // a binary file, whereas the fixture above with a bare "@@@" is read as text.
  const Case cases[] = {
      {"/;;;", "text/plain", true},
      {"\"text/plain\"", "text/plain", true},
      {"text; charset=utf-8", "text/plain", true},
      {"text/", "text/plain", true},
      {"image", "image/octet-stream", false},
      {"@@@; name=\"x.bin\"", "application/octet-stream", false},
      {"application/pdf; name=\"=?UTF-8?B?cmFw?= =?UTF-8?B?cG9ydC5wZGY=?=\"", "application/pdf", false},
  };
  for (const auto& c : cases) {
    auto p = parse_message(crlf("Subject: t\nContent-Type: " + std::string(c.header) + "\n\nbody words\n"));
    ASSERT_TRUE(p) << c.header;
    const ParsedMessage& m = **p;
    // None of these messages is a multipart, so the first part is the whole body and carries the
    // type under test.
    EXPECT_EQ(part_name_and_mime(m.parts[0]).second, c.mime) << c.header;
    EXPECT_EQ(!m.text_body.empty(), c.text_body) << c.header;
    if (c.text_body) {
      EXPECT_EQ(plain_lines(m.parts[0].body), "body words") << c.header;
    }
  }
  // The name is split over two encoded words with a blank between them. The blank belongs to the
  // encoding and must not show up in the file name.
  auto named = parse_message(crlf("Content-Type: application/pdf; name=\"=?UTF-8?B?cmFw?= =?UTF-8?B?cG9ydC5wZGY=?=\"\n\nx"));
  ASSERT_TRUE(named);
  EXPECT_EQ(part_name_and_mime((*named)->parts[0]).first, "rapport.pdf");
}

TEST(DamagedMail, HtmlToTextTable) {
  struct Case {
    std::string_view html, text;
  };
  // A ">" inside a quoted attribute does not end the tag. Stopping at the first one in the first
  // row would leak ' b" href="x">' into the text. Outside a tag the sign is ordinary text, as in
  // "5 > 3", and a quote that is never closed takes the rest of the input with it, leaving
  // nothing.
  const Case cases[] = {
      {"<a title=\"a > b\" href=\"x\">link</a> after", "link after"},
      {"<img alt='1 > 0'>text", "text"},
      {"<p class = \"x>y\">one</p><p>two</p>", "one\ntwo"},
      {"<b>5 > 3</b>", "5 > 3"},
      {"<a href=\"unclosed>rest", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(html_to_text(c.html), c.text) << c.html;
}

}  // namespace
}  // namespace kelv::core::mail::mime
