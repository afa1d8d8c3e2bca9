// Adding addresses through the setup pages against real peers: a private
// Dovecot (IMAP and POP3 over TLS), the SMTP sink and a Secret Service of
// the test's own (gnome-keyring on a private session bus; the program runs
// itself again inside it). Detection finds nothing, so the manual form is
// filled as a user would.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "setup_window.h"
#include "shell/shell_fixture.h"

#include <QQmlComponent>

#include <cstdlib>
#include <fstream>

#include "app/ui/records.h"
#include "core/commands/accounts/certificate_pins.h"
#include "core/keyring/keyring.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/mail/smtp/connection_test.h"
#include "core/net/tls_stream.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "shim/runtime.h"
#include "support/env_guard.h"
#include "support/private_keyring.h"
#include "support/script_peer.h"
#include "support/temp_dir.h"

namespace kelv::test::setup {
namespace {

namespace fs = std::filesystem;
// One name serves as the address typed in the form, as the Dovecot account and as the login the
// SMTP sinks accept, so a single form can succeed on both sides.
constexpr const char* kUser = DovecotServer::user;
constexpr const char* kPassword = DovecotServer::password;

// The presence of the variable decides, not its value: even an empty one counts as being inside
// the session.
bool in_private_session() { return std::getenv("KELV_SETUP_KEYRING_SESSION") != nullptr; }

// Asks secret-tool, a separate process, so the check of a stored password doesn't go through the
// program's own keyring code. The account id is the user name of the entry, which ties a database
// row to its secret.
std::string keyring_lookup(const std::string& id) {
  return run_capture("secret-tool lookup service app.kelv.mails username '" + id + "'");
}

// Owns every server a scenario talks to, together with the certificates and trust files they need.
// start() has to succeed before any other method is called, because the accessors dereference
// pointers that it fills.
class Peers {
 public:
  bool start(std::string& why) {
    dovecot_ = DovecotServer::start(why, {}, true);
    if (!dovecot_) return false;
    pki_ = make_test_pki(dir_.path());
    if (pki_.ca_cert.empty()) {
      why = "openssl could not make the test certificates";
      return false;
    }
    // Each sink differs from the good one in one respect. "other" has the same certificate but
    // expects another password, so TLS succeeds and the sign-in fails. "self" takes the right
    // password but shows a self-signed certificate, so a refusal there comes from TLS.
    good_sink_ = sink("good", kPassword, pki_.server_cert, pki_.server_key);
    other_sink_ = sink("other", "another password", pki_.server_cert, pki_.server_key);
    self_signed_sink_ = sink("self", kPassword, pki_.self_signed_cert, pki_.self_signed_key);
    // The test CA and Dovecot's own certificate, or the CA alone.
    both_ = dir_.path() / "both.pem";
    ca_only_ = dir_.path() / "trusted-ca.pem";
    // The streams are temporaries, closed at the end of each statement, so both files are complete
    // on disk before a TLS client can read them.
    std::ofstream(both_) << read(pki_.ca_cert) << read(dovecot_->cert_file());
    std::ofstream(ca_only_) << read(pki_.ca_cert);
    // A single sink without a port fails the whole start, and the callers then skip the test.
    return good_sink_->port() && other_sink_->port() && self_signed_sink_->port();
  }
  // SSL_CERT_FILE names the file OpenSSL takes its default trusted certificates from. The test CA
  // is in both files, so the CA-signed sinks verify either way and the flag changes the verdict on
  // Dovecot alone. Call it after start(), as both paths are empty until then.
  void trust_dovecot(bool trusted) { env_.set("SSL_CERT_FILE", (trusted ? both_ : ca_only_).string()); }
  DovecotServer& dovecot() { return *dovecot_; }
  // 0 is the good sink, 1 the one with another password, and any other value the self-signed one.
  std::uint16_t smtp_port(int which) const {
    return (which == 0 ? good_sink_ : which == 1 ? other_sink_ : self_signed_sink_)->port();
  }

