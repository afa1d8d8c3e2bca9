/*
 * Keeps one IMAP session in `client` and hands out pointers into it. The select and reopen paths
 * go through connected, which replaces a missing or broken session through connect. The folder
 * name is remembered, so a replacement session can select it again.
 */
#include "core/sync/offline_session.h"

#include <chrono>
#include <utility>

#include "core/mail/imap/folders.h"
#include "shim/fatal.h"

namespace kelv::core::sync {

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using mail::imap::ImapClient;

constexpr auto kSelect = 30s;
constexpr auto kLogout = 5s;

}  // namespace

ImapClient& PassSession::current() {
  if (!client) shim::fatal("boîte complète : aucune session ouverte");
  return *client;
}

asio::awaitable<Result<ImapClient*>> PassSession::connect() {
  // The old session goes first, so a failed connect leaves none, and `qresync` never describes an
  // earlier connection.
  client.reset();
  qresync = false;
  // (One co_await per statement: g++ 12 mishandles them inside a
  // conditional expression.)
  std::optional<Result<ImapClient>> opened;
  if (open) {
    auto r = co_await open();
    opened.emplace(std::move(r));
  } else {
    auto r = co_await mail::imap::connect_imap(target, credential);
    opened.emplace(std::move(r));
  }
  auto& c = *opened;
  if (!c) co_return fail(std::move(c.error()));
  if (c->capabilities().empty()) (void)co_await c->capability(kSelect);
  if (c->has_capability("QRESYNC")) {
    auto e = co_await c->enable("QRESYNC", kSelect);
    qresync = e && *e;
  }
  // The pointer aims into `client`: the next connect, reopen or log_out invalidates it.
  co_return &client.emplace(std::move(*c));
}

asio::awaitable<Result<ImapClient*>> PassSession::connected() {
  if (client && !client->broken()) co_return &*client;
  co_return co_await connect();
}

asio::awaitable<Result<ImapClient*>> PassSession::select(std::string folder) {
  // Stored before the SELECT, so reopen retries this folder even when selecting it failed.
  name = std::move(folder);
  refused = false;
  for (int attempt = 0;; ++attempt) {
    auto c = co_await connected();
    if (!c) co_return c;
    ImapClient& session = **c;
    auto s = co_await session.select(name, kSelect, session.has_capability("CONDSTORE"));
    if (s) {
      info = *s;
      co_return &session;
    }
    // Only a broken session earns a second try: attempt 0 loops and connected opens a new one,
    // attempt 1 returns its error. A NO on a live session returns at once.
    if (session.broken() && attempt == 0) continue;
    refused = s.error().kind == mail::imap::ImapError::Kind::No;
    co_return fail(mail::imap::imap_error_text(s.error()));
  }
}

asio::awaitable<bool> PassSession::still_listed(const std::string& folder) {
  auto c = co_await connected();
  if (!c) co_return true;
  co_return co_await mail::imap::folder_still_listed(**c, folder, kSelect);
}

asio::awaitable<void> PassSession::log_out() {
  if (!client || client->broken()) co_return;
  // Moved out first, so `client` is already empty while the LOGOUT is pending.
  auto c = std::move(*client);
  client.reset();
  (void)co_await c.logout(kLogout);
}

asio::awaitable<Result<ImapClient*>> PassSession::reopen() {
  client.reset();
  co_return co_await select(name);
}

asio::awaitable<Result<ImapClient*>> PassSession::usable_or_reopened() {
  if (client && !client->broken()) co_return &*client;
  co_return co_await reopen();
}

}  // namespace kelv::core::sync
