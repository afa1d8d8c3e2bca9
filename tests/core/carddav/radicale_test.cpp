// The contacts client against a real CardDAV server (Radicale, htpasswd
// users) and a redirecting front that passes requests on to it.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "core/carddav/client.h"
#include "core/carddav/discovery.h"
#include "core/commands/contacts/contact_commands.h"
#include "core/keyring/keyring.h"
#include "core/lang/ui_lang.h"
#include "core/net/tls_stream.h"
#include "core/carddav/sources.h"
#include "core/storage/features/contacts.h"
#include "shim/runtime.h"
#include "support/script_peer.h"
#include "support/temp_dir.h"

namespace kelv::core::carddav {
namespace {

// Runs the contacts client against a real Radicale and against redirecting fronts, Python
// processes started through ScriptPeer and reached by their ports. One Radicale, a temporary
// directory and the test certificates are made once and shared by the suite; tests start the
// fronts they need. A front logs method, path and whether credentials came with the request, and
// tests read these logs to see what was really sent. The cases go from a large synchronisation
// over redirects and credentials to pinned certificates.
constexpr const char* kUser = "ann";
constexpr const char* kPassword = "Radicale-pw";

// A file that cannot be opened reads as empty text, so a missing log shows up as a failed
// comparison.
std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class Radicale : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The directory comes first, as the server's data and the certificates are placed under it.
    dir_ = new test::TempDir();
    // Each book is given as path=count:name, so the shared server holds 3 + 2 = 5 cards.
    radicale_ = new test::ScriptPeer({"/usr/bin/python3", KELV_RADICALE_PEER, (dir_->path() / "radicale").string(),
                                      kUser, kPassword, "work=3:Work", "home=2:Home"});
    pki_ = new test::TestPki(test::make_test_pki(dir_->path()));
  }
  static void TearDownTestSuite() {
    // The server is ended before the directory it works in is removed.
    delete radicale_;
    delete pki_;
    delete dir_;
  }
  void SetUp() override {
    // Port 0 means the process never reported one. Checked for each test, so that they fail with
    // this message and not with odd connection errors.
    ASSERT_NE(radicale_->port(), 0) << "radicale did not start";
    lang::set_ui_lang(1);
  }
  void TearDown() override { lang::set_ui_lang(0); }

  // The default peer is evaluated at each call, so it is the server that SetUpTestSuite made and
  // not the null pointer the member starts with.
  static std::string radicale_url(std::string_view path = "/", const test::ScriptPeer* peer = radicale_) {
    return "http://127.0.0.1:" + std::to_string(peer->port()) + std::string(path);
  }

  // A redirecting front for Radicale; `other` is where /away/ leads.
  std::unique_ptr<test::ScriptPeer> front(const std::string& log, const std::string& other, bool tls = false) {
    std::vector<std::string> argv = {"/usr/bin/python3", KELV_DAV_REDIRECTOR, (dir_->path() / log).string(),
                                     radicale_url(), other};
    // With a certificate and a key as further arguments the front speaks https, without them plain
    // http.
    if (tls) {
      argv.push_back(pki_->server_cert.string());
      argv.push_back(pki_->server_key.string());
    }
    auto peer = std::make_unique<test::ScriptPeer>(argv);
    // EXPECT and not ASSERT, because an ASSERT can only leave a function that returns void.
    EXPECT_NE(peer->port(), 0);
    return peer;
  }

  CardDavClient client(CardDavClientOptions o = {}) { return std::move(*carddav_client_new(kUser, kPassword, o)); }

  static Result<std::vector<AddressBook>> discover(const CardDavClient& c, std::string url) {
    auto r = shim::block_on([&c, url]() { return discover_address_books(c, url); });
    return r ? std::move(*r) : fail(CoreError::message(r.error().text()));
  }

  static inline test::TempDir* dir_ = nullptr;
  static inline test::ScriptPeer* radicale_ = nullptr;
  static inline test::TestPki* pki_ = nullptr;
};

