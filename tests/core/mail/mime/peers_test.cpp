// Messages built here meet real peers on loopback: an aiosmtpd sink (the
// envelope keeps Bcc, the data does not) and a private Dovecot (APPEND and
// FETCH keep every attachment byte).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <thread>

#include "core/mail/mime/contents.h"
#include "core/mail/mime/date.h"
#include "core/mail/mime/encode.h"
#include "core/mail/mime/parsed.h"
#include "core/mail/mime/writer.h"
#include "core/mail/mime/test_util.h"
#include "support/temp_dir.h"

namespace kelv::core::mail::mime {
namespace {

using kelv::test::TempDir;
using namespace kelv::test::mime;
namespace fs = std::filesystem;

// Sends messages built by build_outgoing_with_id through real servers on loopback and compares
// what comes back with what went in. One test speaks SMTP to a sink process and reads the files it
// wrote; the other appends to a Dovecot instance over IMAP and fetches the message again. Both use
// the same blocking connection class and the same awkward attachments, compared by hash. This
// function finds a port for Dovecot by binding to port 0, asking which port the kernel chose and
// closing the socket.
int free_port() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

// A blocking loopback connection with line and byte reads.
class Conn {
 public:
  // Tries up to 100 times with 100 ms pauses, about ten seconds, since a server may still be
  // starting. Each try takes a new socket. If none connects, fd_ stays -1 and ok() is false.
  explicit Conn(int port) {
    for (int i = 0; i < 100 && fd_ < 0; ++i) {
      int s = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<std::uint16_t>(port));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        fd_ = s;
        // A peer that stays silent for ten seconds makes the read fail, so a test ends with a
        // failed check instead of hanging.
        timeval tv{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      } else {
        ::close(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
  }
  ~Conn() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  // write may take just part of the data, so the loop goes on with the rest. An error ends it
  // silently; the caller notices through the missing reply.
  void send(std::string_view d) {
    while (!d.empty()) {
      auto n = ::write(fd_, d.data(), d.size());
      if (n <= 0) return;
      d.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  std::string line() {
    while (buf_.find("\r\n") == std::string::npos && fill()) {
    }
    auto e = buf_.find("\r\n");
    // The peer closed or timed out in the middle of a line: hand out what is left and empty the
    // buffer.
    if (e == std::string::npos) return std::exchange(buf_, {});
    auto l = buf_.substr(0, e);
    buf_.erase(0, e + 2);
    return l;
  }
  // Takes from the buffer first, because reading a line may already have pulled in bytes beyond
  // it. The result is shorter than n if the connection ends early.
  std::string bytes(std::size_t n) {
    while (buf_.size() < n && fill()) {
    }
    auto out = buf_.substr(0, n);
    buf_.erase(0, std::min(n, buf_.size()));
    return out;
  }
  // Reads lines until one starts with `tag`; gives it.
  std::string until(std::string_view tag) {
    for (int i = 0; i < 10000; ++i) {
      auto l = line();
      // An empty line with nothing buffered is taken as the end of the stream.
      if (l.starts_with(tag) || (l.empty() && buf_.empty())) return l;
    }
    return {};
  }

 private:
  // One read, appended to the buffer; false on close, error or timeout alike.
  bool fill() {
    char tmp[65536];
    auto n = ::read(fd_, tmp, sizeof tmp);
    if (n <= 0) return false;
    buf_.append(tmp, static_cast<std::size_t>(n));
    return true;
  }
  int fd_ = -1;
  std::string buf_;
};

// A hyphen after the code, as in "250-SIZE", announces more lines; "250 OK" is the last. The
// length test also ends the loop on the empty line of a closed connection.
std::string smtp_reply(Conn& c) {
  std::string l;
  do {
    l = c.line();
  } while (l.size() > 3 && l[3] == '-');
  return l;
}

NewEmail attachment_mail() {
  NewEmail m;
  m.to = {"To Person <to@example.com>"};
  m.cc = {"cc@example.com"};
  m.bcc = {"Secret <secret@example.net>", "second.secret@example.net"};
  m.subject = "Peer test – ünïcode";
  // A lone dot would end SMTP data if sent unescaped, and lines starting with a dot or "From " are
  // ones that mail software tends to alter.
  m.bodyText = "Line one\n.\n.. dots at line starts\nFrom here\n";
  return m;
}

std::vector<std::pair<std::string, std::string>> odd_files() {
  std::string all;
  // 16384 bytes. As 7 is odd, each run of 256 steps goes through all 256 byte values once, in a
  // scattered order.
  for (int i = 0; i < 256 * 64; ++i) all += static_cast<char>((i * 7) & 0xFF);
  // Line ends and NULs are what a text conversion on the way would damage. The explicit lengths
  // keep bytes after a NUL; the 12 of mixed.bin takes in the literal's closing NUL.
  return {{"bare-lf.txt", "one\ntwo\n\nthree"},
          {"lone-cr.txt", "one\rtwo\r\rthree\r"},
          {"nul.bin", std::string("\0a\0\0b\0", 6)},
          {"crlf.txt", "already\r\ncrlf\r\n.\r\n"},
          {"mixed.bin", std::string("a\r\nb\nc\rd\0e\xff", 12)},
          {"all-bytes.bin", all}};
}

TEST(Peers, SmtpSinkKeepsBccOnlyInTheEnvelope) {
  TempDir dir;
  auto out = dir / "out";
  fs::create_directories(out);
  // The sink prints its port, then serves until its input closes.
  std::string cmd = "/usr/bin/python3 " KELV_MIME_SMTP_SINK " " + out.string() + " < " + (dir / "fifo").string();
  // The fifo must exist before the shell starts, as the command redirects its input from it.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  FILE* sink = ::popen(cmd.c_str(), "r");
  ASSERT_TRUE(sink);
  // Opening a fifo for writing waits for a reader, so the sink has to be started first.
  FILE* keep = std::fopen((dir / "fifo").c_str(), "w");  // holds the sink's input open
  char portbuf[32] = {};
  // Waits for the sink to print its port.
  ASSERT_TRUE(std::fgets(portbuf, sizeof portbuf, sink));
  int port = std::atoi(portbuf);
  ASSERT_GT(port, 0);

  auto m = attachment_mail();
  for (const auto& [n, b] : odd_files()) {
    write_file(dir / n, b);
    m.attachments.push_back({n, "application/octet-stream", (dir / n).string()});
  }
  auto built = build_outgoing_with_id(make_account("sender@example.org", "Sender"), m, {});
  ASSERT_TRUE(built) << built.error().text();
  {
    Conn c(port);
    ASSERT_TRUE(c.ok());
    EXPECT_TRUE(smtp_reply(c).starts_with("220"));
    c.send("EHLO client.test\r\n");
    EXPECT_TRUE(smtp_reply(c).starts_with("250"));
    c.send("MAIL FROM:<" + *built->sender + ">\r\n");
    EXPECT_TRUE(smtp_reply(c).starts_with("250"));
    // The recipients include the Bcc addresses, which are named here and nowhere in the data.
    for (const auto& r : built->recipients) {
      c.send("RCPT TO:<" + r + ">\r\n");
      EXPECT_TRUE(smtp_reply(c).starts_with("250")) << r;
    }
    c.send("DATA\r\n");
    EXPECT_TRUE(smtp_reply(c).starts_with("354"));
    std::string data;
    // Dot stuffing: a line that starts with a dot gets a second one, which the receiver removes.
    // Without it the body's lone dot would end the message early.
    for (const auto& l : crlf_lines(built->bytes)) data += (l.starts_with(".") ? "." : "") + l + "\r\n";
    c.send(data + ".\r\n");
    EXPECT_TRUE(smtp_reply(c).starts_with("250"));
    c.send("QUIT\r\n");
    smtp_reply(c);
  }
  // Closing the fifo ends the sink's input and so lets it exit. pclose waits for that exit, so the
  // other order would hang.
  std::fclose(keep);
  ::pclose(sink);

  auto env = nlohmann::json::parse(read_file(out / "1.json"));
  EXPECT_EQ(env["from"], "sender@example.org");
  EXPECT_EQ(env["to"], nlohmann::json({"to@example.com", "cc@example.com", "secret@example.net",
                                       "second.secret@example.net"}));
  auto received = read_file(out / "1.eml");
  EXPECT_EQ(received.find("secret@example.net"), std::string::npos);
  EXPECT_EQ(received.find("Bcc"), std::string::npos);
  auto p = parse_message(received);
  ASSERT_TRUE(p);
  EXPECT_EQ((*p)->subject, m.subject);
  auto c = extract_contents(**p, true);
  auto files = odd_files();
  ASSERT_EQ(c.attachments.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(sha256_hex(*base64_decode(*c.attachments[i].contentBase64)), sha256_hex(files[i].second))
        << files[i].first;
}

// A private Dovecot: own config, folders, log and port; mail processes run
// as an unprivileged user the fixture creates.
class Dovecot {
 public:
  // Each early return leaves started_ false, which the test reports together with the log.
  explicit Dovecot(const fs::path& dir) : dir_(dir), conf_(dir / "dovecot.conf") {
    if (!::getpwnam(kUser)) {
      std::string add = std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") + kUser +
                        " >/dev/null 2>&1";
      // useradd also fails if the user has appeared in the meantime, so a second lookup decides.
      if (std::system(add.c_str()) != 0 && !::getpwnam(kUser)) return;
    }
    port_ = free_port();
    // The mail processes run as another user and must be able to pass through the temporary
    // directory to reach the home below it.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(dir / "home" / "user");
    write_file(dir / "passwd", "user:{PLAIN}secret::::::\n");
    std::string d = dir.string();
    // All paths lie under the given directory, which keeps the instance apart from an installed
    // one. A low first_valid_uid admits the system account, and port 0 turns the imaps listener
    // off.
    write_file(conf_,
               "base_dir = " + d + "/run\n"
               "state_dir = " + d + "/state\n"
               "log_path = " + d + "/dovecot.log\n"
               "protocols = imap\n"
               "listen = 127.0.0.1\n"
               "ssl = no\n"
               "disable_plaintext_auth = no\n"
               "auth_mechanisms = plain\n"
               "first_valid_uid = 1\n"
               "default_login_user = " + kUser + "\n"
               "default_internal_user = " + kUser + "\n"
               "mail_location = maildir:~/Maildir\n"
               "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN " + d + "/passwd\n}\n"
               "userdb {\n  driver = static\n  args = uid=" + kUser + " gid=" + kUser + " home=" + d + "/home/%u\n}\n"
               "service imap-login {\n  inet_listener imap {\n    address = 127.0.0.1\n    port = " +
                   std::to_string(port_) + "\n  }\n  inet_listener imaps {\n    port = 0\n  }\n}\n");
    // Done after the home is created, so that the mail user can make its Maildir there.
    std::string chown = std::string("chown -R ") + kUser + ":" + kUser + " " + (dir / "home").string();
    if (std::system(chown.c_str()) != 0) return;
    started_ = std::system(("dovecot -c " + conf_.string()).c_str()) == 0;
  }
  ~Dovecot() {
    // Stops the instance that belongs to this configuration file, and only if it was started.
    if (started_) (void)std::system(("doveadm -c " + conf_.string() + " stop >/dev/null 2>&1").c_str());
  }
  bool started() const { return started_; }
  int port() const { return port_; }
  std::string log() const { return read_file(dir_ / "dovecot.log"); }

 private:
  static constexpr const char* kUser = "kelvmime";
  fs::path dir_, conf_;
  int port_ = 0;
  bool started_ = false;
};

TEST(Peers, DovecotAppendAndFetchKeepAttachmentBytes) {
  TempDir dir;
  // Declared after the directory, so it is destroyed first: the server stops before its files are
  // removed.
  Dovecot dove(dir.path());
  ASSERT_TRUE(dove.started()) << dove.log();
  auto m = attachment_mail();
  for (const auto& [n, b] : odd_files()) {
    write_file(dir / n, b);
    m.attachments.push_back({n, "application/octet-stream", (dir / n).string()});
  }
  m.bodyHtml = "<p>html part</p>";
  auto built = build_outgoing_with_id(make_account("sender@example.org"), m, {});
  ASSERT_TRUE(built);

  Conn c(dove.port());
  ASSERT_TRUE(c.ok()) << dove.log();
  EXPECT_TRUE(c.line().starts_with("* OK"));
  c.send("a1 LOGIN user secret\r\n");
  ASSERT_TRUE(c.until("a1 ").starts_with("a1 OK")) << dove.log();
  // The literal announces its exact byte count, and the data may follow only after the server's
  // "+" line.
  c.send("a2 APPEND INBOX (\\Seen) {" + std::to_string(built->bytes.size()) + "}\r\n");
  ASSERT_TRUE(c.line().starts_with("+"));
  // The final CRLF ends the command and is not part of the stored message.
  c.send(built->bytes + "\r\n");
  ASSERT_TRUE(c.until("a2 ").starts_with("a2 OK")) << dove.log();
  c.send("a3 SELECT INBOX\r\n");
  ASSERT_TRUE(c.until("a3 ").starts_with("a3 OK"));
  c.send("a4 FETCH 1 (INTERNALDATE BODY.PEEK[])\r\n");
  // The first response line ends with the size of the literal in braces; the message bytes follow
  // directly.
  auto head = c.line();
  // The server's INTERNALDATE reads with our IMAP date parser.
  auto q1 = head.find('"'), q2 = head.find('"', q1 + 1);
  ASSERT_NE(q2, std::string::npos) << head;
  // The cut includes both quotes, as the date is written in IMAP.
  auto internal = parse_imap_date(head.substr(q1, q2 - q1 + 1));
  ASSERT_TRUE(internal) << head;
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // Five minutes of slack either way for the time between append and check.
  EXPECT_LE(std::llabs(internal->unix_seconds - now), 300);
  auto lb = head.rfind('{');
  ASSERT_NE(lb, std::string::npos) << head;
  // stoul stops at the closing brace, so the number needs no further trimming.
  auto size = std::stoul(head.substr(lb + 1));
  // Read by count, not by line, since the message has many line ends of its own.
  auto fetched = c.bytes(size);
  EXPECT_TRUE(c.until("a4 ").starts_with("a4 OK"));
  c.send("a5 LOGOUT\r\n");
  c.until("a5 ");

  // Byte for byte equality of the whole message; the parts are then parsed from the fetched copy.
  EXPECT_EQ(fetched, built->bytes);
  auto p = parse_message(fetched);
  ASSERT_TRUE(p);
  auto contents = extract_contents(**p, true);
  EXPECT_EQ(contents.html, "<p>html part</p>");
  auto files = odd_files();
  ASSERT_EQ(contents.attachments.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(contents.attachments[i].name, files[i].first);
    EXPECT_EQ(sha256_hex(*base64_decode(*contents.attachments[i].contentBase64)), sha256_hex(files[i].second))
        << files[i].first;
  }
}

}  // namespace
}  // namespace kelv::core::mail::mime
