// The connection test against a private Dovecot and the SMTP sink, server
// detection against a stand-in of the maker's API, and the account commands
// on a real database with the in-memory credential store.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "core/commands/accounts/account_commands.h"
#include "support/closed_port.h"
#include "core/commands/accounts/server_detection.h"
#include "core/keyring/keyring.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/db/settings.h"
#include "shim/runtime.h"
#include "support/env_guard.h"
#include "support/maker_stand_in.h"
#include "support/script_peer.h"
#include "support/temp_dir.h"

namespace kelv::core::commands::accounts {
namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using records::IncomingProtocol;
using records::Security;

// A connection test's text as it reads in English.
std::optional<std::string> shown(const std::optional<base::texts::CodedText>& t) {
  if (!t) return std::nullopt;
  return t->render(1);
}

constexpr const char* kUser = test::DovecotServer::user;
constexpr const char* kPassword = test::DovecotServer::password;

// A port that takes connections and lets the test see whether any came.
class Watchpost {
 public:
  // Port 0 lets the system pick a free port, so parallel runs do not collide. The acceptor listens
  // from here on, and the system completes connections even before accept is called.
  Watchpost() : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    // Without this, touched() would block for good when nobody has connected, which is the outcome
    // the tests hope for.
    acceptor_.non_blocking(true);
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  // Takes one waiting connection if there is one. An empty queue makes accept fail at once, which
  // reads as false. A connection is used up by the call, so a second call reports just further
  // ones.
  bool touched() {
    asio::ip::tcp::socket s(io_);
    boost::system::error_code ec;
    acceptor_.accept(s, ec);
    return !ec;
  }

 private:
  // Declared before the acceptor, which is built on it and must be destroyed first.
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
};

// Gives each test a fresh database, an in-memory credential store and an application state that
// refers to that database. The mail servers are not started here: tests that need them call
// start_peers() and skip if it fails, so the others run without Dovecot.
class AccountPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    // The backend and the session passwords are shared by the whole process, so both are reset
    // before and after each test; otherwise a password from one test could satisfy the next.
    keyring::set_keyring_backend(store_);
    keyring::session_passwords_clear();
    auto db = storage::db_open(dir_.path() / "kelv-mails.sqlite", std::string(64, 'b'), {}, {});
    ASSERT_TRUE(db) << db.error().text();
    db_ = *db;
    // The commands receive just the state, so the database has to be published there before any of
    // them runs.
    state_.db->publish(db_);
  }
  void TearDown() override {
    keyring::set_keyring_backend(nullptr);
    keyring::session_passwords_clear();
  }

  // Starts Dovecot first, since its absence is the expected reason to skip, and then the SMTP
  // sink. peers() and pinned() dereference what is created here, so they may be called only after
  // this has returned true.
  bool start_peers() {
    std::string why;
    dovecot_ = test::DovecotServer::start(why, {}, true);
    if (!dovecot_) {
      why_ = why;
      return false;
    }
    pki_ = test::make_test_pki(dir_.path());
    // OpenSSL reads its default CA file from this variable. It must be set before the first
    // connection, so that the sink's certificate is accepted; the incoming side relies on a pinned
    // fingerprint instead.
    env_.set("SSL_CERT_FILE", pki_.ca_cert.string());
    fs::create_directories(dir_.path() / "sink");
    // The sink expects the same user and password as Dovecot, so one pair of credentials passes or
    // fails on both sides.
    sink_ = std::make_unique<test::ScriptPeer>(std::vector<std::string>{
        "/usr/bin/python3", KELV_SMTP_SINK, (dir_.path() / "sink").string(), "--user", kUser, "--password", kPassword,
        "--tls", "implicit", "--cert", pki_.server_cert.string(), "--key", pki_.server_key.string()});
    return sink_->port() != 0;
  }
  // Settings that pass the connection test as they stand. Tests copy them and spoil one field, so
  // a failure can be traced to that field.
  ServerSettings peers(IncomingProtocol protocol = IncomingProtocol::Imap) const {
    ServerSettings s;
    s.imapHost = "127.0.0.1";
    s.imapPort = protocol == IncomingProtocol::Imap ? dovecot_->imaps_port() : dovecot_->pop3s_port();
    s.smtpHost = "localhost";
    s.smtpPort = sink_->port();
    s.protocol = protocol;
    return s;
  }
  ConnectionTestOptions pinned() const {
    ConnectionTestOptions o;
    o.incoming_pinned_cert = dovecot_->cert_sha256();
    return o;
  }
  // Runs the test to its end on the calling thread's behalf. If the run itself fails, the
  // expectation records it and an empty result is returned, so callers can go on reading fields.
  ConnectionTest run_test(ServerSettings s, std::string password) {
    auto r = shim::block_on(
        [&, s, password]() { return test_servers(s, kUser, password, pinned()); });
    EXPECT_TRUE(r);
    return r ? *r : ConnectionTest{};
  }
  records::Account stored_account(const std::string& id, records::AuthMethod method = records::AuthMethod::Password) {
    records::Account a;
    a.id = id;
    a.email = id == "acc" ? std::string(kUser) : id + "@example.org";
    a.imapHost = "old.imap.test";
    a.imapPort = 993;
    a.smtpHost = "old.smtp.test";
    a.smtpPort = 465;
    a.createdAt = 1;
    a.authMethod = method;
    if (method == records::AuthMethod::Oauth) a.provider = "google";
    EXPECT_TRUE(storage::account_insert(*db_, a));
    return a;
  }

  // Members are destroyed in reverse order, so the peers and the database handle go before the
  // directory that holds their files.
  test::TempDir dir_;
  test::EnvGuard env_;
  std::shared_ptr<keyring::MemorySecretBackend> store_ = std::make_shared<keyring::MemorySecretBackend>();
  std::shared_ptr<storage::CacheDb> db_;
  state::AppState state_{"/tmp/unused"};
  std::unique_ptr<test::DovecotServer> dovecot_;
  test::TestPki pki_;
  std::unique_ptr<test::ScriptPeer> sink_;
  std::string why_;
};

