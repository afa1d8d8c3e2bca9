// Commands, summaries and details against a real Dovecot mailbox that the
// test fills itself with APPEND.
#include <gtest/gtest.h>

#include "core/mail/imap/collections.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/mail/imap/dovecot_session.h"
#include "core/mail/imap/protocol/sequence_set.h"
#include "core/mail/imap/summary.h"
#include "core/net/mail_error.h"
#include "shim/runtime.h"
#include "support/env_guard.h"

namespace kelv::core::mail::imap {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::DovecotServer;

// Drives the IMAP client against a live server that each test starts for itself, then compares
// what comes back with what was put in. A table of raw messages carries, next to each message, the
// row its list summary must become, so one test can walk both by the same index. The fixture
// starts the server, names its certificate in the environment and runs the test bodies as
// coroutines on a client session. Inside those bodies failures are recorded with EXPECT and left
// by co_return, since the ASSERT macros contain a plain return, which a coroutine can't have.
struct Stored {
  std::string raw;
  // Handed to APPEND as written, parentheses included; "()" stores the message with no flags.
  const char* flags;
  // What the row must show.
  std::optional<std::string> subject, from_name, from_addr, message_id, in_reply_to, snippet, priority;
  // Seconds since 1970 in UTC, worked out from the Date header: 09:15:00 +0200 on 30 June 2025 is
  // 07:15:00 UTC, which is 1751267700.
  std::int64_t received_at;
  // The first three follow from the flags text, forwarded from the $Forwarded keyword; attachments
  // follows from the MIME structure instead.
  bool seen, flagged, forwarded, attachments;
  // In header order and without angle brackets; in_reply_to drops them too, while message_id keeps
  // them.
  std::vector<std::string> references;
};

// The byte-for-byte check on whole bodies needs the stored text to have mail line ends already.
// The input must hold bare LF only: "a\nb" becomes "a\r\nb", but an existing "\r\n" would come out
// as "\r\r\n".
std::string crlf(std::string s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += "\r\n";
    else out.push_back(c);
  }
  return out;
}

