/*
 * Pins down small helpers that read one piece of a message, such as a header block, a file name, a
 * host or a content type, and answer with a decision or a replacement text. Each call stands
 * alone: plain values go in, a result comes out, and nothing carries over from one check to the
 * next. Larger sets are tables of input and wanted result; their loops stream the input into the
 * failure text, so a failing row is named and the rows after it still run.
 */
#include "base/text/neighbour_helpers.h"

#include <gtest/gtest.h>

namespace kelv::base::text {
namespace {

// The answer comes from the Content-Type field before the first blank line. A folded field has to
// be joined first, as report-type may sit on the continuation line, and neither case nor a space
// before the colon matters. In the last two rows the marker stands after the blank line, so a
// search through the whole text would answer true.
TEST(NeighbourHelpers, ReceiptIsDeclaredByTheHeaderAlone) {
  struct Case {
    std::string_view message;
    bool receipt;
  };
  const Case cases[] = {
      {"From: a@x\r\nContent-Type: multipart/report;\r\n\treport-type=disposition-notification\r\n\r\nbody\r\n", true},
      {"CONTENT-TYPE : Message/Disposition-Notification\r\n\r\n", true},
      // A body that quotes such a line, or a receipt forwarded inside an
      // ordinary message, is no receipt: it stays a visible message.
      {"Content-Type: text/plain\r\n\r\n> Content-Type: message/disposition-notification\r\n"
       "Content-Type: message/disposition-notification\r\n", false},
      {"Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
       "Content-Type: message/disposition-notification\r\n\r\nFinal-Recipient: rfc822; a@x\r\n--b--\r\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_disposition_notification(c.message), c.receipt) << c.message;
}

TEST(NeighbourHelpers, SmallReaders) {
  EXPECT_EQ(cert_fingerprint_text(std::string("\x01\xAB\xFF", 3)), "01:AB:FF");
  // 32 bytes give 64 hex digits and 31 colons, 95 characters. The zeros are built with a count, as
  // a plain literal would end at the first one.
  EXPECT_EQ(cert_fingerprint_text(std::string(32, '\0')).size(), 95u);
  EXPECT_TRUE(is_emoji_token("\xF0\x9F\x91\x8D"));
  // The heart is followed by U+FE0F, a variation selector, which must count as part of the emoji.
  EXPECT_TRUE(is_emoji_token("\xE2\x9D\xA4\xEF\xB8\x8F"));
  EXPECT_FALSE(is_emoji_token("ok"));
  EXPECT_FALSE(is_emoji_token(std::string(17, 'a') + "\xF0\x9F\x91\x8D"));
  // A header block that ends without a blank line is still read to its end.
  EXPECT_TRUE(is_disposition_notification("Content-Type: multipart/report;\r\n report-type=Disposition-Notification\r\n"));
  EXPECT_FALSE(is_disposition_notification("Content-Type: text/plain\r\n"));
  // The colon and slash turn into spaces, then each run of spaces shrinks to one. If nothing is
  // left, as in the next row, the name falls back to "message".
  EXPECT_EQ(eml_file_name(std::string("Re: a/b   c")), "Re a b c.eml");
  EXPECT_EQ(eml_file_name(std::string(" ?? ")), "message.eml");
  EXPECT_EQ(eml_file_name(std::nullopt), "message.eml");
  EXPECT_EQ(eml_file_name(std::string(100, 'x')), std::string(80, 'x') + ".eml");
  // The two spaces become one, which is character 80, and "tail" is cut off. Trimming therefore
  // comes before the cut; trimming afterwards would remove that space.
  EXPECT_EQ(eml_file_name(std::string(79, 'x') + "  tail"), std::string(79, 'x') + " .eml") << "a space at the cut stays";
  // 79 letters and two accented ones are 83 bytes but 81 characters, so only the last character
  // goes. A cut at byte 80 would split the first accented letter.
  EXPECT_EQ(eml_file_name(std::string(79, 'x') + "\xc3\xa9\xc3\xa9"), std::string(79, 'x') + "\xc3\xa9.eml")
      << "the cut counts characters, not bytes";
  EXPECT_EQ(mime_from_file_name("Report.PDF"), "application/pdf");
  // Nothing follows the last dot, so there is no extension to look up and the general type is the
  // answer.
  EXPECT_EQ(mime_from_file_name("a.tar."), "application/octet-stream");
  EXPECT_EQ(mime_from_file_name("noext"), "application/octet-stream");
  EXPECT_EQ(mime_from_file_name("x.eml"), "message/rfc822");
  EXPECT_EQ(folder_role_by_name("INBOX"), "inbox");
  EXPECT_EQ(folder_role_by_name("Sent Items"), "sent");
  EXPECT_EQ(folder_role_by_name("[Gmail]/Drafts"), "drafts");
  EXPECT_EQ(folder_role_by_name("Junk E-mail"), "spam");
  EXPECT_EQ(folder_role_by_name("Archives"), "archive");
  // Only whole names count: a folder below the inbox must not take over the inbox role.
  EXPECT_EQ(folder_role_by_name("Inbox/Sub"), "other");
  // Either sign is enough, the name (trimmed, any case) or the declared type. The name must match
  // as a whole, so "winmail.dat.txt" is not taken.
  EXPECT_TRUE(is_tnef_attachment(" WINMAIL.DAT ", "application/octet-stream"));
  EXPECT_TRUE(is_tnef_attachment("x", "Application/MS-TNEF"));
  EXPECT_FALSE(is_tnef_attachment("winmail.dat.txt", "text/plain"));
  std::string json;
  write_json_string_array({"a", "b\"c", "\xC3\xA9"}, json);
  EXPECT_EQ(json, "[\"a\",\"b\\\"c\",\"\xC3\xA9\"]");
}

// The part after the last slash or backslash is kept, invisible and control characters are removed
// without leaving a space, a broken UTF-8 byte becomes U+FFFD, and white space at the ends is
// trimmed. When this leaves nothing, or the name is "..", the result is "attachment", so callers
// never get an empty name.
TEST(NeighbourHelpers, SafeFileNames) {
  struct Case {
    std::string_view name;
    std::string_view want;
  };
  const Case cases[] = {
      {"report.pdf", "report.pdf"},
      {"../../etc/passwd", "passwd"},
      {"C:\\Users\\x\\evil.bat", "evil.bat"},
      // a right-to-left override would show "invoice\u202Efdp.exe" as "invoiceexe.pdf"
      {"invoice\u202Efdp.exe", "invoicefdp.exe"},
      {"\u202Aa\u202Bb\u202Cc\u202Dd\u202Ee.txt", "abcde.txt"},
      {"\u2066x\u2067y\u2068z\u2069.txt", "xyz.txt"},
      {"zero\u200Bwidth\u200D\uFEFF\u00AD.doc", "zerowidth.doc"},
      {"tag\U000E0041\U000E007F.png", "tag.png"},
      {"mark\u200E\u200F\u061C.txt", "mark.txt"},
      {"line\u2028sep\u2029.txt", "linesep.txt"},
      {"c1\u0085\u009B.txt", "c1.txt"},
      {"tab\tnew\r\nline.txt", "tabnewline.txt"},
      {"caf\u00E9 \u65E5\u672C.txt", "caf\u00E9 \u65E5\u672C.txt"},
      {"bad\xFF.txt", "bad\uFFFD.txt"},
      {"  spaced.txt\u3000", "spaced.txt"},
      {"\u202E", "attachment"},
      {"..", "attachment"},
      {"dir/", "attachment"},
      {"", "attachment"},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_file_name(c.name), c.want) << c.name;
  // Names made from subjects drop them too.
  EXPECT_EQ(eml_file_name(std::string("Re: invoice\u202Efdp.exe")), "Re invoicefdp.exe.eml");
}

TEST(NeighbourHelpers, PublicHosts) {
  struct Case {
    std::string_view host;
    bool want;
  };
  const Case cases[] = {
      {"example.com", true}, {"8.8.8.8", true}, {"2001:db8::1", false}, {"[2606:4700::1]", true}, {"2600::1", true},
      {"0.0.0.0", false}, {"255.255.255.255", false}, {"10.1.2.3", false}, {"127.0.0.1", false},
      {"169.254.1.1", false}, {"172.16.0.1", false}, {"172.32.0.1", true}, {"192.168.1.1", false},
      {"100.64.0.1", false}, {"100.128.0.1", true}, {"::", false}, {"::1", false}, {"[fd00::1]", false},
      {"fe80::1", false}, {"localhost", false}, {"a.localhost.", false}, {"printer.local", false},
      {"db.internal", false}, {"intranet", false}, {"Example.COM.", true},
      // IPv4 literals a resolver reads as addresses, trailing dots included
      {"127.0.0.1.", false}, {"10.0.0.1..", false}, {"8.8.8.8.", true}, {"127.1", false},
      {"0x7f.0.0.1", false}, {"2130706433", false}, {"0300.0250.0.1", false}, {"1e100.net", true},
      {"123.abc", true},
      // IPv6 forms that embed an IPv4 address are judged by it, except the
      // tunnel prefixes (6to4, Teredo), refused whatever they carry
      {"64:ff9b::7f00:1", false}, {"64:ff9b::10.0.0.1", false}, {"64:ff9b::8.8.8.8", true},
      {"[64:ff9b::192.168.0.1]", false}, {"64:ff9b:1::808:808", false}, {"::ffff:0:127.0.0.1", false},
      {"::ffff:127.0.0.1", false}, {"::ffff:8.8.8.8", true}, {"2002:c0a8:0101::1", false},
      {"2002:0808:0808::1", false}, {"2001:0:4136:e378:8000:63bf:f5ff:fffe", false},
      {"2001:0:4136:e378:8000:63bf:f7f7:f7f7", false}, {"fec0::1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_public_host(c.host), c.want) << c.host;
}

}  // namespace
}  // namespace kelv::base::text

namespace kelv::base::text {
namespace {

TEST(NeighbourHelpers, ContentTypeValue) {
  // "name" and "x y" vanish from both results: the first is dropped on purpose by name, the second
  // because a space cannot stand in a parameter name. The others keep their order.
  const ContentTypeView ct{"Text", "HTML", {{"charset", "iso-8859-1"}, {"name", "x.html"}, {"format", "flowed"},
                                            {"title", "a \"b\""}, {"x y", "z"}, {"X-Tag", "a/b"}}};
  // With the flag set, the given charset gives way to utf-8, written first; without it, the given
  // one stays in its place.
  EXPECT_EQ(content_type_value(ct, true), "text/html; charset=utf-8; format=flowed; title=\"a \\\"b\\\"\"; x-tag=\"a/b\"");
  EXPECT_EQ(content_type_value(ct, false),
            "text/html; charset=iso-8859-1; format=flowed; title=\"a \\\"b\\\"\"; x-tag=\"a/b\"");
  // A type without a subtype cannot be written, so the general binary type replaces it.
  EXPECT_EQ(content_type_value({"application", "", {}}, false), "application/octet-stream");
}

// Each parameter of a forwarded attachment's type is written under its
// lower-cased name, quoted when it is not a plain token, or left out when
// it cannot be written safely.
TEST(NeighbourHelpers, ContentTypeValueParameterTable) {
  struct Case {
    std::string name, value;
    bool text;
    std::string want;  // what follows the type and, for text, "; charset=utf-8"
  };
  // A space, a semicolon or an empty value calls for quotes, and inner quotes and backslashes are
  // escaped. A control character or a non-ASCII byte in the value drops the whole parameter: a
  // kept CR LF would start a new header line.
  const std::vector<Case> cases = {
      {"Format", "flowed", true, "; format=flowed"},
      {"REPORT-TYPE", "delivery-status", false, "; report-type=delivery-status"},
      {"q", "two words", false, "; q=\"two words\""},
      {"q", "a;b", false, "; q=\"a;b\""},
      {"q", "", false, "; q=\"\""},
      {"q", "back\\slash \"quote\"", false, "; q=\"back\\\\slash \\\"quote\\\"\""},
      {"q", "tab\there", false, ""},
      {"q", "line\r\nX-Injected: 1", false, ""},
      {"q", std::string("nul\0", 4), false, ""},
      {"q", "del\x7f", false, ""},
      {"title", "caf\xc3\xa9", false, ""},
      {"NAME", "secret.pdf", false, ""},
      {"Charset", "iso-8859-1", true, ""},
      {"Charset", "iso-8859-1", false, "; charset=iso-8859-1"},
      {"bad*", "x", false, ""},
      {"caf\xc3\xa9", "x", false, ""},
  };
  for (const auto& c : cases) {
    const ContentTypeView ct{"Application", "X-Thing", {{c.name, c.value}}};
    // The flag alone decides on "charset=utf-8": it is written for this application type too, and
    // even when no charset was given.
    const std::string prefix = c.text ? "application/x-thing; charset=utf-8" : "application/x-thing";
    EXPECT_EQ(content_type_value(ct, c.text), prefix + c.want) << c.name << "=" << c.value;
  }
}

}  // namespace
}  // namespace kelv::base::text