TEST_F(AccountPeers, ConnectionTestOfBothSidesWithIncomingAndOutgoingFailures) {
  if (!start_peers()) GTEST_SKIP() << why_;
  for (const auto protocol : {IncomingProtocol::Imap, IncomingProtocol::Pop3}) {
    const auto ok = run_test(peers(protocol), kPassword);
    EXPECT_TRUE(ok.incomingOk && ok.smtpOk) << shown(ok.error).value_or("");
    EXPECT_FALSE(ok.error);
    // The settings that were tested come back unchanged with the result.
    EXPECT_EQ(ok.settings, peers(protocol));
  }
  const auto wrong = run_test(peers(), "wrong");
  EXPECT_FALSE(wrong.incomingOk);
  EXPECT_FALSE(wrong.smtpOk);
  ASSERT_TRUE(wrong.error);
  EXPECT_TRUE(shown(wrong.error)->starts_with("IMAP")) << *shown(wrong.error);
  // With both sides failing, the two texts are joined into one: incoming first, then a dash and
  // the SMTP part.
  EXPECT_NE(shown(wrong.error)->find(" \u2014 SMTP: "), std::string::npos) << *shown(wrong.error);

  // A listening port is used because a closed one would prove nothing: a connection attempt there
  // would fail and leave no trace.
  Watchpost smtp_port;
  auto plain_smtp = peers();
  plain_smtp.smtpSecurity = Security::None;
  plain_smtp.smtpPort = smtp_port.port();
  const auto none = run_test(plain_smtp, kPassword);
  EXPECT_TRUE(none.incomingOk);
  EXPECT_FALSE(none.smtpOk);
  EXPECT_EQ(shown(none.error), "SMTP: invalid: unencrypted SMTP is disabled for security reasons");
  EXPECT_FALSE(smtp_port.touched()) << "a refused security opens no socket";

  Watchpost imap_port;
  auto plain_imap = peers();
  plain_imap.imapSecurity = Security::None;
  plain_imap.imapPort = imap_port.port();
  const auto no_imap = run_test(plain_imap, kPassword);
  EXPECT_FALSE(no_imap.incomingOk);
  // The refused incoming side does not stop the outgoing one from being tested.
  EXPECT_TRUE(no_imap.smtpOk);
  ASSERT_TRUE(no_imap.error);
  EXPECT_TRUE(shown(no_imap.error)->starts_with("IMAP: invalid: ")) << *shown(no_imap.error);
  EXPECT_FALSE(imap_port.touched());
}

