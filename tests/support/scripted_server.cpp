/*
 * Serves a list of steps to one TCP client from a background thread and records what that client
 * sends. The constructor listens before it starts the thread, so a client may connect as soon as
 * it returns. run() plays the steps through play() and then settles the meetings that were not
 * reached. The test reads received() and failure() under the mutex the thread writes them with;
 * they are final once join() has returned.
 */
#include "support/scripted_server.h"

#include <poll.h>

#include <istream>
#include <optional>

#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include "core/net/tls_stream.h"

namespace kelv::test {

namespace asio = boost::asio;
using asio::ip::tcp;

// Port 0 lets the system pick a free port, read back into port_ before the thread starts. thread_
// is the last member, so all that run() uses is already constructed.
ScriptedServer::ScriptedServer(std::vector<ScriptStep> script)
    : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)), script_(std::move(script)) {
  port_ = acceptor_.local_endpoint().port();
  thread_ = std::thread([this] { run(); });
}

ScriptedServer::~ScriptedServer() {
  boost::system::error_code ec;
  acceptor_.close(ec);
  join();
}

void ScriptedServer::join() {
  if (thread_.joinable()) thread_.join();
}

std::vector<std::string> ScriptedServer::received() {
  std::lock_guard lock(mutex_);
  return received_;
}

std::string ScriptedServer::failure() {
  std::lock_guard lock(mutex_);
  return failure_;
}

// With two servers, the first lowers left_ to 1 and sleeps; the second lowers it to 0, wakes the
// first and passes its own wait at once.
void ScriptMeeting::arrive_and_wait() {
  std::unique_lock lock(mutex_);
  if (--left_ <= 0) cv_.notify_all();
  cv_.wait(lock, [&] { return left_ <= 0; });
}

void ScriptMeeting::arrive() {
  std::lock_guard lock(mutex_);
  if (--left_ <= 0) cv_.notify_all();
}

void ScriptedServer::run() {
  std::vector<bool> met(script_.size(), false);
  play(met);
  // The meetings of the rest of the script are not waited for by the others.
  for (std::size_t i = 0; i < script_.size(); ++i)
    if (script_[i].kind == ScriptStep::Kind::Meet && !met[i]) script_[i].meeting->arrive();
}

void ScriptedServer::play(std::vector<bool>& met) {
  boost::system::error_code ec;
  tcp::socket sock(io_);
  acceptor_.accept(sock, ec);
  if (ec) return;
  asio::streambuf in;
  std::string tag = "*";
  auto fail = [&](std::string why) {
    std::lock_guard lock(mutex_);
    if (failure_.empty()) failure_ = std::move(why);
  };
  // read_until may take in more than one line; the surplus stays in `in` for the next read and for
  // Quiet. The line is recorded before the caller checks it, so a mismatch shows in received()
  // too.
  auto read_line = [&]() -> std::optional<std::string> {
    asio::read_until(sock, in, "\r\n", ec);
    if (ec) return std::nullopt;
    std::istream is(&in);
    std::string line;
    std::getline(is, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::lock_guard lock(mutex_);
    received_.push_back(line);
    return line;
  };
  for (std::size_t at = 0; at < script_.size(); ++at) {
    const auto& step = script_[at];
    switch (step.kind) {
      case ScriptStep::Kind::Send: {
        std::string out = step.text;
        for (auto p = out.find("{tag}"); p != std::string::npos; p = out.find("{tag}"))
          out.replace(p, 5, tag);
        asio::write(sock, asio::buffer(out), ec);
        if (ec) return fail("write failed");
        break;
      }
      case ScriptStep::Kind::Expect: {
        auto line = read_line();
        if (!line) return fail("connection ended before: " + step.text);
        // "a1 NOOP" gives tag "a1" and rest "NOOP"; a line without a space is all tag, with an
        // empty rest.
        auto sp = line->find(' ');
        tag = line->substr(0, sp);
        std::string rest = sp == std::string::npos ? "" : line->substr(sp + 1);
        if (!rest.starts_with(step.text)) return fail("expected " + step.text + ", got " + rest);
        break;
      }
      case ScriptStep::Kind::ExpectRaw: {
        auto line = read_line();
        if (!line) return fail("connection ended before raw: " + step.text);
        if (!line->starts_with(step.text)) return fail("expected raw " + step.text + ", got " + *line);
        break;
      }
      case ScriptStep::Kind::Flood:
      case ScriptStep::Kind::SendRepeated: {
        const bool numbered = step.kind == ScriptStep::Kind::Flood;
        std::string batch;
        for (std::uint64_t i = 1; i <= step.count; ++i) {
          std::string one = step.text;
          if (numbered)
            for (auto p = one.find("{n}"); p != std::string::npos; p = one.find("{n}")) one.replace(p, 3, std::to_string(i));
          batch += one;
          // A batch goes out at 64 KiB or with the last copy; without the second test a short tail
          // would stay unsent.
          if (batch.size() >= 64 * 1024 || i == step.count) {
            asio::write(sock, asio::buffer(batch), ec);
            if (ec) return numbered ? fail("write failed") : void();
            batch.clear();
          }
        }
        break;
      }
      case ScriptStep::Kind::Sleep: std::this_thread::sleep_for(step.pause); break;
      case ScriptStep::Kind::Quiet: {
        // Bytes already buffered in `in` would not wake poll, so they are checked first. poll
        // returns 0 only when the pause passes with nothing to read and no hang-up.
        pollfd p{sock.native_handle(), POLLIN, 0};
        if (in.size() > 0 || ::poll(&p, 1, static_cast<int>(step.pause.count())) != 0)
          return fail("the client sent more before its reply");
        break;
      }
      case ScriptStep::Kind::Close: sock.close(ec); return;
      case ScriptStep::Kind::Meet:
        // Marked before the wait, so run() does not arrive a second time and lower left_ twice for
        // one server.
        met[at] = true;
        step.meeting->arrive_and_wait();
        break;
    }
  }
  // Hold the connection until the client closes it.
  char c;
  sock.read_some(asio::buffer(&c, 1), ec);
}

boost::asio::awaitable<core::mail::imap::ImapClient> plain_imap_client(std::uint16_t port,
                                                                       core::mail::imap::ClientLimits limits) {
  using namespace std::chrono_literals;
  auto s = co_await core::net::tcp_connect("127.0.0.1", port, 2s);
  if (!s) throw std::runtime_error(s.error().text());
  core::mail::imap::ImapClient c(core::net::MailStream(std::move(*s)), limits);
  auto g = co_await c.read_greeting(2s);
  if (!g) throw std::runtime_error(g.error().text());
  co_return c;
}

}  // namespace kelv::test
