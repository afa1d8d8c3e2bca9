// The session operations against a scripted peer: refusals at each step,
// servers without MOVE or UIDPLUS, odd STATUS answers, an unreadable body
// structure, Gmail identifiers, a Sent folder that never answers.
#include <gtest/gtest.h>

#include "core/mail/imap/archive.h"
#include "core/mail/imap/protocol/client.h"
#include "core/mail/imap/fetches.h"
#include "core/mail/imap/flags.h"
#include "core/mail/imap/folders.h"
#include "core/mail/imap/protocol/gmail_ids.h"
#include "core/mail/imap/hidden_unseen.h"
#include "core/mail/imap/notify_snippets.h"
#include "support/scripted_server.h"
#include "support/scripted_session.h"
#include "core/mail/imap/sent_copy.h"
#include "core/net/tls_stream.h"
#include "shim/clock.h"
#include "support/temp_dir.h"
#include "shim/runtime.h"

namespace kelv::core::mail::imap {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::ScriptedServer;
using test::greeted;
using test::on_server;
using test::wait_out_limit;
using S = test::ScriptStep;
using records::FolderRole;

// Serves the tests that spawn their own task under a manual clock; the others are handed a client
// by on_server.
asio::awaitable<ImapClient> plain_client(std::uint16_t port, ClientLimits limits = {}) {
  return test::plain_imap_client(port, limits);
}

// Lines the client sent, without their tags.
std::vector<std::string> commands(ScriptedServer& srv) {
  std::vector<std::string> out;
  for (auto& l : srv.received()) {
    auto sp = l.find(' ');
    // A tag is taken to be a leading K up to the first space, so "K1 NOOP" becomes "NOOP". Lines
    // of another shape, such as the data of a literal, are kept whole.
    out.push_back(l.size() > 1 && l[0] == 'K' && sp != std::string::npos ? l.substr(sp + 1) : l);
  }
  return out;
}

// With MOVE one command does the work. Without it the order is COPY, STORE \Deleted, UID EXPUNGE,
// and a refused step ends the sequence: going on after a failed COPY would delete the sole copy of
// the message.
TEST(ImapOps, MovesAndDeletionCheckEveryStep) {
  struct Case {
    const char* name;
    bool has_move;
    // The name as the caller gives it, before quoting. A quote or a backslash gains a backslash,
    // and a line feed is refused before anything is sent. "Entwürfe" goes as a literal of 9 bytes,
    // not 8, because ü takes two bytes in UTF-8.
    std::string target;
    std::vector<S> script;
    // The lines the move itself must send, without tags; the NOOP added by the test is removed
    // before comparing.
    std::vector<std::string> sent;
    std::string error;  // empty: success
    std::uint32_t copied = 0;  // the copy's UID the server named, heard before the source's removal
  } cases[] = {
      {"MOVE capability", true, "Spam", {S::expect("UID MOVE 12 \"Spam\""), S::send("{tag} OK moved\r\n")},
       {"UID MOVE 12 \"Spam\""}, ""},
      {"MOVE names the copy before its completion", true, "Spam",
       {S::expect("UID MOVE 12 \"Spam\""),
        S::send("* OK [COPYUID 7 12 40] Moved UIDs.\r\n* 3 EXPUNGE\r\n{tag} OK moved\r\n")},
       {"UID MOVE 12 \"Spam\""}, "", 40},
      {"no MOVE: copy, flag, expunge", false, "Spam",
       {S::expect("UID COPY 12 \"Spam\""), S::send("{tag} OK [COPYUID 1 12 5] copied\r\n"),
        S::expect("UID STORE 12 +FLAGS (\\Deleted)"), S::send("* 3 FETCH (UID 12 FLAGS (\\Deleted))\r\n{tag} OK\r\n"),
        S::expect("UID EXPUNGE 12"), S::send("* 3 EXPUNGE\r\n{tag} OK\r\n")},
       {"UID COPY 12 \"Spam\"", "UID STORE 12 +FLAGS (\\Deleted)", "UID EXPUNGE 12"}, "", 5},
      {"refused COPY: nothing after it", false, "Spam",
       {S::expect("UID COPY"), S::send("{tag} NO [TRYCREATE] no such mailbox\r\n"), S::expect("NOOP")},
       {"UID COPY 12 \"Spam\""}, "IMAP: no response: [TRYCREATE] no such mailbox"},
      {"refused STORE", false, "Spam",
       {S::expect("UID COPY"), S::send("{tag} OK\r\n"), S::expect("UID STORE"), S::send("{tag} NO read-only\r\n"),
        S::expect("NOOP")},
       {"UID COPY 12 \"Spam\"", "UID STORE 12 +FLAGS (\\Deleted)"}, "IMAP: no response: read-only"},
      {"no UIDPLUS: UID EXPUNGE is BAD", false, "Spam",
       {S::expect("UID COPY"), S::send("{tag} OK\r\n"), S::expect("UID STORE"), S::send("{tag} OK\r\n"),
        S::expect("UID EXPUNGE"), S::send("{tag} BAD unknown command\r\n"), S::expect("NOOP")},
       {"UID COPY 12 \"Spam\"", "UID STORE 12 +FLAGS (\\Deleted)", "UID EXPUNGE 12"},
       "IMAP: bad response: unknown command"},
      {"quotes and backslashes escaped", true, "a\"b\\c", {S::expect("UID MOVE"), S::send("{tag} OK\r\n")},
       {"UID MOVE 12 \"a\\\"b\\\\c\""}, ""},
      {"line feed refused before sending", true, "a\nb", {S::expect("NOOP")}, {}, "IMAP: validate: line break in a quoted string"},
      {"8-bit name as a literal", true, "Entwürfe",
       {S::expect("UID MOVE 12 {9}"), S::send("+ go on\r\n"), S::expect_raw("Entwürfe"), S::send("{tag} OK\r\n")},
       {"UID MOVE 12 {9}", "Entwürfe"}, ""},
  };
  for (const auto& k : cases) {
    auto script = greeted(k.script);
    // This answers the NOOP that follows a refused move. The scripts of the failing cases end with
    // expect("NOOP") and leave its answer to this line.
    script.push_back(S::send("{tag} OK\r\n"));
    ScriptedServer srv(script);
    // Stays 0 when the server names no copy, as in the first case, where a bare OK ends the MOVE.
    std::uint32_t copied = 0;
    std::string last_when_heard;
    auto err = on_server<std::string>(srv, [&](ImapClient& c) -> asio::awaitable<std::string> {
      // The callback notes two things: the UID of the copy, so "[COPYUID 7 12 40]" gives 40 for
      // message 12, and the last line the server had received at that moment. The second shows
      // when the answer was passed on, which the final result could not tell.
      auto r = co_await move_uids(c, k.target, 12, k.has_move, [&](const CopyUid& answer) {
        copied = answer.copy_of(12);
        const auto lines = srv.received();
        if (!lines.empty()) last_when_heard = lines.back();
      });
      // After an error the session must still be usable and must have sent nothing further. The
      // script expects NOOP next, so a STORE sent after a refused COPY would arrive in its place.
      if (!r) (void)co_await c.execute("NOOP", 2s);
      co_return r ? std::string() : r.error().text();
    });
    EXPECT_EQ(err, k.error) << k.name;
    EXPECT_EQ(copied, k.copied) << k.name;
    // With MOVE there is a single command, so the order matters only on the COPY path. The caller
    // must know the new UID before the source is flagged, so the last line then has to be the
    // COPY.
    if (k.copied && !k.has_move) {
      EXPECT_NE(last_when_heard.find("UID COPY"), std::string::npos) << k.name << ": heard before the STORE went";
    }
    auto sent = commands(srv);
    // When a line feed is refused the NOOP is the one line sent, so removing it leaves the empty
    // list the case expects.
    if (!k.error.empty() && !sent.empty() && sent.back() == "NOOP") sent.pop_back();
    EXPECT_EQ(sent, k.sent) << k.name;
  }
}

// NO and BAD both become errors, each with its own wording and the server's text. An untagged
// FETCH ahead of the completion is not an answer to the command: the tagged OK decides.
TEST(ImapOps, StoreRefusedIsAnError) {
  const std::tuple<std::string, std::string> cases[] = {
      {"{tag} NO [CANNOT] flags are read-only\r\n", "IMAP: no response: [CANNOT] flags are read-only"},
      {"{tag} BAD syntax\r\n", "IMAP: bad response: syntax"},
      {"* 1 FETCH (UID 7 FLAGS (\\Flagged))\r\n{tag} OK done\r\n", ""},
  };
  for (const auto& [answer, error] : cases) {
    ScriptedServer srv(greeted({S::expect("UID STORE 7 +FLAGS (\\Flagged)"), S::send(answer)}));
    auto err = on_server<std::string>(srv, [&](ImapClient& c) -> asio::awaitable<std::string> {
      auto r = co_await store_flag_on(c, 7, "\\Flagged", true);
      co_return r ? std::string() : r.error().text();
    });
    EXPECT_EQ(err, error) << answer;
  }
}

TEST(ImapOps, FolderRolesOrderAndExactNameCounts) {
  // The script answers one LIST, then a STATUS for each listed folder in the order of the list,
  // Parent and Gone included. A STATUS that is refused, or completed without data, costs that
  // folder its counts but does not fail the whole listing.
  ScriptedServer srv(greeted({
      S::expect("LIST \"\" \"*\""),
      S::send("* LIST () \"/\" INBOX\r\n* LIST () \"/\" Archive\r\n* LIST () \"/\" Sent\r\n"
              "* LIST (\\Archive) \"/\" Old\r\n* LIST (\\Junk) \"/\" Trash\r\n* LIST (\\Junk) \"/\" Bulk\r\n"
              "* LIST (\\Noselect) \"/\" Parent\r\n* LIST (\\\\NONEXISTENT) \"/\" Gone\r\n"
              "* LIST (\\NonExistents) \"/\" Here\r\n{tag} OK\r\n"),
      S::expect("STATUS \"INBOX\""), S::send("* STATUS inbox (MESSAGES 9 UNSEEN 4)\r\n{tag} OK\r\n"),
      S::expect("STATUS \"Archive\""), S::send("* STATUS Archive (MESSAGES 3)\r\n{tag} OK\r\n"),
      S::expect("STATUS \"Sent\""), S::send("* STATUS Sent (MESSAGES 2 UNSEEN 0)\r\n{tag} OK\r\n"),
      S::expect("STATUS \"Old\""), S::send("* STATUS Old (UNSEEN 1 MESSAGES 5)\r\n{tag} OK\r\n"),
      S::expect("STATUS \"Trash\""), S::send("{tag} NO no\r\n"),
      S::expect("STATUS \"Bulk\""), S::send("{tag} OK\r\n"),
      S::expect("STATUS \"Parent\""), S::send("{tag} NO not selectable\r\n"),
      S::expect("STATUS \"Gone\""), S::send("{tag} NO gone\r\n"),
      S::expect("STATUS \"Here\""), S::send("* STATUS Here (MESSAGES 1 UNSEEN 1)\r\n{tag} OK\r\n"),
  }));
  auto folders = on_server<std::vector<records::Folder>>(
      srv, [&](ImapClient& c) -> asio::awaitable<std::vector<records::Folder>> {
        auto r = co_await list_folders_on(c, 2s);
        EXPECT_TRUE(r) << (r ? "" : r.error().text());
        // An error becomes an empty list, which the size check below then reports.
        co_return r ? *r : std::vector<records::Folder>{};
      });
  // The expected rows also fix the order: inbox, sent, archives, trash, then the others as the
  // server listed them. Attribute names are compared whole and without regard to case, so
  // \NonExistents leaves Here selectable while NONEXISTENT marks Gone as not selectable, even
  // behind a doubled backslash.
  struct Want {
    std::string name;
    FolderRole role;
    std::uint32_t unread, total;
    bool selectable;
  };
  const std::vector<Want> want = {
      {"INBOX", FolderRole::Inbox, 0, 0, true},  // "inbox" is not the name asked
      {"Sent", FolderRole::Sent, 0, 2, true},
      {"Old", FolderRole::Archive, 1, 5, true},     // \Archive before archives by name
      {"Archive", FolderRole::Archive, 0, 3, true},  // no UNSEEN: 0
      {"Trash", FolderRole::Trash, 0, 0, true},      // \Junk ignored
      {"Bulk", FolderRole::Other, 0, 0, true},
      {"Parent", FolderRole::Other, 0, 0, false},
      {"Gone", FolderRole::Other, 0, 0, false},
      {"Here", FolderRole::Other, 1, 1, true},
  };
  // This must stop the test, since the loop indexes folders by the positions of want.
  ASSERT_EQ(folders.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(folders[i].name, want[i].name);
    EXPECT_EQ(folders[i].role, want[i].role);
    EXPECT_EQ(folders[i].unread, want[i].unread);
    EXPECT_EQ(folders[i].total, want[i].total);
    EXPECT_EQ(folders[i].selectable, want[i].selectable);
  }
}

TEST(ImapOps, OneUnreadableStructureAmongThreeIsRetriedPerUid) {
  // Only the plain multiparts (5, 6, 7) are asked for their structure: a
  // single-part message (8) and a delivery report (9) cannot hide a kind
  // in a part, and are never asked again.
  auto section = [](const std::string& fields) {
    // The announced size counts the fields, which already end in a line break, plus 2 bytes for
    // the blank line that closes the header. "Content-Type: text/plain\r\n" is 26 bytes, so the
    // literal says {28}.
    return "BODY[HEADER.FIELDS (CONTENT-TYPE)] {" + std::to_string(fields.size() + 2) + "}\r\n" + fields + "\r\n";
  };
  const std::string multipart = section("Content-Type: multipart/mixed; boundary=x\r\n");
  const std::string plain = section("Content-Type: text/plain\r\n");
  const std::string report = section("Content-Type: multipart/report; report-type=delivery-status\r\n");
  // A calendar part with METHOD REPLY, the structure from which a message gets the kind
  // "calendar-reply".
  const std::string calendar =
      "(\"TEXT\" \"CALENDAR\" (\"CHARSET\" \"utf-8\" \"METHOD\" \"REPLY\") NIL NIL \"7BIT\" 10 1)";
  auto item = [&](int seq, int uid, const std::string& header) {
    return "* " + std::to_string(seq) + " FETCH (UID " + std::to_string(uid) +
           " FLAGS () ENVELOPE (NIL \"s" + std::to_string(uid) + "\" NIL NIL NIL NIL NIL NIL NIL NIL) " + header + ")\r\n";
  };
  // The exchange narrows step by step. The search result, unsorted on purpose, becomes the range
  // 5:9 for the headers, and the multiparts become 5:7 for the structures. The answer for UID 6
  // cannot be parsed, which spoils the joint fetch, so 5, 6 and 7 are each asked again alone.
  ScriptedServer srv(greeted({
      S::expect("UID SEARCH UID 5:*"), S::send("* SEARCH 7 5 9 6 8\r\n{tag} OK\r\n"),
      S::expect("UID FETCH 5:9 (UID FLAGS ENVELOPE BODY.PEEK[HEADER.FIELDS"),
      S::send(item(1, 5, multipart) + item(2, 6, multipart) + item(3, 7, multipart) + item(4, 8, plain) +
              item(5, 9, report) + "{tag} OK\r\n"),
      S::expect("UID FETCH 5:7 (UID BODYSTRUCTURE)"),
      S::send("* 1 FETCH (UID 5 BODYSTRUCTURE " + calendar + ")\r\n* 2 FETCH (UID 6 BODYSTRUCTURE (\"TEXT\"))\r\n"
              "* 3 FETCH (UID 7 BODYSTRUCTURE " + calendar + ")\r\n{tag} OK\r\n"),
      S::expect("UID FETCH 5 (UID BODYSTRUCTURE)"), S::send("* 1 FETCH (UID 5 BODYSTRUCTURE " + calendar + ")\r\n{tag} OK\r\n"),
      S::expect("UID FETCH 6 (UID BODYSTRUCTURE)"), S::send("* 2 FETCH (UID 6 BODYSTRUCTURE (\"TEXT\"))\r\n{tag} OK\r\n"),
      S::expect("UID FETCH 7 (UID BODYSTRUCTURE)"), S::send("* 3 FETCH (UID 7 BODYSTRUCTURE " + calendar + ")\r\n{tag} OK\r\n"),
  }));
  auto got = on_server<std::vector<std::pair<std::uint32_t, std::string>>>(
      srv, [&](ImapClient& c) -> asio::awaitable<std::vector<std::pair<std::uint32_t, std::string>>> {
        auto r = co_await fetch_new_since(c, "INBOX", 5);
        EXPECT_TRUE(r) << (r ? "" : r.error().text());
        std::vector<std::pair<std::uint32_t, std::string>> rows;
        if (!r) co_return rows;
        // The next scan starts one past the highest UID found, here 9 + 1, although the search
        // listed 9 in the middle.
        EXPECT_EQ(r->next, 10u);
        // A dash stands for a row without a kind, so that such rows remain visible in the
        // comparison.
        for (auto& row : r->rows) rows.emplace_back(row.uid, row.kind.value_or("-"));
        co_return rows;
      });
  // UIDs 5 and 7 keep their kind although they shared an answer with the unreadable 6, which comes
  // back as a row without one. UID 9 gets "dsn" from its Content-Type header alone.
  EXPECT_EQ(got, (std::vector<std::pair<std::uint32_t, std::string>>{
                     {5, "calendar-reply"}, {6, "-"}, {7, "calendar-reply"}, {8, "-"}, {9, "dsn"}}));
  EXPECT_EQ(srv.failure(), "");
}

// The extension is looked up first: without X-GM-EXT-1 the result is an empty list, not an error,
// and no FETCH goes out. Once a FETCH is sent, a refusal or a closed connection is an error.
TEST(ImapOps, GmailIdentifiers) {
  const std::string caps = "* CAPABILITY IMAP4rev1 X-GM-EXT-1\r\n{tag} OK\r\n";
  struct Case {
    const char* name;
    std::vector<S> script;
    // The fields run message identifier, UID, thread identifier: {111, 5, 222} is UID 5. UID 9 is
    // dropped because its answer has no thread identifier, and UID 13 because it was not asked
    // for.
    std::vector<GmailIds> ids;
    std::string error;
  } cases[] = {
      {"no extension: only CAPABILITY", {S::expect("CAPABILITY"), S::send("* CAPABILITY IMAP4rev1\r\n{tag} OK\r\n")}, {}, ""},
      {"triples, incomplete and unasked answers skipped",
       {S::expect("CAPABILITY"), S::send(caps), S::expect("UID FETCH 5,9,12 (UID X-GM-MSGID X-GM-THRID)"),
        S::send("* 1 FETCH (UID 5 X-GM-MSGID 111 X-GM-THRID 222)\r\n* 2 FETCH (UID 9 X-GM-MSGID 333)\r\n"
                "* 3 FETCH (UID 13 X-GM-MSGID 1 X-GM-THRID 2)\r\n* 4 FETCH (UID 12 X-GM-MSGID 444 X-GM-THRID 555)\r\n"
                "{tag} OK\r\n")},
       {{111, 5, 222}, {444, 12, 555}}, ""},
      {"NO", {S::expect("CAPABILITY"), S::send(caps), S::expect("UID FETCH"), S::send("{tag} NO nope\r\n")}, {},
       "IMAP: X-GM-THRID refusé : No"},
      {"BAD", {S::expect("CAPABILITY"), S::send(caps), S::expect("UID FETCH"), S::send("{tag} BAD nope\r\n")}, {},
       "IMAP: X-GM-THRID refusé : Bad"},
      {"closed", {S::expect("CAPABILITY"), S::send(caps), S::expect("UID FETCH"), S::close()}, {},
       "IMAP: connexion fermée pendant X-GM-THRID"},
  };
  for (const auto& k : cases) {
    ScriptedServer srv(greeted(k.script));
    auto got = on_server<std::pair<std::vector<GmailIds>, std::string>>(
        srv, [&](ImapClient& c) -> asio::awaitable<std::pair<std::vector<GmailIds>, std::string>> {
          std::vector<std::uint32_t> uids{5, 9, 12};
          auto r = co_await fetch_gmail_ids(c, std::move(uids));
          // An error yields an empty list beside its text, so each case can check both halves
          // whatever the outcome.
          co_return r ? std::pair{*r, std::string()} : std::pair{std::vector<GmailIds>{}, r.error().text()};
        });
    EXPECT_EQ(got.first, k.ids) << k.name;
    EXPECT_EQ(got.second, k.error) << k.name;
  }
}

// After a sign-in whose answer lists the capabilities, the identifiers are
// asked for without a CAPABILITY round trip; a list known only from before
// the sign-in (the greeting's) is asked again.
TEST(ImapOps, GmailIdentifiersWithTheSignInsCapabilities) {
  // Three UIDs are asked for and one is answered; the result then holds that one, and the silence
  // about 9 and 12 is no error.
  const std::string ids = "* 1 FETCH (UID 5 X-GM-MSGID 111 X-GM-THRID 222)\r\n{tag} OK\r\n";
  struct Case {
    const char* name;
    // These scripts begin with their own greeting instead of going through greeted(), because the
    // greeting and the LOGIN answer are what the cases vary.
    std::vector<S> script;
    std::vector<GmailIds> ids;
  } cases[] = {
      {"the sign-in's answer lists the extension",
       {S::send("* OK ready\r\n"), S::expect("LOGIN"), S::send("{tag} OK [CAPABILITY IMAP4rev1 X-GM-EXT-1] in\r\n"),
        S::expect("UID FETCH 5,9,12 (UID X-GM-MSGID X-GM-THRID)"), S::send(ids)},
       {{111, 5, 222}}},
      {"the sign-in's answer lists no extension",
       {S::send("* OK ready\r\n"), S::expect("LOGIN"),
        S::send("* CAPABILITY IMAP4rev1 IDLE\r\n{tag} OK in\r\n")},
       {}},
      {"only the greeting listed the extension",
       {S::send("* OK [CAPABILITY IMAP4rev1 X-GM-EXT-1] ready\r\n"), S::expect("LOGIN"), S::send("{tag} OK in\r\n"),
        S::expect("CAPABILITY"), S::send("* CAPABILITY IMAP4rev1\r\n{tag} OK\r\n")},
       {}},
  };
  for (const auto& k : cases) {
    ScriptedServer srv(k.script);
    auto got = on_server<std::vector<GmailIds>>(srv, [&](ImapClient& c) -> asio::awaitable<std::vector<GmailIds>> {
      // The login has to come first, since it decides whether a capability list counts as current.
      // The list may arrive in the tagged OK or, as in the second case, in an untagged line before
      // it; neither leads to a CAPABILITY command.
      auto in = co_await c.login("u", "p", 2s);
      EXPECT_TRUE(in) << k.name;
      std::vector<std::uint32_t> uids{5, 9, 12};
      auto r = co_await fetch_gmail_ids(c, std::move(uids));
      EXPECT_TRUE(r) << k.name;
      co_return r ? *r : std::vector<GmailIds>{};
    });
    EXPECT_EQ(got, k.ids) << k.name;
    EXPECT_EQ(srv.failure(), "") << k.name;
  }
}

// The socket failing while the identifiers come in is an I/O error with
// the system's words, not an IMAP one.
TEST(ImapOps, GmailIdentifiersReadFailureIsAnIoError) {
  // The server takes the command and then stays silent, so no answer can reach the client before
  // its socket is closed.
  ScriptedServer srv(greeted({S::expect("UID FETCH 5 (UID X-GM-MSGID X-GM-THRID)"), S::sleep(500ms)}));
  auto error = on_server<CoreError>(srv, [&](ImapClient& c) -> asio::awaitable<CoreError> {
    // The command is sent by hand so that read_gmail_ids can be tested alone, with the failure
    // placed between sending and reading.
    auto tag = co_await c.send_tagged("UID FETCH 5 (UID X-GM-MSGID X-GM-THRID)", 2s);
    EXPECT_TRUE(tag);
    if (!tag) co_return CoreError::message("not sent");
    std::string sent = *tag;
    boost::system::error_code ignore;
    // Closing the client's own end makes the next read fail with a system error rather than an
    // orderly end of stream. The overload taking an error code is used so that a failed close does
    // not throw.
    c.stream().socket().close(ignore);
    // The tag and the set are named variables because the read is created here and awaited on a
    // later line. A temporary passed at creation would be gone by the time the coroutine ran.
    const std::unordered_set<std::uint32_t> asked{5};
    auto read = read_gmail_ids(c, sent, asked);
    auto r = co_await std::move(read);
    if (r) co_return CoreError::message("no failure");
    co_return r.error();
  });
  EXPECT_EQ(error.kind, ErrorKind::Io) << error.text();
  EXPECT_TRUE(error.text().starts_with("I/O: ")) << error.text();
  EXPECT_EQ(error.text().find("IMAP"), std::string::npos) << error.text();
}

TEST(ImapOps, GmailIdentifiersTimeOutAfterTwentySeconds) {
  shim::ScopedManualClock clock;
  ScriptedServer srv(greeted({S::expect("CAPABILITY"), S::send("* CAPABILITY X-GM-EXT-1\r\n{tag} OK\r\n"),
                              S::expect("UID FETCH"), S::sleep(3s)}));
  // The task is spawned rather than run to its end, because the test must advance the clock while
  // the task is still waiting.
  auto task = shim::spawn([&]() -> asio::awaitable<std::string> {
    auto c = co_await plain_client(srv.port());
    std::vector<std::uint32_t> uids{1};
    auto r = co_await fetch_gmail_ids(c, std::move(uids));
    co_return r ? std::string() : r.error().text();
  });
  // The 2 matches the commands the script expects, CAPABILITY and UID FETCH. The limit must start
  // to count only for the second, which is the one left without an answer.
  auto r = wait_out_limit(*clock, srv, 2, task, 20s);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "IMAP: X-GM-THRID : pas de réponse");
}

