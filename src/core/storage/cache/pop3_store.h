// The POP3 side of the local store: the server's unique ids (UIDL) already
// fetched, and the store of one fetched message, which writes the message
// and its UIDL in one transaction so that a crash can neither lose a
// message whose UIDL was recorded nor fetch a stored one again.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "core/records/message.h"
#include "core/storage/db/message_index_row.h"
#include "core/storage/cache/row_readers.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

// All POP3 mail is fetched into this folder.
inline constexpr std::string_view kPop3Folder = "INBOX";

// The local UID of a known UIDL and when it was fetched.
using KnownUidl = rows::Pop3Known;

Result<std::map<std::string, KnownUidl>> pop3_uidl_list(CacheDb& db, std::string_view account_id);
Result<void> pop3_uidl_put(CacheDb& db, std::string_view account_id, std::string_view uidl, std::uint32_t uid,
                           std::int64_t fetched_at);
// Forgets the known UIDLs the server no longer lists; returns how many.
Result<std::uint64_t> pop3_uidl_delete(CacheDb& db, std::string_view account_id,
                                       const std::set<std::string>& listed_now);
// Forgets the known UIDLs named, all in one transaction; returns how many
// rows went.
Result<std::uint64_t> pop3_uidl_forget(CacheDb& db, std::string_view account_id,
                                       std::span<const std::string_view> uidls);

// A new INBOX number, the raw bytes, the cache and full-text rows and the
// UIDL row, all in one IMMEDIATE transaction. `parsed` is the message as
// the MIME parser read it. Returns the number given to the message.
Result<std::uint32_t> pop3_message_store(CacheDb& db, std::string_view account_id, std::string_view uidl,
                                         std::span<const std::uint8_t> raw, const records::MailDetail& parsed,
                                         std::int64_t fetched_at);

// The same for a fetched message as the POP3 fetch keeps it: `parsed` null
// keeps only the raw bytes and the UIDL (a message the MIME parser could
// not read); `summary`, when given, fills the list-row columns in the same
// transaction. The message's extras ride in the same commit; their
// failure is logged and does not undo the message.
Result<std::uint32_t> pop3_message_store(CacheDb& db, std::string_view account_id, std::string_view uidl,
                                         std::span<const std::uint8_t> raw, const records::MailDetail* parsed,
                                         const records::MailListItem* summary, std::int64_t fetched_at);

// Fetched messages stored as the call above stores one, all in one
// transaction (one commit for a run of messages): numbered in the order
// given, all stored or none. Returns their numbers in that order.
struct Pop3Incoming {
  std::string_view uidl;
  std::span<const std::uint8_t> raw;
  const records::MailDetail* parsed = nullptr;
  const records::MailListItem* summary = nullptr;
};
// The full-text row of a stored message, kept back to be written later.
struct Pop3SearchRow {
  std::string cache_id;
  SearchRowText text;
};
// How the commit of a store reaches the disk. Synced: the log is synced at
// the commit, as the connection's level has it. Relaxed: at SQLite's
// NORMAL level for that commit alone (relaxed_sync.h), for the mailbox
// fetch, which stores each message in a commit of its own and makes them
// all durable at once with pop3_stores_sync before it deletes anything
// from the server. A crash of the program still loses nothing committed;
// a power cut before that point can take back the last messages together
// with their UIDL rows, and the next session fetches them again.
enum class Pop3Commit { Synced, Relaxed };
// With `search_rows` given, the messages' full-text rows are not written
// but added there, for pop3_search_rows_store: each commit of the
// full-text table adds one segment to its index, and the index holds at
// most 2000 of them until the indexer merges them.
Result<std::vector<std::uint32_t>> pop3_messages_store(CacheDb& db, std::string_view account_id,
                                                       std::span<const Pop3Incoming> messages,
                                                       std::int64_t fetched_at,
                                                       std::vector<Pop3SearchRow>* search_rows = nullptr,
                                                       Pop3Commit commit = Pop3Commit::Synced);
// Writes full-text rows kept back from the store of their messages, all in
// one transaction. A message no longer cached (deleted meanwhile) gets none.
// The rows are worked out again from the cached messages (the start-up
// catch-up of the index writes any missing), so the commit is relaxed.
Result<void> pop3_search_rows_store(CacheDb& db, std::span<const Pop3SearchRow> rows);
// The same in a commit that syncs the log, at the connection's own level
// (FULL), which makes every commit before it durable as pop3_stores_sync
// does: the log it syncs holds every relaxed commit not yet copied back
// into the file, and each copy back synced what it copied. False when
// there was nothing to write, or the connection does not sync at its
// commits: pop3_stores_sync is then still needed.
Result<bool> pop3_search_rows_store_synced(CacheDb& db, std::span<const Pop3SearchRow> rows);

// Makes every commit made before it durable, relaxed ones included: the
// whole write-ahead log is copied back into the file and truncated, the
// log synced before the copy and the file after it. A copy the log
// copier's own pass holds up is tried again; one that still cannot finish
// (a reader that never lets go) fails, and the fetch then ends without
// deleting anything.
Result<void> pop3_stores_sync(CacheDb& db);

}  // namespace kelv::core::storage
