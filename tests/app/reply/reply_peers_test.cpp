// Replies and forwards against a Dovecot of their own and the SMTP sink: a
// reply written in place to all reaches the sink with its threading headers
// as Python's `email` reads them, leaves a copy in Sent and marks the
// answered message \Answered; a forward marks it $Forwarded.
#include <filesystem>
#include <fstream>

#include "app/reply/inline_reply.h"
#include "app/ui/globals.h"
#include "app/ui/row_model.h"
#include "core/storage/cache/messages.h"
#include "core/storage/features/reply_drafts.h"
#include "composer_peers_fixture.h"

namespace kelv::test::reply {
namespace {

using test::DovecotServer;

// Plays a user who answers or forwards Bob's message through the composer's and the reader's
// callbacks, and checks the outcome on running servers. bobs_message_shown comes first in a test:
// it stores this message in INBOX, describes it in shown_ and installs the reply in place, and
// offer_remote_draft builds on that. The test then invokes callbacks and polls with wait_for,
// because sending and saving finish later. What was sent is read back from 1.eml, the file of the
// first delivery, and the rest from the mailboxes and the message's flags.
constexpr const char* kBobsMessage =
    "From: Bob Durand <bob@example.org>\r\n"
    "To: alice@example.org\r\n"
    "Cc: Carol <carol@example.org>\r\n"
    "Subject: Rapport de juin\r\n"
    "Message-ID: <juin-1@example.org>\r\n"
    "References: <avant@example.org>\r\n"
    "Date: Mon, 16 Jun 2025 10:00:00 +0200\r\n"
    "\r\n"
    "Le rapport est en pi\xc3\xa8""ce jointe.\r\nBob\r\n";

// Adds the reply in place to the composer's server fixture. The tests reach it through the
// callbacks it installs on the globals, and only this fixture's helpers call it directly.
class ReplyPeers : public composer::ComposerPeersTest {
 protected:
  void TearDown() override {
    // The reply in place was built on the composer, the handlers and the reader, so it goes before
    // the base class takes its own things down. Without this line it would live until the
    // fixture's destructor, after the base TearDown.
    inline_.reset();
    ComposerPeersTest::TearDown();
  }

  // Bob's message in INBOX, shown by the reader, and the reply in place.
  void bobs_message_shown(const std::vector<std::string>& sink = {}) {
    // The extra arguments go to the SMTP sink, for example "--reject-address" with an address it
    // must refuse.
    start(0, sink);
    const auto file = dir_.path() / "bob.eml";
    // Binary mode keeps the CRLF line ends as written. The stream is a temporary that closes at
    // the end of this statement, so the file is complete when doveadm reads it on the next line.
    std::ofstream(file, std::ios::binary) << kBobsMessage;
    doveadm("save -u '" + std::string(DovecotServer::user) + "' -m INBOX < '" + file.string() + "'");
    // The UID is asked of the server rather than assumed, as the flag checks later depend on the
    // program marking this very message.
    const auto inbox = uids("INBOX");
    ASSERT_EQ(inbox.size(), 1u);
    // The record is filled by hand and has to say the same as kBobsMessage: the expected subject,
    // recipients, threading headers and quote in the tests come from these fields.
    core::records::MailDetail m;
    m.folder = "INBOX";
    m.uid = static_cast<std::uint32_t>(std::stoul(inbox.front()));
    m.messageId = "<juin-1@example.org>";
    m.references = {"<avant@example.org>"};
    m.from = core::records::EmailAddress{std::string("Bob Durand"), "bob@example.org"};
    m.to = {core::records::EmailAddress{std::nullopt, DovecotServer::user}};
    m.cc = {core::records::EmailAddress{std::string("Carol"), "carol@example.org"}};
    m.subject = "Rapport de juin";
    // The Date header in seconds since 1970: 10:00 at +0200 on 16 June 2025 is 08:00 UTC, which is
    // 1750060800.
    m.date = 1750060800;
    // The same text as in kBobsMessage, with the editor's line ends. There the accented letter is
    // spelled as two bytes and the literal is broken right after them, since the "ce" that follows
    // would otherwise be read as more hexadecimal digits.
    m.bodyText = "Le rapport est en pi\u00e8ce jointe.\nBob";
    shown_ = app::composer::ShownMessage{kAccount, DovecotServer::user, m};
    app::reply::InlineReplyEnvironment env;
    env.core = {handle_, {}, {}, {}};
    // Both lambdas read the fixture's members at the moment they are asked, so a test can set
    // thread_ after the install and the reply in place sees it at its next question.
    env.shown_message = [this] { return shown_; };
    env.shown_thread = [this] { return thread_; };
    env.drafts_folders = [](const std::string&) { return std::set<std::string>{"Drafts"}; };
    env.language = [] { return 1; };
    inline_ = std::make_unique<app::reply::InlineReply>(composer(), handlers(), std::move(env),
                                                        &engine_.globals().reader());
    // Callbacks invoked before this call would not reach the reply in place, so it closes the
    // preparation of each test.
    inline_->install();
  }

