// A private Dovecot for one test program: its own configuration, base and
// state folders, log and maildirs in a temporary folder, a passwd-file user
// database, an IMAP port (STARTTLS) and an IMAPS port on 127.0.0.1, and a
// self-signed certificate made with openssl for "localhost" and 127.0.0.1.
// Dovecot refuses to run mail processes as root, so the fixture creates an
// unprivileged system user for them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "support/temp_dir.h"

namespace kelv::test {

class DovecotServer {
 public:
  // Starts the server; nullptr and `why` set when that is impossible
  // (Dovecot or openssl missing, start failure with the log's tail).
  // `prefill`, when given, writes messages straight into the user's maildir
  // before the server starts (for benchmarks that need thousands).
  // `pop3` adds a POP3 port (STLS) and a POP3S port (dovecot-pop3d).
  // `oauth2_introspection_url`, when given, adds XOAUTH2 and OAUTHBEARER
  // sign-in checked by posting the token to that URL (an OAuth 2.0
  // introspection endpoint answering {"active": true, "username": ...}).
  // `fs_layout` keeps one directory per folder, so that a folder name may
  // hold a dot beside the "/" separator.
  // `sole_writer` tells the server that nothing else writes the maildir once
  // it runs, so opening a folder does not list its directory again (a
  // large prefilled folder then opens as fast as on an indexed server);
  // files written straight into the maildir later go unseen.
  // `extra_config` is appended to the configuration (e.g. an
  // imap_capability line that leaves CONDSTORE out).
  // `shared` adds a second user (`other_user`) and the ACL plugins: a folder
  // one user shares with the other (SETACL) shows in the other's listing
  // under "shared/<owner>/", with the owner's flags.
  static std::unique_ptr<DovecotServer> start(std::string& why,
                                              const std::function<void(const std::filesystem::path& maildir)>& prefill = {},
                                              bool pop3 = false, const std::string& oauth2_introspection_url = {},
                                              bool fs_layout = false, bool sole_writer = false,
                                              const std::string& extra_config = {}, bool shared = false);
  ~DovecotServer();

  std::uint16_t imap_port() const { return imap_port_; }
  std::uint16_t imaps_port() const { return imaps_port_; }
  std::uint16_t pop3_port() const { return pop3_port_; }
  std::uint16_t pop3s_port() const { return pop3s_port_; }
  // The user's maildir (cur, new, tmp).
  std::filesystem::path maildir() const { return dir_.path() / "mail" / user; }
  const std::filesystem::path& cert_file() const { return cert_; }
  // The certificate's private key (for a loopback proxy that poses as the
  // server).
  std::filesystem::path key_file() const { return cert_.parent_path() / "key.pem"; }
  // An empty CA file, for runs in which the certificate must not be trusted.
  const std::filesystem::path& empty_ca_file() const { return empty_ca_; }
  const std::string& cert_sha256() const { return fingerprint_; }  // "AB:CD:..."
  // Gives the running server a new self-signed certificate (same names,
  // new key), as a renewal would: later connections see only the new one,
  // whose fingerprint `cert_sha256` gives from then on. False when openssl
  // or the reload failed.
  bool swap_certificate();
  // For doveadm -c, to ask the server directly.
  const std::filesystem::path& config_file() const { return conf_; }
  // Starts the server again on the same ports after a test stopped it (its
  // master gone). The old server's processes can hold a listening port a
  // moment longer, which makes a start fail: a start refused for a port in
  // use is tried again for up to 20 s. Empty once it listens again, else
  // why not.
  std::string start_again();
  // Changes the user's password on the running server (its user file is
  // read again at the next sign-in).
  void set_password(const std::string& password);
  static constexpr const char* user = "alice@example.test";
  static constexpr const char* password = "p\"ss\\w0rd";  // needs quoting on the wire
  // The second user of a server started with `shared`.
  static constexpr const char* other_user = "bob@example.test";
  static constexpr const char* other_password = "b0b-secret";

 private:
  DovecotServer() = default;
  TempDir dir_;
  std::filesystem::path conf_, cert_, empty_ca_;
  std::string fingerprint_;
  std::uint16_t imap_port_ = 0, imaps_port_ = 0, pop3_port_ = 0, pop3s_port_ = 0;
  bool running_ = false;
};

// A port nobody listens on at the moment of asking.
std::uint16_t free_loopback_port();

}  // namespace kelv::test