TEST(ImapOps, SentCopyOfASilentServerFailsAfterTwentySeconds) {
  shim::ScopedManualClock clock;
  // The APPEND announces the 5 bytes of "hello", then waits for a go-ahead that does not come.
  // There is no SELECT or UID SEARCH before it: the Message-ID given contains a quote, and the
  // search for an existing copy is left out.
  ScriptedServer srv(greeted({S::expect("LIST"), S::send("* LIST (\\Sent) \"/\" Sent\r\n{tag} OK\r\n"),
                              S::expect("APPEND \"Sent\" (\\Seen) {5}"), S::sleep(3s)}));
  auto task = shim::spawn([&]() -> asio::awaitable<records::SentCopyOutcome> {
    auto c = co_await plain_client(srv.port());
    // append_sent_copy_on reports errors in its result, and sent_copy_outcome turns such an error
    // into the outcome Failed, so the task itself ends normally.
    co_return co_await sent_copy_outcome("me@example.org", append_sent_copy_on(c, "bad\"id", "hello"));
  });
  auto r = wait_out_limit(*clock, srv, 2, task, 20s);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, records::SentCopyOutcome::Failed);
}

// A folder marked \Sent wins over one recognised by its name, and one that cannot be selected is
// passed over even with the mark. The chosen folder is then searched for the Message-ID: a hit
// ends the work, and an empty answer leads to the APPEND.
TEST(ImapOps, SentFolderChoice) {
  struct Case {
    const char* name;
    std::string list;
    // The exchange after LIST. It is empty when no folder qualifies, since there is then nothing
    // to select, search or append to.
    std::vector<S> rest;
    records::SentCopyOutcome outcome;
  } cases[] = {
      {"no Sent folder", "* LIST () \"/\" INBOX\r\n* LIST (\\Noselect \\Sent) \"/\" Odd\r\n", {},
       records::SentCopyOutcome::NoSentFolder},
      {"\\Sent over a name", "* LIST () \"/\" Envoy&AOk-s\r\n* LIST (\\Sent) \"/\" Outbox\r\n",
       {S::expect("SELECT \"Outbox\""), S::send("{tag} OK\r\n"), S::expect("UID SEARCH HEADER Message-ID \"id@x\""),
        S::send("* SEARCH 4\r\n{tag} OK\r\n")},
       records::SentCopyOutcome::AlreadyPresent},
      {"by name", "* LIST () \"/\" INBOX\r\n* LIST () \"/\" \"Sent Items\"\r\n",
       {S::expect("SELECT \"Sent Items\""), S::send("{tag} OK\r\n"), S::expect("UID SEARCH"),
        S::send("* SEARCH\r\n{tag} OK\r\n"), S::expect("APPEND \"Sent Items\" (\\Seen) {5}"), S::send("+ go\r\n"),
        S::expect_raw("hello"), S::send("{tag} OK [APPENDUID 1 9] done\r\n")},
       records::SentCopyOutcome::Saved},
  };
  for (const auto& k : cases) {
    std::vector<S> script{S::expect("LIST"), S::send(k.list + "{tag} OK\r\n")};
    script.insert(script.end(), k.rest.begin(), k.rest.end());
    ScriptedServer srv(greeted(script));
    auto got = on_server<records::SentCopyOutcome>(srv, [&](ImapClient& c) -> asio::awaitable<records::SentCopyOutcome> {
      // The spaces around the identifier are deliberate: the search must ask for "id@x" without
      // them, or it would not find a copy already there.
      auto r = co_await append_sent_copy_on(c, " id@x ", "hello");
      EXPECT_TRUE(r) << (r ? "" : r.error().text());
      // No case expects Failed, so an error cannot pass for a valid outcome.
      co_return r ? *r : records::SentCopyOutcome::Failed;
    });
    EXPECT_EQ(got, k.outcome) << k.name;
    EXPECT_EQ(srv.failure(), "") << k.name;
  }
}