  // A reply saved on another device (its content from its Content-Type
  // header on as given), lying in the server's Drafts in the conversation
  // of the shown message, and offered by the reader.
  void offer_remote_draft(const std::string& content) {
    // Needs bobs_message_shown to have run, because the INBOX row below takes its UID from shown_.
    // The content has to bring its own blank line between the remaining headers and the body.
    const auto file = dir_.path() / "draft.eml";
    std::ofstream(file, std::ios::binary) << "From: " << DovecotServer::user
                                          << "\r\nTo: Bob Durand <bob@example.org>\r\n"
                                             "Subject: Re: Rapport de juin\r\n"
                                             "Message-ID: <tel@example.org>\r\n"
                                             "In-Reply-To: <juin-1@example.org>\r\n"
                                             "References: <avant@example.org> <juin-1@example.org>\r\n"
                                             "Date: Mon, 16 Jun 2025 11:00:00 +0200\r\n"
                                          << content;
    // Drafts is created first so that the save has a mailbox to go into.
    doveadm("mailbox create -u '" + std::string(DovecotServer::user) + "' Drafts");
    doveadm("save -u '" + std::string(DovecotServer::user) + "' -m Drafts < '" + file.string() + "'");
    const auto drafts = uids("Drafts");
    ASSERT_EQ(drafts.size(), 1u);
    // The conversation as the cache holds it.
    struct Cached {
      // One row of the cached conversation; an empty in_reply_to stands for a message that answers
      // none.
      const char* folder;
      std::uint32_t uid;
      const char* id;
      const char* in_reply_to;
      const char* snippet;
    } cached[] = {{"INBOX", shown_->message.uid, "<juin-1@example.org>", "", "Le rapport est en pièce jointe."},
                  {"Drafts", static_cast<std::uint32_t>(std::stoul(drafts.front())), "<tel@example.org>",
                   "<juin-1@example.org>", "Je le lis ce soir."}};
    for (const auto& c : cached) {
      core::records::MailListItem item;
      item.folder = c.folder;
      item.uid = c.uid;
      item.messageId = c.id;
      // Left unset rather than set to an empty string for Bob's message, which starts the
      // conversation here.
      if (*c.in_reply_to != '\0') item.inReplyTo = c.in_reply_to;
      item.subject = "Rapport de juin";
      item.snippet = c.snippet;
      item.fromAddr = "bob@example.org";
      // The UID is added to the message's date, so a row with UID 1 is dated 1750060801.
      item.receivedAt = 1750060800 + c.uid;
      ASSERT_TRUE(core::storage::envelopes_upsert(*db_, kAccount, c.folder, item));
    }
    // Puts both rows in one conversation, since the items above carry no thread. The account id is
    // spelled out in the SQL and has to stay equal to kAccount, under which the rows were stored.
    ASSERT_TRUE(db_->lock()->exec("UPDATE emails_cache SET thread_id = 't-juin' WHERE account_id = 'acc'"));
    // The thread is named only once its rows are in the cache, and the reply in place is then told
    // to look at the open message again. In the other order it would look before there is a draft
    // to find.
    thread_ = "t-juin";
    inline_->sync_composer_with_open_message();
    // The cast is unchecked: it holds as long as the reader's parts model is made of
    // RemoteDraftRow.
    auto* parts = static_cast<app::ui::RowModel<app::ui::RemoteDraftRow>*>(engine_.globals().reader().get_reader_parts());
    // One row out of the two cached messages: the draft is offered, Bob's own message is not. The
    // test can then resume it at position 0.
    ASSERT_TRUE(wait_for([&] { return parts->rows().size() == 1; }, 20000)) << parts->rows().size();
  }

