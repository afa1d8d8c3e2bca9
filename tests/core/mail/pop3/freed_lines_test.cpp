// The POP3 sign-in against a real server (Dovecot, a process of its own):
// no buffer this process frees during the sign-in still holds the password
// line, nor, on the way from the keyring to the sign-in, the password
// itself. Every delete of the test program is looked at while the sign-in
// runs: a buffer that carried the secret must have been cleared before it
// went back to the allocator.
#include <gtest/gtest.h>
#include <malloc.h>
#include <string.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "core/keyring/keyring.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/mail/pop3/connect.h"
#include "core/mail/pop3/session.h"
#include "core/net/tls_stream.h"
#include "core/oauth/session_credentials.h"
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

// The password read from the keyring (the in-memory store stands in for
// the desktop's, whose copies are its own) and carried to the sign-in:
// every string of ours that held it on the way, the credential passed by
// value from call to call included, is cleared before it is freed. A short
// password lives inside its strings, a long one in a buffer of its own.
TEST(Pop3FreedLines, NoBufferFreedOnTheWayFromTheKeyringHoldsThePassword) {
#ifndef KELV_LOOKS_AT_FREED_MEMORY
  GTEST_SKIP() << "the sanitizers own the allocator";
#else
  keyring::set_keyring_backend(std::make_shared<keyring::MemorySecretBackend>());
  records::Account account;
  account.id = "keyring-path";
  account.authMethod = records::AuthMethod::Password;
  for (const std::string& password : {std::string("sh0rt-pw"), std::string("a-long-pass-phrase-of-forty-letters-0123")}) {
    SCOPED_TRACE(password);
    // A server of its own each: its user file is read at the first sign-in.
    std::string why;
    auto server = DovecotServer::start(why, {}, true);
    if (!server) GTEST_SKIP() << why;
    server->set_password(password);
    ASSERT_TRUE(keyring::secret_set(account.id, password));
    // What is looked for is the password less its first character: a short
    // text moved elsewhere keeps its characters in the old place but the
    // first, which becomes the end mark.
    const std::string_view looked_for = std::string_view(password).substr(1);
    ASSERT_LT(looked_for.size(), sizeof marker);
    memcpy(marker, looked_for.data(), looked_for.size());
    marker_size = looked_for.size();
    found = 0;
    watching = true;
    auto r = shim::block_on([&]() -> asio::awaitable<Result<void>> {
      auto credential = co_await oauth::session_credentials(account);
      if (!credential) co_return fail(credential.error());
      auto socket = co_await net::tcp_connect("127.0.0.1", server->pop3_port(), 5s);
      if (!socket) co_return fail(socket.error());
      Pop3Session s(net::MailStream(std::move(*socket)));
      if (auto g = co_await pop3_read_greeting(s); !g) co_return g;
      co_return co_await pop3_sign_in(s, DovecotServer::user, *credential);
    });
    watching = false;
    ASSERT_TRUE(r.has_value());
    ASSERT_TRUE(*r) << r->error().text();
    EXPECT_EQ(found.load(), 0) << "freed buffers that still held the password";
  }
  keyring::set_keyring_backend(nullptr);
#endif
}

}  // namespace
}  // namespace kelv::core::mail::pop3
