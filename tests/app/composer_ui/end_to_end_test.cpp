// g++ 12 reports asio's coroutine frame allocator as mismatched once frames
// are inlined; a known false positive of that compiler with coroutines.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// The composer panel with the application's handlers, against a Dovecot of
// its own and the SMTP sink: a message typed into the panel and sent with
// its Send button reaches the sink as written and leaves a copy in Sent;
// with a send delay, the toast's Undo keeps the sink empty.
#include <QTest>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "composer_fixture.h"
#include "composer_view_fixture.h"

#include "app/ui/globals.h"
#include "core/keyring/keyring.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/storage/features/local_prefs.h"
#include "support/env_guard.h"
#include "support/script_peer.h"

namespace kelv::test::composer_ui {
namespace {

namespace fs = std::filesystem;
using test::DovecotServer;

std::string quoted(const std::string& s) { return "'" + s + "'"; }

class ComposerEndToEnd : public composer::ComposerTest {
 protected:
  void SetUp() override {
    ComposerTest::SetUp();
    if (HasFatalFailure()) return;
    std::string why;
    server_ = DovecotServer::start(why);
    ASSERT_TRUE(server_) << why;
    env_.set("SSL_CERT_FILE", server_->cert_file().string());
    core::keyring::set_keyring_backend(std::make_shared<core::keyring::MemorySecretBackend>());
    core::keyring::session_passwords_clear();
    ASSERT_TRUE(core::keyring::secret_set(kAccount, DovecotServer::password));
    out_ = dir_.path() / "sink";
    fs::create_directories(out_);
    sink_ = std::make_unique<test::ScriptPeer>(std::vector<std::string>{
        "/usr/bin/python3", KELV_SMTP_SINK, out_.string(), "--user", DovecotServer::user, "--password",
        DovecotServer::password, "--tls", "implicit", "--cert", server_->cert_file().string(), "--key",
        server_->key_file().string()});
    ASSERT_NE(sink_->port(), 0);
    core::records::Account a;
    a.id = kAccount;
    a.email = DovecotServer::user;
    a.displayName = "Alice Martin";
    a.imapHost = "localhost";
    a.imapPort = server_->imaps_port();
    a.smtpHost = "localhost";
    a.smtpPort = sink_->port();
    a.createdAt = 1;
    use_account(a);
  }
  void TearDown() override {
    view_.reset();
    ComposerTest::TearDown();
    sink_.reset();
    core::keyring::set_keyring_backend(nullptr);
    core::keyring::session_passwords_clear();
  }

  // The panel opened by the new-message action, its recipient, subject and
  // body typed key by key.
  ComposerView& type_message(int send_delay) {
    EXPECT_TRUE(core::storage::save_local_prefs(*db_, nlohmann::json{{"sendDelay", send_delay}}));
    view_ = std::make_unique<ComposerView>(engine_, 1000, 720);
    ComposerView& view = *view_;
    view.set_language(1);
    handlers().open_new_message();
    view.settle(200);
    EXPECT_NE(view.panel(), nullptr);
    view.item("recipient_input")->forceActiveFocus();
    view.type(QStringLiteral("bob@example.org"));
    view.key(Qt::Key_Comma, Qt::NoModifier, QStringLiteral(","));
    EXPECT_TRUE(wait_for([&] { return chips(0) == std::vector<std::string>{"bob@example.org"}; })) << chips(0).size();
    view.item("subject_input")->forceActiveFocus();
    view.type(QStringLiteral("Rapport de juin"));
    view.request_focus(2);
    view.type(QStringLiteral("Le dépôt est prêt."));
    EXPECT_TRUE(wait_for([&] { return composer().get_can_send(); }));
    return view;
  }

  int delivered() {
    int n = 0;
    while (fs::exists(out_ / (std::to_string(n + 1) + ".eml"))) ++n;
    return n;
  }
  nlohmann::json python_reads(const fs::path& eml) {
    const auto out = test::run_capture("/usr/bin/python3 " + quoted(KELV_PY_MAIL_PARTS) + " " + quoted(eml.string()));
    auto parsed = nlohmann::json::parse(out, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << out;
    return parsed;
  }
  std::size_t sent_count() {
    const auto out = test::run_capture("doveadm -c " + quoted(server_->config_file().string()) + " fetch -u " +
                                       quoted(DovecotServer::user) + " uid mailbox Sent ALL 2>&1");
    std::size_t n = 0;
    for (std::size_t at = 0; (at = out.find("uid: ", at)) != std::string::npos; ++at) ++n;
    return n;
  }

  std::unique_ptr<DovecotServer> server_;
  test::EnvGuard env_;
  fs::path out_;
  std::unique_ptr<test::ScriptPeer> sink_;
  std::unique_ptr<ComposerView> view_;
};

TEST_F(ComposerEndToEnd, AMessageTypedInThePanelReachesTheSink) {
  ComposerView& view = type_message(0);
  view.click(view.item("send_button"));
  ASSERT_TRUE(wait_for([&] { return delivered() == 1; }, 30000))
      << composer().get_notice().kind << " " << composer().get_notice().text.toStdString();
  EXPECT_TRUE(wait_for([&] { return view.panel() == nullptr; })) << "the panel closes once the message is sent";
  const auto m = python_reads(out_ / "1.eml");
  EXPECT_TRUE(m["defects"].empty()) << m.dump();
  EXPECT_EQ(m["headers"]["To"], "bob@example.org");
  EXPECT_EQ(m["headers"]["Subject"], "Rapport de juin");
  bool body = false;
  for (const auto& p : m["parts"])
    if (p["type"] == "text/plain" && p["content"].get<std::string>().find("Le dépôt est prêt.") != std::string::npos)
      body = true;
  EXPECT_TRUE(body) << m.dump();
  EXPECT_TRUE(wait_for([&] { return sent_count() == 1; }, 20000));
}

TEST_F(ComposerEndToEnd, UndoInTheToastKeepsTheSinkEmpty) {
  ComposerView& view = type_message(3);
  view.key(Qt::Key_Return, Qt::ControlModifier, QStringLiteral("\r"));
  ASSERT_TRUE(wait_for([&] { return view.item("toast_action", false) != nullptr; }));
  view.click(view.item("toast_action"));
  ASSERT_TRUE(wait_for([&] { return view.panel() != nullptr; })) << "the message is back in the panel";
  view.settle(4000);
  EXPECT_EQ(delivered(), 0);
  EXPECT_EQ(view.item("subject_input")->property("text").toString(), QStringLiteral("Rapport de juin"));
}

}  // namespace
}  // namespace kelv::test::composer_ui
