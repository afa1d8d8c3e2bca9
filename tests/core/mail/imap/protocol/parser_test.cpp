/*
 * Feeds raw server lines to parse_response and checks which typed value comes back. A successful
 * result holds a Tagged, Untagged or Continuation value, and an Untagged is itself a variant, so
 * the tests unwrap twice to reach the data. Trouble shows up in two ways: a line whose shape
 * cannot be read makes the call fail, while a FETCH with bad contents still succeeds and carries
 * an UnreadableResponse. In both cases the tests check that the reason given does not repeat bytes
 * from the server.
 */
#include "core/mail/imap/protocol/parser.h"

#include <gtest/gtest.h>

namespace kelv::core::mail::imap {
namespace {

// Uses EXPECT because gtest's ASSERT macros can only return from void functions. A line that
// parses to something other than Untagged makes std::get throw, which ends the calling test.
Untagged untagged_of(std::string_view s) {
  auto r = parse_response(s);
  EXPECT_TRUE(r.has_value()) << s;
  return std::get<Untagged>(*r);
}

// The bracketed code is copied out, not cut out: code holds what is between the brackets, while
// text still starts with the bracket itself.
TEST(Parser, TaggedStatusKeepsTextWholeWithCode) {
  auto r = parse_response("K3 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n");
  ASSERT_TRUE(r);
  auto& t = std::get<Tagged>(*r);
  EXPECT_EQ(t.tag, "K3");
  EXPECT_EQ(t.status.status, Status::No);
  EXPECT_EQ(t.status.code, "AUTHENTICATIONFAILED");
  EXPECT_EQ(t.status.text, "[AUTHENTICATIONFAILED] Authentication failed.");

  auto s = parse_response("K4 OK [READ-ONLY] EXAMINE completed\r\n");
  ASSERT_TRUE(s);
  EXPECT_EQ(std::get<Tagged>(*s).status.code_name(), "READ-ONLY");
  auto u = untagged_of("* OK [UIDNEXT 42] Predicted next UID\r\n");
  // code keeps the arguments and code_name() stops before them, so "UIDNEXT 42" gives "UIDNEXT".
  EXPECT_EQ(std::get<UntaggedStatus>(u).status.code, "UIDNEXT 42");
  EXPECT_EQ(std::get<UntaggedStatus>(u).status.code_name(), "UIDNEXT");
}

// The response code is known by name once, as the line is read: in any
// letter case, with or without arguments; a code the program does not act
// on, an empty or unclosed bracket and a line without one each stay apart.
TEST(Parser, StatusLinesNameTheirResponseCode) {
  using C = ImapResponseCode;
  struct Case {
    const char* line;
    C code;
  } cases[] = {
      {"K1 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n", C::AuthenticationFailed},
      {"K1 no [authenticationfailed] nope\r\n", C::AuthenticationFailed},
      {"K1 NO [AuthenticationFailed]\r\n", C::AuthenticationFailed},
      {"K1 NO [AUTHENTICATIONFAILEDX] longer word\r\n", C::Other},
      {"K1 OK [READ-ONLY] EXAMINE completed\r\n", C::ReadOnly},
      {"K1 OK [read-only] done\r\n", C::ReadOnly},
      {"* OK [UIDVALIDITY 3857529045] UIDs valid\r\n", C::UidValidity},
      {"* OK [uidnext 4392] Predicted next UID\r\n", C::UidNext},
      {"* OK [UNSEEN 12] first unseen\r\n", C::Unseen},
      {"* OK [HIGHESTMODSEQ 715194045007] Highest\r\n", C::HighestModSeq},
      {"* OK [NOMODSEQ] Sorry\r\n", C::NoModSeq},
      {"* OK [CAPABILITY IMAP4rev1 IDLE] ready\r\n", C::Capability},
      {"K1 OK [COPYUID 38505 304,319:320 3956:3958] Done\r\n", C::CopyUid},
      {"K1 NO [UNAVAILABLE] Try again later\r\n", C::Other},
      {"* BYE [ALERT] Server shutting down\r\n", C::Other},
      {"K1 NO Login failed\r\n", C::None},
      {"K1 NO [] empty brackets\r\n", C::None},
      {"K1 NO [READ-ONLY unclosed\r\n", C::None},
      {"K1 NO text [READ-ONLY] later in the line\r\n", C::None},
  };
  for (const auto& c : cases) {
    auto r = parse_response(c.line);
    ASSERT_TRUE(r) << c.line;
    // One helper reaches the status of tagged and untagged lines alike. The null check has to be
    // an ASSERT, since the next line dereferences the pointer.
    const StatusText* st = status_text_of(*r);
    ASSERT_NE(st, nullptr) << c.line;
    EXPECT_EQ(st->response_code, c.code) << c.line;
  }
}

TEST(Parser, UntaggedDataOfTheCommands) {
  // Capability names come back in upper case and in the order sent, so "move" is stored as "MOVE".
  auto caps = std::get<Capabilities>(untagged_of("* CAPABILITY IMAP4rev1 IDLE move AUTH=PLAIN\r\n"));
  EXPECT_EQ(caps.names, (std::vector<std::string>{"IMAP4REV1", "IDLE", "MOVE", "AUTH=PLAIN"}));

  auto ex = std::get<NumberData>(untagged_of("* 23 EXISTS\r\n"));
  EXPECT_EQ(ex.kind, NumberData::Kind::Exists);
  EXPECT_EQ(ex.number, 23u);
  EXPECT_EQ(std::get<NumberData>(untagged_of("* 5 EXPUNGE\r\n")).kind, NumberData::Kind::Expunge);

  auto l = std::get<ListEntry>(untagged_of("* LIST (\\HasNoChildren \\Sent) \"/\" \"Sent Items\"\r\n"));
  EXPECT_TRUE(l.has_attribute("\\sent"));
  EXPECT_EQ(l.delimiter, "/");
  EXPECT_EQ(l.name, "Sent Items");
  // The literal announces 5 bytes, and exactly A, quote, b, parenthesis and c are taken as the
  // name. The quote and parenthesis inside it are data and end neither a string nor a list. A NIL
  // delimiter becomes an absent optional, not an empty string.
  auto l2 = std::get<ListEntry>(untagged_of("* LIST (\\Noselect) NIL {5}\r\nA\"b)c\r\n"));
  EXPECT_FALSE(l2.delimiter);
  EXPECT_EQ(l2.name, "A\"b)c");

  EXPECT_EQ(std::get<SearchResult>(untagged_of("* SEARCH 2 84 882\r\n")).numbers,
            (std::vector<std::uint32_t>{2, 84, 882}));
  // A search that matches nothing is a valid answer with an empty list, not an error.
  EXPECT_TRUE(std::get<SearchResult>(untagged_of("* SEARCH\r\n")).numbers.empty());

  auto st = std::get<StatusData>(untagged_of("* STATUS \"INBOX\" (MESSAGES 231 unseen 3)\r\n"));
  EXPECT_EQ(st.mailbox, "INBOX");
  ASSERT_EQ(st.items.size(), 2u);
  // Item names are put in upper case as well: "unseen 3" is stored as UNSEEN with a 64-bit value.
  EXPECT_EQ(st.items[1], (std::pair<std::string, std::uint64_t>{"UNSEEN", 3}));

  // The continuation text is handed over still in base64; decoding is left to the caller.
  auto c = parse_response("+ dGVzdA==\r\n");
  ASSERT_TRUE(c);
  EXPECT_EQ(std::get<Continuation>(*c).text, "dGVzdA==");
}

TEST(Parser, FetchWithEveryItemTheListAsksFor) {
  const std::string hdr = "From: a@b.c\r\nReferences: <x@y>\r\n\r\n";
  // The header literal's count is taken from hdr.size(), here 34 bytes, so the announced length
  // and the bytes stay in step when hdr is edited. The envelope has its ten fields in protocol
  // order: date, subject, from, sender, reply-to, to, cc, bcc, in-reply-to, message-id. No check
  // below looks at MODSEQ or PREVIEW, but the parser must get past their values to reach the
  // closing parenthesis.
  const std::string resp =
      "* 12 FETCH (UID 4021 FLAGS (\\Seen $Forwarded) RFC822.SIZE 4412 "
      "ENVELOPE (\"Tue, 1 Jul 2025 10:00:00 +0200\" \"=?utf-8?q?Caf=C3=A9?=\" "
      "((\"Ann\" NIL \"ann\" \"example.org\")) NIL NIL ((NIL NIL \"bob\" \"example.net\")) NIL NIL "
      "\"<parent@example.org>\" \"<m1@example.org>\") "
      "BODYSTRUCTURE ((\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL \"quoted-printable\" 120 4 NIL NIL NIL NIL)"
      "(\"application\" \"pdf\" (\"name\" \"a.pdf\") NIL NIL \"base64\" 9000 NIL (\"attachment\" (\"filename\" \"a.pdf\")) NIL NIL) "
      "\"mixed\" (\"boundary\" \"b1\") NIL NIL NIL) "
      "BODY[1]<0> \"Hello\" "
      "BODY[HEADER.FIELDS (FROM REFERENCES)] {" +
      std::to_string(hdr.size()) + "}\r\n" + hdr +
      " X-GM-MSGID 1278455344230334865 X-GM-THRID 1266894439832287888 MODSEQ (12345) PREVIEW \"skip me\")\r\n";
  auto r = parse_response(resp);
  ASSERT_TRUE(r);
  auto& f = std::get<FetchResponse>(std::get<Untagged>(*r)).item;
  EXPECT_EQ(f.seq, 12u);
  EXPECT_EQ(f.uid, 4021u);
  EXPECT_TRUE(f.has_flag("\\seen"));
  EXPECT_TRUE(f.has_flag("$FORWARDED"));
  EXPECT_EQ(f.rfc822_size, 4412u);
  ASSERT_TRUE(f.envelope);
  // The encoded word stays as sent at this level; the summary code decodes it later.
  EXPECT_EQ(f.envelope->subject, "=?utf-8?q?Caf=C3=A9?=");
  ASSERT_EQ(f.envelope->from.size(), 1u);
  EXPECT_EQ(f.envelope->from[0].name, "Ann");
  EXPECT_EQ(f.envelope->from[0].mailbox, "ann");
  EXPECT_EQ(f.envelope->to[0].host, "example.net");
  EXPECT_FALSE(f.envelope->to[0].name);
  EXPECT_EQ(f.envelope->message_id, "<m1@example.org>");
  ASSERT_TRUE(f.body_structure);
  ASSERT_EQ(f.body_structure->children.size(), 2u);
  EXPECT_EQ(f.body_structure->subtype, "mixed");
  // Parameter names are matched without regard to case: the structure says "boundary" and the
  // lookup asks for "BOUNDARY".
  EXPECT_EQ(f.body_structure->param("BOUNDARY"), "b1");
  EXPECT_EQ(f.body_structure->children[0].lines, 4u);
  ASSERT_TRUE(f.body_structure->children[1].disposition);
  EXPECT_EQ(f.body_structure->children[1].disposition->type, "attachment");
  // The item arrived as BODY[1]<0>, yet it is found under "1": the partial offset is not part of
  // the key.
  ASSERT_NE(f.part_text("1"), nullptr);
  EXPECT_EQ(*f.part_text("1"), "Hello");
  ASSERT_NE(f.header_section(), nullptr);
  EXPECT_EQ(*f.header_section(), hdr);
  // These ids need the full 64 bits; a 32-bit field or a double would lose digits.
  EXPECT_EQ(f.gm_msgid, 1278455344230334865ull);
  EXPECT_EQ(f.gm_thrid, 1266894439832287888ull);
}

TEST(Parser, WholeMessageUnderBothNames) {
  // Both item names must lead to the same accessor, so callers need not know which one the server
  // used.
  for (const char* name : {"BODY[]", "RFC822"}) {
    std::string s = std::string("* 1 FETCH (UID 7 ") + name + " {4}\r\nabcd)\r\n";
    auto r = parse_response(s);
    ASSERT_TRUE(r) << name;
    auto& f = std::get<FetchResponse>(std::get<Untagged>(*r)).item;
    ASSERT_NE(f.whole_message(), nullptr) << name;
    EXPECT_EQ(*f.whole_message(), "abcd");
  }
}

TEST(Parser, MalformedFetchBecomesAnErrorItemWithoutItsBytes) {
  const char* bad[] = {
      "* 3 FETCH (UID 99999999999 FLAGS ())\r\n",          // UID beyond 32 bits
      "* 3 FETCH (UID 5 ENVELOPE (\"secret-token\"))\r\n",  // short envelope
      "* 3 FETCH (UID 5 FLAGS (\\Seen)\r\n",               // unterminated list
      "* 3 FETCH (UID 5 BODYSTRUCTURE (\"text\"))\r\n",
      "* 3 FETCH (UID)\r\n",
      "* 3 FETCH UID 5\r\n",
  };
  for (const char* s : bad) {
    auto r = parse_response(s);
    ASSERT_TRUE(r) << s;
    // The outer result has a value even for these lines, so a caller must look for
    // UnreadableResponse inside it and not rely on the error branch.
    auto* u = std::get_if<UnreadableResponse>(&std::get<Untagged>(*r));
    ASSERT_NE(u, nullptr) << s;
    EXPECT_EQ(u->what, "FETCH");
    EXPECT_EQ(u->reason.find("secret"), std::string::npos);
  }
}

TEST(Parser, GarbledLinesAreErrorsNamingNoBytes) {
  // In order: an unknown status word, an empty line, a tag with nothing after it, and BYE with a
  // tag, which IMAP allows only on untagged lines.
  for (const char* s : {"K1 MAYBE pass=hunter2\r\n", "\r\n", "K1\r\n", "K1 BYE x\r\n"}) {
    auto r = parse_response(s);
    ASSERT_FALSE(r) << s;
    EXPECT_EQ(r.error().reason.find("hunter2"), std::string::npos);
  }
}

}  // namespace
}  // namespace kelv::core::mail::imap