TEST(ImapOps, NotificationSnippetsOnePerMessageAfterAnUnreadableAnswer) {
  const std::string text_part = "(\"TEXT\" \"PLAIN\" (\"CHARSET\" \"utf-8\") NIL NIL \"7BIT\" 11 1)";
  auto good = [&](int seq, int uid, const std::string& body) {
    // The literal size is computed from the body, so any test text gives a well-formed answer.
    return "* " + std::to_string(seq) + " FETCH (UID " + std::to_string(uid) + " FLAGS () BODYSTRUCTURE " + text_part +
           " BODY[1]<0> {" + std::to_string(body.size()) + "}\r\n" + body + ")\r\n";
  };
  const std::string bad = "* 2 FETCH (UID 6 BODYSTRUCTURE (\"TEXT\"))\r\n";
  // The first fetch covers 5:6,8, the unread ordinary messages. One unparseable structure makes
  // that answer unusable, and each UID is then fetched alone. The trailing space in "UID FETCH 5 "
  // keeps the expectation from matching a longer set such as 5:6.
  ScriptedServer srv(greeted({
      S::expect("UID FETCH 5:6,8 (UID FLAGS ENVELOPE RFC822.SIZE BODYSTRUCTURE BODY.PEEK[1]<0.1024>"),
      S::send(good(1, 5, "Hello five") + bad + good(3, 8, "Hello eight") + "{tag} OK\r\n"),
      S::expect("UID FETCH 5 "), S::send(good(1, 5, "Hello five") + "{tag} OK\r\n"),
      S::expect("UID FETCH 6 "), S::send(bad + "{tag} OK\r\n"),
      S::expect("UID FETCH 8 "), S::send(good(3, 8, "Hello eight") + "{tag} OK\r\n"),
  }));
  std::vector<records::MailListItem> rows(5);
  const std::uint32_t uids[] = {5, 6, 7, 8, 9};
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].uid = uids[i];
  rows[2].seen = true;                 // read: not announced
  rows[4].kind = "receipt";            // not ordinary mail
  auto got = on_server<std::vector<std::optional<std::string>>>(
      srv, [&](ImapClient& c) -> asio::awaitable<std::vector<std::optional<std::string>>> {
        // The client is moved into the slot, which owns the session from here on; c must not be
        // used afterwards.
        InboxSessionSlot slot{ImapTarget{}, SessionCredential{}, std::optional<ImapClient>(std::move(c))};
        // The rows are filled in place, so the snippets are read back from rows by position, with
        // no separate result.
        co_await fill_notification_snippets(slot, rows);
        std::vector<std::optional<std::string>> out;
        for (const auto& r : rows) out.push_back(r.snippet);
        co_return out;
      });
  // Only UID 6 loses its snippet to the bad answer. UIDs 7 and 9 have none because they were not
  // asked for.
  EXPECT_EQ(got, (std::vector<std::optional<std::string>>{"Hello five", std::nullopt, std::nullopt, "Hello eight",
                                                          std::nullopt}));
  EXPECT_EQ(srv.failure(), "");
}

