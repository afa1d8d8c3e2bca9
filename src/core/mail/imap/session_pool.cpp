// g++ 12 reports asio's coroutine frame allocator as mismatched once frames
// are inlined; a known false positive of that compiler with coroutines.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "core/mail/imap/session_pool.h"

#include <deque>
#include <list>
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
  std::optional<SelectedFolder> kept;  // the folder it still has selected
};

// The sessions waiting, by account and secret. The secret enters the key
// only as a hash held in memory: a changed password never reuses a session
// signed in with the old one.
struct Pool {
  std::mutex mutex;
  std::map<std::string, std::list<Waiting>, std::less<>> waiting;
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

// A waiting session of `key`, the most recent first (the least likely to
// have been dropped); with `folder`, only one that still has it selected.
// The expired ones of every account come out in `expired`.
std::optional<Waiting> pop_waiting(const std::string& key, const std::string* folder, std::vector<ImapClient>& expired) {
  auto& p = pool();
  std::lock_guard lock(p.mutex);
  expired = take_expired(p, shim::clock().now());
  auto it = p.waiting.find(key);
  if (it == p.waiting.end()) return std::nullopt;
  auto& q = it->second;
  for (auto w = q.rbegin(); w != q.rend(); ++w) {
    if (folder && (!w->kept || w->kept->name != *folder)) continue;
    std::optional<Waiting> out(std::move(*w));
    q.erase(std::next(w).base());
    return out;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> code_number(const StatusText& s) {
  const auto space = s.code.find(' ');
  if (space == std::string::npos) return std::nullopt;
  std::uint64_t v = 0;
  std::size_t digits = 0;
  for (std::size_t i = space + 1; i < s.code.size() && s.code[i] >= '0' && s.code[i] <= '9'; ++i, ++digits) {
    v = v * 10 + static_cast<std::uint64_t>(s.code[i] - '0');
    if (v > 0xffffffffull) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

std::optional<std::uint32_t> status_number(const StatusData& d, std::string_view name) {
  for (const auto& [item, value] : d.items)
    if (item == name && value <= 0xffffffffull) return static_cast<std::uint32_t>(value);
  return std::nullopt;
}

}  // namespace

SelectedFolder selected_folder(std::string name, const MailboxInfo& info, ImapClient& client) {
  client.unsolicited().clear();
  return SelectedFolder{std::move(name), info.exists, info.uid_validity, client.dropped_unsolicited()};
}

bool follow_selected(SelectedFolder& folder, const std::deque<Untagged>& answers, std::size_t dropped_now) {
  if (dropped_now != folder.dropped) return false;
  for (const auto& u : answers) {
    if (const auto* n = std::get_if<NumberData>(&u)) {
      if (n->kind == NumberData::Kind::Exists) folder.exists = n->number;
      else if (n->kind == NumberData::Kind::Expunge) {
        // An EXPUNGE of a number the count does not reach: the count is wrong.
        if (n->number == 0 || n->number > folder.exists) return false;
        --folder.exists;
      }
    } else if (const auto* s = std::get_if<UntaggedStatus>(&u)) {
      if (s->status.code_name() == "UIDVALIDITY" && code_number(s->status) != folder.uid_validity) return false;
    } else if (!changes_mailbox(u)) {
      continue;
    } else if (std::holds_alternative<OtherData>(u)) {
      return false;  // VANISHED
    }
  }
  return true;
}

asio::awaitable<Result<ImapClient>> take_session(ImapTarget target, SessionCredential credential,
                                                 SessionReuse reuse) {
  const std::string key = key_of(target, credential);
  while (reuse == SessionReuse::Waiting) {
    std::vector<ImapClient> expired;
    auto found = pop_waiting(key, nullptr, expired);
    co_await log_out(std::move(expired));
    if (!found) break;
    // Still signed in? A server may have closed it meanwhile. One that kept
    // a folder selected closes it: the taker starts from none.
    auto alive = co_await found->client.execute(found->kept ? "UNSELECT" : "NOOP", kCheck);
    if (alive && alive->status.status == Status::Ok && !found->client.broken()) {
      found->client.unsolicited().clear();
      co_return std::move(found->client);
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

asio::awaitable<Result<FolderSession>> take_session_for(ImapTarget target, SessionCredential credential,
                                                        std::string folder, SessionReuse reuse,
                                                        FolderAddressing addressing, FolderCheck check) {
  const std::string key = key_of(target, credential);
  const bool by_uid = addressing == FolderAddressing::ByUid;
  while (reuse == SessionReuse::Waiting) {
    std::vector<ImapClient> expired;
    auto found = pop_waiting(key, &folder, expired);
    co_await log_out(std::move(expired));
    if (!found) break;
    // By sequence number, the NOOP checks the session and has the server
    // report what changed in the folder meanwhile. By UID the STATUS below
    // checks the session: a NOOP would have the server bring the session's
    // view of a large folder up to date for a count nobody reads.
    if (!by_uid) {
      auto alive = co_await found->client.execute("NOOP", kCheck);
      if (!alive || alive->status.status != Status::Ok || found->client.broken()) continue;
    }
    FolderSession out{std::move(found->client), std::move(found->kept)};
    if (!follow_selected(*out.selected, out.client.unsolicited(), out.client.dropped_unsolicited()))
      out.selected.reset();
    out.client.unsolicited().clear();
    if (by_uid && !out.selected) {
      auto alive = co_await out.client.execute("NOOP", kCheck);
      if (!alive || alive->status.status != Status::Ok || out.client.broken()) continue;
      out.client.unsolicited().clear();
    }
    // The folder the session has open may have been deleted and made again
    // under the same name, which a server need not tell the sessions that
    // have it open: its STATUS must show the same UIDVALIDITY, and, by
    // sequence number, the count the NOOP left. A taker that sends its own
    // STATUS compares them itself.
    if (out.selected && check == FolderCheck::ByPool) {
      auto status = co_await out.client.status(folder, "(UIDVALIDITY MESSAGES)", kCheck);
      if (out.client.broken()) continue;
      if (!status || status_number(*status, "UIDVALIDITY") != out.selected->uid_validity ||
          (!by_uid && status_number(*status, "MESSAGES") != out.selected->exists))
        out.selected.reset();
      else if (!follow_selected(*out.selected, out.client.unsolicited(), out.client.dropped_unsolicited()))
        out.selected.reset();
      out.client.unsolicited().clear();
    }
    co_return out;
  }
  auto any = co_await take_session(std::move(target), std::move(credential), reuse);
  if (!any) co_return fail(std::move(any.error()));
  co_return FolderSession{std::move(*any), std::nullopt};
}

asio::awaitable<void> give_back_session(ImapTarget target, SessionCredential credential, ImapClient client,
                                        std::optional<SelectedFolder> keep) {
  if (client.broken()) co_return;
  // The next taker starts from no folder selected (it may ENABLE, which
  // only that state allows), unless the folder is kept for a taker of the
  // same one. A session that selected nothing answers BAD, which leaves it
  // as good.
  if (client.capabilities().empty()) (void)co_await client.capability(kCheck);
  if (!client.has_capability("UNSELECT")) {
    (void)co_await client.logout(kLogout);
    co_return;
  }
  if (keep && !follow_selected(*keep, client.unsolicited(), client.dropped_unsolicited())) keep.reset();
  if (!keep) {
    auto closed = co_await client.execute("UNSELECT", kCheck);
    if (!closed || client.broken() || closed->status.status == Status::No || closed->status.status == Status::Bye) {
      if (!client.broken()) (void)co_await client.logout(kLogout);
      co_return;
    }
  }
  std::vector<ImapClient> out;
  {
    auto& p = pool();
    std::lock_guard lock(p.mutex);
    out = take_expired(p, shim::clock().now());
    auto& q = p.waiting[key_of(target, credential)];
    if (q.size() < kSessionsWaitingPerAccount) {
      client.unsolicited().clear();
      q.push_back(Waiting{std::move(client), shim::clock().now(), std::move(keep)});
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
