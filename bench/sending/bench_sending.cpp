// Sending figures: S/MIME sign-and-envelope of a 25 MiB message beside the
// openssl pipeline doing the same, OpenPGP encryption of 1 MB beside bare
// gpg, one plain send to the SMTP sink through the whole send command, and
// the composer's readiness check for 20 recipients. One "name value unit"
// line per figure; the command-line figures include their process starts.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/commands/secure/readiness.h"
#include "core/commands/send/secured_send.h"
#include "core/commands/send/send_email.h"
#include "core/mail/security/outgoing/outgoing.h"
#include "core/state/app_state.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "pki.h"
#include "shim/runtime.h"
#include "support/bench_print.h"
#include "support/event_recorder.h"
#include "support/script_peer.h"
#include "support/temp_dir.h"

namespace asio = boost::asio;
namespace fs = std::filesystem;
namespace sec = kelv::core::mail::security;
using namespace kelv::test::pki;

namespace {

// Binary mode keeps the CRLF line ends as they are, so openssl and gpg read the same bytes as the
// in-process calls. The stream closes on return, before a command opens the file.
void save(const fs::path& p, std::string_view data) {
  std::ofstream f(p, std::ios::binary);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// True only for exit status 0. In a pipeline the shell reports the status of the last command, and
// the redirection added here applies to that command alone.
bool sh(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The size counts the headers too. Whole lines are added until it is reached, so the result can
// run over by less than one line; a size below the header length gives the headers alone.
std::string message_of(std::size_t size) {
  std::string m =
      "From: alice@example.org\r\nTo: bob@example.org\r\nSubject: bench\r\nMIME-Version: 1.0\r\n"
      "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  while (m.size() < size) m += "QmVuY2ggZCdlbnZvaSBzw6ljdXJpc8OpLCB1biBtZXNzYWdlIGRlIHRlc3QgcG91ciBsYSBtZXN1cmUu\r\n";
  return m;
}

// The gpg text must end in a space, since options are appended straight to it. awk stops at the
// first fpr record, which belongs to the primary key and not to a subkey. With no matching key the
// result is empty.
std::string gpg_fingerprint(const std::string& gpg, const std::string& address) {
  auto fp = kelv::test::run_capture(gpg + "--with-colons --list-keys " + address +
                                    " 2>/dev/null | awk -F: '/^fpr/{print $10; exit}'");
  while (!fp.empty() && (fp.back() == '\n' || fp.back() == '\r')) fp.pop_back();
  return fp;
}

}  // namespace

int main() {
  kelv::test::TempDir tmp;
  const fs::path dir = tmp.path();

  // S/MIME: 25 MiB signed by Alice, enveloped for Bob and Alice.
  const Ca ca;
  const Issued alice = ca.leaf(rsa_key(2048), "alice@example.org");
  const Issued bob = ca.leaf(rsa_key(2048), "bob@example.org");
  // 25 * 1024 * 1024 is 26,214,400 bytes, headers included.
  const std::string big = message_of(25u * 1024 * 1024);
  save(dir / "big.eml", big);
  save(dir / "alice.pem", cert_pem(alice.cert));
  save(dir / "alice.key", key_pem(alice));
  save(dir / "bob.pem", cert_pem(bob.cert));
  // Both certificates are recipients, as bob.pem and alice.pem are in the openssl command below,
  // so both sides wrap the content key twice. Changing one list without the other makes the ratio
  // meaningless.
  const sec::outgoing::EncryptionPlan smime = sec::outgoing::Smime{{alice.cert, bob.cert}, identity(alice)};
  const double ours_smime = kelv::bench::median_ms(3, [&] { return sec::outgoing::wrap_outgoing_message(big, smime, std::nullopt, now()).has_value(); });
  // Each command runs in a shell of its own, so the directory change has to be part of every
  // command text.
  const std::string cd = "cd '" + dir.string() + "' && ";
  const double ossl_smime = kelv::bench::median_ms(3, [&] {
    return sh(cd + "openssl cms -sign -signer alice.pem -inkey alice.key -in big.eml | openssl cms -encrypt -aes256 "
                   "-out /dev/null bob.pem alice.pem");
  });
  kelv::bench::print("smime_sign_envelope_25mib", ours_smime, "ms");
  kelv::bench::print("openssl_cms_sign_encrypt_pipeline_25mib", ossl_smime, "ms");
  // Above 1 the in-process call is the slower one: 300 ms beside 200 ms prints 1.5.
  kelv::bench::print("smime_sign_envelope_ratio", ours_smime / ossl_smime, "x");

  // OpenPGP: 1 MB for Bob.
  const auto home = dir / "gnupg";
  fs::create_directories(home);
  // gpg warns about a home directory that others can enter, so only the owner keeps access.
  fs::permissions(home, fs::perms::owner_all);
  // Loopback pinentry with an empty passphrase lets key making run without a prompt. The trailing
  // space separates the options that callers append.
  const std::string gpg = "gpg --homedir " + home.string() + " --batch --pinentry-mode loopback --passphrase '' ";
  if (!sh(gpg + "--quick-gen-key 'Bob <bob@example.org>' future-default default never")) {
    std::fprintf(stderr, "gpg could not make a key\n");
    return 1;
  }
  const auto fp = gpg_fingerprint(gpg, "bob@example.org");
  // A decimal megabyte, 1,000,000 bytes, not the 1,048,576 of a MiB.
  const std::string mb = message_of(1000 * 1000);
  save(dir / "mb.eml", mb);
  // Without a fingerprint, the -r option in the command below would take the next word, --output,
  // as its recipient.
  if (fp.empty()) {
    std::fprintf(stderr, "gpg listed no key\n");
    return 1;
  }
  const sec::outgoing::EncryptionPlan pgp = sec::outgoing::OpenPgp{{fp}};
  const double ours_pgp = kelv::bench::median_ms(5, [&] { return sec::outgoing::wrap_outgoing_message(mb, pgp, home, now()).has_value(); });
  const double bare_pgp = kelv::bench::median_ms(5, [&] {
    // The trust model setting keeps gpg from refusing or questioning the recipient key in batch
    // mode. The armored result goes to standard output and is dropped there.
    return sh(gpg + "--trust-model always --armor --encrypt -r " + fp + " --output - " + (dir / "mb.eml").string() +
              " > /dev/null");
  });
  kelv::bench::print("openpgp_encrypt_1mb", ours_pgp, "ms");
  kelv::bench::print("gpg_encrypt_1mb", bare_pgp, "ms");
  kelv::bench::print("openpgp_encrypt_ratio", ours_pgp / bare_pgp, "x");

  // The cache database, a POP3 account (its sent copy stays local) and the
  // SMTP sink.
  fs::create_directories(dir / "tls");
  auto pki = kelv::test::make_test_pki(dir / "tls");
  auto db = kelv::core::storage::db_open(dir / "kelv-mails.sqlite",
                                         "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff", {}, {});
  // Both are needed from here on: the sink serves this certificate, and db is dereferenced below,
  // once for the result and once more for the pointer in it.
  if (pki.self_signed_cert.empty() || !db) {
    std::fprintf(stderr, "no certificates or no database\n");
    return 1;
  }
  fs::create_directories(dir / "out");
  // The certificate, user and password given here must agree with the pinned digest, the account's
  // address and the credentials callback below, or the login fails.
  kelv::test::ScriptPeer sink({"/usr/bin/python3", KELV_SMTP_SINK, (dir / "out").string(), "--tls", "implicit",
                               "--cert", pki.self_signed_cert.string(), "--key", pki.self_signed_key.string(),
                               "--user", "alice@example.org", "--password", "pw"});
  // Port 0 stands for a failed start. The check comes before the account, which stores the port.
  if (sink.port() == 0) {
    std::fprintf(stderr, "the SMTP sink did not start\n");
    return 1;
  }
  kelv::core::records::Account account;
  account.id = "a1";
  account.email = "alice@example.org";
  account.imapHost = account.smtpHost = "localhost";
  account.imapPort = 995;
  account.smtpPort = sink.port();
  account.protocol = kelv::core::records::IncomingProtocol::Pop3;
  // The timed send names its account only by the id a1, so the row has to exist before it.
  if (!kelv::core::storage::account_insert(**db, account)) return 1;
  auto app = std::make_shared<kelv::core::state::AppState>(dir / "app");
  // The app state gets the same database that received the account.
  app->db->publish(*db);
  auto handle = kelv::shim::AppHandle::create(std::make_shared<kelv::test::EventRecorder>());
  namespace send = kelv::core::commands::send;
  send::SendOptions options;
  // The sink's certificate is self-signed and so has no authority to vouch for it; the connection
  // accepts it by its SHA-256 digest.
  options.smtp_pinned_cert_sha256 = pki.self_signed_sha256;
  options.credentials = [](const kelv::core::records::Account&)
      -> asio::awaitable<kelv::core::Result<kelv::core::mail::imap::SessionCredential>> {
    co_return kelv::core::mail::imap::SessionCredential{kelv::core::mail::imap::SessionCredential::Password{"pw"}};
  };
  kelv::core::records::NewEmail m;
  m.to = {"Bob <bob@example.org>"};
  m.subject = "bench";
  m.bodyText = "Hello Bob.\n";
  // Each of the nine runs sends the same message again, and block_on waits for the whole
  // coroutine.
  const double plain_send = kelv::bench::median_ms(9, [&] {
    auto r = kelv::shim::block_on([&]() -> asio::awaitable<bool> {
      auto sent = co_await send::send_email(handle, *app, "a1", m, std::nullopt, std::nullopt, options);
      co_return sent.has_value();
    });
    // The outer value tells whether the task ran to its end, the inner one whether the message was
    // sent.
    return r && *r;
  });
  kelv::bench::print("plain_send_to_sink", plain_send, "ms");

  // Readiness for 20 recipients with stored certificates and gpg keys.
  std::vector<std::string> recipients;
  for (int i = 0; i < 20; ++i) recipients.push_back("r" + std::to_string(i) + "@example.org");
  // Read once before the clock starts, so the figure leaves out this database read.
  const auto keys = send::smime_keys_of(**db);
  const double readiness = kelv::bench::median_ms(3, [&]() -> bool {
    auto r = kelv::core::commands::secure::compute_security_readiness(keys, "alice@example.org", recipients, home,
                                                                      now());
    return r.has_value();
  });
  kelv::bench::print("security_readiness_20_recipients", readiness, "ms");
  return 0;
}
