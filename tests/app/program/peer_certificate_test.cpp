// The certificate of a correspondent who signs with S/MIME is kept from the
// first signed message the program stores, through the hook its start-up
// installs, so that a reply to them can be encrypted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "app/program/core_hooks.h"
#include "core/mail/imap/detail.h"
#include "core/storage/cache/cache_hooks.h"
#include "core/storage/cache/messages.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/features/smime_certs.h"
#include "support/temp_dir.h"

namespace kelv::test {
namespace {

// Binary mode matters for both uses: the signed message and the DER certificate must arrive byte
// for byte. A file that can't be opened gives an empty string, not an error, so a failure shows up
// only in the caller's checks.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(PeerCertificate, TheSignerOfAVerifiedMessageIsKeptUnderEachOfTheirAddresses) {
  TempDir dir;
  const auto path = [&](const char* name) { return (dir.path() / name).string(); };
  // True only when the command exits with status 0. The shell splits the command and the paths are
  // not quoted, so the temporary directory's path must contain no spaces.
  const auto run = [](const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; };
  std::ofstream(path("carol.cnf")) << "subjectAltName=email:carol@example.org,email:Carol@Work.example\n"
                                      "extendedKeyUsage=emailProtection\n"
                                      "keyUsage=digitalSignature,keyEncipherment\n"
                                      "basicConstraints=CA:FALSE\n";
  ASSERT_TRUE(run(std::string("openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj /CN=Root -addext ") +
                  "basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign -keyout " +
                  path("root.key") + " -out " + path("root.pem")));
  ASSERT_TRUE(run("openssl req -newkey rsa:2048 -nodes -subj /CN=Carol -keyout " + path("carol.key") + " -out " +
                  path("carol.csr")));
  // The extensions, and with them both addresses, enter the certificate here through -extfile; the
  // request made above carries only the name.
  ASSERT_TRUE(run("openssl x509 -req -in " + path("carol.csr") + " -CA " + path("root.pem") + " -CAkey " +
                  path("root.key") + " -CAcreateserial -days 20 -extfile " + path("carol.cnf") + " -out " +
                  path("carol.pem")));
  ASSERT_TRUE(run("openssl x509 -in " + path("carol.pem") + " -outform DER -out " + path("carol.der")));
  std::ofstream(path("body.txt"), std::ios::binary) << "Content-Type: text/plain; charset=utf-8\r\n\r\nÀ jeudi.\r\n";
  // The sender given here is one of the two addresses in the certificate, so the message names its
  // signer in the From header.
  ASSERT_TRUE(run("openssl cms -sign -in " + path("body.txt") + " -signer " + path("carol.pem") + " -inkey " +
                  path("carol.key") + " -from carol@example.org -to alice@example.test -subject Jeudi -out " +
                  path("signed.eml")));
  // The test root is the machine's trust store for this process.
  setenv("SSL_CERT_FILE", path("root.pem").c_str(), 1);

  app::install_core_hooks();
  auto db = core::storage::db_open(dir / "kelv-mails.sqlite",
                                   "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", {}, {});
  ASSERT_TRUE(db);
  // Verified is reachable only because the root was put in SSL_CERT_FILE before this call; Carol's
  // certificate chains to nothing else.
  auto detail = core::mail::imap::parse_email_detail(7, "INBOX", slurp(path("signed.eml")), false, false);
  ASSERT_TRUE(detail) << detail.error().text();
  ASSERT_TRUE(detail->security.signature);
  ASSERT_EQ(detail->security.signature->status, core::records::SignatureStatus::Verified);
  core::records::Account account;
  account.id = "acc";
  account.email = "alice@example.test";
  ASSERT_TRUE(core::storage::account_insert(**db, account));
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  // A signature over only part of a message keeps nothing.
  auto partial = detail->security;
  partial.signature->partial = true;
  // This runs before the message is stored: afterwards the certificate would be there anyway, and
  // an empty answer could no longer show that the partial signature was refused.
  core::storage::cache_hooks().peer_cert_remember(**db, partial, std::string("carol@example.org"));
  auto none = core::storage::smime_peer_cert_for(**db, "carol@example.org", now);
  // The outer result says that the query worked, the inner one whether a certificate was found.
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none) << "kept from a partial signature";

  // The hook is not called directly this time; storing the message has to reach it. The unmodified
  // detail is used, since only the copy was marked partial.
  auto stored = core::storage::messages_store_full(**db, "acc", "INBOX", *detail);
  ASSERT_TRUE(stored) << stored.error().text();

  const auto der = slurp(path("carol.der"));
  // Filed under every address the certificate names, so a message to her
  // other address can be encrypted too.
  for (const char* address : {"carol@example.org", "carol@work.example"}) {
    auto kept = core::storage::smime_peer_cert_for(**db, address, now);
    ASSERT_TRUE(kept);
    ASSERT_TRUE(*kept) << "the signer's certificate is kept for replies to " << address;
    EXPECT_EQ(**kept, std::vector<std::uint8_t>(der.begin(), der.end()));
  }
  // An address the certificate does not name finds nothing, which shows that the lookup goes by
  // address and does not return whatever is stored.
  auto other = core::storage::smime_peer_cert_for(**db, "dave@example.org", now);
  ASSERT_TRUE(other);
  EXPECT_FALSE(*other);
}

}  // namespace
}  // namespace kelv::test