  // Gives doveadm's output as it is, for a search by substring. INBOX holds Bob's message alone,
  // so a flag found here is that message's.
  std::string inbox_flags() {
    return doveadm("fetch -u '" + std::string(DovecotServer::user) + "' flags mailbox INBOX ALL");
  }

  // Empty until bobs_message_shown, and emptied again in TearDown.
  std::unique_ptr<app::reply::InlineReply> inline_;
  // The conversation of the shown message, none unless a test gives one.
  std::optional<std::string> thread_;
};

// Returns the first plain-text part, which is the body the user wrote, and an empty string when
// there is none. Carriage returns are dropped so that the expectations can be written with "\n"
// alone. The json is const, so "parts", "type" and "content" have to be present.
std::string text_part(const nlohmann::json& m) {
  for (const auto& p : m["parts"]) {
    if (p["type"] == "text/plain") {
      auto body = p["content"].get<std::string>();
      std::erase(body, '\r');
      return body;
    }
  }
  return {};
}

// Covers the whole way of a reply in place: prompt, reply to all, text, sending, the copy in Sent
// and the flag on the answered message.
TEST_F(ReplyPeers, AReplyInPlaceToAllIsThreadedSentAndMarksTheMessageAnswered) {
  bobs_message_shown();
  // An ASSERT that fails in a helper returns from the helper only, so the test has to stop itself
  // before it works on a message that was not prepared.
  if (HasFatalFailure()) return;
  composer().invoke_inline_reply_requested();
  // The box does not open within the call above, so the mode is waited for before anything is
  // typed into it.
  ASSERT_TRUE(wait_for([&] { return composer().get_inline_reply_mode(); }));
  composer().invoke_toggle_reply_all();
  // The callback carries the whole text of the editor, not the last keystroke.
  composer().invoke_inline_reply_edited(QStringLiteral("Merci Bob, je regarde."));
  composer().invoke_send_clicked();
  EXPECT_FALSE(composer().get_inline_reply_mode()) << "the reply leaves the reader at once";
  ASSERT_TRUE(wait_for([&] { return composer().get_notice().kind == app::ui::ComposerNoticeKind::ReplySent; }, 30000))
      << static_cast<int>(composer().get_notice().kind) << " " << composer().get_notice().text.toStdString();
  // Not waited for: once the notice says the reply is sent, the sink must already hold it.
  ASSERT_EQ(delivered(), 1);

  const auto m = python_reads(out_ / "1.eml");
  EXPECT_TRUE(m["defects"].empty()) << m.dump();
  // Carol, in Cc on Bob's message, moves to To beside him, and the account's own address, which
  // the message was sent to, is left out.
  EXPECT_EQ(m["headers"]["To"], "bob@example.org, carol@example.org");
  EXPECT_EQ(m["headers"]["Subject"], "Re: Rapport de juin");
  EXPECT_EQ(m["headers"]["In-Reply-To"], "<juin-1@example.org>");
  // The references of the answered message followed by its own id, so one earlier id and one
  // answered message give two ids.
  EXPECT_EQ(m["headers"]["References"], "<avant@example.org> <juin-1@example.org>");
  const auto body = text_part(m);
  // The date between "On " and the sender's name is not compared. The rest fixes the order: typed
  // text, an empty line, the attribution, then each original line behind "> ".
  EXPECT_TRUE(body.starts_with("Merci Bob, je regarde.\n\nOn ")) << body;
  EXPECT_NE(body.find(", Bob Durand <bob@example.org> wrote:\n> Le rapport est en pi\u00e8ce jointe.\n> Bob"),
            std::string::npos)
      << body;

  // The copy in Sent is polled for separately, as it may arrive after the notice.
  ASSERT_TRUE(wait_for([&] { return uids("Sent").size() == 1; }, 20000));
  EXPECT_EQ(folder_message("Sent")["headers"]["In-Reply-To"], "<juin-1@example.org>");
  EXPECT_TRUE(wait_for([&] { return inbox_flags().find("\\Answered") != std::string::npos; }, 20000))
      << inbox_flags();
}

// A reply in place that the server refuses comes back in the composer
// window with its text and the reply-not-sent notice, not under whatever
// message the reader shows by then.
TEST_F(ReplyPeers, ARefusedReplyInPlaceComesBackInTheComposerWindow) {
  // The sink refuses Bob, the only recipient of this reply, so nothing can be delivered.
  bobs_message_shown({"--reject-address", "bob@example.org"});
  if (HasFatalFailure()) return;
  composer().invoke_inline_reply_requested();
  ASSERT_TRUE(wait_for([&] { return composer().get_inline_reply_mode(); }));
  composer().invoke_inline_reply_edited(QStringLiteral("Merci Bob."));
  composer().invoke_send_clicked();
  EXPECT_FALSE(composer().get_inline_reply_mode());
  // The draft's return marks the end of the failed sending. The checks after it do not wait, so
  // the notice and the window have to be in place by then.
  ASSERT_TRUE(wait_for([&] { return handlers().draft().has_value(); }, 30000));
  EXPECT_EQ(delivered(), 0);
  EXPECT_EQ(composer().get_notice().kind, app::ui::ComposerNoticeKind::ReplyNotSent);
  EXPECT_FALSE(composer().get_inline_reply_mode());
  EXPECT_TRUE(composer().get_composer_window_visible());
  // Only the beginning is compared, as the body may go on with the quote.
  EXPECT_TRUE(composer().get_composer_body().startsWith(QStringLiteral("Merci Bob.")))
      << composer().get_composer_body().toStdString();
}

TEST_F(ReplyPeers, AForwardCarriesTheMessageAndMarksItForwarded) {
  bobs_message_shown();
  if (HasFatalFailure()) return;
  // Called on the handlers directly with the shown message, and the draft has to be there when the
  // call returns.
  handlers().complete_forward(*shown_);
  ASSERT_TRUE(handlers().draft());
  EXPECT_EQ(composer().get_forward_mode(), app::ui::ForwardMode::Inline);
  // Field 0 is To, as the attachment test confirms from the sent headers. The comma ends the
  // address the way a user does while typing.
  composer().invoke_recipient_text_edited(0, "dan@example.org,");
  composer().invoke_send_clicked();
  ASSERT_TRUE(wait_for([&] { return composer().get_notice().kind == app::ui::ComposerNoticeKind::Sent; }, 30000))
      << static_cast<int>(composer().get_notice().kind) << " " << composer().get_notice().text.toStdString();
  const auto m = python_reads(out_ / "1.eml");
  EXPECT_EQ(m["headers"]["Subject"], "Fwd: Rapport de juin");
  const auto body = text_part(m);
  // The block opens with the separator and the original sender on the very next line.
  EXPECT_NE(body.find("---------- Forwarded message ----------\nFrom: Bob Durand <bob@example.org>\n"),
            std::string::npos)
      << body;
  EXPECT_NE(body.find("Le rapport est en pi\u00e8ce jointe."), std::string::npos) << body;
  EXPECT_TRUE(wait_for([&] { return inbox_flags().find("$Forwarded") != std::string::npos; }, 20000))
      << inbox_flags();
}

// The composer window's reply goes to the sender alone, threaded, with the
// quote under the attribution line.
TEST_F(ReplyPeers, AReplyFromTheComposerGoesToTheSenderAndIsThreaded) {
  bobs_message_shown();
  if (HasFatalFailure()) return;
  // The false asks for a reply to the sender alone, so Carol must not appear in the sent headers.
  handlers().open_reply(*shown_, false);
  // A reply first looks for one kept for the message.
  ASSERT_TRUE(wait_for([&] { return static_cast<bool>(handlers().draft()); }));
  // The text goes in front of the quote that the opened draft already holds, which is why the
  // draft is waited for first. draft_edited then reports the change as the editor would.
  composer().set_composer_body(QStringLiteral("Bien reçu.") + composer().get_composer_body());
  composer().invoke_draft_edited();
  composer().invoke_send_clicked();
  // Sent from the composer window, it reads "Sent", as any message does.
  ASSERT_TRUE(wait_for([&] { return composer().get_notice().kind == app::ui::ComposerNoticeKind::Sent; }, 30000))
      << static_cast<int>(composer().get_notice().kind) << " " << composer().get_notice().text.toStdString();
  ASSERT_TRUE(wait_for([&] { return delivered() == 1; }, 20000));
  const auto m = python_reads(out_ / "1.eml");
  EXPECT_TRUE(m["defects"].empty()) << m.dump();
  EXPECT_EQ(m["headers"]["To"], "bob@example.org");
  EXPECT_FALSE(m["headers"].contains("Cc")) << m.dump();
  EXPECT_EQ(m["headers"]["Subject"], "Re: Rapport de juin");
  EXPECT_EQ(m["headers"]["In-Reply-To"], "<juin-1@example.org>");
  EXPECT_EQ(m["headers"]["References"], "<avant@example.org> <juin-1@example.org>");
  const auto body = text_part(m);
  EXPECT_TRUE(body.starts_with("Bien re\u00e7u.")) << body;
  EXPECT_NE(body.find("wrote:\n> Le rapport est en pi\u00e8ce jointe."), std::string::npos) << body;
  EXPECT_TRUE(wait_for([&] { return inbox_flags().find("\\Answered") != std::string::npos; }, 20000))
      << inbox_flags();
}

// Forwarded as an attachment, the original travels whole as a message part
// and the body keeps no forwarded block; the original is marked forwarded.
TEST_F(ReplyPeers, AForwardAsAttachmentCarriesTheWholeMessage) {
  bobs_message_shown();
  if (HasFatalFailure()) return;
  handlers().complete_forward(*shown_);
  ASSERT_TRUE(handlers().draft());
  // The forward opens in the inline form, so this also checks that switching takes the block out
  // of the body again.
  composer().invoke_forward_mode_chosen(app::ui::ForwardMode::Attachment);
  EXPECT_EQ(composer().get_forward_mode(), app::ui::ForwardMode::Attachment);
  composer().invoke_recipient_text_edited(0, "dan@example.org,");
  composer().invoke_send_clicked();
  ASSERT_TRUE(wait_for([&] { return composer().get_notice().kind == app::ui::ComposerNoticeKind::Sent; }, 30000))
      << static_cast<int>(composer().get_notice().kind) << " " << composer().get_notice().text.toStdString();
  ASSERT_TRUE(wait_for([&] { return delivered() == 1; }, 20000));
  const auto m = python_reads(out_ / "1.eml");
  EXPECT_TRUE(m["defects"].empty()) << m.dump();
  EXPECT_EQ(m["headers"]["Subject"], "Fwd: Rapport de juin");
  EXPECT_EQ(m["headers"]["To"], "dan@example.org");
  // text_part gives the first plain part, the user's own body, and not the text of the attached
  // original.
  EXPECT_EQ(text_part(m).find("Forwarded message"), std::string::npos) << text_part(m);
  bool original_inside = false;
  for (const auto& p : m["parts"]) {
    // The original's text is expected as a further plain-text entry in the list of parts. The
    // is_string test comes before get, which throws on content of another type.
    if (p["type"] == "text/plain" && p["content"].is_string() &&
        p["content"].get<std::string>().find("Le rapport est en pi\u00e8ce jointe.") != std::string::npos)
      original_inside = true;
  }
  EXPECT_TRUE(original_inside) << m.dump();
  EXPECT_TRUE(wait_for([&] { return inbox_flags().find("$Forwarded") != std::string::npos; }, 20000))
      << inbox_flags();
}

TEST_F(ReplyPeers, AKeptReplyIsRemovedFromDraftsWhenDiscarded) {
  bobs_message_shown();
  if (HasFatalFailure()) return;
  composer().invoke_inline_reply_requested();
  ASSERT_TRUE(wait_for([&] { return composer().get_inline_reply_mode(); }));
  composer().invoke_inline_reply_edited(QStringLiteral("Je reviens vers toi."));
  // Escape closes the reply but keeps what was typed, both for the reader's card and in Drafts.
  composer().invoke_escape_pressed();
  ASSERT_TRUE(wait_for([&] { return uids("Drafts").size() == 1; }, 20000)) << "kept on the server too";
  EXPECT_TRUE(engine_.globals().reader().get_has_reply_draft());
  engine_.globals().reader().invoke_discard_reply_draft_clicked();
  EXPECT_TRUE(wait_for([&] { return uids("Drafts").empty(); }, 20000));
  // The kept reply is looked up by the message id without its angle brackets, unlike messageId in
  // the shown record. Both copies have to go, the server's and the local one.
  EXPECT_TRUE(wait_for([&] { return !core::storage::reply_draft_get(*db_, kAccount, "juin-1@example.org"); }));
}

// A reply saved on another device lies in the server's Drafts, in the
// conversation of the shown message: taken up, it opens whole as the reply
// in place from the server's copy; sent, it is threaded, and the
// message it answers gets \Answered.
TEST_F(ReplyPeers, ADraftFromAnotherDeviceIsSentAndMarksTheMessageAnswered) {
  bobs_message_shown();
  if (HasFatalFailure()) return;
  // A single plain-text part is something the composer can hold in full, so this draft may be
  // replaced when saved.
  offer_remote_draft("Content-Type: text/plain; charset=utf-8\r\n\r\nJe le lis ce soir.\r\n");
  if (HasFatalFailure()) return;
  engine_.globals().reader().invoke_resume_remote_draft(0);
  ASSERT_TRUE(wait_for([&] { return handlers().draft().has_value(); }, 30000)) << "the draft did not open";
  EXPECT_TRUE(composer().get_inline_reply_mode()) << "taken up as the reply in place";
  EXPECT_TRUE(composer().get_inline_reply_note().isEmpty()) << "taken up whole";
  EXPECT_EQ(handlers().draft()->message_id, "tel@example.org") << "saving it replaces that copy";
  EXPECT_EQ(composer().get_inline_reply_text(), QStringLiteral("Je le lis ce soir.\n"))
      << "its lines end as the editor's do";
  auto* parts = static_cast<app::ui::RowModel<app::ui::RemoteDraftRow>*>(engine_.globals().reader().get_reader_parts());
  EXPECT_TRUE(parts->rows().empty()) << "taken up whole, it is no longer offered as another device's";

  composer().invoke_send_clicked();
  // Sent as the reply in place, it reads "Reply sent".
  ASSERT_TRUE(wait_for([&] { return composer().get_notice().kind == app::ui::ComposerNoticeKind::ReplySent; }, 30000))
      << static_cast<int>(composer().get_notice().kind) << " " << composer().get_notice().text.toStdString();
  ASSERT_EQ(delivered(), 1);
  const auto m = python_reads(out_ / "1.eml");
  EXPECT_TRUE(m["defects"].empty()) << m.dump();
  // The name is there because To comes from the draft's own header; a reply written here gives the
  // bare address.
  EXPECT_EQ(m["headers"]["To"], "Bob Durand <bob@example.org>");
  EXPECT_EQ(m["headers"]["In-Reply-To"], "<juin-1@example.org>");
  EXPECT_EQ(m["headers"]["References"], "<avant@example.org> <juin-1@example.org>");
  EXPECT_TRUE(wait_for([&] { return inbox_flags().find("\\Answered") != std::string::npos; }, 20000))
      << inbox_flags();
}


// A draft of two plain-text parts loses its second part in the composer: the
// server's check says so and the draft opens as a copy.
TEST_F(ReplyPeers, ADraftWithTwoPlainPartsOpensAsACopy) {
  bobs_message_shown();
  if (HasFatalFailure()) return;
  // Two plain parts of one multipart message: the second, "Et demain.", is what the editor cannot
  // hold.
  offer_remote_draft("MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"m\"\r\n\r\n"
                     "--m\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nJe le lis ce soir.\r\n"
                     "--m\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nEt demain.\r\n--m--\r\n");
  if (HasFatalFailure()) return;
  engine_.globals().reader().invoke_resume_remote_draft(0);
  ASSERT_TRUE(wait_for([&] { return handlers().draft().has_value(); }, 30000)) << "the draft did not open";
  EXPECT_EQ(composer().get_inline_reply_note().toStdString(),
            "This draft has attachments, which a reply here does not keep: you are editing a copy, the original "
            "stays in Drafts.");
  EXPECT_TRUE(handlers().draft()->message_id.empty()) << "saving it must not replace the original";
  auto* parts = static_cast<app::ui::RowModel<app::ui::RemoteDraftRow>*>(engine_.globals().reader().get_reader_parts());
  // The counterpart of a draft taken up whole, whose row disappears: here the row has to stay,
  // since the original remains in Drafts.
  EXPECT_EQ(parts->rows().size(), 1u) << "the original is still offered";
}

}  // namespace
}  // namespace kelv::test::reply
