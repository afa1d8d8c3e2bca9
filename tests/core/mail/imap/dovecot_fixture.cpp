/*
 * Starts and drives a private Dovecot through shell commands, for tests that need a real mail
 * server. `start` builds a folder of certificate, user file and configuration, launches the daemon
 * and hands over the object only once its ports accept connections. The later calls work on those
 * same files: `swap_certificate` and `set_password` rewrite them under the running server, and
 * `start_again` launches from the unchanged configuration. `running_` links `start` to the
 * destructor, which stops the daemon and waits for it before the folder goes.
 */
#include "core/mail/imap/dovecot_fixture.h"

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <expected>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace kelv::test {

namespace fs = std::filesystem;
namespace asio = boost::asio;

namespace {

// Owns the mail files and also serves as Dovecot's login user, internal user and internal group,
// so a group of this name has to exist as well.
constexpr const char* kMailUser = "kelvmail";

// Runs a shell command line made only of our own paths and constants.
int run(const std::string& cmd, std::string* out = nullptr) {
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) text.append(buf, n);
  int rc = pclose(p);
  if (out) *out = text;
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// `command -v` is answered by the shell itself, with status 0 only when the name can be found.
bool have(const char* program) { return run(std::string("command -v ") + program + " >/dev/null") == 0; }

// Makes a real TCP connection and drops it at once; any error counts as not open.
bool port_open(std::uint16_t port) {
  asio::io_context io;
  asio::ip::tcp::socket s(io);
  boost::system::error_code ec;
  s.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
  return !ec;
}

// Gives at most the last 2000 bytes, so a 2500-byte log loses its first 500. A file that cannot be
// read gives an empty string, which lets callers append the result to a message without checking.
std::string tail(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  return s.size() > 2000 ? s.substr(s.size() - 2000) : s;
}

// A new self-signed certificate for "localhost" and 127.0.0.1 with its key;
// its SHA-256 fingerprint ("AB:CD:..."), or why it could not be made.
std::expected<std::string, std::string> make_certificate(const fs::path& cert, const fs::path& key) {
  std::string out;
  // The paths stand in single quotes in the shell command, so they must not contain one
  // themselves. Existing files at these paths are overwritten, which is what lets a renewal keep
  // the same names.
  if (run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=localhost"
          " -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '" +
              key.string() + "' -out '" + cert.string() + "'",
          &out) != 0)
    return std::unexpected("openssl req failed: " + out);
  run("openssl x509 -in '" + cert.string() + "' -noout -fingerprint -sha256", &out);
  // The output has the form "name=AB:CD:..." and a newline: what follows the first '=' is the
  // value, and the loop below trims the line end.
  const auto eq = out.find('=');
  if (eq == std::string::npos) return std::unexpected(std::string("no certificate fingerprint"));
  std::string fingerprint = out.substr(eq + 1);
  while (!fingerprint.empty() && std::isspace(static_cast<unsigned char>(fingerprint.back()))) fingerprint.pop_back();
  return fingerprint;
}

}  // namespace

// Writes the new pair over the paths the configuration already names, so a reload is enough and
// the configuration file stays as it is.
bool DovecotServer::swap_certificate() {
  auto made = make_certificate(cert_, key_file());
  if (!made) return false;
  fingerprint_ = *made;
  // New sign-ins are served with the new pair once the configuration is
  // read again.
  if (run("doveadm -c '" + conf_.string() + "' reload") != 0) return false;
  // The reload command can return before the server has finished acting on it; the pause gives it
  // time before the caller connects.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  return true;
}

