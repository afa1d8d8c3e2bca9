#include "core/commands/mailbox/gone_folders.h"

#include <map>
#include <optional>
#include <set>

#include "core/commands/mailbox/folder_rows.h"
#include "core/log_targets.h"
#include "core/mail/imap/folders.h"
#include "core/mail/imap/protocol/token.h"
#include "shim/log.h"

namespace kelv::core::commands::mailbox {

namespace {

namespace asio = boost::asio;

// The folder's UIDVALIDITY as STATUS gives it; none when it gives none.
asio::awaitable<std::optional<std::uint32_t>> status_validity(mail::imap::ImapClient& session,
                                                             const std::string& folder,
                                                             std::chrono::milliseconds timeout) {
  auto st = co_await session.status(folder, "(UIDVALIDITY)", timeout);
  if (!st) co_return std::nullopt;
  for (const auto& [name, value] : st->items)
    if (name == "UIDVALIDITY" && value > 0 && value <= 0xffffffffu) co_return static_cast<std::uint32_t>(value);
  co_return std::nullopt;
}

}  // namespace

asio::awaitable<Result<GoneFolders>> follow_gone_folders(mail::imap::ImapClient& session, storage::CacheDb& db,
                                                         const std::string& account_id,
                                                         const std::vector<records::Folder>& listed,
                                                         std::chrono::milliseconds timeout) {
  auto log = log::get(log_targets::kImap);
  GoneFolders out;
  // 1. A list that names no INBOX was cut short: every server has one.
  std::set<std::string> on_server;
  bool inbox = false;
  for (const auto& f : listed) {
    on_server.insert(f.name);
    inbox = inbox || mail::imap::ascii_iequals(f.name, "INBOX");
  }
  if (!inbox) co_return out;
  // 2. The cached folders the list lacks, with the UIDVALIDITY their rows
  // were stored under.
  auto cached = cached_folders(db, account_id);
  if (!cached) co_return fail(std::move(cached.error()));
  std::map<std::string, std::uint32_t> gone;
  for (const auto& name : *cached)
    if (!on_server.contains(name))
      if (auto v = folder_number_get(db, folder_uidvalidity_key(account_id, name)); v != 0 && v <= 0xffffffffu)
        gone.emplace(name, static_cast<std::uint32_t>(v));
  if (gone.empty()) co_return out;
  // 3. What could be their new names: listed folders the cache knows
  // nothing of, each with its UIDVALIDITY.
  const std::set<std::string> known(cached->begin(), cached->end());
  std::multimap<std::uint32_t, std::string> fresh;
  std::size_t asked = 0;
  for (const auto& f : listed) {
    if (!f.selectable || known.contains(f.name)) continue;
    if (folder_number_get(db, folder_uidvalidity_key(account_id, f.name)) != 0) continue;
    if (asked++ == kRenameCandidates) {
      log->info("dossiers absents : plus de {} dossiers nouveaux, renommages non recherchés au-delà", kRenameCandidates);
      break;
    }
    if (auto v = co_await status_validity(session, f.name, timeout)) fresh.emplace(*v, f.name);
    if (session.broken()) {
      log->warn("dossiers absents : session perdue, rien n'est retiré cette fois");
      co_return out;
    }
  }
  std::multiset<std::uint32_t> gone_validities;
  for (const auto& [name, v] : gone) gone_validities.insert(v);
  // 4. Each gone folder looked for under its own name; then renamed when
  // one fresh folder alone shares its UIDVALIDITY (and no other gone
  // folder does), else dropped.
  for (const auto& [name, validity] : gone) {
    const bool still_listed = co_await mail::imap::folder_still_listed(session, name, timeout);
    if (session.broken()) {
      log->warn("dossiers absents : session perdue, {} n'est pas retiré cette fois", name);
      co_return out;
    }
    if (still_listed) continue;
    if (fresh.count(validity) == 1 && gone_validities.count(validity) == 1) {
      const std::string& to = fresh.find(validity)->second;
      auto moved = folder_rows_rename(db, account_id, name, to);
      if (moved) {
        log->info("dossier {} renommé en {} sur le serveur : {} message(s) gardés", name, to, *moved);
        ++out.renamed;
        continue;
      }
      log->warn("lignes de {} non reprises sous {} : {}", name, to, moved.error().text());
    }
    auto dropped = folder_rows_drop(db, account_id, name);
    if (!dropped) co_return fail(std::move(dropped.error()));
    log->info("dossier {} absent du serveur : {} message(s) retirés du cache", name, *dropped);
    ++out.dropped;
  }
  co_return out;
}

}  // namespace kelv::core::commands::mailbox
