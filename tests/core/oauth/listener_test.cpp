// The redirect listener over real loopback sockets.
#include <gtest/gtest.h>

#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "core/oauth/listener.h"
#include "core/lang/ui_lang.h"
#include "shim/runtime.h"

namespace kelv::core::oauth {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// Sends `request` to 127.0.0.1 (or ::1) and returns the whole answer.
std::string ask(std::uint16_t port, const std::string& request, bool v6 = false) {
  asio::io_context io;
  tcp::socket s(io);
  boost::system::error_code ec;
  s.connect(tcp::endpoint(v6 ? asio::ip::make_address("::1") : asio::ip::make_address("127.0.0.1"), port), ec);
  // A failed connect comes back as text, so it shows up in the comparison of answers instead of
  // throwing inside the client thread, which would end the program.
  if (ec) return "connect: " + ec.message();
  asio::write(s, asio::buffer(request), ec);
  std::string answer;
  // Reads until the listener closes the connection; the end of file lands in ec and is expected.
  // An answer after which the socket stayed open would block here.
  asio::read(s, asio::dynamic_buffer(answer), ec);
  return answer;
}

struct Served {
  std::thread client;
  Result<CallbackQuery> query = fail(CoreError::message("not run"));
};

// The pages are compared in English, the interface language of these tests.
class LoopbackListener : public ::testing::Test {
 protected:
  // The language is shared by the whole process, so TearDown sets it back to 0 for the tests that
  // follow.
  void SetUp() override { lang::set_ui_lang(1); }
  void TearDown() override { lang::set_ui_lang(0); }
};

TEST_F(LoopbackListener, AnswersStrangersWith404AndReturnsTheRightRedirect) {
  auto listener = shim::block_on([]() { return open_loopback_listener("127.0.0.1"); });
  // The outer value says whether the task ran, the inner one whether the listener opened; both
  // must hold before the double dereference below.
  ASSERT_TRUE(listener && *listener);
  auto l = std::move(**listener);
  ASSERT_EQ(l.acceptors.size(), 1u);
  const auto port = l.port;
  std::vector<std::string> answers;
  // Each ask waits for its whole answer before the next request goes out, so the answers keep the
  // order of the requests. The four strangers are another path without a query, a wrong state, a
  // right state without code or error, and a request line without a target.
  std::thread client([&] {
    answers.push_back(ask(port, "GET /favicon.ico HTTP/1.1\r\n\r\n"));
    answers.push_back(ask(port, "GET /?state=OTHER&code=C HTTP/1.1\r\n\r\n"));
    answers.push_back(ask(port, "GET /?state=S HTTP/1.1\r\n\r\n"));
    answers.push_back(ask(port, "GET\r\n\r\n"));
    answers.push_back(ask(port, "GET /callback?state=S&code=the+code HTTP/1.1\r\n\r\n"));
  });
  auto q = shim::block_on([&]() { return wait_for_redirect(l, "S"); });
  // Join before looking at the answers: the client thread writes them without a lock. It must also
  // come before any ASSERT, since an early return would destroy a running thread and end the
  // program.
  client.join();
  ASSERT_TRUE(q && *q);
  EXPECT_EQ((*q)->at("code"), "the code");
  ASSERT_EQ(answers.size(), 5u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(answers[i], not_found_answer()) << i;
  EXPECT_EQ(answers[4], callback_answer(false, 1));
}

TEST_F(LoopbackListener, ADeniedRedirectGetsTheDeniedPage) {
  auto listener = shim::block_on([]() { return open_loopback_listener("127.0.0.1"); });
  ASSERT_TRUE(listener && *listener);
  auto l = std::move(**listener);
  std::string answer;
  std::thread client([&, port = l.port] { answer = ask(port, "GET /?state=S&error=access_denied HTTP/1.1\r\n\r\n"); });
  // A refusal with the right state ends the wait as well. The query is handed back as a success,
  // and reading its error is left to the caller.
  auto q = shim::block_on([&]() { return wait_for_redirect(l, "S"); });
  client.join();
  ASSERT_TRUE(q && *q);
  EXPECT_EQ((*q)->at("error"), "access_denied");
  EXPECT_NE(answer.find("Authorization denied"), std::string::npos);
}

TEST_F(LoopbackListener, ASilentClientIsDroppedAfterItsReadLimit) {
  auto listener = shim::block_on([]() { return open_loopback_listener("127.0.0.1"); });
  ASSERT_TRUE(listener && *listener);
  auto l = std::move(**listener);
  std::string answer;
  std::thread client([&, port = l.port] {
    asio::io_context io;
    // This socket lives until the end of the lambda, so it stays open while the second request is
    // made. If it closed earlier, the listener would see an end of file rather than silence.
    tcp::socket silent(io);
    silent.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    // Stays silent; the redirect that follows must still get through.
    answer = ask(port, "GET /?state=S&code=C HTTP/1.1\r\n\r\n");
  });
  ListenerLimits limits;
  // Keeps the test short: the silent client may hold the listener for about 100 ms before the real
  // redirect gets its turn.
  limits.read_limit = std::chrono::milliseconds(100);
  auto q = shim::block_on([&]() { return wait_for_redirect(l, "S", limits); });
  client.join();
  ASSERT_TRUE(q && *q);
  EXPECT_EQ((*q)->at("code"), "C");
  EXPECT_EQ(answer, callback_answer(false, 1));
}

TEST_F(LoopbackListener, LocalhostServesBothLoopbackAddressesOnOnePort) {
  auto listener = shim::block_on([]() { return open_loopback_listener("localhost"); });
  ASSERT_TRUE(listener && *listener);
  auto l = std::move(**listener);
  // The skip comes before the client thread starts, so returning here leaves no thread to join.
  if (l.acceptors.size() == 1) GTEST_SKIP() << "no IPv6 loopback here: the IPv4 listener serves alone";
  std::string first;
  std::string second;
  std::thread client([&, port = l.port] {
    // The stranger comes over IPv6 and the redirect over IPv4, so a 404 on one address must leave
    // the wait running on both.
    first = ask(port, "GET /nothing HTTP/1.1\r\n\r\n", true);
    second = ask(port, "GET /?state=S&code=C HTTP/1.1\r\n\r\n", false);
  });
  auto q = shim::block_on([&]() { return wait_for_redirect(l, "S"); });
  client.join();
  ASSERT_TRUE(q && *q);
  EXPECT_EQ(first, not_found_answer());
  EXPECT_EQ(second, callback_answer(false, 1));
}

// The page is worded when the redirect arrives: a language chosen during the
// wait in the browser is the page's, whatever the sign-in started with.
TEST_F(LoopbackListener, ThePageSpeaksTheLanguageOfTheMomentItIsWritten) {
  lang::set_ui_lang(0);
  auto listener = shim::block_on([]() { return open_loopback_listener("127.0.0.1"); });
  ASSERT_TRUE(listener && *listener);
  auto l = std::move(**listener);
  std::string answer;
  std::thread client([&, port = l.port] {
    // Runs in the client thread before the request is sent, so the change surely precedes the
    // page, while the listener was opened with language 0.
    lang::set_ui_lang(2);
    answer = ask(port, "GET /?state=S&code=C HTTP/1.1\r\n\r\n");
  });
  auto q = shim::block_on([&]() { return wait_for_redirect(l, "S"); });
  client.join();
  ASSERT_TRUE(q && *q);
  EXPECT_EQ(answer, callback_answer(false, 2));
  EXPECT_NE(answer.find("<html lang=de>"), std::string::npos);
}

}  // namespace
}  // namespace kelv::core::oauth
