// The POP3 sign-in against a real server (Dovecot, a process of its own):
// no buffer this process frees during the sign-in still holds the password
// line. Every delete of the test program is looked at while the sign-in
// runs: a line that carried the password must have been cleared before it
// went back to the allocator.
#include <gtest/gtest.h>
#include <malloc.h>
#include <string.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "core/mail/imap/dovecot_fixture.h"
#include "core/mail/pop3/connect.h"
#include "core/mail/pop3/session.h"
#include "core/net/tls_stream.h"
#include "shim/runtime.h"

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace {

std::atomic<bool> watching{false};
std::atomic<int> found{0};
char marker[256];
std::size_t marker_size = 0;

void look_at(void* p) {
  if (!p || !watching.load(std::memory_order_relaxed)) return;
  const std::size_t n = malloc_usable_size(p);
  if (marker_size > 0 && n >= marker_size && memmem(p, n, marker, marker_size)) found.fetch_add(1);
}

}  // namespace

void operator delete(void* p) noexcept {
  look_at(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  look_at(p);
  std::free(p);
}
#define KELV_LOOKS_AT_FREED_MEMORY 1
#endif

namespace kelv::core::mail::pop3 {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::DovecotServer;

TEST(Pop3FreedLines, NoBufferFreedDuringTheSignInHoldsThePasswordLine) {
#ifndef KELV_LOOKS_AT_FREED_MEMORY
  GTEST_SKIP() << "the sanitizers own the allocator";
#else
  std::string why;
  auto server = DovecotServer::start(why, {}, true);
  if (!server) GTEST_SKIP() << why;
  const std::string line = std::string("PASS ") + DovecotServer::password;
  ASSERT_LT(line.size(), sizeof marker);
  memcpy(marker, line.data(), line.size());
  marker_size = line.size();
  const session::SessionCredential credential{session::SessionCredential::Password{DovecotServer::password}};
  found = 0;
  watching = true;
  auto r = shim::block_on([&]() -> asio::awaitable<Result<void>> {
    auto socket = co_await net::tcp_connect("127.0.0.1", server->pop3_port(), 5s);
    if (!socket) co_return fail(socket.error());
    Pop3Session s(net::MailStream(std::move(*socket)));
    if (auto g = co_await pop3_read_greeting(s); !g) co_return g;
    co_return co_await pop3_sign_in(s, DovecotServer::user, credential);
  });
  watching = false;
  ASSERT_TRUE(r.has_value());
  ASSERT_TRUE(*r) << r->error().text();
  EXPECT_EQ(found.load(), 0) << "freed buffers that still held the password line";
#endif
}

}  // namespace
}  // namespace kelv::core::mail::pop3
