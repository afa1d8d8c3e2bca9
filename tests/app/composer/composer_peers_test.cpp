// The composer against a Dovecot of its own and the SMTP sink: a message
// written in the composer as Python's `email` reads it, its Sent copy, the
// undo of a delayed send, failures that stay failures, and drafts saved
// half a second after the last edit into Drafts, one copy at a time, reopened equal.
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "composer_peers_fixture.h"

#include "app/ui/globals.h"
#include "core/keyring/keyring.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/storage/features/local_prefs.h"
#include "core/storage/features/reply_drafts.h"
#include "core/storage/features/signatures.h"
#include "shim/clock.h"
#include "support/env_guard.h"
#include "support/script_peer.h"

namespace kelv::test::composer {
namespace {

using namespace std::chrono_literals;
using test::DovecotServer;

class ComposerPeers : public ComposerPeersTest {
 protected:
  // A new message to Bob with a subject and a body, typed as a user would.
  void write_message(const std::string& subject) {
    handlers().open_new_message();
    composer().invoke_recipient_text_edited(0, "Bob Durand <bob@example.org>, ");
    composer().invoke_recipient_text_edited(1, "carol@example.org;");
    composer().set_subject(QString::fromStdString(subject));
    composer().set_composer_body(QStringLiteral("Bonjour Bob,\n\nLe d\u00e9p\u00f4t est pr\u00eat.\n"));
    composer().invoke_draft_edited();
  }
};

// The delivery-report request is offered exactly when the sending
// account's server announces DSN, asked when the composer opens.
TEST_F(ComposerPeers, DeliveryReportOfferedWhereTheServerAnnouncesIt) {
  const struct {
    std::vector<std::string> sink_options;
    bool offered;
  } cases[] = {{{"--dsn", "DSN"}, true}, {{}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offered);
    dsn_supported_ = [this](std::string account_id) {
      return app::composer::server_offers_dsn(app::composer::ComposerCore{handle_, {}, {}, {}}, std::move(account_id));
    };
    start(0, c.sink_options);
    // The sinks of the cases share the dialogue log: count the greetings.
    const auto greetings = [&] {
      std::ifstream in(out_ / "raw.log");
      const std::string text((std::istreambuf_iterator<char>(in)), {});
      std::size_t n = 0;
      for (auto at = text.find("C: EHLO"); at != std::string::npos; at = text.find("C: EHLO", at + 1)) ++n;
      return n;
    };
    const auto before = greetings();
    handlers().open_new_message();
    ASSERT_TRUE(handlers().draft());
    // The server was asked before the answer counts.
    ASSERT_TRUE(wait_for([&] { return greetings() > before; }, 20000));
    EXPECT_EQ(wait_for([&] { return composer().get_identity_option(); }, c.offered ? 10000 : 500), c.offered);
    EXPECT_EQ(handlers().draft()->dsn_available, c.offered);
    handlers_.reset();
  }
}

TEST_F(ComposerPeers, ANewMessageReachesTheSinkAndTheSentFolder) {
  start(0);
  core::records::Signature signature{"s1", kAccount, "work", "Alice Martin\nKelvaran", true, 1};
  ASSERT_TRUE(core::storage::signature_save(*db_, signature));
  std::vector<std::pair<std::string, bool>> sent;
  handlers().set_sent_hook([&](const std::string& account, bool to_self) { sent.emplace_back(account, to_self); });
  write_message("Rapport de juin");
  ASSERT_TRUE(wait_for([&] { return !composer().get_signature_text().isEmpty(); }));
  const auto file = dir_.path() / "rapport.pdf";
  std::ofstream(file, std::ios::binary) << "%PDF-1.4 tiny";
  handlers().add_attachment_paths(file.string());
  composer().invoke_send_clicked();
  EXPECT_FALSE(handlers().draft()) << "the composer closes at once";
  ASSERT_TRUE(wait_for([&] { return composer().get_notice().kind == app::ui::ComposerNoticeKind::Sent; }, 30000))
      << static_cast<int>(composer().get_notice().kind) << " " << composer().get_notice().text.toStdString();
  ASSERT_EQ(delivered(), 1);
  EXPECT_EQ(sent, (std::vector<std::pair<std::string, bool>>{{kAccount, false}}));

  const auto m = python_reads(out_ / "1.eml");
  EXPECT_TRUE(m["defects"].empty()) << m.dump();
  EXPECT_EQ(m["headers"]["To"], "Bob Durand <bob@example.org>");
  EXPECT_EQ(m["headers"]["Cc"], "carol@example.org");
  EXPECT_EQ(m["headers"]["Subject"], "Rapport de juin");
  bool text = false, pdf = false;
  for (const auto& p : m["parts"]) {
    if (p["type"] == "text/plain") {
      text = true;
      auto body = p["content"].get<std::string>();
      std::erase(body, '\r');
      EXPECT_NE(body.find("Le d\u00e9p\u00f4t est pr\u00eat."), std::string::npos) << body;
      EXPECT_NE(body.find("\n-- \nAlice Martin\nKelvaran"), std::string::npos) << body;
    }
    if (p["filename"] == "rapport.pdf") {
      pdf = true;
      EXPECT_EQ(p["type"], "application/pdf");
      EXPECT_EQ(p["content"], "%PDF-1.4 tiny");
    }
  }
  EXPECT_TRUE(text && pdf) << m.dump();
  EXPECT_EQ(uids("Sent").size(), 1u);
  // The copy saved before sending is gone once the message went.
  ASSERT_TRUE(wait_for([&] { return uids("Drafts").empty(); }, 20000));
}

TEST_F(ComposerPeers, UndoWithinTheDelayLeavesTheSinkEmpty) {
  shim::ScopedManualClock clock;
  start(3);
  write_message("Ne pas envoyer");
  composer().invoke_send_clicked();
  EXPECT_TRUE(handlers().send_pending());
  EXPECT_FALSE(composer().get_composer_window_visible());
  EXPECT_EQ(main_view_focused_, 1) << "the keyboard goes back to the main view with the composer closed";
  EXPECT_TRUE(composer().get_notice_visible());
  EXPECT_TRUE(composer().get_notice_cancellable());
  EXPECT_EQ(composer().get_notice().kind, app::ui::ComposerNoticeKind::Sending);
  // The notice names the message by its subject.
  EXPECT_EQ(composer().get_notice().text, QStringLiteral("Ne pas envoyer"));
  EXPECT_EQ(composer().get_send_countdown(), 3);
  for (int left : {2, 1}) {
    clock->advance(1s);
    ASSERT_TRUE(wait_for([&] { return composer().get_send_countdown() == left; }));
  }
  clock->advance(900ms);
  settle(100);
  composer().invoke_undo_send_clicked();
  EXPECT_EQ(composer().get_send_countdown(), 0);
  clock->advance(10s);
  settle(500);
  EXPECT_EQ(delivered(), 0);
  ASSERT_TRUE(handlers().draft()) << "the message is back in the composer";
  EXPECT_EQ(handlers().draft()->to, std::vector<std::string>{"Bob Durand <bob@example.org>"});
  EXPECT_EQ(composer().get_subject(), QStringLiteral("Ne pas envoyer"));
  EXPECT_TRUE(composer().get_composer_window_visible());
  EXPECT_EQ(composer().get_notice().kind, app::ui::ComposerNoticeKind::SendCancelled);

  // Sent again and left alone, it goes when the delay is over.
  composer().invoke_send_clicked();
  clock->advance(3s);
  ASSERT_TRUE(wait_for([&] { return delivered() == 1; }, 30000));
  // The send ends (its Sent copy kept) before this test's clock goes.
  ASSERT_TRUE(wait_for([&] { return composer().get_notice().kind == app::ui::ComposerNoticeKind::Sent; }, 30000));
}

TEST_F(ComposerPeers, AFailureNamingPartialBccStaysAFailure) {
  start(0, {"--reject-address", "bob@example.org", "--reject-text", "partial_bcc: refused by policy"});
  write_message("Refus");
  composer().invoke_send_clicked();
  ASSERT_TRUE(wait_for([&] { return handlers().draft().has_value(); }, 30000));
  EXPECT_EQ(delivered(), 0);
  EXPECT_EQ(composer().get_notice().kind, app::ui::ComposerNoticeKind::MessageNotSent) << "not sent, whatever the server's words";
  // The notice tells the refused recipient (the sink answers 550 5.1.1) in
  // the window's language; the server's words are for the log.
  EXPECT_EQ(composer().get_notice().text, QStringLiteral("failure:recipient_refused"));
  EXPECT_EQ(composer().get_subject(), QStringLiteral("Refus"));
  EXPECT_TRUE(composer().get_composer_window_visible());
  EXPECT_EQ(uids("Sent").size(), 0u);
  EXPECT_EQ(uids("Drafts").size(), 1u) << "the saved copy stays";
}

TEST_F(ComposerPeers, AFailedSendKeepsItsDraftWhenAnotherIsOpen) {
  start(0, {"--reject-address", "bob@example.org"});
  write_message("Premier");
  composer().invoke_send_clicked();
  handlers().open_new_message();
  composer().set_subject(QStringLiteral("Second"));
  ASSERT_TRUE(wait_for([&] { return composer().get_notice().kind == app::ui::ComposerNoticeKind::MessageNotSent; }, 30000));
  EXPECT_EQ(composer().get_subject(), QStringLiteral("Second")) << "the open draft keeps its place";
  ASSERT_TRUE(wait_for([&] { return !uids("Drafts").empty(); }, 20000));
  const auto kept = folder_message("Drafts");
  EXPECT_EQ(kept["headers"]["Subject"], "Premier");
}

// A draft whose only recipient is a blind copy is kept on this device (the
// server copy would have no recipient), and says so without claiming that
// it has none.
TEST_F(ComposerPeers, ADraftToABlindCopyOnlyIsNotCalledRecipientless) {
  start(0);
  handlers().open_new_message();
  composer().set_subject(QStringLiteral("Pour Dan"));
  composer().set_composer_body(QStringLiteral("Bonjour Dan.\n"));
  composer().invoke_draft_edited();
  ASSERT_TRUE(wait_for([&] { return composer().get_editor_notice().kind == app::ui::ComposerNoticeKind::DraftKeptNoRecipient; }, 30000))
      << static_cast<int>(composer().get_editor_notice().kind);
  composer().invoke_recipient_text_edited(2, "dan@example.org,");
  composer().invoke_draft_edited();
  ASSERT_TRUE(wait_for([&] { return composer().get_editor_notice().kind == app::ui::ComposerNoticeKind::SavingDraft; }, 10000));
  ASSERT_TRUE(wait_for([&] { return composer().get_editor_notice().kind != app::ui::ComposerNoticeKind::SavingDraft; }, 30000));
  EXPECT_EQ(composer().get_editor_notice().kind, app::ui::ComposerNoticeKind::DraftKeptHere);
  EXPECT_TRUE(uids("Drafts").empty());
}

TEST_F(ComposerPeers, DraftsAreSavedAfterTheLastEditReplacingTheOldCopyAndReopenEqual) {
  shim::ScopedManualClock clock;
  start(5);
  write_message("Brouillon");
  clock->advance(300ms);
  composer().set_composer_body(QStringLiteral("Bonjour Bob,\n\nPremier jet.\n"));
  composer().invoke_draft_edited();
  clock->advance(1200ms);
  settle(300);
  EXPECT_TRUE(uids("Drafts").empty()) << "a second and a half after the last edit, not at once";
  clock->advance(400ms);
  ASSERT_TRUE(wait_for([&] { return composer().get_editor_notice().kind == app::ui::ComposerNoticeKind::DraftSavedOnServer; }, 30000))
      << static_cast<int>(composer().get_editor_notice().kind);
  const auto first = uids("Drafts");
  ASSERT_EQ(first.size(), 1u);

  composer().set_composer_body(QStringLiteral("Bonjour Bob,\n\nSecond jet.\n"));
  composer().invoke_recipient_text_edited(2, "dan@example.org,");
  composer().invoke_draft_edited();
  EXPECT_EQ(composer().get_editor_notice().kind, app::ui::ComposerNoticeKind::DraftSavedOnServer);
  clock->advance(1600ms);
  ASSERT_TRUE(wait_for([&] { return composer().get_editor_notice().kind == app::ui::ComposerNoticeKind::SavingDraft; }, 5000));
  ASSERT_TRUE(wait_for([&] { return composer().get_editor_notice().kind == app::ui::ComposerNoticeKind::DraftSavedOnServer; }, 30000));
  const auto second = uids("Drafts");
  ASSERT_EQ(second.size(), 1u) << "the old copy is expunged";
  EXPECT_NE(second, first);
  const auto server_copy = folder_message("Drafts");
  EXPECT_EQ(server_copy["headers"]["Subject"], "Brouillon");
  EXPECT_EQ(server_copy["headers"]["To"], "Bob Durand <bob@example.org>");

  // Taken up again by a composer that knows nothing of the first one.
  const auto written = *handlers().draft();
  auto stored = core::storage::reply_draft_get(*db_, kAccount, written.saved_copy->key);
  ASSERT_TRUE(stored);
  use_account(account_);
  handlers().resume_saved_draft({kAccount, DovecotServer::user}, *stored);
  ASSERT_TRUE(handlers().draft());
  const auto& reopened = *handlers().draft();
  EXPECT_EQ(reopened.to, written.to);
  EXPECT_EQ(reopened.cc, written.cc);
  EXPECT_EQ(reopened.subject, written.subject);
  EXPECT_EQ(reopened.body, written.body);
  EXPECT_EQ(reopened.message_id, written.message_id);
  EXPECT_EQ(composer().get_composer_body(), QStringLiteral("Bonjour Bob,\n\nSecond jet.\n"));
  EXPECT_EQ(chips(0), std::vector<std::string>{"Bob Durand"});

  // Discarding it removes the server copy too.
  composer().invoke_close_requested();
  EXPECT_EQ(composer().get_composer_confirmation(), 1);
  composer().invoke_discard_confirmed();
  ASSERT_TRUE(wait_for([&] { return composer().get_notice().kind == app::ui::ComposerNoticeKind::DraftDeleted; }, 30000));
  EXPECT_TRUE(uids("Drafts").empty());
}

}  // namespace
}  // namespace kelv::test::composer
