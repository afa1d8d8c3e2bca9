/*
 * Holds four independent helpers that keep no state of their own: the caller owns the strings, map
 * and vectors they change and passes the same ones again on the next call.
 */
#include "core/startup/core_utils.h"

#include <array>
#include <utility>

namespace kelv::core::startup {

bool maybe_start_bounce_scan(storage::CacheDb& db, const records::Account& account, std::size_t new_messages,
                             std::int64_t now_seconds, const std::function<void()>& start_scan) {
  // The tests that need no database come first, so most calls that cannot lead to a scan never
  // take the lock.
  if (new_messages == 0) return false;
  if (account.protocol != records::IncomingProtocol::Imap) return false;
  if (account.authMethod == records::AuthMethod::Oauth && account.provider == "google") return false;
  bool recent = false;
  {
    auto g = db.lock();
    auto st = g->prepare("SELECT account_id, created_at FROM newsletter_jobs ORDER BY created_at DESC LIMIT 20");
    if (!st) return false;
    while (true) {
      auto row = st->step();
      if (!row) return false;
      if (!*row) break;
      auto id = st->text(0);
      auto created = st->int64(1);
      if (!id || !created) return false;
      // 1209600 is 14 × 86400 seconds, and a job exactly that old no longer counts. The 20-row
      // limit applies across all accounts, before this test.
      if (*id == account.id && *created > now_seconds - 1209600) {
        recent = true;
        break;
      }
    }
  }
  if (!recent) return false;
  // Runs after the block above has released the database lock. An empty callback still yields
  // true.
  if (start_scan) start_scan();
  return true;
}

CoreError local_numbering_exhausted(std::uint8_t lang) {
  switch (lang) {
    case 1: return CoreError::message("local numbering exhausted");
    case 2: return CoreError::message("lokale Nummerierung erschöpft");
    default: return CoreError::message("numérotation locale épuisée");
  }
}

void currency_word(std::string& word, std::string& out) {
  if (word.empty()) return;
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kCodes = {{
      {"eur", "euros"}, {"usd", "dollars"}, {"gbp", "livres"}, {"jpy", "yens"}, {"chf", "francs"}}};
  std::string lower = word;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  bool replaced = false;
  for (const auto& [code, text] : kCodes) {
    // Only a whole word matches: "EUR" becomes "euros", while "euro" is appended unchanged.
    if (lower == code) {
      out += text;
      replaced = true;
      break;
    }
  }
  if (!replaced) out += word;
  word.clear();
}

std::uint32_t thread_node_id(std::unordered_map<std::string, std::uint32_t>& map, std::vector<std::string>& ids,
                             std::vector<std::uint32_t>& parents, std::string id) {
  if (auto it = map.find(id); it != map.end()) return it->second;
  // The number is the index in both `ids` and `parents`, so the two must grow together. The third
  // new identifier gets 2, with parents[2] = 2.
  auto n = static_cast<std::uint32_t>(parents.size());
  ids.push_back(id);
  parents.push_back(n);
  map.emplace(std::move(id), n);
  return n;
}

}  // namespace kelv::core::startup
