/*
 * Plays a mail server from a fixed script, on a thread of its own, for one client connection on
 * the loopback address. The steps run in order: an Expect step reads a command and remembers its
 * tag, and later Send steps put that tag into their answers. Received lines and the first failure
 * are shared with the test thread under a mutex. Call join() before reading them to see the
 * finished run.
 */
#include "core/mail/imap/scripted_server.h"

#include <istream>
#include <optional>

#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

namespace kelv::test {

namespace asio = boost::asio;
using asio::ip::tcp;

// Port 0 lets the system pick a free port, read back into port_. The thread starts last because
// run() uses the acceptor and the script.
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

void ScriptedServer::run() {
  boost::system::error_code ec;
  tcp::socket sock(io_);
  acceptor_.accept(sock, ec);
  if (ec) return;
  asio::streambuf in;
  // Until a command arrives, {tag} becomes "*", as in an untagged greeting.
  std::string tag = "*";
  auto fail = [&](std::string why) {
    std::lock_guard lock(mutex_);
    if (failure_.empty()) failure_ = std::move(why);
  };
  // One read may bring in several lines; the surplus stays in the buffer for the next call.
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
  for (const auto& step : script_) {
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
        auto sp = line->find(' ');
        tag = line->substr(0, sp);
        std::string rest = sp == std::string::npos ? "" : line->substr(sp + 1);
        // A prefix is enough, so a script may leave out arguments.
        if (!rest.starts_with(step.text)) return fail("expected " + step.text + ", got " + rest);
        break;
      }
      // Does not touch the tag, so a later Send still answers the earlier command.
      case ScriptStep::Kind::ExpectRaw: {
        auto line = read_line();
        if (!line) return fail("connection ended before raw: " + step.text);
        if (!line->starts_with(step.text)) return fail("expected raw " + step.text + ", got " + *line);
        break;
      }
      case ScriptStep::Kind::SendRepeated: {
        for (std::size_t i = 0; i < step.repeat; ++i) {
          asio::write(sock, asio::buffer(step.text), ec);
          // A client that hangs up during the repeats is not recorded as a failure.
          if (ec) return;
        }
        break;
      }
      case ScriptStep::Kind::Sleep: std::this_thread::sleep_for(step.pause); break;
      case ScriptStep::Kind::Close: sock.close(ec); return;
    }
  }
  // Hold the connection until the client closes it.
  char c;
  sock.read_some(asio::buffer(&c, 1), ec);
}

}  // namespace kelv::test