TEST(HiddenUnread, ScanCandidatesAndRecords) {
  std::vector<records::Folder> folders;
  auto add = [&](std::string name, FolderRole role, std::uint32_t unread, bool selectable = true) {
    records::Folder f;
    f.name = std::move(name);
    f.role = role;
    f.unread = unread;
    f.selectable = selectable;
    folders.push_back(std::move(f));
  };
  add("INBOX", FolderRole::Inbox, 5);
  add("Sent", FolderRole::Sent, 50);
  add("Spam", FolderRole::Spam, 50);
  add("Hidden", FolderRole::Other, 50, false);
  add("Synced", FolderRole::Other, 3);
  // F0 to F9 have 10 to 19 unread messages, so the order by unread count is the reverse of the
  // order they are added in.
  for (int i = 0; i < 10; ++i) add("F" + std::to_string(i), FolderRole::Other, 10 + i);
  auto picked = folders_to_recheck(folders, {{"Synced", 3}});
  // Sent, Spam and the unselectable Hidden are left out although their 50 unread would put them
  // first. The others come by unread count, largest first, and the list stops at eight: F9 with 19
  // down to F2 with 12.
  EXPECT_EQ(picked, (std::vector<std::string>{"F9", "F8", "F7", "F6", "F5", "F4", "F3", "F2"}));

  // The report type marks this as a read receipt, hence hidden. The identifiers are stored without
  // their angle brackets, and the references keep the order of the header.
  auto receipt = uncached_from_headers(
      9, "Subject: Read: hello\r\nContent-Type: multipart/report; report-type=disposition-notification\r\n"
         "Message-ID: <r@x>\r\nReferences: <a@x> <b@x>\r\n\r\n");
  EXPECT_TRUE(receipt.hidden);
  EXPECT_EQ(receipt.message_id, "r@x");
  EXPECT_EQ(receipt.references, (std::vector<std::string>{"a@x", "b@x"}));
  EXPECT_TRUE(uncached_from_headers(1, "Auto-Submitted: auto-replied\r\n\r\n").hidden);
  // An In-Reply-To header alone does not hide a message: a person's reply must stay visible.
  EXPECT_FALSE(uncached_from_headers(1, "Subject: lunch?\r\nIn-Reply-To: <q@x>\r\n\r\n").hidden);
}