TEST_F(AccountPeers, UpdatingServersStoresThemOnlyAfterAPassingTest) {
  if (!start_peers()) GTEST_SKIP() << why_;
  stored_account("acc");
  ASSERT_TRUE(keyring::secret_set("acc", kPassword));
  int syncs = 0;
  AccountHooks hooks;
  hooks.request_settings_sync = [&] { ++syncs; };
  hooks.test_options = pinned();

  auto failing = peers();
  // Nothing listens on this port, so the SMTP half fails while the IMAP half still points at a
  // working server.
  failing.smtpPort = test::closed_loopback_port();
  auto r = shim::block_on([&]() { return update_account_servers(state_, "acc", failing, hooks); });
  // A failed connection test is not an error of the command: the call succeeds and carries the
  // test result, with no account in it.
  ASSERT_TRUE(r && *r);
  EXPECT_FALSE((*r)->test.smtpOk);
  EXPECT_FALSE((*r)->account);
  EXPECT_EQ(storage::account_get(*db_, "acc")->imapHost, "old.imap.test");
  EXPECT_EQ(syncs, 0);

  auto passing = peers();
  // This flag is not needed for the test to pass; it is set to show that it is stored along with
  // the servers.
  passing.allowInvalidCerts = true;
  r = shim::block_on([&]() { return update_account_servers(state_, "acc", passing, hooks); });
  ASSERT_TRUE(r && *r);
  ASSERT_TRUE((*r)->account);
  const auto a = *(*r)->account;
  EXPECT_EQ(a.imapHost, "127.0.0.1");
  EXPECT_EQ(a.smtpPort, sink_->port());
  EXPECT_TRUE(a.allowInvalidCerts);
  EXPECT_EQ(a.email, kUser);
  // The returned account must equal the stored row in full, not just in the fields checked above.
  EXPECT_EQ(*storage::account_get(*db_, "acc"), a);
  // Still one after two calls, so the failing attempt asked for no sync.
  EXPECT_EQ(syncs, 1);
}

TEST_F(AccountPeers, UpdatingFailsBeforeAnyNetworkForOAuthAccountsAndProtocolChanges) {
  stored_account("oauth-acc", records::AuthMethod::Oauth);
  stored_account("pw-acc");
  // Both ports accept connections, so an attempt made before the refusal would be noticed at the
  // end.
  Watchpost imap;
  Watchpost smtp;
  ServerSettings s;
  s.imapHost = s.smtpHost = "127.0.0.1";
  s.imapPort = imap.port();
  s.smtpPort = smtp.port();
  AccountHooks hooks;
  auto r = shim::block_on([&]() { return update_account_servers(state_, "oauth-acc", s, hooks); });
  ASSERT_TRUE(r);
  // There are two layers: the outer result says that the run finished, the inner one is the
  // command's own answer, and here that is a failure.
  ASSERT_FALSE(*r);
  EXPECT_EQ(r->error().text(1), "invalid: the servers of a Google or Microsoft account cannot be changed");
  // The stored account was given no protocol and keeps the default one, so asking for POP3 is a
  // change.
  s.protocol = IncomingProtocol::Pop3;
  r = shim::block_on([&]() { return update_account_servers(state_, "pw-acc", s, hooks); });
  ASSERT_FALSE(*r);
  EXPECT_EQ(r->error().text(1), "invalid: the incoming protocol cannot change");
  EXPECT_FALSE(imap.touched() || smtp.touched());
}

