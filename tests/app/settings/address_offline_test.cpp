// The offline copy of a Dovecot account from the address page: the
// download the button starts runs in the core, its mail:download events
// move the progress line through the process's event listener, "Stop"
// ends it with the stopped line, and the page shows the cache summary
// read back from the store. Also the progress line's texts.

#include "address_fixture.h"

#include "core/keyring/keyring.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/state/offline_registry.h"
#include "core/lang/ui_lang.h"
#include "support/env_guard.h"

#include <gtest/gtest.h>


#include <fstream>
#include <set>
#include <tuple>

#include "app/ui/globals_record.h"

namespace kelv::test::settings {
namespace {

constexpr int kMessages = 230;

using core::records::Account;

class AddressOffline : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string why;
    server_ = DovecotServer::start(why, [](const std::filesystem::path& maildir) {
      for (int i = 0; i < kMessages; ++i) {
        std::ofstream(maildir / "cur" / (std::to_string(1700000000 + i) + ".M" + std::to_string(i) + ".kelv:2,"))
            << "From: s" << i << "@example.org\r\nSubject: m" << i << "\r\nMessage-ID: <m" << i
            << "@example.org>\r\n\r\nbody " << i << "\r\n";
      }
    });
    if (!server_) why_ = why;
  }
  static void TearDownTestSuite() { server_.reset(); }
  void SetUp() override {
    if (!server_) GTEST_SKIP() << why_;
    env_.set("SSL_CERT_FILE", server_->cert_file().string());
    core::lang::set_ui_lang(1);
  }
  void TearDown() override { core::lang::set_ui_lang(0); }

  // The Dovecot account shown on its page, its cache empty.
  void open_page(AddressWindow& w) {
    Account a;
    a.id = "acc-dl";
    a.email = DovecotServer::user;
    a.imapHost = "127.0.0.1";
    a.imapPort = server_->imaps_port();
    a.imapSecurity = core::records::Security::Ssl;
    a.smtpHost = "127.0.0.1";
    a.smtpPort = 1;
    w.show_accounts({a});
    ASSERT_TRUE(core::keyring::secret_set(a.id, DovecotServer::password));
    w.open_list();
    w.open_address(0);
    ASSERT_TRUE(w.f().wait_for([&] { return !w.state().get_offline_cache_text().isEmpty(); }));
  }

  static std::unique_ptr<DovecotServer> server_;
  static std::string why_;
  EnvGuard env_;
};

std::unique_ptr<DovecotServer> AddressOffline::server_;
std::string AddressOffline::why_;