// Unread mail outside the cache: the headers of every unread message the
// cache does not hold and no earlier scan read are fetched, all of them in
// one fetch over ranges however many the server lists (each fetch of
// headers costs the server the same time whatever its size); one record
// per answered message.
TEST(ImapOps, UnreadOutsideTheCacheIsReadInOneFetchOverRanges) {
  using Range = std::pair<std::uint32_t, std::uint32_t>;  // inclusive; (0, 0): none
  struct Case {
    const char* name;
    std::uint32_t unseen;   // the server lists 1 to this
    Range cached;           // UIDs held
    Range known;            // UIDs an earlier scan read
    std::vector<std::string> fetched;  // the UID set of each fetch, in order
  } cases[] = {
      {"100,000 unread, the newest thousand cached", 100000, {99001, 100000}, {0, 0}, {"1:99000"}},
      {"20,400 unread, none cached", 20400, {0, 0}, {0, 0}, {"1:20400"}},
      {"the oldest hundred read before", 400, {0, 0}, {1, 100}, {"101:400"}},
      {"forty unread, the oldest ten cached", 40, {1, 10}, {0, 0}, {"11:40"}},
      {"all cached or read before: no fetch", 40, {1, 20}, {21, 40}, {}},
  };
  for (const auto& k : cases) {
    std::string search = "* SEARCH";
    for (std::uint32_t u = 1; u <= k.unseen; ++u) search += " " + std::to_string(u);
    // The folder is opened with EXAMINE, which is read-only, so the scan cannot change the state
    // of the messages.
    std::vector<S> script{S::expect("EXAMINE \"INBOX\""), S::send("* OK [UIDVALIDITY 5] ok\r\n{tag} OK\r\n"),
                          S::expect("UID SEARCH UNSEEN"),
                          S::send(search + "\r\n{tag} OK\r\n")};
    for (const auto& set : k.fetched) {
      // One answer per fetch: its highest UID, a plain message.
      script.push_back(S::expect("UID FETCH " + set + " "));
      // The answered UID is the part after the colon, so "1:99000" is answered with 99000. The
      // literal is 15 bytes: 11 for "Subject: hi" and 2 for each line break.
      script.push_back(S::send("* 1 FETCH (UID " + set.substr(set.find(':') + 1) +
                               " BODY[HEADER.FIELDS (SUBJECT)] {15}\r\nSubject: hi\r\n\r\n)\r\n{tag} OK\r\n"));
    }
    // The NOOP marks the end of the scan. In the case without a fetch it must come straight after
    // the search, so an unneeded FETCH would arrive in its place.
    script.push_back(S::expect("NOOP"));
    script.push_back(S::send("{tag} OK\r\n"));
    ScriptedServer srv(greeted(script));
    // The set is worked out at once, while the reference to uids is certainly valid, and then
    // moved into the inner coroutine as a parameter. The coroutine keeps its parameters in its own
    // frame, so it depends neither on uids nor on this lambda's captures when it runs later.
    CachedUids cached = [range = k.cached](const std::string&, const std::vector<std::uint32_t>& uids) {
      std::set<std::uint32_t> held;
      for (auto u : uids)
        if (u >= range.first && u <= range.second) held.insert(u);
      return [](std::set<std::uint32_t> out) -> asio::awaitable<std::set<std::uint32_t>> { co_return out; }(
          std::move(held));
    };
    std::unordered_set<std::uint32_t> known;
    // The test on u makes {0, 0} mean no UIDs; without it the loop would run once and insert UID
    // 0.
    for (auto u = k.known.first; u && u <= k.known.second; ++u) known.insert(u);
    // It lives outside the coroutine because the scan fills it by reference and the checks below
    // read it after the session has ended.
    UncachedScan scan;
    auto found = on_server<std::vector<std::uint32_t>>(srv, [&](ImapClient& c) -> asio::awaitable<std::vector<std::uint32_t>> {
      auto r = co_await scan_uncached_unseen(c, "INBOX", cached, known, 5, scan);
      (void)co_await c.execute("NOOP", 2s);
      std::vector<std::uint32_t> uids;
      if (r)
        for (const auto& u : scan.read) uids.push_back(u.uid);
      co_return uids;
    });
    std::vector<std::string> fetches;
    std::vector<std::uint32_t> answered;
    // "UID FETCH " is 10 characters long, so the set is what lies between there and the next
    // space.
    for (const auto& line : commands(srv))
      if (line.starts_with("UID FETCH ")) fetches.push_back(line.substr(10, line.find(' ', 10) - 10));
    for (const auto& set : k.fetched) answered.push_back(static_cast<std::uint32_t>(std::stoul(set.substr(set.find(':') + 1))));
    EXPECT_EQ(fetches, k.fetched) << k.name;
    EXPECT_EQ(found, answered) << k.name << ": the records of every fetch, by UID";
    ASSERT_TRUE(scan.unseen) << k.name;
    // Cached UIDs are taken off, and those read by an earlier scan are not: 100000 - 1000 = 99000
    // in the first case, and all 400 in the third, where only 300 are fetched.
    EXPECT_EQ(scan.unseen->size(), k.unseen - (k.cached.first ? k.cached.second - k.cached.first + 1 : 0))
        << k.name << ": the unread UIDs outside the cache, read before or not";
    EXPECT_EQ(srv.failure(), "") << k.name;
  }
}

