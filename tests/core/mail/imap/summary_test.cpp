/*
 * Turns parsed FETCH items into the rows of a message list and checks the helpers around that:
 * header lookup, snippets, attachments, categories, UID bookkeeping and folder roles. Most row
 * tests write a server line, run it through the real parser with fetch_of, and give the item to
 * summary_from_fetch, so they depend on the parser's behaviour too. Helpers that take plain text
 * or structures are called directly. What cannot be read generally ends as an absent field, not as
 * an error.
 */
#include "core/mail/imap/summary.h"

#include <gtest/gtest.h>

#include "core/mail/imap/collections.h"
#include "core/mail/imap/folder_roles.h"
#include "core/mail/imap/protocol/parser.h"
#include "core/mail/mime/contents.h"
#include "core/net/mail_error.h"

namespace kelv::core::mail::imap {
namespace {

// Falls back to an empty item when the line is some other untagged response, so the test goes on
// to its own checks and does not dereference null.
FetchItem fetch_of(const std::string& s) {
  auto r = parse_response(s);
  EXPECT_TRUE(r) << s;
  auto* f = std::get_if<FetchResponse>(&std::get<Untagged>(*r));
  EXPECT_NE(f, nullptr) << s;
  return f ? f->item : FetchItem{};
}

// Writes a string as an IMAP literal, so "abc" becomes {3}, a line break and abc. The count is in
// bytes, which is what the parser needs for text outside ASCII.
std::string lit(const std::string& s) { return "{" + std::to_string(s.size()) + "}\r\n" + s; }

TEST(Summary, AttributeListsAreExact) {
  // Pins both sizes, so an edit that changes either one fails here until the number is updated as
  // well.
  EXPECT_EQ(kListAttributes.size(), 374u);
  EXPECT_EQ(kListAttributesPreview.size(), 395u);
}

TEST(Summary, RowFromAFullItem) {
  // The reference list holds a repeat, an entry without "@" and one with a space inside. These
  // three are dropped, leaving a@x and b@x in the order first seen.
  const std::string hdr =
      "References: <a@x>\r\n <b@x> <a@x> <nope> <sp ace@x>\r\nImportance: high; (comment)\r\n"
      "Expires: Wed, 2 Jul 2025 00:00:00 +0000\r\n\r\n";
  auto item = fetch_of(
      "* 1 FETCH (UID 77 FLAGS (\\Seen \\Answered $forwarded \\Deleted) ENVELOPE (\"Tue, 1 Jul 2025 10:00:00 +0200\" "
      "\"=?utf-8?q?Caf=C3=A9?= =?iso-8859-1?b?6XTp?=\" ((\"=?utf-8?b?w4lsb2R5?=\" NIL \"elody\" \"ex.org\")) NIL NIL NIL NIL "
      "NIL \"<p1@x> <p2@x>\" \"<m@x>\") BODYSTRUCTURE (\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL \"base64\" 10 1 "
      "NIL NIL NIL NIL) BODY[1]<0> \"SGVsbG8gd29y\" BODY[HEADER.FIELDS (REFERENCES IMPORTANCE EXPIRES)] " +
      lit(hdr) + ")\r\n");
  // The item carries \Deleted and still produces a row; this function does not filter on that
  // flag.
  auto rows = summaries_from_fetches("INBOX", {item});
  ASSERT_EQ(rows.size(), 1u);
  const auto& m = rows[0];
  EXPECT_EQ(m.uid, 77u);
  EXPECT_EQ(m.folder, "INBOX");
  EXPECT_TRUE(m.seen);
  EXPECT_FALSE(m.flagged);
  EXPECT_TRUE(m.answered);
  EXPECT_TRUE(m.forwarded);
  EXPECT_EQ(m.fromName, "Élody");
  EXPECT_EQ(m.fromAddr, "elody@ex.org");
  // The two encoded words use different character sets and are decoded separately to "Café" and
  // "été". The space between neighbouring encoded words is not part of the text, so they join
  // directly.
  EXPECT_EQ(m.subject, "Caféété");
  EXPECT_EQ(m.receivedAt, 1751356800);
  EXPECT_EQ(m.messageId, "<m@x>");
  // The field lists two ids; the first is taken and loses its angle brackets, whereas messageId
  // above keeps them.
  EXPECT_EQ(m.inReplyTo, "p1@x");
  EXPECT_EQ(m.references, (std::vector<std::string>{"a@x", "b@x"}));
  EXPECT_EQ(m.priority, "high");
  EXPECT_EQ(m.expires, 1751414400);
  EXPECT_EQ(m.category, "primary");
  EXPECT_EQ(m.snippet, "Hello wor");  // the cut base64 group is dropped
  EXPECT_FALSE(m.hasAttachments);
}

// The references, priority and expiry come from the same reading of the
// header block as the category and the kind, whatever way the fields are
// folded or repeated.
TEST(Summary, ToRecipientsWithDecodedNamesAndNoGroupMarkers) {
  // To: "=?utf-8?q?Andr=C3=A9?=" <andre@ex.org>, team: bob@ex.org;, carla@ex.net
  auto item = fetch_of(
      "* 1 FETCH (UID 5 FLAGS () ENVELOPE (NIL \"s\" ((NIL NIL \"me\" \"ex.org\")) NIL NIL "
      "((\"=?utf-8?q?Andr=C3=A9?=\" NIL \"andre\" \"ex.org\") (NIL NIL \"team\" NIL) (NIL NIL \"bob\" \"ex.org\") "
      "(NIL NIL NIL NIL) (NIL NIL \"carla\" \"ex.net\")) NIL NIL NIL NIL))\r\n");
  const auto m = summary_from_fetch("Sent", item);
  // Five address entries give three recipients. An entry with a mailbox but no host opens a group,
  // and one with four NILs closes it; neither is an address.
  ASSERT_EQ(m.to.size(), 3u);
  EXPECT_EQ(m.to[0], (records::EmailAddress{"André", "andre@ex.org"}));
  EXPECT_EQ(m.to[1], (records::EmailAddress{std::nullopt, "bob@ex.org"}));
  EXPECT_EQ(m.to[2], (records::EmailAddress{std::nullopt, "carla@ex.net"}));
}

TEST(Summary, RowFieldsOfFoldedOrRepeatedHeaders) {
  // Repeated fields are treated differently by kind: ids are gathered from every References field,
  // while for Priority the first one decides. The line holding a single space in the second row
  // continues Expires and must neither end the block nor spoil the date.
  struct Case {
    const char* what;
    std::string hdr;
    std::vector<std::string> references;
    std::optional<std::string> priority;
    std::optional<std::int64_t> expires;
  } cases[] = {
      {"references split over two fields", "References: <a@x>\r\nReferences: <b@x>\r\n\t<c@x>\r\n\r\n",
       {"a@x", "b@x", "c@x"}, std::nullopt, std::nullopt},
      {"folded expiry and an empty continuation line",
       "Expires:\r\n Wed, 2 Jul 2025 00:00:00 +0000\r\n \r\nX-Priority: 5 (Lowest)\r\n\r\n", {}, "low",
       1751414400},
      {"repeated priority: the first counts", "Priority: urgent\r\nPriority: non-urgent\r\n\r\n", {}, "high",
       std::nullopt},
      {"names in any case, no space after the colon", "REFERENCES:<a@x>\r\nimportance:LOW\r\n\r\n", {"a@x"}, "low",
       std::nullopt},
  };
  for (const auto& c : cases) {
    auto item = fetch_of("* 1 FETCH (UID 5 BODY[HEADER.FIELDS (REFERENCES PRIORITY IMPORTANCE X-PRIORITY EXPIRES)] " +
                         lit(c.hdr) + ")\r\n");
    const auto m = summary_from_fetch("INBOX", item);
    EXPECT_EQ(m.references, c.references) << c.what;
    EXPECT_EQ(m.priority, c.priority) << c.what;
    EXPECT_EQ(m.expires, c.expires) << c.what;
  }
}

TEST(Summary, MissingPiecesLeaveFieldsAbsent) {
  // The item has no UID, a date that is no date, and NIL for the other envelope fields. The UID
  // becomes 0, which is not a valid UID, and the others stay absent.
  auto item = fetch_of("* 1 FETCH (FLAGS () ENVELOPE (\"yesterday\" NIL NIL NIL NIL NIL NIL NIL NIL NIL))\r\n");
  auto m = summary_from_fetch("X", item);
  EXPECT_EQ(m.uid, 0u);
  EXPECT_FALSE(m.receivedAt);
  EXPECT_FALSE(m.fromAddr);
  EXPECT_FALSE(m.subject);
  EXPECT_TRUE(m.references.empty());
  EXPECT_FALSE(m.category);  // no header section
  // The byte 0xFF cannot occur in UTF-8, so the address is left out and not shown with a
  // replacement character.
  auto bad_utf8 = fetch_of("* 1 FETCH (UID 2 ENVELOPE (NIL NIL ((NIL NIL \"a\xff\" \"x.org\")) NIL NIL NIL NIL NIL NIL NIL))\r\n");
  EXPECT_FALSE(summary_from_fetch("X", bad_utf8).fromAddr);
}

// The category reads the header section with the row's sender and decoded
// subject.
TEST(Summary, Category) {
  // The subject column is the raw protocol token, which is why it brings its own quotes or NIL.
  // The "No-Reply" row has a header section with no fields in it: unlike a missing section, that
  // still gives a category, here from the sender's name. "Auto-Submitted: no" must not count as a
  // sign of automatic mail.
  struct Case {
    const char *mailbox, *subject, *header, *expected;
  };
  const Case cases[] = {
      // Only the decoded subject holds "reçu".
      {"shop", "\"=?utf-8?q?Votre_re=C3=A7u?=\"", "List-Unsubscribe: <mailto:u@shop.example>\r\n\r\n",
       "notifications"},
      {"shop", "\"Soldes d'hiver\"", "List-Id: <news.shop.example>\r\nPrecedence: list\r\n\r\n", "promotions"},
      {"No-Reply", "\"Bienvenue\"", "\r\n", "notifications"},
      {"anne", "NIL", "Auto-Submitted: no\r\n\r\n", "primary"},
  };
  for (const auto& c : cases) {
    // The item is labelled LIST-ID whatever fields the row supplies; the category is read from the
    // bytes of the block, not from the label.
    auto item = fetch_of(std::string("* 1 FETCH (UID 5 ENVELOPE (NIL ") + c.subject + " ((NIL NIL \"" + c.mailbox +
                         "\" \"shop.example\")) NIL NIL NIL NIL NIL NIL NIL) BODY[HEADER.FIELDS (LIST-ID)] " +
                         lit(c.header) + ")\r\n");
    EXPECT_EQ(summary_from_fetch("INBOX", item).category, c.expected) << c.subject;
  }
}

TEST(Summary, Priority) {
  // The columns are Importance, Priority and X-Priority. An Importance of "normal" settles the
  // matter with no priority, so the X-Priority of 1 beside it is not used. An unknown word such as
  // "weird" is passed over, and "urgent" then wins over the X-Priority of 5. Numbers 1 and 2 mean
  // high, 3 gives nothing and 5 means low.
  struct Case {
    const char *imp, *pri, *xp;
    std::optional<std::string> expected;
  } cases[] = {{"high; x", "", "", "high"}, {"normal", "", "1", std::nullopt}, {"", "non-urgent", "", "low"},
               {"", "", "2 (High)", "high"}, {"", "", "3", std::nullopt},    {"weird", "urgent", "5", "high"},
               {"", "", "5", "low"}};
  for (const auto& c : cases) EXPECT_EQ(priority_from_headers(c.imp, c.pri, c.xp), c.expected) << c.imp << c.pri << c.xp;
}

TEST(Summary, Snippets) {
  // Builds a single-part structure. An empty encoding argument leaves the field absent, as if the
  // server had sent NIL.
  auto text = [](const char* t, const char* st, const char* enc, const char* cs) {
    BodyStructure b;
    b.type = t;
    b.subtype = st;
    if (*enc) b.encoding = enc;
    b.params = {{"CHARSET", cs}};
    return b;
  };
  auto html = text("TEXT", "HTML", "", "utf-8");
  // The style element goes together with its contents, and the no-break space becomes an ordinary
  // one.
  EXPECT_EQ(snippet_from_fetch("<html><style>p{}</style><p>Hi&nbsp;<b>there</b></p>", &html), "Hi there");
  auto qp = text("text", "plain", "quoted-printable", "iso-8859-1");
  // "=E9" is é in the part's own character set, and "=" before a line break joins the two lines.
  // The lone "=" at the end is no valid escape and is kept as text.
  EXPECT_EQ(snippet_from_fetch("Caf=E9 =\r\nau lait =", &qp), "Café au lait =");
  auto plain = text("text", "plain", "", "utf-8");
  // Text made of white space alone gives no snippet, not an empty one.
  EXPECT_FALSE(snippet_from_fetch(" \r\n\t ", &plain));
  // Every Unicode white space collapses to one space and is trimmed.
  EXPECT_EQ(snippet_from_fetch("\u1680one\u205f\u205ftwo\u00a0\u3000three\u2029", &plain), "one two three");
  EXPECT_EQ(snippet_from_fetch(std::string(500, 'a'), &plain)->size(), 180u);
  // The limit counts characters, not bytes: every stray 0xC3 becomes a replacement character of
  // three bytes, so 180 of them take 540 bytes. A null structure is accepted.
  EXPECT_EQ(snippet_from_fetch(std::string(300, '\xc3') , nullptr)->size(), 180u * 3);  // U+FFFD each

  // Part 1 is itself a multipart entity: its own header is read.
  BodyStructure mixed;
  // The outer structure's first child is a multipart, so the bytes fetched for part 1 start with a
  // boundary line and inner headers, not with readable text.
  mixed.type = "MULTIPART";
  mixed.subtype = "MIXED";
  BodyStructure alt;
  alt.type = "MULTIPART";
  alt.subtype = "ALTERNATIVE";
  alt.children.push_back(plain);
  mixed.children.push_back(alt);
  // The first inner part is text but marked as an attachment, so it is skipped. The second is
  // chosen and decoded with its own encoding and character set: "d=E9j=E0 vu" becomes "déjà vu".
  const std::string part1 =
      "--inner\r\nContent-Type: text/plain; charset=\"iso-8859-1\"\r\nContent-Disposition: attachment\r\n\r\nnot me\r\n"
      "--inner\r\nContent-Type: text/plain; charset=\"iso-8859-1\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
      "d=E9j=E0 vu\r\n--inner\r\nContent-Type: text/html\r\n\r\n<p>html</p>\r\n--inner--\r\n";
  EXPECT_EQ(snippet_from_fetch(part1, &mixed), "déjà vu");
  // Without a structure, the multipart shape is recognised from the text.
  EXPECT_EQ(snippet_from_fetch(part1, nullptr), "déjà vu");
  // A preamble that names the boundary after other words is not a part.
  EXPECT_EQ(snippet_from_fetch("Split by --inner below\r\n\r\nno part\r\n" + part1, &mixed), "déjà vu");
  // Seven multipart headers stand in front of the text, which is deeper than the search goes, so
  // the result is empty although the text is there.
  std::string deep;
  for (int i = 0; i < 7; ++i)
    deep += "--b" + std::to_string(i) + "\r\nContent-Type: multipart/mixed\r\n\r\n";
  deep += "--z\r\nContent-Type: text/plain\r\n\r\ntoo deep\r\n";
  EXPECT_FALSE(snippet_from_fetch(deep, &mixed));
}

// Mail whose first part is no text shows no preview rather than its bytes:
// S/MIME enveloped and opaque-signed mail (base64 DER), OpenPGP mail (its
// first part is the "Version: 1" control part), a lone image. Signed mail
// whose first part is the text keeps its preview.
TEST(Summary, NoSnippetFromAPartThatIsNoText) {
  // Reads a structure from its protocol text so that the cases look like server data. A failure is
  // reported and an empty structure returned, which lets the remaining cases run.
  const auto parsed = [](const char* structure) {
    Tokenizer t(structure);
    auto v = t.value();
    EXPECT_TRUE(v) << structure;
    if (!v) return BodyStructure{};
    auto b = parse_bodystructure(*v);
    EXPECT_TRUE(b) << structure << ": " << (b ? "" : b.error());
    return b.value_or(BodyStructure{});
  };
  const struct {
    const char* what;
    const char* structure;
    std::string part1;
    std::optional<std::string> snippet;
  } cases[] = {
      {"S/MIME enveloped",
       "(\"APPLICATION\" \"PKCS7-MIME\" (\"SMIME-TYPE\" \"enveloped-data\" \"NAME\" \"smime.p7m\") NIL NIL \"BASE64\" 2400 NIL "
       "(\"ATTACHMENT\" (\"FILENAME\" \"smime.p7m\")) NIL NIL)",
       "MIAGCSqGSIb3DQEHA6CAMIACAQAxggFwMIIBbAIBADBUME8xCzAJBgNVBAYTAkZSMQ4wDAYD\r\n", std::nullopt},
      {"S/MIME opaque-signed",
       "(\"APPLICATION\" \"PKCS7-MIME\" (\"SMIME-TYPE\" \"signed-data\" \"NAME\" \"smime.p7m\") NIL NIL \"BASE64\" 3100 NIL NIL NIL "
       "NIL)",
       "MIAGCSqGSIb3DQEHAqCAMIACAQExDzANBglghkgBZQMEAgEFADCABgkqhkiG9w0BBwGggCSA\r\n", std::nullopt},
      {"OpenPGP encrypted",
       "((\"APPLICATION\" \"PGP-ENCRYPTED\" NIL NIL \"PGP/MIME version identification\" \"7BIT\" 12 NIL NIL NIL NIL)"
       "(\"APPLICATION\" \"OCTET-STREAM\" (\"NAME\" \"encrypted.asc\") NIL NIL \"7BIT\" 900 NIL NIL NIL NIL) \"ENCRYPTED\" "
       "(\"PROTOCOL\" \"application/pgp-encrypted\" \"BOUNDARY\" \"b1\") NIL NIL NIL)",
       "Version: 1\r\n", std::nullopt},
      {"a lone image", "(\"IMAGE\" \"PNG\" NIL NIL NIL \"BASE64\" 900 NIL NIL NIL NIL)", "iVBORw0KGgoAAAANSUhEUgAA\r\n",
       std::nullopt},
      {"S/MIME detached signature: the text comes first",
       "((\"TEXT\" \"PLAIN\" (\"CHARSET\" \"utf-8\") NIL NIL \"7BIT\" 20 1 NIL NIL NIL)(\"APPLICATION\" \"PKCS7-SIGNATURE\" "
       "(\"NAME\" \"smime.p7s\") NIL NIL \"BASE64\" 900 NIL NIL NIL NIL) \"SIGNED\" (\"PROTOCOL\" "
       "\"application/pkcs7-signature\" \"BOUNDARY\" \"b2\") NIL NIL NIL)",
       "Signed words here.\r\n", std::string("Signed words here.")},
  };
  for (const auto& c : cases) {
    const BodyStructure b = parsed(c.structure);
    // The structure decides, not the bytes: "Version: 1" would pass as readable text, but its part
    // is declared as an application type.
    EXPECT_EQ(snippet_from_fetch(c.part1, &b), c.snippet) << c.what;
  }
}

TEST(Summary, AttachmentsByDisposition) {
  Tokenizer t(
      "((\"TEXT\" \"PLAIN\" NIL NIL NIL \"7BIT\" 1 1)(\"IMAGE\" \"PNG\" (\"NAME\" \"x.png\") NIL NIL \"BASE64\" 9 NIL "
      "(\"INLINE\" (\"FILENAME\" \"x.png\")) NIL NIL)(\"APPLICATION\" \"PDF\" (\"NAME\" \"a.pdf\") NIL NIL \"BASE64\" 9 NIL "
      "NIL NIL NIL) \"MIXED\")");
  auto b = parse_bodystructure(*t.value());
  ASSERT_TRUE(b);
  // Neither a file name nor an INLINE disposition makes a part an attachment. The PDF has a name
  // but no disposition, so it does not count until the next line gives it one.
  EXPECT_FALSE(has_attachment_part(*b));
  b->children[2].disposition = Disposition{"ATTACHMENT", {}};
  EXPECT_TRUE(has_attachment_part(*b));
}

TEST(Summary, HeaderValueAndMessageIds) {
  // Repeated fields are joined with nothing between them, so X-A gives "onetwo". A folded line is
  // joined with one space. The line without a colon belongs to no field, and its continuation
  // "cont" is dropped with it and not added to x-a.
  const std::string block = "X-A: one\r\nReferences: <a@x>\r\n\t<b@x>\r\nx-a: two\r\nBroken line\r\n cont\r\n";
  EXPECT_EQ(header_value(block, "x-a"), "onetwo");
  EXPECT_EQ(header_value(block, "REFERENCES"), "<a@x> <b@x>");
  // A missing field gives an empty string, so callers cannot tell it from a field with no value.
  EXPECT_EQ(header_value(block, "missing"), "");
  // Spaces just inside the brackets are trimmed, so "< b@y >" counts. Entries without "@", without
  // a closing bracket or already seen are left out.
  EXPECT_EQ(collect_message_ids("<a@x> junk <a@x> <no-at> < b@y > <unterminated@x"),
            (std::vector<std::string>{"a@x", "b@y"}));
  // An id holding any character of the Unicode White_Space property is not
  // an id; other characters outside ASCII are.
  for (const char* space : {"\u00a0", "\u0085", "\u1680", "\u2003", "\u2028", "\u202f", "\u205f", "\u3000"})
    EXPECT_EQ(collect_message_ids(std::string("<a") + space + "b@x> <c@x>"), (std::vector<std::string>{"c@x"})) << space;
  EXPECT_EQ(collect_message_ids("<\u00e9t\u00e9\u200b@x>"), (std::vector<std::string>{"\u00e9t\u00e9\u200b@x"}))
      << "a zero-width space is not white space";
}

// One index answers every lookup the row builder makes, as a pass over the
// block for each would.
TEST(Summary, HeaderIndexReadsTheBlockOnce) {
  // Gathers the awkward shapes in one block: a bare line feed, a space before the colon, an empty
  // line in the middle that does not end the reading, a byte that is not UTF-8, and a last line
  // with no line end. Each continuation adds one space and its trimmed text, so the blank one in
  // References leaves two spaces between the ids.
  const std::string block =
      "Importance: high\nX-Priority : 1 (Highest)\r\n\r\nExpires:\r\n  Tue, 1 Jul 2025 10:00:00 +0200\r\n"
      "References: <a@x>\r\n \r\n\t<b@x>\r\nSubject: caf\xe9\r\nno colon here\r\n\tlost\r\nPriority:urgent";
  const HeaderIndex index(block);
  struct Case {
    const char* name;
    const char* value;
  } cases[] = {
      {"importance", "high"},
      {"X-PRIORITY", "1 (Highest)"},
      {"expires", " Tue, 1 Jul 2025 10:00:00 +0200"},
      {"references", "<a@x>  <b@x>"},
      {"subject", "caf\xef\xbf\xbd"},
      {"priority", "urgent"},
      {"no colon here", ""},
      {"lost", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(index.value(c.name), c.value) << c.name;
    // The one-off lookup must agree with the index for every name, including the two that exist
    // only on lines without a colon.
    EXPECT_EQ(header_value(block, c.name), c.value) << c.name;
  }
}

TEST(Collections, StreamsAndSelections) {
  // One bad outcome among 200 fails the whole collection; the 199 good items are not returned as a
  // partial list.
  std::vector<FetchOutcome> outcomes(200, FetchOutcome(FetchItem{}));
  outcomes[100] = std::unexpected(std::string("bad"));
  auto r = collect_fetch_stream(outcomes);
  ASSERT_FALSE(r);
  EXPECT_EQ(net::mail_error_kind(r.error()), net::MailErrorKind::Unreadable);
  // The exact match also shows that the parser's own reason, "bad", is not in the text given to
  // the user.
  EXPECT_EQ(r.error().text(), "réponse du serveur IMAP illisible");

  auto a = fetch_of("* 1 FETCH (UID 5 FLAGS () BODY[] {3}\r\nabc)\r\n");
  auto unsolicited = fetch_of("* 2 FETCH (FLAGS (\\Deleted))\r\n");
  auto other_uid = fetch_of("* 3 FETCH (UID 9 FLAGS () BODY[] {1}\r\nz)\r\n");
  auto no_body = fetch_of("* 4 FETCH (UID 6 FLAGS ())\r\n");
  // An item is kept when its UID was asked for and it carries every wanted piece. Of the four, one
  // has no UID, UID 9 was not requested and UID 6 has no body, so UID 5 alone remains. Its empty
  // flag list counts as present.
  auto kept = keep_requested({a, unsolicited, other_uid, no_body}, {5, 6}, {Wanted::Flags, Wanted::Body});
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(fetched_bodies(kept), (std::vector<std::string>{"abc"}));

  // The newest come first and are cut to the count, while new_uids_from below sorts upwards.
  EXPECT_EQ(newest_uids({3, 7, 9, 12}, 2), (std::vector<std::uint32_t>{12, 9}));
  EXPECT_EQ(new_uids_from({12, 7, 9}, 8), (std::vector<std::uint32_t>{9, 12}));
  // The next start is one more than the largest UID seen. The start itself is included when
  // looking for new mail, so without this step the last message would be announced again. With no
  // UIDs the start stays where it was.
  EXPECT_EQ(next_start_uid({9, 12}, 8), 13u);
  EXPECT_TRUE(new_uids_from({5}, 8).empty());
  EXPECT_EQ(next_start_uid({}, 8), 8u);
  EXPECT_EQ(new_uids_from({8}, 8), (std::vector<std::uint32_t>{8}));
  // The start goes past the largest UID instead of wrapping or sticking to it.
  EXPECT_EQ(next_start_uid({4294967295u}, 4294967290u), 4294967296u);
  // The start needs 64 bits: 4294967296 does not fit in 32, and a wrapped value of 0 would make
  // every message new again.
  EXPECT_TRUE(new_uids_from({4294967295u}, 4294967296u).empty()) << "announced once, never again";
  EXPECT_TRUE(new_uids_from({0}, 0).empty()) << "UID 0 does not exist";

  std::vector<ListEntry> list = {{{"\\Noselect", "\\Sent"}, "/", "Odd"},
                                 {{"\\nonexistent", "\\Archive"}, "/", "Gone"},
                                 {{"\\All"}, "/", "All Mail"},
                                 {{}, "/", "Sent"}};
  // The two functions treat the same listing differently. sent_candidates leaves out the \Noselect
  // entry, even though it is marked \Sent, but keeps the \nonexistent one. listing_entries keeps
  // that entry too and marks it as not selectable, so the indexes below follow the input order.
  auto sent = sent_candidates(list);
  EXPECT_EQ(sent, (std::vector<std::pair<std::string, bool>>{{"Gone", false}, {"All Mail", false}, {"Sent", false}}));
  auto arch = listing_entries(list);
  EXPECT_TRUE(arch[1].is_archive);
  EXPECT_FALSE(arch[1].selectable);
  EXPECT_TRUE(arch[2].is_all && arch[2].selectable);
  auto reaction = fetch_of(
      "* 5 FETCH (UID 40 BODYSTRUCTURE ((\"TEXT\" \"PLAIN\" NIL NIL NIL \"7BIT\" 1 1)(\"TEXT\" \"PLAIN\" NIL NIL NIL "
      "\"7BIT\" 4 1 NIL (\"reaction\" NIL) NIL NIL) \"MIXED\"))\r\n");
  auto invite_reply = fetch_of(
      "* 6 FETCH (UID 41 BODYSTRUCTURE (\"TEXT\" \"CALENDAR\" (\"charset\" \"utf-8\" \"METHOD\" \"reply\") NIL NIL "
      "\"7BIT\" 10 2))\r\n");
  auto plain = fetch_of("* 7 FETCH (UID 42 BODYSTRUCTURE (\"TEXT\" \"PLAIN\" NIL NIL NIL \"7BIT\" 1 1))\r\n");
  // Messages with no special kind get no entry, so the plain one is missing from the result, as is
  // the item without a UID. The reaction is known by the disposition of its second part, the
  // calendar reply by the METHOD parameter.
  EXPECT_EQ(structure_kinds_by_uid({reaction, invite_reply, plain, unsolicited}),
            (std::vector<std::pair<std::uint32_t, std::string>>{{40, "reaction"}, {41, "calendar-reply"}}));
  std::set<std::uint32_t> unseen;
  // Adds to the set the UIDs present in both lists: 500 and 3 each appear in one of them and are
  // left out.
  unseen_in_chunk({1, 2, 500}, {1, 2, 3}, unseen);
  EXPECT_EQ(unseen, (std::set<std::uint32_t>{1, 2}));
}

TEST(FolderRoles, Tables) {
  using records::FolderRole;
  // When a name fits two roles, the order of the checks decides: "Sent Drafts" is Sent and
  // "Trash/Spam" is Trash. Inbox must be the whole name, so "Inbox/Projects" is Other, whereas
  // "INBOX.Junk" takes its role from the word after the prefix.
  struct Case {
    const char* name;
    FolderRole role;
  } roles[] = {{"Sent Drafts", FolderRole::Sent}, {"Trash/Spam", FolderRole::Trash}, {"Archives 2023", FolderRole::Archive},
               {"Inbox", FolderRole::Inbox},      {"Inbox/Projects", FolderRole::Other}, {"INBOX.Junk", FolderRole::Spam},
               {"Éléments envoyés", FolderRole::Sent}, {"Deleted Items", FolderRole::Trash}};
  for (const auto& c : roles) EXPECT_EQ(mime::folder_role_by_name(c.name), c.role) << c.name;
  // Folders without a role show the last piece of their path, cut at "/" or ".". A folder with a
  // role gets a fixed label and its own name is ignored.
  EXPECT_EQ(default_folder_display_name(FolderRole::Other, "Projects/2024/Q1"), "Q1");
  EXPECT_EQ(default_folder_display_name(FolderRole::Other, "INBOX.Clients"), "Clients");
  EXPECT_EQ(default_folder_display_name(FolderRole::Other, "Plain"), "Plain");
  EXPECT_EQ(default_folder_display_name(FolderRole::Sent, "x"), "Envoyés");
  // A folder with the Sent role wins over one that is merely called "Sent"; the name is used when
  // no folder has the role.
  EXPECT_EQ(find_sent_folder({{"Misc", FolderRole::Sent}, {"Sent", FolderRole::Other}}), "Misc");
  EXPECT_EQ(find_sent_folder({{"Misc", FolderRole::Other}, {"Sent", FolderRole::Other}}), "Sent");
  records::Account acc;
  acc.provider = "google";
  acc.smtpHost = "smtp.example.org";
  // The provider is enough by itself, even with an unrelated SMTP host. Once it is cleared, the
  // host alone decides.
  EXPECT_TRUE(server_keeps_sent(acc));
  acc.provider = std::nullopt;
  EXPECT_FALSE(server_keeps_sent(acc));
  // The host is trimmed, compared without regard to case and freed of its final dot, and a
  // subdomain counts.
  acc.smtpHost = " SMTP.EU.OUTLOOK.COM. ";
  EXPECT_TRUE(server_keeps_sent(acc));
  // The known domain must be at the end of the host name; having it at the start is not a match.
  acc.smtpHost = "gmail.com.evil.org";
  EXPECT_FALSE(server_keeps_sent(acc));
  EXPECT_EQ(mime_type_for_name("X.PDF"), "application/pdf");
  // The type depends on what follows the last dot, here "gz", and an extension not in the table
  // gets the general binary type.
  EXPECT_EQ(mime_type_for_name("a.tar.gz"), "application/octet-stream");
  EXPECT_EQ(mime_type_for_name("noext"), "application/octet-stream");
  EXPECT_EQ(mime_type_for_name("dot."), "application/octet-stream");
  EXPECT_EQ(message_id_search_key(" <a@b> "), "HEADER Message-ID \"<a@b>\"");
  // A quote or a space inside the id gives no search key, because the id is placed between quotes
  // in the command.
  EXPECT_FALSE(message_id_search_key("<a\"@b>"));
  EXPECT_FALSE(message_id_search_key("<a b@c>"));
}

}  // namespace
}  // namespace kelv::core::mail::imap