TEST_F(AddressOffline, TheWholeMailboxComesDownWithItsProgress) {
  AddressWindow w;
  open_page(w);
  EXPECT_EQ(w.state().get_offline_cache_text(), QStringLiteral("Cached: 0 messages, 0 of them readable offline."));
  EXPECT_EQ(w.state().get_offline_last_download(), QString()) << "never downloaded";
  EXPECT_EQ(w.f().item("offline_row")->property("description").toString(),
            QStringLiteral("Cached: 0 messages, 0 of them readable offline."));

  // Every report the page received, as the state holds it. One report
  // writes its fields one after the other, and reports may come faster
  // than the page is drawn, so the fields are read at each change: the
  // change of a report's last new field shows the whole report.
  std::set<std::tuple<QString, int, int, int>> seen;
  const auto record = [&] {
    seen.emplace(w.state().get_offline_folder(), w.state().get_offline_bodies_phase(), w.state().get_offline_done(),
                 w.state().get_offline_total());
  };
  for (auto changed : {&app::ui::SettingsState::offline_folderChanged, &app::ui::SettingsState::offline_bodies_phaseChanged,
                       &app::ui::SettingsState::offline_doneChanged, &app::ui::SettingsState::offline_totalChanged})
    QObject::connect(&w.state(), changed, &w.state(), record);
  press(w.f().item("offline_download_button"));
  // "Stop" at once, before any report.
  EXPECT_NE(w.f().item("offline_stop_button"), nullptr);
  EXPECT_EQ(w.f().item("offline_download_button"), nullptr);
  EXPECT_EQ(w.f().slot("offline_progress_slot"), nullptr);
  ASSERT_TRUE(w.f().wait_for([&] { return !w.state().get_offline_status().isEmpty(); }, 120000));
  w.f().settle(100);
  EXPECT_EQ(w.state().get_offline_status(), QStringLiteral("The whole mailbox is on this device."));
  EXPECT_EQ(w.f().item("offline_outcome_text")->property("text").toString(),
            QStringLiteral("The whole mailbox is on this device."));
  EXPECT_EQ(w.f().slot("offline_outcome_slot")->height(), 28);
  EXPECT_NE(w.f().item("offline_download_button"), nullptr);
  EXPECT_EQ(w.f().slot("offline_progress_slot"), nullptr);
  EXPECT_EQ(w.state().get_offline_cache_text(),
            QStringLiteral("Cached: 230 messages, 230 of them readable offline."));
  // What the progress line showed, in order.
  std::string all;
  for (const auto& [folder, bodies, done, total] : seen)
    all += folder.toStdString() + " " + std::to_string(bodies) + " " + std::to_string(done) + "/" + std::to_string(total) + "; ";
  // The folder as the core names it for display.
  const auto saw = [&](int bodies, int done, int total) {
    for (const auto& [folder, b, d, t] : seen)
      if (!folder.isEmpty() && b == bodies && d == done && t == total) return true;
    return false;
  };
  // The page shows the last report it was given: reports that come close
  // together reach it as one, so only the ends of the phases are certain
  // here (the core's own tests check the listing's chunks of 200): the
  // previews bring every message whole, and the bodies phase then has none
  // left to fetch.
  EXPECT_TRUE(saw(0, kMessages, kMessages)) << all;
  EXPECT_TRUE(saw(1, 0, 0)) << all;
  EXPECT_FALSE(core::state::offline_download_running("acc-dl"));
  // The end of the complete download is kept: the address opened again
  // (after another one cleared the page) shows when it was.
  const QString last = w.state().get_offline_last_download();
  EXPECT_FALSE(last.isEmpty());
  w.state().set_offline_last_download({});
  press(w.f().item("address_back_button"));
  w.f().settle();
  w.open_address(0);
  ASSERT_TRUE(w.f().wait_for([&] { return !w.state().get_offline_last_download().isEmpty(); }));
  EXPECT_EQ(w.state().get_offline_last_download(), last);

  // Another start clears the outcome line until the end comes again.
  press(w.f().item("offline_download_button"));
  EXPECT_EQ(w.state().get_offline_status(), QString());
  EXPECT_EQ(w.f().slot("offline_outcome_slot"), nullptr);
  ASSERT_TRUE(w.f().wait_for([&] { return !w.state().get_offline_status().isEmpty(); }, 120000));
}

TEST_F(AddressOffline, StopEndsTheDownloadWithTheStoppedLine) {
  AddressWindow w;
  open_page(w);
  w.f().main().set_language(2);
  press(w.f().item("offline_download_button"));
  ASSERT_NE(w.f().item("offline_stop_button"), nullptr);
  EXPECT_EQ(w.f().item("offline_stop_button")->property("text").toString(), QStringLiteral("Anhalten"));
  press(w.f().item("offline_stop_button"));
  // Still "Stop" until the download says it stopped.
  EXPECT_NE(w.f().item("offline_stop_button"), nullptr);
  ASSERT_TRUE(w.f().wait_for([&] { return !w.state().get_offline_status().isEmpty(); }, 120000));
  w.f().settle(100);
  EXPECT_EQ(w.state().get_offline_status(),
            QStringLiteral("Angehalten. Bereits Geladenes bleibt verf\u00fcgbar; erneut starten, um fortzufahren."));
  EXPECT_NE(w.f().item("offline_download_button"), nullptr);
  // A stopped download is not a complete one.
  EXPECT_EQ(w.state().get_offline_last_download(), QString());
}