// The hidden unread messages of a folder are checked in UID SEARCH commands
// of at most 300 UIDs each, sorted and without repeats; each answer counts
// only for the UIDs its own command asked about.
TEST(ImapOps, HiddenUnreadIsCheckedInChunksOf300) {
  std::vector<std::uint32_t> uids;
  // The list goes in descending and with 7 twice, 302 entries in all. Sorted and without the
  // repeat there are 301, one more than a single command may hold, so the second command asks for
  // 301 alone.
  for (std::uint32_t u = 301; u >= 1; --u) uids.push_back(u);
  uids.push_back(7);
  std::string first;
  for (std::uint32_t u = 1; u <= 300; ++u) first += (u > 1 ? "," : "") + std::to_string(u);
  // The first answer also names 301, which that command did not ask about; it is the second answer
  // that may count it.
  ScriptedServer srv(greeted({S::expect("EXAMINE \"INBOX\""), S::send("{tag} OK\r\n"),
                              S::expect("UID SEARCH UNSEEN UID " + first), S::send("* SEARCH 2 7 301\r\n{tag} OK\r\n"),
                              S::expect("UID SEARCH UNSEEN UID 301"), S::send("* SEARCH 301\r\n{tag} OK\r\n"),
                              S::expect("NOOP"), S::send("{tag} OK\r\n")}));
  using Unseen = std::map<std::string, std::set<std::uint32_t>>;
  std::map<std::string, std::vector<std::uint32_t>> folders;
  folders["INBOX"] = uids;
  auto unseen = on_server<Unseen>(srv, [&](ImapClient& c) -> asio::awaitable<Unseen> {
    Unseen out;
    // The results are added to out under the folder's name; the call returns nothing to check.
    co_await verify_hidden_unseen(c, folders, out);
    (void)co_await c.execute("NOOP", 2s);
    co_return out;
  });
  std::vector<std::string> searches;
  for (const auto& line : commands(srv))
    if (line.starts_with("UID SEARCH")) searches.push_back(line);
  // The count must hold before the two lines are indexed. They are compared in full, since
  // elsewhere the script accepts a command by its beginning.
  ASSERT_EQ(searches.size(), 2u);
  EXPECT_EQ(searches[0], "UID SEARCH UNSEEN UID " + first);
  EXPECT_EQ(searches[1], "UID SEARCH UNSEEN UID 301");
  EXPECT_EQ(unseen["INBOX"], (std::set<std::uint32_t>{2, 7, 301}));
}

}  // namespace
}  // namespace kelv::core::mail::imap