TEST_F(AccountPeers, AddingKeepsOrFillsIdAndDateAndStoresThePasswordWhereAsked) {
  records::Account fresh;
  fresh.email = "new@example.org";
  int syncs = 0;
  AccountHooks hooks;
  hooks.request_settings_sync = [&] { ++syncs; };
  auto r = shim::block_on([&]() { return add_account(state_, fresh, "pw", true, hooks); });
  ASSERT_TRUE(r && *r);
  const auto a = **r;
  // The generated id has the form of a random UUID: 36 characters of lower-case hex and hyphens.
  // After 8 + 1 + 4 + 1 characters, index 14 holds the version digit, 4.
  EXPECT_EQ(a.id.size(), 36u);
  EXPECT_EQ(a.id.find_first_not_of("0123456789abcdef-"), std::string::npos);
  EXPECT_EQ(a.id[14], '4');
  EXPECT_GT(a.createdAt, 1'600'000'000);
  // The first star opens the result, the second the optional entry inside it.
  EXPECT_EQ(**store_->get(keyring::kService, a.id), "pw");
  EXPECT_EQ(syncs, 1);

  records::Account given;
  given.id = "fixed-id";
  given.email = "x@example.org";
  given.createdAt = 42;
  // An older entry is planted first, so the command has to delete it; merely not writing the new
  // password would leave "older" behind.
  ASSERT_TRUE(store_->set(keyring::kService, "fixed-id", "older"));
  r = shim::block_on([&]() { return add_account(state_, given, "session-only", false, hooks); });
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->id, "fixed-id");
  EXPECT_EQ((*r)->createdAt, 42);
  EXPECT_FALSE(*store_->get(keyring::kService, "fixed-id")) << "remember off leaves no keyring entry";
  // The password is still found through the normal lookup, which shows that it is held for the
  // session.
  EXPECT_EQ(*keyring::secret_get("fixed-id"), "session-only");
}

TEST_F(AccountPeers, AFailedPasswordStoreLeavesNoAccountBehind) {
  // Every step up to the password store can succeed, so this reaches the point where a row may
  // already exist and has to be taken back.
  store_->fail_with(CoreError::keyring(KeyringFailure("locked")));
  records::Account a;
  a.id = "acc";
  a.email = "x@example.org";
  auto r = shim::block_on([&]() { return add_account(state_, a, "pw", true, {}); });
  // The failure is lifted before the assertions, so none of them depends on a failing store.
  store_->fail_with(std::nullopt);
  ASSERT_TRUE(r);
  ASSERT_FALSE(*r);
  EXPECT_EQ(r->error().text(), "keyring: locked");
  EXPECT_FALSE(storage::account_get(*db_, "acc")) << "the row is removed with the failure reported";
}

