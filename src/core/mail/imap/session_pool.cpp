// g++ 12 reports asio's coroutine frame allocator as mismatched once frames
// are inlined; a known false positive of that compiler with coroutines.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "core/mail/imap/session_pool.h"

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "shim/clock.h"

namespace kelv::core::mail::imap {

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

constexpr auto kCheck = 10s;
constexpr auto kLogout = 5s;

struct Waiting {
  ImapClient client;
  std::chrono::steady_clock::time_point since;
};

// The sessions waiting, by account and secret. The secret enters the key
// only as a hash held in memory: a changed password never reuses a session
// signed in with the old one.
struct Pool {
  std::mutex mutex;
  std::map<std::string, std::deque<Waiting>, std::less<>> waiting;
};
Pool& pool() {
  static Pool p;
  return p;
}

std::string key_of(const ImapTarget& t, const SessionCredential& c) {
  const std::string& secret = std::visit([](const auto& v) -> const std::string& { return v.text; }, c.value);
  return t.user + "\n" + t.host + "\n" + std::to_string(t.port) + "\n" + t.security + "\n" +
         t.pinned_cert_sha256.value_or("") + "\n" + std::to_string(c.value.index()) + "\n" +
         std::to_string(std::hash<std::string>{}(secret));
}

// The sessions of every account that waited too long, taken out.
std::vector<ImapClient> take_expired(Pool& p, std::chrono::steady_clock::time_point now) {
  std::vector<ImapClient> out;
  for (auto it = p.waiting.begin(); it != p.waiting.end();) {
    auto& q = it->second;
    while (!q.empty() && now - q.front().since > kSessionWaitLimit) {
      out.push_back(std::move(q.front().client));
      q.pop_front();
    }
    it = q.empty() ? p.waiting.erase(it) : std::next(it);
  }
  return out;
}

asio::awaitable<void> log_out(std::vector<ImapClient> clients) {
  for (auto& c : clients)
    if (!c.broken()) (void)co_await c.logout(kLogout);
}

}  // namespace

asio::awaitable<Result<ImapClient>> take_session(ImapTarget target, SessionCredential credential,
                                                 SessionReuse reuse) {
  const std::string key = key_of(target, credential);
  while (reuse == SessionReuse::Waiting) {
    std::optional<ImapClient> found;
    std::vector<ImapClient> expired;
    {
      auto& p = pool();
      std::lock_guard lock(p.mutex);
      expired = take_expired(p, shim::clock().now());
      if (auto it = p.waiting.find(key); it != p.waiting.end() && !it->second.empty()) {
        // The most recent first: the least likely to have been dropped.
        found.emplace(std::move(it->second.back().client));
        it->second.pop_back();
      }
    }
    co_await log_out(std::move(expired));
    if (!found) break;
    // Still signed in? A server may have closed it meanwhile.
    auto alive = co_await found->execute("NOOP", kCheck);
    if (alive && alive->status.status == Status::Ok && !found->broken()) {
      found->unsolicited().clear();
      co_return std::move(*found);
    }
  }
  auto opened = co_await connect_imap(std::move(target), credential);
  if (!opened) {
    // Closed without a LOGOUT: a silent peer would only delay the error.
    auto& p = pool();
    std::lock_guard lock(p.mutex);
    p.waiting.erase(key);
  }
  co_return opened;
}

asio::awaitable<void> give_back_session(ImapTarget target, SessionCredential credential, ImapClient client) {
  if (client.broken()) co_return;
  // The next taker starts from no folder selected (it may ENABLE, which
  // only that state allows). A session that selected nothing answers BAD,
  // which leaves it as good.
  if (client.capabilities().empty()) (void)co_await client.capability(kCheck);
  if (!client.has_capability("UNSELECT")) {
    (void)co_await client.logout(kLogout);
    co_return;
  }
  auto closed = co_await client.execute("UNSELECT", kCheck);
  if (!closed || client.broken() || closed->status.status == Status::No || closed->status.status == Status::Bye) {
    if (!client.broken()) (void)co_await client.logout(kLogout);
    co_return;
  }
  std::vector<ImapClient> out;
  {
    auto& p = pool();
    std::lock_guard lock(p.mutex);
    out = take_expired(p, shim::clock().now());
    auto& q = p.waiting[key_of(target, credential)];
    if (q.size() < kSessionsWaitingPerAccount) {
      client.unsolicited().clear();
      q.push_back(Waiting{std::move(client), shim::clock().now()});
    } else {
      out.push_back(std::move(client));
    }
  }
  co_await log_out(std::move(out));
}

asio::awaitable<void> close_waiting_sessions() {
  std::vector<ImapClient> out;
  {
    auto& p = pool();
    std::lock_guard lock(p.mutex);
    for (auto& [key, q] : p.waiting)
      for (auto& w : q) out.push_back(std::move(w.client));
    p.waiting.clear();
  }
  co_await log_out(std::move(out));
}

}  // namespace kelv::core::mail::imap