// The first message has encoded words, a folded References header and a blank line that the
// snippet turns into one space. The second needs Latin-1 and quoted-printable with a soft line
// break: "Caf=E9 offert =" joins the next line as "Café offert aujourd'hui". The third has its
// text one multipart deeper, beside attachments, and the fourth is base64 without a Message-ID.
// Priority comes from two headers: "Importance: high" gives "high", "X-Priority: 5" gives "low".
std::vector<Stored> messages() {
  return {
      {crlf("From: =?utf-8?q?Zo=C3=A9_Martin?= <zoe@example.org>\n"
            "To: alice@example.test\n"
            "Subject: =?utf-8?b?UsOpdW5pb24gZGUgbHVuZGk=?=\n"
            "Date: Mon, 30 Jun 2025 09:15:00 +0200\n"
            "Message-ID: <plain-1@example.org>\n"
            "In-Reply-To: <earlier@example.org>\n"
            "References: <root@example.org>\n <earlier@example.org>\n"
            "Importance: high\n"
            "MIME-Version: 1.0\n"
            "Content-Type: text/plain; charset=utf-8\n"
            "Content-Transfer-Encoding: 8bit\n\n"
            "Bonjour à tous,\n\nla réunion est déplacée.\n"),
       "(\\Seen)", "Réunion de lundi", "Zoé Martin", "zoe@example.org", "<plain-1@example.org>",
       "earlier@example.org", "Bonjour à tous, la réunion est déplacée.", "high", 1751267700, true, false, false,
       false, {"root@example.org", "earlier@example.org"}},
      {crlf("From: Shop <news@shop.example>\n"
            "Subject: Offers\n"
            "Date: Tue, 1 Jul 2025 08:00:00 +0000\n"
            "Message-ID: <alt-2@shop.example>\n"
            "MIME-Version: 1.0\n"
            "Content-Type: multipart/alternative; boundary=\"alt\"\n\n"
            "--alt\n"
            "Content-Type: text/plain; charset=iso-8859-1\n"
            "Content-Transfer-Encoding: quoted-printable\n\n"
            "Caf=E9 offert =\naujourd'hui\n"
            "--alt\n"
            "Content-Type: text/html; charset=utf-8\n\n"
            "<p>Café offert</p>\n"
            "--alt--\n"),
       "(\\Flagged $Forwarded)", "Offers", "Shop", "news@shop.example", "<alt-2@shop.example>", std::nullopt,
       "Café offert aujourd'hui", std::nullopt, 1751356800, false, true, true, false, {}},
      {crlf("From: bob@example.net\n"
            "Subject: Report\n"
            "Date: Wed, 2 Jul 2025 12:00:00 -0500\n"
            "Message-ID: <mixed-3@example.net>\n"
            "X-Priority: 5 (Lowest)\n"
            "MIME-Version: 1.0\n"
            "Content-Type: multipart/mixed; boundary=\"mix\"\n\n"
            "--mix\n"
            "Content-Type: multipart/alternative; boundary=\"in\"\n\n"
            "--in\n"
            "Content-Type: text/plain; charset=us-ascii\n\n"
            "See the attached report.\n"
            "--in\n"
            "Content-Type: text/html\n\n"
            "<b>See</b> the attached report.\n"
            "--in--\n"
            "--mix\n"
            "Content-Type: application/pdf; name=\"r.pdf\"\n"
            "Content-Disposition: attachment; filename=\"r.pdf\"\n"
            "Content-Transfer-Encoding: base64\n\n"
            "JVBERi0xLjQKJcOkw7zDtsOfCjIgMCBvYmoKPDwvTGVuZ3RoIDMgMCBSPj4Kc3RyZWFtCg==\n"
            "--mix\n"
            "Content-Type: message/rfc822\n\n"
            "From: inner@example.org\nSubject: Inner\n\nInner body\n"
            "--mix--\n"),
       "()", "Report", std::nullopt, "bob@example.net", "<mixed-3@example.net>", std::nullopt,
       "See the attached report.", "low", 1751475600, false, false, false, true, {}},
      {crlf("From: \"Base Sixty-Four\" <b64@example.org>\n"
            "Subject: encoded\n"
            "Date: 3 Jul 2025 00:00:00 GMT\n"
            "Content-Type: text/plain; charset=utf-8\n"
            "Content-Transfer-Encoding: base64\n\n"
            "w4dhIG1hcmNoZSBlbmNvcmUu\n"),
       "(\\Seen \\Flagged)", "encoded", "Base Sixty-Four", "b64@example.org", std::nullopt, std::nullopt,
       "Ça marche encore.", std::nullopt, 1751500800, true, true, false, false, {}},
  };
}

class DovecotMailbox : public ::testing::Test {
 protected:
  // Runs before each test, so no test sees another's mailbox. A fatal failure here also keeps the
  // test body from running, which matters because everything after it dereferences server_.
  void SetUp() override {
    std::string why;
    server_ = DovecotServer::start(why);
    ASSERT_TRUE(server_) << why;
    // Has to be set before the first connection, because the TLS side looks here for the
    // certificates it accepts.
    env_.set("SSL_CERT_FILE", server_->cert_file().string());
    target_ = ImapTarget{"localhost", server_->imaps_port(), "ssl", std::nullopt, DovecotServer::user};
  }
  template <class F>
  void session(F body) {
    // Test bodies capture locals by reference, so whatever they use must be declared outside the
    // body and outlive the run.
    test::with_imap_session(target_, cred_, std::move(body));
  }

  std::unique_ptr<DovecotServer> server_;
  test::EnvGuard env_;
  ImapTarget target_;
  const SessionCredential cred_{SessionCredential::Password{DovecotServer::password}};
};