TEST_F(AccountPeers, RemovalDeletesTheRowEvenWhenTheTokensCannotBeDeleted) {
  // Refuses to delete entries whose name starts with "oauth:" and passes others on to the
  // in-memory store, so saving tokens works and just their removal fails.
  struct StubbornTokens : keyring::MemorySecretBackend {
    Result<void> remove(std::string_view service, std::string_view entry) override {
      if (entry.starts_with("oauth:")) return fail(CoreError::keyring(KeyringFailure("refused")));
      return MemorySecretBackend::remove(service, entry);
    }
  };
  auto stubborn = std::make_shared<StubbornTokens>();
  // Replaces the backend installed by SetUp; TearDown clears whichever one is current.
  keyring::set_keyring_backend(stubborn);
  stored_account("acc", records::AuthMethod::Oauth);
  ASSERT_TRUE(keyring::oauth_tokens_save("acc", {"google", "rt", "at", 1}));
  // Set beforehand so that the check after removal can show that this mark disappears together
  // with the account.
  state_.mark_credentials_refused("acc");
  int syncs = 0;
  AccountHooks hooks;
  hooks.request_settings_sync = [&] { ++syncs; };
  auto r = shim::block_on([&]() { return remove_account(state_, "acc", hooks); });
  ASSERT_TRUE(r && *r) << (r && !*r ? r->error().text() : "");
  EXPECT_FALSE(storage::account_get(*db_, "acc"));
  EXPECT_FALSE(state_.credentials_refused("acc"));
  EXPECT_EQ(syncs, 1);

  // A password the store refuses to delete keeps the row.
  stubborn->fail_with(CoreError::keyring(KeyringFailure("refused")));
  // Writes to the database alone, so it works while the credential store is failing.
  stored_account("keep");
  r = shim::block_on([&]() { return remove_account(state_, "keep", hooks); });
  stubborn->fail_with(std::nullopt);
  ASSERT_FALSE(*r);
  EXPECT_TRUE(storage::account_get(*db_, "keep"));
}

TEST_F(AccountPeers, DetectionAsksTheConfiguredServiceAndFallsBackWhenItCannot) {
  test::MakerStandIn maker;
  auto& api = maker.api;
  maker.set_autoconfig("example.org",
            test::reply(200, {{"Content-Type", "application/json"}},
                        R"({"domain":"example.org","source":"dns","status":"found",
                            "imap":[{"protocol":"imap","host":"mail.example.org","port":993,"security":"ssl","auth":"p"}],
                            "smtp":[{"protocol":"smtp","host":"mail.example.org","port":465,"security":"ssl","auth":"p"}]})"));
  ASSERT_TRUE(storage::kv_setting_set(*db_, "api_base_url", "http://127.0.0.1:" + std::to_string(api.port())));
  auto d = shim::block_on([&]() { return detect_servers(state_, "ann@example.org", false); });
  ASSERT_TRUE(d);
  EXPECT_EQ(d->settings.imapHost, "mail.example.org");
  EXPECT_TRUE(d->incomingFound);
  // Exactly one request is expected; the recorded one is then inspected.
  ASSERT_EQ(api.requests().size(), 1u);
  EXPECT_EQ(api.requests()[0].header("Authorization"), "") << "the API key is not sent";

  d = shim::block_on([&]() { return detect_servers(state_, "ann@unknown.test", true); });
  ASSERT_TRUE(d);
  EXPECT_EQ(d->notes.front().render(1), "Kelvaran service: detection: response 404");
  // The last argument of the call, true here, shows up as the exhaustive parameter; the next call
  // passes false and has no query.
  EXPECT_EQ(api.requests().back().target, "/v1/autoconfig/unknown.test?exhaustive=1");
  // The domain reaches the service as typed, while the guess lower-cases it.
  d = shim::block_on([&]() { return detect_servers(state_, "ann@Unknown.TEST", false); });
  ASSERT_TRUE(d);
  EXPECT_EQ(api.requests().back().target, "/v1/autoconfig/Unknown.TEST");
  EXPECT_EQ(d->settings.imapHost, "imap.unknown.test");

  // Moves the service to a port where nothing listens, to tell an unreachable service from one
  // that answers 404.
  ASSERT_TRUE(storage::kv_setting_set(*db_, "api_base_url",
                                      "http://127.0.0.1:" + std::to_string(test::closed_loopback_port())));
  d = shim::block_on([&]() { return detect_servers(state_, "ann@example.org", false); });
  ASSERT_TRUE(d);
  // Said in the language it is read in, without the transport's own words.
  EXPECT_EQ(d->notes.front().render(1),
            "Kelvaran service: detection unavailable: the service can't be reached, check your internet connection");
}

}  // namespace
}  // namespace kelv::core::commands::accounts