TEST_F(Radicale, DiscoveryAndTenThousandCardSync) {
  test::TempDir here;
  test::ScriptPeer large({"/usr/bin/python3", KELV_RADICALE_PEER, (here / "radicale").string(), kUser, kPassword,
                          "work=3:Work", "big=10000:Big"});
  ASSERT_NE(large.port(), 0);
  const std::string url = radicale_url("/", &large);
  // The password goes to a backend in memory, so the run neither needs nor touches the user's
  // keyring.
  auto secrets = std::make_shared<keyring::MemorySecretBackend>();
  keyring::set_keyring_backend(secrets);
  state::AppState app{"/tmp/unused"};
  auto db = storage::db_open(here / "kelv-mails.sqlite", std::string(64, 'b'), {}, {});
  ASSERT_TRUE(db) << db.error().text();
  app.db->publish(*db);

  auto added = shim::block_on([&app, url]() {
    return commands::contacts::add_carddav_source(app, url, kUser, kPassword, "");
  });
  // Reset ahead of the assertion below, which leaves the test when it fails and would otherwise
  // keep this backend set for the tests that follow.
  keyring::set_keyring_backend(nullptr);
  ASSERT_TRUE(added && *added) << (added ? (*added).error().text() : added.error().text());
  const Source& s = **added;
  // No label was given, so the host of the address is used, without its port.
  EXPECT_EQ(s.label, "127.0.0.1");
  std::vector<std::string> books = s.books;
  // The order in which the server lists its books is not part of what is tested.
  std::sort(books.begin(), books.end());
  EXPECT_EQ(books, (std::vector<std::string>{url + "ann/big/", url + "ann/work/"}));
  EXPECT_EQ(s.lastError, std::nullopt);
  // Both books counted together: 10000 + 3.
  EXPECT_EQ(s.lastCount, 10003u);
  auto rows = storage::contacts_search(**db, "person4242@big", 5);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(rows->front().name, "Person 4242") << "each card keeps its own name";
}

TEST_F(Radicale, RedirectsThroughAFront) {
  // The second address is where /away/ would lead; no request here takes that path.
  auto redirector = front("front.log", "http://localhost:1/");
  const std::string base = "http://127.0.0.1:" + std::to_string(redirector->port());
  auto c = client();
  auto relative = discover(c, base + "/hops/0/");
  ASSERT_TRUE(relative) << relative.error().text();
  std::vector<AddressBook> books = *relative;
  std::sort(books.begin(), books.end(), [](const auto& a, const auto& b) { return a.url < b.url; });
  // The books carry the front's address and not Radicale's: hrefs are resolved against the URL
  // that finally answered the client.
  EXPECT_EQ(books, (std::vector<AddressBook>{{base + "/ann/home/", "Home"}, {base + "/ann/work/", "Work"}}));
  const std::string log = read_all(dir_->path() / "front.log");
  // The log shows /hops/0/ costing one redirect before the real path, with credentials sent both
  // times as the origin stays the same.
  EXPECT_TRUE(log.starts_with("PROPFIND /hops/0/ yes\nPROPFIND / yes\n")) << log;

  auto five = shim::block_on([&c, base]() {
    // Since /hops/0/ takes one redirect, /hops/4/ takes five, the most that are followed; /hops/5/
    // below takes a sixth and is refused.
    return carddav_request(c, "REPORT", base + "/hops/4/ann/work/", "1", std::string(kReportAddressData));
  });
  ASSERT_TRUE(five && *five) << (*five).error().text();
  EXPECT_EQ((*five)->final_url, base + "/ann/work/");
  auto six = shim::block_on([&c, base]() {
    return carddav_request(c, "REPORT", base + "/hops/5/ann/work/", "1", std::string(kReportAddressData));
  });
  ASSERT_TRUE(six && !*six);
  EXPECT_EQ((*six).error().text(), "too many redirects");
}

TEST_F(Radicale, CredentialsNeverLeaveTheOriginNorHttps) {
  auto other = front("other.log", "http://localhost:1/");
  const std::string other_base = "http://localhost:" + std::to_string(other->port()) + "/";
  auto plain = front("plain.log", other_base);
  auto secure = front("secure.log", other_base, true);
  auto c = client();

  // The other host gets the request without credentials: Radicale refuses it.
  auto away = discover(c, "http://127.0.0.1:" + std::to_string(plain->port()) + "/away/");
  ASSERT_FALSE(away);
  EXPECT_EQ(away.error().text(), "username or password rejected by the contacts server");
  // One request reached the other host, marked "no" for credentials. The file is compared whole,
  // so a second attempt would show as well.
  EXPECT_EQ(read_all(dir_->path() / "other.log"), "PROPFIND / no\n");

  CardDavClientOptions o;
  // Makes the test authority trusted, so that the front's certificate for localhost verifies.
  o.ca_file = pki_->ca_cert.string();
  auto tls = client(o);
  const std::string secure_base = "https://localhost:" + std::to_string(secure->port());
  // This has to work first: it shows that the https connection is fine and that the refusal below
  // is about the redirect alone.
  auto same = discover(tls, secure_base + "/hops/0/");
  ASSERT_TRUE(same) << same.error().text();
  // Plain http to localhost is accepted as a typed address, but not as a step down from https.
  auto down = discover(tls, secure_base + "/away/");
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().text(), "the contacts server must use https");
  EXPECT_EQ(read_all(dir_->path() / "other.log"), "PROPFIND / no\n") << "nothing reached plain http";
}

