/*
 * Brings a folder's cached rows in line with the server's flags, expunges and UIDVALIDITY. The
 * flag pass asks for what changed since the stored mod-sequence where it can, and otherwise sweeps
 * the flags of the cached UIDs chunk by chunk. UIDs and mod-sequences can be compared only under
 * one UIDVALIDITY, so the validity check has to come before the flag pass.
 */
#include "core/sync/folder_state.h"

#include "core/commands/mailbox/folder_rows.h"
#include "core/mail/imap/detail.h"
#include "base/text/header_text.h"
#include "core/storage/cache/folder_pages.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/db/settings.h"
#include "shim/log.h"

namespace kelv::core::sync {

namespace {

namespace asio = boost::asio;
namespace mb = commands::mailbox;
using namespace std::chrono_literals;

mb::ServerFlags server_flags(const mail::imap::FetchItem& it, std::uint32_t uid) {
  const auto [answered, forwarded] = mail::imap::answered_forwarded_flags(it);
  return {uid, it.has_flag("\\Seen"), it.has_flag("\\Flagged"), answered, forwarded,
          mail::imap::has_mdn_sent_flag(it)};
}

Result<std::uint64_t> apply(storage::CacheDb& db, const std::string& account_id, const std::string& folder,
                            const std::vector<mail::imap::FetchItem>& items) {
  std::vector<mb::ServerFlags> flags;
  flags.reserve(items.size());
  // A response without FLAGS is skipped: taken as an empty set, it would mark the message unread
  // and unflagged.
  for (const auto& it : items)
    if (it.uid && it.has_flags) flags.push_back(server_flags(it, *it.uid));
  return mb::folder_flags_apply(db, account_id, folder, flags);
}

}  // namespace

Result<std::uint64_t> drop_cached_among(storage::CacheDb& db, const std::string& account_id, const std::string& folder,
                                        std::span<const std::uint32_t> uids) {
  if (uids.empty()) return std::uint64_t{0};
  auto cached = storage::cached_uids(db, account_id, folder);
  if (!cached) return fail(std::move(cached.error()));
  std::vector<std::uint32_t> gone;
  // Erasing both tests and consumes the UID, so a duplicate counts once: with 5, 7 and 9 cached,
  // the input 7, 7, 8 gives only 7.
  for (auto uid : uids)
    if (cached->erase(uid)) gone.push_back(uid);
  // In runs of their own: each transaction holds the database only so long
  // that a write from the window goes in between.
  for (std::size_t at = 0; at < gone.size(); at += kDropChunk) {
    const std::span<const std::uint32_t> run(gone.data() + at, std::min(kDropChunk, gone.size() - at));
    // A failure here leaves the earlier runs deleted; a repeated call reads the cached UIDs afresh
    // and finds only the rest.
    if (auto d = storage::messages_delete_uids(db, account_id, folder, run); !d) return fail(std::move(d.error()));
  }
  return static_cast<std::uint64_t>(gone.size());
}

Result<bool> folder_validity_check(storage::CacheDb& db, const std::string& account_id, const std::string& folder,
                                   std::optional<std::uint32_t> validity, bool remember) {
  // Without a usable UIDVALIDITY nothing is proved about the cached rows, so they stay and the
  // remembered value is untouched.
  if (!validity || *validity == 0) return false;
  const auto key = mb::folder_uidvalidity_key(account_id, folder);
  const auto stored = mb::folder_number_get(db, key);
  bool dropped = false;
  // A stored 0 means nothing was remembered yet, which is no mismatch: the rows are kept.
  if (stored != 0 && stored != *validity) {
    auto d = mb::folder_rows_drop(db, account_id, folder);
    if (!d) return fail(std::move(d.error()));
    log::get("sync")->info("UIDVALIDITY de {} changée ({} → {}) : {} message(s) du cache retirés", folder, stored,
                           *validity, *d);
    dropped = true;
  }
  // After a drop the new value is written even when remember is false: with 7 stored and 9 from
  // the server, leaving 7 would make the next check drop the newly cached rows again. The drop
  // comes first, so a failed write repeats it rather than keeping rows of the old numbering.
  if (dropped || (remember && stored != *validity))
    if (auto s = storage::kv_setting_set(db, key, std::to_string(*validity)); !s) return fail(std::move(s.error()));
  return dropped;
}

asio::awaitable<Result<FlagPass>> follow_server_flags(mail::imap::ImapClient& client, storage::CacheDb& db,
                                                      const std::string& account_id, const std::string& folder,
                                                      const mail::imap::MailboxInfo& info, bool qresync,
                                                      std::chrono::milliseconds limit) {
  FlagPass pass;
  const auto key = mb::folder_modseq_key(account_id, folder);
  const std::uint64_t stored = mb::folder_number_get(db, key);
  const bool condstore = client.has_capability("CONDSTORE") && info.highest_modseq && *info.highest_modseq > 0;
  // With 150 on the server, a stored 120 fetches the changes since 120 and a stored 150 fetches
  // nothing. A stored 0 gives no starting point, and a stored 200 lies ahead of the server's
  // count, so both fall to the sweep.
  if (condstore && stored > 0 && stored <= *info.highest_modseq) {
    pass.by_modseq = true;
    if (stored < *info.highest_modseq) {
      auto changed = co_await client.changed_since(stored, qresync, limit);
      if (!changed) co_return fail(mail::imap::imap_error_text(changed.error()));
      auto n = apply(db, account_id, folder, changed->items);
      if (!n) co_return fail(std::move(n.error()));
      pass.changed = *n;
      if (!changed->vanished.empty()) {
        auto d = drop_cached_among(db, account_id, folder, changed->vanished);
        if (!d) co_return fail(std::move(d.error()));
        pass.vanished = *d;
      }
    }
    // The sweep doesn't set this: a server silently leaves missing UIDs out of a fetch, and that
    // silence isn't taken here as an expunge.
    pass.expunges_followed = qresync;
  } else {
    auto cached = storage::cached_uids(db, account_id, folder);
    if (!cached) co_return fail(std::move(cached.error()));
    std::vector<std::uint32_t> uids(cached->begin(), cached->end());
    // Each chunk is written before the next is fetched, so an error later on keeps the flags
    // already applied.
    for (std::size_t at = 0; at < uids.size(); at += kFlagSweepChunk) {
      const std::span<const std::uint32_t> chunk(uids.data() + at, std::min(kFlagSweepChunk, uids.size() - at));
      std::vector<mail::imap::FetchItem> items;
      auto r = co_await client.uid_fetch_each(
          chunk, "(UID FLAGS)",
          [&](mail::imap::FetchOutcome&& o) {
            if (o) items.push_back(std::move(*o));
          },
          limit);
      if (!r) co_return fail(mail::imap::imap_error_text(r.error()));
      auto n = apply(db, account_id, folder, items);
      if (!n) co_return fail(std::move(n.error()));
      pass.changed += *n;
    }
  }
  // Written only when it moved: a pass over folders with nothing new then
  // writes nothing (each write is a commit of its own).
  if (condstore && stored != *info.highest_modseq) {
    // This comes after the rows are stored: saved earlier, a failed pass would leave a mark beyond
    // changes that never reached the cache. The value is the one in info, so a change made during
    // the pass is asked for again next time.
    if (auto s = storage::kv_setting_set(db, key, std::to_string(*info.highest_modseq)); !s)
      co_return fail(std::move(s.error()));
  }
  co_return pass;
}

// Turns <a@b> into a@b; an id with only one of the brackets is left as it is.
void message_ids_as_stored(std::vector<records::MailListItem>& rows) {
  for (auto& r : rows)
    if (r.messageId && r.messageId->starts_with('<') && r.messageId->ends_with('>'))
      r.messageId = base::text::strip_angle_brackets(*r.messageId);
}

}  // namespace kelv::core::sync
