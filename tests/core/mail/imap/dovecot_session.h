// One signed-in session on a test server for the length of `body`, which
// is a coroutine taking the client; the session logs out afterwards. A
// connection or run failure fails the calling test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>

#include "core/mail/imap/protocol/connect.h"
#include "shim/runtime.h"

namespace kelv::test {

template <class F>
void with_imap_session(const core::mail::imap::ImapTarget& target, const core::mail::imap::SessionCredential& cred,
                       F body) {
  using namespace std::chrono_literals;
  auto r = shim::block_on([&]() -> boost::asio::awaitable<bool> {
    auto c = co_await core::mail::imap::connect_imap(target, cred);
    EXPECT_TRUE(c) << (c ? "" : c.error().text());
    if (!c) co_return false;
    co_await body(*c);
    (void)co_await c->logout(5s);
    co_return true;
  });
  ASSERT_TRUE(r.has_value()) << r.error().text();
}

}  // namespace kelv::test