// The table's order is also the order of the UIDs, because the messages are appended one after
// another; that is what lets index i stand for the same message in stored, fresh, rows and bodies.
TEST_F(DovecotMailbox, SummariesAndDetailsMatchWhatWasStored) {
  const auto stored = messages();
  session([&](ImapClient& c) -> asio::awaitable<void> {
    for (const auto& m : stored) {
      auto a = co_await c.append("INBOX", m.flags, std::nullopt, m.raw, 5s);
      EXPECT_TRUE(a) << (a ? "" : a.error().text());
    }
    auto sel = co_await c.select("INBOX", 5s);
    EXPECT_TRUE(sel);
    if (!sel) co_return;
    EXPECT_EQ(sel->exists, stored.size());
    EXPECT_TRUE(sel->uid_validity);
    auto uids = co_await c.uid_search("ALL", 5s);
    EXPECT_TRUE(uids && uids->size() == stored.size());
    if (!uids) co_return;
    // 1 is the lowest UID there can be, so no message is left out.
    auto fresh = new_uids_from(*uids, 1);
    const std::string set = join_uids(fresh);

    auto outcomes = co_await c.fetch(set, kListAttributesPreview, true, 10s);
    EXPECT_TRUE(outcomes);
    if (!outcomes) co_return;
    auto items = collect_fetch_stream(std::move(*outcomes));
    EXPECT_TRUE(items) << (items ? "" : items.error().text());
    if (!items) co_return;
    // A server may send FETCH data nobody asked for, such as a flag change, so the items are held
    // against the asked UIDs and the parts a row needs before rows are built.
    auto kept = keep_requested(std::move(*items), fresh, {Wanted::Flags, Wanted::Envelope, Wanted::Structure});
    auto rows = summaries_with_previews("INBOX", kept);
    EXPECT_EQ(rows.size(), stored.size());
    // A size mismatch above is only recorded and the test goes on, so both bounds are needed to
    // keep the index inside both vectors.
    for (std::size_t i = 0; i < rows.size() && i < stored.size(); ++i) {
      const auto& r = rows[i];
      const auto& m = stored[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(r.uid, fresh[i]);
      EXPECT_EQ(r.subject, m.subject);
      EXPECT_EQ(r.fromName, m.from_name);
      EXPECT_EQ(r.fromAddr, m.from_addr);
      EXPECT_EQ(r.messageId, m.message_id);
      EXPECT_EQ(r.inReplyTo, m.in_reply_to);
      EXPECT_EQ(r.references, m.references);
      EXPECT_EQ(r.receivedAt, m.received_at);
      EXPECT_EQ(r.snippet, m.snippet);
      EXPECT_EQ(r.priority, m.priority);
      EXPECT_EQ(r.seen, m.seen);
      EXPECT_EQ(r.flagged, m.flagged);
      EXPECT_EQ(r.forwarded, m.forwarded);
      EXPECT_EQ(r.hasAttachments, m.attachments);
    }

    // Details: the whole message under both names comes back byte for byte.
    for (const char* items_text : {"(UID FLAGS BODY.PEEK[])", "(UID RFC822)"}) {
      // Fetching RFC822 marks messages as read, unlike BODY.PEEK[], so the checks on seen have to
      // come before this loop.
      auto whole = co_await c.fetch(set, items_text, true, 10s);
      EXPECT_TRUE(whole);
      if (!whole) co_return;
      auto got = collect_fetch_stream(std::move(*whole));
      EXPECT_TRUE(got);
      if (!got) co_return;
      auto bodies = fetched_bodies(keep_requested(std::move(*got), fresh, {Wanted::Body}));
      EXPECT_EQ(bodies.size(), stored.size());
      for (std::size_t i = 0; i < bodies.size() && i < stored.size(); ++i)
        EXPECT_EQ(bodies[i], stored[i].raw) << items_text << " " << i;
    }
  });
}

// Three copies of one message get UIDs 1, 2 and 3 and then part ways: 1 is flagged and copied, so
// it stays; 2 is moved to Trash; 3 is marked deleted and expunged. INBOX must end with UID 1 alone
// and Trash with one message.
TEST_F(DovecotMailbox, FolderAndFlagCommands) {
  session([&](ImapClient& c) -> asio::awaitable<void> {
    const auto stored = messages();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(co_await c.append("INBOX", "()", std::nullopt, stored[0].raw, 5s));
    // The double quotes belong to the name, so it must survive quoting on the way out and come
    // back unchanged from LIST.
    EXPECT_TRUE(co_await c.create("Projets \"2025\"", 5s));
    EXPECT_TRUE(co_await c.subscribe("Projets \"2025\"", 5s));
    auto listed = co_await c.list("", "*", 5s);
    EXPECT_TRUE(listed);
    if (!listed) co_return;
    auto names = collect_name_stream(std::move(*listed));
    EXPECT_TRUE(names);
    bool found_sent = false, found_new = false;
    // A failed listing becomes an empty vector, so the loop is skipped and both flags stay false.
    for (const auto& e : names.value_or(std::vector<ListEntry>{})) {
      found_sent |= e.name == "Sent" && e.has_attribute("\\Sent");
      found_new |= e.name == "Projets \"2025\"";
    }
    EXPECT_TRUE(found_sent);
    EXPECT_TRUE(found_new);

    auto st = co_await c.status("INBOX", "(MESSAGES UNSEEN UIDNEXT)", 5s);
    // The position counts: items[0] is MESSAGES, the first name asked for, and holds the three
    // appends.
    EXPECT_TRUE(st && st->items.size() == 3 && st->items[0].second == 3);

    auto ex = co_await c.examine("INBOX", 5s);
    EXPECT_TRUE(ex && ex->read_only);
    // EXAMINE left the folder read-only, so it must be selected before flags can be stored.
    EXPECT_TRUE(co_await c.select("INBOX", 5s));
    // The silent form asks the server not to echo the new flags, so the FETCH that follows is the
    // proof of the store.
    EXPECT_TRUE(co_await c.uid_store("1", "+FLAGS.SILENT", "(\\Flagged \\Seen)", 5s));
    auto flags = co_await c.fetch("1", "(UID FLAGS)", true, 5s);
    EXPECT_TRUE(flags && flags->size() == 1 && (*flags)[0] && (*flags)[0]->has_flag("\\Flagged"));
    EXPECT_TRUE(co_await c.copy("1", "Projets \"2025\"", true, 5s));
    EXPECT_TRUE(co_await c.move("2", "Trash", true, 5s));
    EXPECT_TRUE(co_await c.uid_store("3", "+FLAGS.SILENT", "(\\Deleted)", 5s));
    auto gone = co_await c.uid_expunge("3", 5s);
    EXPECT_TRUE(gone && gone->size() == 1);
    auto left = co_await c.uid_search("ALL", 5s);
    EXPECT_TRUE(left && *left == std::vector<std::uint32_t>{1});
    auto moved = co_await c.status("Trash", "(MESSAGES)", 5s);
    EXPECT_TRUE(moved && moved->items[0].second == 1);
    // SELECT of a missing folder fails with the server's words.
    auto missing = co_await c.select("Nope", 5s);
    EXPECT_FALSE(missing);
    if (!missing) {
      EXPECT_TRUE(imap_error_text(missing.error()).text().starts_with("IMAP: no response: ")) << missing.error().text();
      // A refusal keeps its kind, so a caller tells it from a broken link.
      EXPECT_EQ(net::mail_error_kind(imap_error_text(missing.error())), net::MailErrorKind::Refused);
    }
  });
}

// The first session must already be in IDLE when the second appends, or there would be no wait for
// the new message to end.
TEST_F(DovecotMailbox, IdleWakesWhenAnotherSessionAppends) {
  session([&](ImapClient& c) -> asio::awaitable<void> {
    EXPECT_TRUE(co_await c.select("INBOX", 5s));
    EXPECT_TRUE(co_await c.idle_start(5s));
    auto other = co_await connect_imap(target_, cred_);
    EXPECT_TRUE(other);
    if (!other) co_return;
    // The table built by messages() is a temporary, but it lives until the whole co_await
    // expression is done, so raw stays valid during the append.
    EXPECT_TRUE(co_await other->append("INBOX", "()", std::nullopt, messages()[1].raw, 5s));
    bool woke = false;
    // Twenty waits of up to 500 ms allow about 10 seconds. A wait that ends without news holds
    // false and the loop goes on; a failed one is recorded as well.
    for (int i = 0; i < 20 && !woke; ++i) {
      auto w = co_await c.idle_wait(500ms);
      EXPECT_TRUE(w);
      woke = w && *w;
    }
    EXPECT_TRUE(woke);
    // IDLE has to be ended before the connection can take another command.
    EXPECT_TRUE(co_await c.idle_done(5s));
    (void)co_await other->logout(5s);
  });
}

}  // namespace
}  // namespace kelv::core::mail::imap