 private:
  static std::string read(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::unique_ptr<ScriptPeer> sink(const char* name, const char* password, const fs::path& cert,
                                   const fs::path& key) {
    // Each sink gets a subdirectory of its own, so the three don't share their working files.
    fs::create_directories(dir_.path() / name);
    return std::make_unique<ScriptPeer>(std::vector<std::string>{
        "/usr/bin/python3", KELV_SMTP_SINK, (dir_.path() / name).string(), "--user", kUser, "--password", password,
        "--tls", "implicit", "--cert", cert.string(), "--key", key.string()});
  }
  // Declared first and therefore destroyed last: the sinks and Dovecot are gone before the
  // directory that holds their certificates and keys.
  TempDir dir_;
  EnvGuard env_;
  std::unique_ptr<DovecotServer> dovecot_;
  TestPki pki_;
  std::unique_ptr<ScriptPeer> good_sink_, other_sink_, self_signed_sink_;
  fs::path both_, ca_only_;
};

// The application's state on a fresh database, with detection that finds
// nothing (the guess only).
struct App {
  // Members are destroyed in reverse order, so the state and the database handle are released
  // before the directory the database file lives in.
  TempDir dir;
  std::shared_ptr<core::storage::CacheDb> db;
  core::state::AppState state{"/tmp/unused"};
  App() {
    auto opened = core::storage::db_open(dir.path() / "kelv-mails.sqlite", std::string(64, 'e'), {}, {});
    EXPECT_TRUE(opened) << opened.error().text();
    db = *opened;
    // The pages work on the database published in the state and rows() reads the same one through
    // db, so a test sees exactly what the setup stored.
    state.db->publish(db);
  }
  // The setup core made for this state with a single function replaced. Detection then answers
  // from the address alone and ends as an estimate, which is the phase fill() waits for.
  app::accounts_setup::SetupCore core() {
    auto c = app::accounts_setup::setup_core_for(state);
    // The coroutine captures nothing and takes the address by value, so its frame holds all it
    // uses even after the caller's string is gone.
    c.detect = [](std::string address, bool) -> boost::asio::awaitable<accounts::DetectedServers> {
      co_return accounts::guess_servers(address, "no configuration found");
    };
    return c;
  }
  // Reads the table afresh on each call. A failed read is recorded as a test failure before the
  // empty list is returned, so it can't pass for "nothing stored".
  std::vector<core::records::Account> rows() {
    auto all = core::storage::account_list(*db);
    EXPECT_TRUE(all) << all.error().text();
    return all ? *all : std::vector<core::records::Account>{};
  }
};

// Builds a QML ListModel with n entries; n = 2 gives "ListModel { ListElement { n: 0 } ListElement
// { n: 1 } }". The entries carry just their index, since the number of rows is what matters here.
QObject* rows_model(app::shell::MainWindow& w, std::size_t n) {
  QString qml = QStringLiteral("import QtQml.Models\nListModel {");
  for (std::size_t i = 0; i < n; ++i) qml += QStringLiteral(" ListElement { n: %1 }").arg(i);
  qml += QStringLiteral(" }");
  QQmlComponent c(&w.engine());
  c.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/test/Rows.qml")));
  QObject* model = c.create();
  // An object from create() belongs to the caller. The parent takes it over, so the model lives as
  // long as the window that shows it.
  model->setParent(w.window());
  return model;
}

// What differs between the scenarios; hosts and security are fixed in fill(). Protocol 0 is stored
// as IMAP and 1 as POP3.
struct Form {
  int protocol;
  std::uint16_t incoming_port;
  std::uint16_t smtp_port;
  const char* password;
};

// Address page, then the password page with the manual form filled.
void fill(SetupWindow& w, const Form& f) {
  w.accounts().set_other_address_chosen(true);
  w.set("setup_email", QString::fromLatin1(kUser));
  w.settle();
  // Emits the button's signal instead of a mouse click. invokeMethod returns false when the item
  // has no such signal, so a renamed one fails here.
  ASSERT_TRUE(QMetaObject::invokeMethod(w.item("setup_actions"), "primary_clicked"));
  // The server fields are written once detection has ended and the manual form is open, so the
  // values typed below are the last ones set.
  ASSERT_TRUE(w.wait_for([&] { return w.accounts().get_detection_phase() == app::ui::DetectionPhase::Estimated; }));
  ASSERT_TRUE(w.get("setup_server_form_open").toBool());
  w.accounts().set_setup_protocol(static_cast<app::ui::SetupProtocol>(f.protocol));
  w.set("setup_imap_host", QStringLiteral("127.0.0.1"));
  w.set("setup_imap_port", QString::number(f.incoming_port));
  // Security index 0 means TLS from the first byte, which is what the sinks and the IMAPS and
  // POP3S ports speak.
  w.set("setup_imap_security", 0);
  w.set("setup_smtp_host", QStringLiteral("localhost"));
  w.set("setup_smtp_port", QString::number(f.smtp_port));
  w.set("setup_smtp_security", 0);
  w.set("setup_password", QString::fromLatin1(f.password));
  w.settle();
}

void sign_in_and_wait(SetupWindow& w) {
  ASSERT_TRUE(QMetaObject::invokeMethod(w.item("setup_actions"), "primary_clicked"));
  // Busy must already be set when the click returns. Otherwise the wait below would end at once
  // and the test would read the state from before the sign-in.
  ASSERT_TRUE(w.get("setup_busy").toBool());
  ASSERT_TRUE(w.wait_for([&] { return !w.get("setup_busy").toBool(); }, 60000));
  w.settle();
}

// The scenarios read kind 0 as "no notice", which is how they recognise success.
app::ui::Notice notice(SetupWindow& w) { return w.get("setup_notice").value<app::ui::Notice>(); }

// One window goes through the steps in order, and each step builds on the fields and rows the
// previous one left. Moving a step changes what the later ones prove.
void additions_through_the_pages() {
  core::keyring::set_keyring_backend(core::keyring::secret_service_backend());
  Peers peers;
  std::string why;
  if (!peers.start(why)) GTEST_SKIP() << why;
  peers.trust_dovecot(true);
  App app;
  SetupWindow w(1, false, app.core());
  // Hands the window a model with one entry per stored row after each addition. This is what lets
  // the welcome slot, present just below, be gone once the first account exists.
  w.on_added = [&] { w.window().set_accounts(rows_model(w.window(), app.rows().size())); };
  w.open();
  ASSERT_NE(w.item("welcome_slot"), nullptr);

  // A wrong password: the notice, and nothing stored.
  fill(w, {0, peers.dovecot().imaps_port(), peers.smtp_port(0), "wrong"});
  sign_in_and_wait(w);
  EXPECT_EQ(notice(w).kind, 28);
  // Both sides are named because the outgoing server is tried even when the incoming one has
  // already failed.
  EXPECT_EQ(notice(w).text, QStringLiteral("IMAP, SMTP"));
  EXPECT_TRUE(app.rows().empty());

  // The outgoing server refuses the sign-in the incoming one takes.
  w.set("setup_password", QString::fromLatin1(kPassword));
  // Just the password and this port change; the other fields keep what fill() typed, so Dovecot
  // now accepts and the sink alone refuses.
  w.set("setup_smtp_port", QString::number(peers.smtp_port(1)));
  sign_in_and_wait(w);
  EXPECT_EQ(notice(w).kind, 28);
  EXPECT_EQ(notice(w).text, QStringLiteral("SMTP"));
  EXPECT_EQ(notice(w).detail, QStringLiteral("failure:credentials_refused")) << notice(w).detail.toStdString();
  EXPECT_TRUE(app.rows().empty());

  // IMAP, then POP3: each addition stores the row and the password.
  w.set("setup_smtp_port", QString::number(peers.smtp_port(0)));
  sign_in_and_wait(w);
  EXPECT_EQ(notice(w).kind, 0) << notice(w).text.toStdString() << " " << notice(w).detail.toStdString();
  ASSERT_EQ(app.rows().size(), 1u);
  EXPECT_EQ(w.page(), 5);
  EXPECT_EQ(shell::loaded(w.window().window(), "welcome_slot"), nullptr);
  // After a successful addition the same primary button closes the flow instead of starting
  // another sign-in.
  ASSERT_TRUE(QMetaObject::invokeMethod(w.item("setup_actions"), "primary_clicked"));
  w.settle();
  EXPECT_FALSE(w.get("add_account_open").toBool());

  const auto imap = app.rows();
  ASSERT_EQ(imap.size(), 1u);
  EXPECT_EQ(imap[0].protocol, core::records::IncomingProtocol::Imap);
  // The password is filed under the id of the stored row, so both halves of the addition must
  // agree on that id.
  EXPECT_EQ(keyring_lookup(imap[0].id), kPassword);

  // The same address again is refused by the store, and said so.
  w.set("add_account_open", true);
  w.settle();
  fill(w, {0, peers.dovecot().imaps_port(), peers.smtp_port(0), kPassword});
  // fill() got through detection with the duplicate address, so the refusal comes from this last
  // step, after the servers have accepted the sign-in.
  sign_in_and_wait(w);
  EXPECT_EQ(notice(w).kind, 29);
  EXPECT_EQ(app.rows().size(), 1u);

  // POP3, on a mailbox of its own.
  App pop3_app;
  // The second App has its own empty database, so the same address is not a duplicate here.
  SetupWindow p(2, false, pop3_app.core());
  p.open();
  fill(p, {1, peers.dovecot().pop3s_port(), peers.smtp_port(0), kPassword});
  sign_in_and_wait(p);
  EXPECT_EQ(notice(p).kind, 0) << notice(p).detail.toStdString();
  const auto rows = pop3_app.rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].protocol, core::records::IncomingProtocol::Pop3);
  // imapPort holds the incoming port whichever protocol the account uses.
  EXPECT_EQ(rows[0].imapPort, peers.dovecot().pop3s_port());
  EXPECT_TRUE(rows[0].pop3.leaveOnServer);
  EXPECT_FALSE(rows[0].allowInvalidCerts);
  EXPECT_EQ(keyring_lookup(rows[0].id), kPassword);
}

void a_self_signed_certificate_is_pinned() {
  core::keyring::set_keyring_backend(core::keyring::secret_service_backend());
  Peers peers;
  std::string why;
  if (!peers.start(why)) GTEST_SKIP() << why;
  // Dovecot's certificate is left out of the trusted file while the sink's CA stays in it, so the
  // incoming side alone is refused.
  peers.trust_dovecot(false);
  App app;
  SetupWindow w(0, false, app.core());
  w.open();
  fill(w, {0, peers.dovecot().imaps_port(), peers.smtp_port(0), kPassword});
  sign_in_and_wait(w);
  ASSERT_TRUE(w.accounts().get_certificate_rejected());
  // Only the incoming side failed, on its certificate: the certificate
  // notice tells it alone, with no notice of a refused connection above it.
  EXPECT_EQ(notice(w).kind, 0) << notice(w).text.toStdString() << ": " << notice(w).detail.toStdString();
  EXPECT_TRUE(app.rows().empty());
  // The fingerprint as openssl prints it.
  auto printed = run_capture("openssl x509 -noout -fingerprint -sha256 -in '" + peers.dovecot().cert_file().string() + "'");
  // openssl prints a label, "=", the fingerprint and a line end. What follows the "=" without the
  // line end is the colon-separated form used by both the notice and the stored pin.
  const auto eq = printed.find('=');
  ASSERT_NE(eq, std::string::npos) << printed;
  printed = printed.substr(eq + 1);
  while (!printed.empty() && (printed.back() == '\n' || printed.back() == '\r')) printed.pop_back();
  ASSERT_NE(w.item("certificate_notice_text"), nullptr);
  const auto shown = w.item("certificate_notice_text")->property("text").toString().toStdString();
  EXPECT_THAT(shown, testing::HasSubstr("IMAP " + printed));
  EXPECT_THAT(shown, testing::HasSubstr("Empreinte SHA-256"));

  ASSERT_TRUE(QMetaObject::invokeMethod(w.item("certificate_accept"), "clicked"));
  // Accepting restarts the sign-in without another click on the primary button. The wait also asks
  // for a row, because "not busy" alone could be true before the new attempt begins.
  ASSERT_TRUE(w.wait_for([&] { return !w.get("setup_busy").toBool() && !app.rows().empty(); }, 60000));
  const auto rows = app.rows();
  ASSERT_EQ(rows.size(), 1u);
  // The exception is the pinned fingerprint and not a general permission, so this flag has to stay
  // off.
  EXPECT_FALSE(rows[0].allowInvalidCerts);
  auto pins = accounts::certificate_pins_get(*app.db, rows[0].id);
  ASSERT_TRUE(pins);
  EXPECT_EQ(pins->incoming, printed);
  // The sink verified through the CA, so no pin is kept for the outgoing side.
  EXPECT_FALSE(pins->smtp);

  // The watchers, commands and sending build their connections from the
  // account alone: the accepted certificate holds for them too, and stops
  // holding once the pin is forgotten.
  auto account_session = [&] {
    // The target is built from the same unchanged row in both calls below and nothing about pins
    // is passed in, so a different result can only come from the stored pins.
    const auto target = core::mail::imap::imap_target_of(rows[0]);
    core::mail::imap::SessionCredential credential{core::mail::imap::SessionCredential::Password{kPassword}};
    auto done = shim::block_on([&]() -> boost::asio::awaitable<core::Result<void>> {
      auto client = co_await core::mail::imap::connect_imap(target, credential);
      if (!client) co_return std::unexpected(client.error());
      co_return core::Result<void>{};
    });
    // There are two results: the outer one tells whether the coroutine ran to its end, the inner
    // one whether the server was accepted.
    EXPECT_TRUE(done);
    return done ? *done : core::Result<void>{};
  };
  auto pinned = account_session();
  EXPECT_TRUE(pinned) << "the pinned certificate is accepted for the account's own sessions: "
                      << (pinned ? "" : pinned.error().text());
  // An empty set of pins forgets the accepted certificate; the same row must then be refused, and
  // for its certificate.
  ASSERT_TRUE(accounts::certificate_pins_set(*app.db, rows[0].id, {}));
  auto unpinned = account_session();
  ASSERT_FALSE(unpinned);
  EXPECT_TRUE(core::net::refused_certificate(unpinned.error())) << unpinned.error().text();
  ASSERT_TRUE(accounts::certificate_pins_set(*app.db, rows[0].id, *pins));

  // A later connection that presents another certificate is refused.
  core::mail::smtp::SmtpServer other;
  other.host = "localhost";
  other.port = peers.smtp_port(2);
  other.user = kUser;
  // Dovecot's fingerprint is pinned for a sink with another certificate. The password is the right
  // one, so the certificate is what has to stop this connection.
  other.pinned_cert_sha256 = pins->incoming;
  auto r = shim::block_on([&]() {
    return core::mail::smtp::smtp_connection_test(other, core::mail::smtp::LoginSecret{false, kPassword});
  });
  ASSERT_TRUE(r);
  ASSERT_FALSE(*r);
  auto refused = core::net::refused_certificate(r->error());
  ASSERT_TRUE(refused) << r->error().text();
  EXPECT_TRUE(refused->pin_mismatch);
  // The error carries the fingerprint the server presented, not the one that was expected.
  EXPECT_NE(refused->fingerprint, printed);
}

// Runs `name` again inside a private session bus with an unlocked keyring.
void in_private_keyring(const char* name) {
  std::string why;
  if (!private_keyring_available(why)) GTEST_SKIP() << why;
  // The child finds the variable set and runs the scenario itself; without it, it would start yet
  // another child.
  const auto run = run_in_private_keyring(name, "KELV_SETUP_KEYRING_SESSION");
  ASSERT_TRUE(run.exited) << run.output;
  EXPECT_EQ(run.status, 0) << run.output;
  // Exit status 0 is not enough: googletest also returns it when the filter matches nothing or the
  // test is skipped, but then it counts 0 passed tests.
  EXPECT_THAT(run.output, testing::HasSubstr("[  PASSED  ] 1 test"));
}

// Runs twice: the outer process starts the child, and the child runs the scenario. The string must
// repeat the suite and test names exactly, as it selects what the child runs.
TEST(SetupDovecot, ImapAndPop3AccountsAddedThroughThePages) {
  if (in_private_session()) return additions_through_the_pages();
  in_private_keyring("SetupDovecot.ImapAndPop3AccountsAddedThroughThePages");
}

TEST(SetupDovecot, ASelfSignedCertificateIsShownPinnedAndNothingElseAccepted) {
  if (in_private_session()) return a_self_signed_certificate_is_pinned();
  in_private_keyring("SetupDovecot.ASelfSignedCertificateIsShownPinnedAndNothingElseAccepted");
}

}  // namespace
}  // namespace kelv::test::setup
