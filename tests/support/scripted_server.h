// A scripted IMAP peer on 127.0.0.1 for what a real server will not do:
// garbled or unsolicited responses, silence, huge literal announcements,
// injected bytes after STARTTLS. It accepts one connection and plays its
// script on its own thread; "{tag}" in a reply stands for the tag of the
// last command line received. Several servers can meet at a point of their
// scripts (ScriptMeeting), for clients that must be answered together.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "core/mail/imap/protocol/client.h"

namespace kelv::test {

// A point several scripted servers reach together: each waits there until
// every one of them has reached it or ended its script (a client that
// closed its connection), so that what comes after it (a completion, say)
// is sent only once every server has sent what comes before.
class ScriptMeeting {
 public:
  explicit ScriptMeeting(int servers) : left_(servers) {}
  void arrive_and_wait();
  // Arrives without waiting (a server whose script ended before it).
  void arrive();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int left_;
};

struct ScriptStep {
  enum class Kind { Send, Expect, ExpectRaw, Sleep, Quiet, Close, Flood, SendRepeated, Meet } kind;
  std::string text;  // bytes to send, or the start of the expected command (after the tag)
  std::chrono::milliseconds pause{0};
  std::uint64_t count = 0;
  std::shared_ptr<ScriptMeeting> meeting = nullptr;

  static ScriptStep send(std::string t) { return {Kind::Send, std::move(t), {}}; }
  // Reads one command line and remembers its tag.
  static ScriptStep expect(std::string command_start) { return {Kind::Expect, std::move(command_start), {}}; }
  // Reads one line that has no tag (SASL answers, DONE, literal data).
  static ScriptStep expect_raw(std::string line_start) { return {Kind::ExpectRaw, std::move(line_start), {}}; }
  static ScriptStep sleep(std::chrono::milliseconds d) { return {Kind::Sleep, {}, d}; }
  // Nothing may arrive for `d`: fails when the client sent anything (a
  // command ahead of the reply it waits for, or its close) meanwhile.
  static ScriptStep quiet(std::chrono::milliseconds d) { return {Kind::Quiet, {}, d}; }
  static ScriptStep close() { return {Kind::Close, {}, {}}; }
  // Sends `text` `count` times, "{n}" standing for 1, 2, ... in each copy;
  // written in small batches, so the peer's own memory stays flat.
  static ScriptStep flood(std::string t, std::uint64_t count) { return {Kind::Flood, std::move(t), {}, count}; }
  // Sends `chunk` `times` times without holding the whole in memory; a
  // write the client refuses (it closed) ends the script quietly.
  static ScriptStep send_repeated(std::string chunk, std::size_t times) {
    return {Kind::SendRepeated, std::move(chunk), {}, times};
  }
  static ScriptStep meet(std::shared_ptr<ScriptMeeting> m) { return {Kind::Meet, {}, {}, 0, std::move(m)}; }
};

class ScriptedServer {
 public:
  explicit ScriptedServer(std::vector<ScriptStep> script);
  ~ScriptedServer();

  std::uint16_t port() const { return port_; }
  // Every line the client sent, in order.
  std::vector<std::string> received();
  // Empty when the script ran as written; otherwise what went wrong.
  std::string failure();
  void join();

 private:
  void run();
  void play(std::vector<bool>& met);

  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  std::vector<ScriptStep> script_;
  std::mutex mutex_;
  std::vector<std::string> received_;
  std::string failure_;
  std::thread thread_;
};

// A client on plain TCP to `port` that has read the greeting; throws when
// either fails (the test's task then ends with that text).
boost::asio::awaitable<core::mail::imap::ImapClient> plain_imap_client(std::uint16_t port,
                                                                       core::mail::imap::ClientLimits limits = {});

}  // namespace kelv::test