// A contacts server whose certificate does not verify (self-signed) is
// refused with that certificate's fingerprint for the user to review, as a
// mail server's is; once accepted, the fingerprint is kept with the source
// and is the whole trust of its connections: when the server's certificate
// changes, even to one that verifies, the source is refused again.
TEST_F(Radicale, AnAcceptedCertificateIsPinnedAndAChangedOneRefused) {
  ASSERT_FALSE(pki_->self_signed_sha256.empty()) << "openssl could not make the certificates";
  test::TempDir here;
  // Serves the self-signed certificate at first. Both target addresses are the shared Radicale, so
  // an accepted connection finds its five cards.
  test::ScriptPeer secure({"/usr/bin/python3", KELV_DAV_REDIRECTOR, (here / "front.log").string(), radicale_url(),
                           radicale_url(), pki_->self_signed_cert.string(), pki_->self_signed_key.string()});
  ASSERT_NE(secure.port(), 0);
  const std::string url = "https://127.0.0.1:" + std::to_string(secure.port()) + "/";
  keyring::set_keyring_backend(std::make_shared<keyring::MemorySecretBackend>());
  state::AppState app{"/tmp/unused"};
  auto db = storage::db_open(here / "kelv-mails.sqlite", std::string(64, 'c'), {}, {});
  ASSERT_TRUE(db) << db.error().text();
  app.db->publish(*db);
  // The test's authority is trusted: the changed certificate below
  // verifies, and is refused all the same.
  CardDavClientOptions options;
  options.ca_file = pki_->ca_cert.string();
  // Adds the same source each time with only the options changing, so the pin alone decides
  // between refusal and success.
  auto add = [&](CardDavClientOptions o) {
    auto r = shim::block_on([&]() { return commands::contacts::add_carddav_source(app, url, kUser, kPassword, "", o); });
    EXPECT_TRUE(r);
    return r ? std::move(*r) : fail(CoreError::message(r.error().text()));
  };

  auto refused = add(options);
  ASSERT_FALSE(refused);
  // Takes the certificate out of the error itself. Another kind of failure would carry none and
  // stop the test here.
  const auto offered = core::net::refused_certificate(refused.error());
  ASSERT_TRUE(offered) << refused.error().text();
  EXPECT_EQ(offered->fingerprint, pki_->self_signed_sha256);
  // There was no pin yet, so this is a first meeting and not a changed certificate.
  EXPECT_FALSE(offered->pin_mismatch);
  EXPECT_EQ(refused.error().text(), "contacts server unreachable: SSL certificate problem: self-signed certificate (SHA-256 " +
                                        pki_->self_signed_sha256 + ")");
  // A refused source leaves nothing behind in the database.
  EXPECT_TRUE(load_carddav_sources(**db).empty());

  CardDavClientOptions accepted = options;
  // Plays the user's consent: exactly the fingerprint that was offered becomes the pin.
  accepted.pinned_sha256 = offered->fingerprint;
  auto added = add(accepted);
  ASSERT_TRUE(added) << added.error().text();
  EXPECT_EQ(added->certificateSha256, pki_->self_signed_sha256);
  EXPECT_EQ(added->lastError, std::nullopt);
  EXPECT_EQ(added->lastCount, 5u);
  // The next synchronisation is pinned by the stored source alone.
  auto synced = shim::block_on([&]() { return commands::contacts::sync_carddav_sources(app, options); });
  ASSERT_TRUE(synced && *synced);
  // The options passed to this synchronisation hold no fingerprint, so its success depends on the
  // one stored with the source.
  ASSERT_EQ((*synced)->size(), 1u);
  EXPECT_EQ((*synced)->front().lastError, std::nullopt);

  // The server puts a new certificate in place, one the trusted authority
  // signed: the pinned source refuses it.
  secure.send_line(pki_->server_cert.string() + " " + pki_->server_key.string());
  std::optional<std::string> last_error;
  // The front takes up the new certificate in its own time, and a synchronisation before that
  // still meets the old one and succeeds. Up to 50 tries, 100 ms apart, give it about five
  // seconds.
  for (int i = 0; i < 50 && !last_error; ++i) {
    auto again = shim::block_on([&]() { return commands::contacts::sync_carddav_sources(app, options); });
    ASSERT_TRUE(again && *again);
    last_error = (*again)->front().lastError;
    if (!last_error) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(last_error) << "the changed certificate was taken";
  EXPECT_NE(last_error->find("certificate does not match the pinned fingerprint (SHA-256 "), std::string::npos)
      << *last_error;
  // The fingerprint in the message has to be that of the new certificate, so the pinned one must
  // not appear.
  EXPECT_EQ(last_error->find(pki_->self_signed_sha256), std::string::npos) << *last_error;
  // A refused synchronisation must not empty the book: the five contacts from the last good one
  // are still there.
  EXPECT_EQ(storage::contacts_list(**db)->size(), 5u) << "the members stay as they were";
  keyring::set_keyring_backend(nullptr);
}

}  // namespace
}  // namespace kelv::core::carddav