void DovecotServer::set_password(const std::string& password) {
  const auto path = dir_.path() / "users";
  std::string line;
  {
    std::ifstream in(path);
    std::getline(in, line);
  }
  // Cuts the password out between the scheme mark, 8 characters long, and the next colon. In
  // "u:{PLAIN}old:1000:1000::/h::" `start` is 1 and `end` is 12, so everything from ":1000" on is
  // kept. A password must therefore hold no colon. If the mark is missing, the sum in the next
  // line wraps round harmlessly and the check after it returns with the file unchanged.
  const auto start = line.find(":{PLAIN}");
  const auto end = line.find(':', start + 8);
  if (start == std::string::npos || end == std::string::npos) return;
  line = line.substr(0, start + 8) + password + line.substr(end);
  // Taken before the rewrite, so that the new time is set relative to the one the server may
  // already have seen.
  const auto before = std::filesystem::last_write_time(path);
  {
    std::ofstream out(path, std::ios::trunc);
    out << line << "\n";
  }
  // The server notices the change by the file's time: make it move even
  // within the same second.
  std::filesystem::last_write_time(path, before + std::chrono::seconds(2));
}

std::uint16_t free_loopback_port() {
  asio::io_context io;
  // Port 0 lets the system choose. The acceptor closes on return, so the port is not reserved:
  // another process can take it, and a second call can return the same number.
  asio::ip::tcp::acceptor a(io, {asio::ip::make_address("127.0.0.1"), 0});
  return a.local_endpoint().port();
}