TEST_F(AddressOffline, ReportsOfAnotherAccountAreLeftAlone) {
  AddressWindow w;
  open_page(w);
  w.pages().offline_download_progress({{"accountId", "acc-other"}, {"phase", "previews"}, {"folder", "INBOX"}, {"done", 3}});
  w.f().settle();
  EXPECT_EQ(w.state().get_offline_downloading(), 0);
  EXPECT_EQ(w.state().get_offline_folder(), QString());
}

// The line and bar of a running download, with the reports the core sends.
TEST(AddressOfflineProgress, LineAndBarFollowTheReports) {
  struct Case {
    int language;
    shim::EventPayload event;
    const char* line;
    double fill;
  } const cases[] = {
      {1, {{"phase", "previews"}, {"folder", "INBOX"}, {"folderIndex", 0}, {"folderCount", 5}, {"done", 200}, {"total", 1532}},
       "INBOX (1/5) \u2014 lists: 200 / 1532", 200.0 / 1532},
      {0, {{"phase", "previews"}, {"folder", "INBOX"}, {"folderIndex", 0}, {"folderCount", 5}, {"done", 200}, {"total", 1532}},
       "INBOX (1/5) \u2014 listes : 200 / 1532", 200.0 / 1532},
      {2, {{"phase", "bodies"}, {"folder", "Archiv"}, {"folderIndex", 2}, {"folderCount", 3}, {"done", 9}, {"total", 4}},
       "Archiv (3/3) \u2014 Inhalte: 9 / 4", 1},
      {1, {{"phase", "bodies"}, {"folder", "Sent %2"}, {"folderCount", 2}, {"total", 0}},
       "Sent %2 (1/2) \u2014 contents: 0 / 0", 0},
      {1, {{"phase", "bodies"}, {"folder", "X"}, {"folderIndex", "one"}, {"done", 1.5}, {"total", 2}},
       "X (1/0) \u2014 contents: 0 / 2", 0},
  };
  core::lang::set_ui_lang(1);
  AddressWindow w;
  Account a;
  a.id = "acc-p";
  a.email = "p@example.test";
  a.imapHost = "127.0.0.1";
  a.imapPort = 1;
  a.smtpHost = "127.0.0.1";
  a.smtpPort = 1;
  w.show_accounts({a});
  w.open_list();
  w.open_address(0);
  for (const auto& c : cases) {
    w.f().main().set_language(c.language);
    shim::EventPayload e = c.event;
    e["accountId"] = "acc-p";
    w.pages().offline_download_progress(e);
    w.f().settle();
    EXPECT_NE(w.f().item("offline_stop_button"), nullptr);
    QQuickItem* line = w.f().item("offline_progress_line");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->property("text").toString(), QString::fromUtf8(c.line));
    const double track = w.f().item("offline_progress_track")->width();
    EXPECT_NEAR(w.f().item("offline_progress_fill")->width(), track * c.fill, 0.5) << c.line;
  }
  // The end hides the progress, the folder and counts stay as they were.
  w.pages().offline_download_progress({{"accountId", "acc-p"}, {"phase", "error"}, {"error", "IMAP: connection lost"}});
  ASSERT_TRUE(w.f().wait_for([&] { return !w.state().get_offline_status().isEmpty(); }));
  w.f().settle();
  EXPECT_EQ(w.f().slot("offline_progress_slot"), nullptr);
  EXPECT_EQ(w.state().get_offline_folder(), QStringLiteral("X"));
  EXPECT_EQ(w.state().get_offline_status(),
            QStringLiteral("Download interrupted: IMAP: connection lost. Run it again to resume."));
  // A folder-less report shows "Stop" without a line.
  w.pages().offline_download_progress({{"accountId", "acc-p"}, {"phase", "previews"}});
  w.f().settle();
  EXPECT_NE(w.f().item("offline_stop_button"), nullptr);
  EXPECT_EQ(w.f().slot("offline_progress_slot"), nullptr);
  core::lang::set_ui_lang(0);
}

}  // namespace
}  // namespace kelv::test::settings
