/*
 * Runs the composer tests against a real Dovecot and a Python SMTP sink. SetUp starts Dovecot and
 * stores its password in an in-memory keyring; a test then calls start(), which launches the sink
 * and builds the account pointing at both. The remaining helpers read back what arrived: doveadm
 * queries for mailboxes, numbered files in out_ for the sink.
 */
#include "composer_peers_fixture.h"

#include <fstream>

#include "core/keyring/keyring.h"
#include "core/storage/features/local_prefs.h"

namespace kelv::test::composer {

namespace fs = std::filesystem;
using test::DovecotServer;

namespace {

std::string quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

void ComposerPeersTest::SetUp() {
  ComposerTest::SetUp();
  // An ASSERT that fails in the base SetUp returns only from that function, so it is checked here.
  if (HasFatalFailure()) return;
  std::string why;
  server_ = DovecotServer::start(why);
  ASSERT_TRUE(server_) << why;
  // start() gives the sink this same certificate, so one trust file covers both TLS peers.
  env_.set("SSL_CERT_FILE", server_->cert_file().string());
  core::keyring::set_keyring_backend(std::make_shared<core::keyring::MemorySecretBackend>());
  core::keyring::session_passwords_clear();
  ASSERT_TRUE(core::keyring::secret_set(kAccount, DovecotServer::password));
  out_ = dir_.path() / "sink";
  fs::create_directories(out_);
}

// The base is torn down first, while the sink and the in-memory keyring are still in place.
void ComposerPeersTest::TearDown() {
  ComposerTest::TearDown();
  sink_.reset();
  core::keyring::set_keyring_backend(nullptr);
  core::keyring::session_passwords_clear();
}

void ComposerPeersTest::start(int delay, const std::vector<std::string>& extra) {
  std::vector<std::string> argv{"/usr/bin/python3", KELV_SMTP_SINK, out_.string(), "--user", DovecotServer::user,
                                "--password", DovecotServer::password, "--tls", "implicit", "--cert",
                                server_->cert_file().string(), "--key", server_->key_file().string()};
  argv.insert(argv.end(), extra.begin(), extra.end());
  sink_ = std::make_unique<test::ScriptPeer>(argv);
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
  ASSERT_TRUE(core::storage::save_local_prefs(*db_, nlohmann::json{{"sendDelay", delay}}));
  // The output is dropped, so a second start() in one test passes even though Drafts already
  // exists.
  doveadm("mailbox create -u " + quoted(DovecotServer::user) + " Drafts");
}

std::string ComposerPeersTest::doveadm(const std::string& args) {
  return test::run_capture("doveadm -c " + quoted(server_->config_file().string()) + " " + args + " 2>&1");
}

std::vector<std::string> ComposerPeersTest::uids(const std::string& folder) {
  const auto out = doveadm("fetch -u " + quoted(DovecotServer::user) + " uid mailbox " + folder + " ALL");
  std::vector<std::string> found;
  std::size_t at = 0;
  while ((at = out.find("uid: ", at)) != std::string::npos) {
    const auto end = out.find('\n', at);
    // For "uid: 17" at offset 0 the newline is at 7, giving substr(5, 2), "17".
    found.push_back(out.substr(at + 5, end - at - 5));
    at = end;
  }
  return found;
}

nlohmann::json ComposerPeersTest::folder_message(const std::string& folder) {
  const auto path = dir_.path() / (folder + ".eml");
  const auto raw = doveadm("fetch -u " + quoted(DovecotServer::user) + " text mailbox " + folder + " ALL");
  // Drops the first output line, which is doveadm's field label. The temporary stream closes with
  // this statement, so the file is complete before Python opens it.
  std::ofstream(path, std::ios::binary) << raw.substr(raw.find('\n') + 1);
  return python_reads(path);
}

nlohmann::json ComposerPeersTest::python_reads(const fs::path& eml) {
  const auto out = test::run_capture("/usr/bin/python3 " + quoted(KELV_PY_MAIL_PARTS) + " " + quoted(eml.string()));
  auto parsed = nlohmann::json::parse(out, nullptr, false);
  EXPECT_FALSE(parsed.is_discarded()) << out;
  return parsed;
}

// Counts up from 1.eml to the first gap: with 1.eml and 2.eml present it returns 2.
int ComposerPeersTest::delivered() {
  int n = 0;
  while (fs::exists(out_ / (std::to_string(n + 1) + ".eml"))) ++n;
  return n;
}

}  // namespace kelv::test::composer