// Success is told by the pointer, not by `why`, which may still hold the message of an earlier
// attempt that met a port clash.
std::unique_ptr<DovecotServer> DovecotServer::start(
    std::string& why, const std::function<void(const std::filesystem::path& maildir)>& prefill, bool pop3,
    const std::string& oauth2_introspection_url, bool fs_layout, bool sole_writer, const std::string& extra_config,
    bool shared) {
  if (!have("dovecot") || !have("doveadm") || !have("openssl")) {
    why = "dovecot, doveadm or openssl not installed";
    return nullptr;
  }
  if (pop3 && !fs::exists("/usr/lib/dovecot/pop3")) {
    why = "dovecot-pop3d not installed";
    return nullptr;
  }
  // The second lookup covers a parallel test that creates the user between the first lookup and
  // `useradd`: the command then fails although the user now exists.
  if (getpwnam(kMailUser) == nullptr &&
      run(std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") + kMailUser) != 0 &&
      getpwnam(kMailUser) == nullptr) {
    why = "could not create the mail user";
    return nullptr;
  }
  const passwd* pw = getpwnam(kMailUser);
  const unsigned uid = pw->pw_uid, gid = pw->pw_gid;

  // The constructor is private, so `std::make_unique` cannot be used. Returning early from here on
  // destroys the object with `running_` still false, so nothing is stopped.
  std::unique_ptr<DovecotServer> s(new DovecotServer());
  const fs::path d = s->dir_.path();
  // The mail user is not the owner of this folder, yet processes running as that user must enter
  // it and read in it.
  fs::permissions(d, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                         fs::perms::others_read | fs::perms::others_exec);
  for (const char* sub : {"run", "state", "mail", "home", "home-other"}) fs::create_directories(d / sub);
  // The path must match `mail_location` below, where %u becomes the full user name.
  if (prefill) {
    const fs::path md = d / "mail" / user;
    for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(md / sub);
    prefill(md);
  }
  // Has to come after `prefill`: the messages it wrote belong to the test's own user until now,
  // and the mail processes must be able to change them.
  run("chown -R " + std::to_string(uid) + ":" + std::to_string(gid) + " '" + (d / "mail").string() + "' '" +
      (d / "home").string() + "' '" + (d / "home-other").string() + "'");

  s->cert_ = d / "cert.pem";
  s->empty_ca_ = d / "empty-ca.pem";
  std::ofstream(s->empty_ca_).close();
  std::string out;
  if (auto made = make_certificate(s->cert_, d / "key.pem"); !made) {
    why = made.error();
    return nullptr;
  } else {
    s->fingerprint_ = *made;
  }

  {
    std::ofstream users(d / "users");
    // Fields are name, password with scheme, uid, gid, an empty one, home, and two more empty
    // ones. `set_password` relies on this layout.
    users << user << ":{PLAIN}" << password << ":" << uid << ":" << gid << "::" << (d / "home").string() << "::\n";
    if (shared)
      users << other_user << ":{PLAIN}" << other_password << ":" << uid << ":" << gid << "::"
            << (d / "home-other").string() << "::\n";
  }
  constexpr int kStartAttempts = 5;
  // Each attempt picks new ports and writes the configuration again, since the ports are part of
  // it. The loop is left only by a successful start; every final failure returns from inside.
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    s->imap_port_ = free_loopback_port();
    s->imaps_port_ = free_loopback_port();
    while (s->imaps_port_ == s->imap_port_) s->imaps_port_ = free_loopback_port();
    if (pop3) {
      // Covers the two IMAP ports only, so the POP3S port is compared with the POP3 port
      // separately.
      auto taken = [&](std::uint16_t p) { return p == s->imap_port_ || p == s->imaps_port_; };
      do s->pop3_port_ = free_loopback_port(); while (taken(s->pop3_port_));
      do s->pop3s_port_ = free_loopback_port(); while (taken(s->pop3s_port_) || s->pop3s_port_ == s->pop3_port_);
    }
    if (!oauth2_introspection_url.empty()) {
      std::ofstream o(d / "oauth2.conf.ext");
      o << "introspection_mode = post\nintrospection_url = " << oauth2_introspection_url
        << "\nforce_introspection = yes\nusername_attribute = username\nactive_attribute = active\nactive_value = true\n";
    }
    s->conf_ = d / "dovecot.conf";
    {
      // The inner scope closes the stream, so the whole text is on disk before the daemon reads
      // it.
      std::ofstream c(s->conf_);
      // `extra_config` comes last, so a plain setting repeated there replaces the one written
      // above. In the shared namespace "%%u" stands for the folder's owner, while the single "%u"
      // is the user signed in.
      c << (pop3 ? "protocols = imap pop3\n" : "protocols = imap\n")
        << "listen = 127.0.0.1\n"
        << "base_dir = " << (d / "run").string() << "\n"
        << "state_dir = " << (d / "state").string() << "\n"
        << "log_path = " << (d / "dovecot.log").string() << "\n"
        << "default_login_user = " << kMailUser << "\n"
        << "default_internal_user = " << kMailUser << "\n"
        << "default_internal_group = " << kMailUser << "\n"
        << "first_valid_uid = " << uid << "\n"
        << "first_valid_gid = " << gid << "\n"
        << "ssl = yes\n"
        << "ssl_cert = <" << s->cert_.string() << "\n"
        << "ssl_key = <" << (d / "key.pem").string() << "\n"
        << "ssl_min_protocol = TLSv1.2\n"
        << (oauth2_introspection_url.empty() ? "auth_mechanisms = plain login\n"
                                             : "auth_mechanisms = plain login xoauth2 oauthbearer\n")
        << "auth_failure_delay = 0\n"
      << (sole_writer ? "maildir_very_dirty_syncs = yes\n" : "")
        // Benchmarks keep a hundred sessions of the one user open.
        << "mail_max_userip_connections = 250\n"
        << "mail_location = maildir:" << (d / "mail").string() << "/%u" << (fs_layout ? ":LAYOUT=fs" : "") << "\n"
        << "namespace inbox {\n  inbox = yes\n  separator = /\n"
        << "  mailbox Sent {\n    special_use = \\Sent\n    auto = subscribe\n  }\n"
        << "  mailbox Trash {\n    special_use = \\Trash\n    auto = subscribe\n  }\n}\n"
        << (oauth2_introspection_url.empty()
                ? std::string()
                : "passdb {\n  driver = oauth2\n  mechanisms = xoauth2 oauthbearer\n  args = " +
                      (d / "oauth2.conf.ext").string() + "\n}\n")
        << "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u " << (d / "users").string()
        << "\n}\n"
        << "userdb {\n  driver = passwd-file\n  args = username_format=%u " << (d / "users").string() << "\n}\n"
        << "service imap-login {\n"
        << "  inet_listener imap {\n    address = 127.0.0.1\n    port = " << s->imap_port_ << "\n  }\n"
        << "  inet_listener imaps {\n    address = 127.0.0.1\n    port = " << s->imaps_port_
        << "\n    ssl = yes\n  }\n}\n"
        << (pop3 ? "pop3_uidl_format = %08Xu%08Xv\nservice pop3-login {\n  inet_listener pop3 {\n    address = 127.0.0.1\n"
                    "    port = " + std::to_string(s->pop3_port_) + "\n  }\n  inet_listener pop3s {\n    address = 127.0.0.1\n"
                    "    port = " + std::to_string(s->pop3s_port_) + "\n    ssl = yes\n  }\n}\n"
                  : std::string())
        // Folders shared between the two users: rights kept beside each
        // folder, the list of who shares what in a file dictionary.
        << (shared ? "mail_plugins = $mail_plugins acl\nprotocol imap {\n  mail_plugins = $mail_plugins imap_acl\n}\n"
                     "plugin {\n  acl = vfile\n  acl_shared_dict = file:" + (d / "mail" / "shared-mailboxes.dict").string() +
                         "\n}\nnamespace shared {\n  type = shared\n  separator = /\n  prefix = shared/%%u/\n"
                         "  location = maildir:" + (d / "mail").string() + "/%%u" + (fs_layout ? ":LAYOUT=fs" : "") +
                         "\n  subscriptions = no\n  list = children\n}\n"
                   : std::string())
        << "service stats {\n  unix_listener stats-reader {\n    mode = 0600\n  }\n"
        << "  unix_listener stats-writer {\n    mode = 0666\n  }\n}\n"
        << extra_config;
    }
    // The daemon's processes must not inherit our pipe, or reading it would
    // wait for them to end.
    if (run("dovecot -c '" + s->conf_.string() + "' </dev/null >'" + (d / "start.log").string() + "' 2>&1", &out) == 0)
      break;
    // The command's output went to start.log, which each attempt empties first. The clash test
    // below looks at this text alone, so an older clash in dovecot.log does not cause another try.
    out = tail(d / "start.log");
    why = "dovecot did not start: " + out + tail(d / "dovecot.log");
    // A port picked free can be taken by a parallel test before the daemon
    // binds it, or be the one a listener of `extra_config` was given (picked
    // free just before, so the system may hand it out again): pick new ports
    // and start again.
    const bool port_clash =
        out.find("Address already in use") != std::string::npos || out.find("duplicate listener") != std::string::npos;
    if (attempt + 1 == kStartAttempts || !port_clash) return nullptr;
  }
  // Set before the wait for the ports, so that giving up there still stops the daemon through the
  // destructor.
  s->running_ = true;
  // Up to 200 rounds with 50 ms pauses, about 10 seconds; a daemon that has started may not accept
  // connections yet.
  for (int i = 0; i < 200; ++i) {
    if (port_open(s->imap_port_) && port_open(s->imaps_port_) &&
        (!pop3 || (port_open(s->pop3_port_) && port_open(s->pop3s_port_))))
      return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  why = "dovecot is not listening: " + tail(d / "dovecot.log");
  return nullptr;
}

std::string DovecotServer::start_again() {
  const fs::path d = dir_.path();
  // Looked at only after a failed start, so at least one attempt is made, and an error other than
  // a port in use ends the loop at once.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (true) {
    if (run("dovecot -c '" + conf_.string() + "' </dev/null >'" + (d / "start.log").string() + "' 2>&1") == 0) break;
    const std::string out = tail(d / "start.log") + tail(d / "dovecot.log");
    if (out.find("Address already in use") == std::string::npos || std::chrono::steady_clock::now() > until)
      return "dovecot did not start again: " + out;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Waits about 10 seconds more, for the two IMAP ports only; POP3 ports are not checked here.
  for (int i = 0; i < 200; ++i) {
    if (port_open(imap_port_) && port_open(imaps_port_)) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "dovecot is not listening again: " + tail(d / "dovecot.log");
}

// The temporary folder is a member, so it is destroyed after this body has run.
DovecotServer::~DovecotServer() {
  if (!running_) return;
  run("doveadm -c '" + conf_.string() + "' stop </dev/null >/dev/null 2>&1");
  // Wait for the master to go so the temporary folder can be removed.
  const fs::path pid = dir_.path() / "run" / "master.pid";
  // Waits about 5 seconds at most, then goes on even if the pid file is still there.
  for (int i = 0; i < 100 && fs::exists(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace kelv::test
