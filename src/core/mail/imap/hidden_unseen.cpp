/*
 * Finds unread messages that a server's folder count includes, working over a session the caller
 * already holds. One pass asks the server again about UIDs the caller names; the other searches
 * the whole folder, sets aside the UIDs the cache holds or the caller knows, and turns the headers
 * of the remainder into records. Both open folders with EXAMINE, so nothing is marked as read.
 * Both write to the caller's `out` while they run, so it must outlive the coroutine, and what is
 * there after a cut or a failure still counts.
 */
#include "core/mail/imap/hidden_unseen.h"

#include <algorithm>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "core/log_targets.h"
#include "core/mail/imap/collections.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/protocol/sequence_set.h"
#include "core/mail/imap/summary.h"
#include "core/mail/mime/kinds.h"
#include "base/text/small_text.h"
#include "shim/clock.h"
#include "shim/log.h"

namespace kelv::core::mail::imap {

namespace {

using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;
// Limit for each single command, not for a whole pass: a folder searched in three chunks may take
// it three times over, plus the EXAMINE.
constexpr auto kCommand = 60s;
// PEEK keeps the fetch from setting \Seen. The block holds the listed fields and no others, so a
// header that uncached_from_headers comes to depend on must be added here too.
const char* const kHeaderFields =
    "(UID BODY.PEEK[HEADER.FIELDS (FROM SUBJECT MESSAGE-ID IN-REPLY-TO REFERENCES CONTENT-TYPE AUTO-SUBMITTED "
    "X-AUTOREPLY X-AUTORESPOND PRECEDENCE)])";

// std::unique drops only neighbouring duplicates, hence the sort first: {7, 3, 7} becomes {3, 7}.
std::vector<std::uint32_t> sorted_unique(std::vector<std::uint32_t> uids) {
  std::sort(uids.begin(), uids.end());
  uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
  return uids;
}

std::optional<std::string> one_id(std::string_view header_block, std::string_view name) {
  auto ids = collect_message_ids(lossy_utf8(header_value(header_block, name)));
  if (ids.empty()) return std::nullopt;
  return ids.front();
}

}  // namespace

records::Uncached uncached_from_headers(std::uint32_t uid, std::string_view header_block) {
  records::Uncached u;
  u.uid = uid;
  const std::string subject = decode_header_words(header_value(header_block, "Subject"));
  // Any one of the three signs is enough. The first two read the raw block, the last the subject
  // after its encoded words are decoded.
  u.hidden = mime::is_disposition_notification(header_block) || mime::has_autoreply_headers(header_block) ||
             mime::is_autoreply_subject(subject);
  u.message_id = one_id(header_block, "Message-ID");
  u.in_reply_to = one_id(header_block, "In-Reply-To");
  u.references = collect_message_ids(lossy_utf8(header_value(header_block, "References")));
  return u;
}

boost::asio::awaitable<void> verify_hidden_unseen(ImapClient& session,
                                                  std::map<std::string, std::vector<std::uint32_t>> folders,
                                                  std::map<std::string, std::set<std::uint32_t>>& out) {
  auto log = log::get(log_targets::kImap);
  for (auto& [folder, uids] : folders) {
    // A broken session ends the pass for the remaining folders too, whereas a refused EXAMINE
    // skips just the one.
    if (session.broken()) co_return;
    if (!co_await session.examine(folder, kCommand)) continue;
    std::set<std::uint32_t> unseen;
    bool failed = false;
    // One UID SEARCH per chunk of the folder's UIDs, each answer checked
    // against the UIDs its command asked about.
    const auto asked = sorted_unique(std::move(uids));
    // sets[k] has to cover the same UIDs as the k-th slice of `asked` cut below, so both use
    // kUidChunk and the same sorted list.
    const auto sets = base::text::join_number_chunks(asked, kUidChunk);
    for (std::size_t k = 0; k < sets.size(); ++k) {
      auto found = co_await session.uid_search("UNSEEN UID " + sets[k], kCommand);
      if (!found) {
        log->warn("non-lus masqués de {} non vérifiés : {}", folder, imap_error_text(found.error()).text());
        // One failed chunk discards the whole folder: a partial set would read as if the UIDs of
        // the other chunks had been seen.
        failed = true;
        break;
      }
      // With 650 UIDs and k = 2, the slice starts at 600 and takes min(300, 50), ending at 650.
      const auto first = asked.begin() + static_cast<std::ptrdiff_t>(k * kUidChunk);
      const auto last = first + static_cast<std::ptrdiff_t>(std::min(kUidChunk, asked.size() - k * kUidChunk));
      unseen_in_chunk(*found, std::vector<std::uint32_t>(first, last), unseen);
    }
    // An empty set is an answer too, none of them unseen any more, and differs from a folder
    // without an entry.
    if (!failed) out[folder] = std::move(unseen);
  }
}

boost::asio::awaitable<Result<void>> scan_uncached_unseen(ImapClient& session, std::string folder, CachedUids cached,
                                                          std::unordered_set<std::uint32_t> known,
                                                          std::uint32_t known_validity, UncachedScan& out) {
  auto opened = co_await session.examine(folder, kCommand);
  if (!opened) co_return fail(imap_error_text(opened.error()));
  out.uid_validity = opened->uid_validity.value_or(0);
  // UIDs identify messages only within one UIDVALIDITY; under another, a known number may belong
  // to a different message, so everything uncached is read again.
  if (out.uid_validity != known_validity) known.clear();
  auto unseen = co_await session.uid_search("UNSEEN", kCommand);
  if (!unseen) co_return fail(imap_error_text(unseen.error()));
  // Named: g++ 12 destroys temporaries of a co_await expression twice.
  auto lookup = cached(folder, *unseen);
  // The lookup was given `folder` and `*unseen` by reference and may use them until it completes,
  // so the list is moved from only after this await.
  const auto held = co_await std::move(lookup);
  std::vector<std::uint32_t> uncached;
  // 0 is never a valid UID. With {9, 4, 9, 7} unseen, 7 held and 4 known, `uncached` becomes {4,
  // 9} and `rest` {9}.
  for (auto uid : sorted_unique(std::move(*unseen)))
    if (uid != 0 && !held.contains(uid)) uncached.push_back(uid);
  std::vector<std::uint32_t> rest;
  for (auto uid : uncached)
    if (!known.contains(uid)) rest.push_back(uid);
  // Set before the fetch, so a cut during it keeps the list. It includes the known UIDs, which are
  // not fetched again.
  out.unseen = std::move(uncached);
  // Dovecot spends about half a second on every fetch that asks for
  // headers it has not cached yet, whatever its size: the whole folder is
  // asked at once, as ranges, in as few commands as a line holds. Each
  // answer is read into its record and let go, so that the memory budget
  // carries one item at a time, not the whole answer.
  bool unreadable = false;
  auto r = co_await session.uid_fetch_each(
      rest, kHeaderFields,
      [&](FetchOutcome&& o) {
        // An unreadable answer does not stop the fetch: later ones are still recorded, and the
        // failure is reported once the command has ended.
        if (!o) {
          unreadable = true;
          return;
        }
        // A server may send FETCH data nobody asked for, such as a flag change; without a UID or a
        // header section it makes no record.
        if (o->uid && o->header_section()) out.read.push_back(uncached_from_headers(*o->uid, *o->header_section()));
      },
      kCommand, ItemHolding::Read);
  if (!r) co_return fail(imap_error_text(r.error()));
  if (unreadable) co_return fail(unreadable_response());
  co_return Result<void>{};
}

std::vector<std::string> folders_to_recheck(const std::vector<records::Folder>& folders,
                                         const std::map<std::string, std::uint32_t>& cached_unseen) {
  // Points into `folders`, which stays unchanged for the whole call.
  std::vector<const records::Folder*> picked;
  for (const auto& f : folders) {
    if (!f.selectable) continue;
    if (f.role != records::FolderRole::Inbox && f.role != records::FolderRole::Archive &&
        f.role != records::FolderRole::Other)
      continue;
    // A folder missing from the map counts as 0 cached, so one unread message on the server is
    // enough; equal counts leave nothing to look for.
    auto it = cached_unseen.find(f.name);
    if (f.unread > (it == cached_unseen.end() ? 0u : it->second)) picked.push_back(&f);
  }
  // Sorted before the cut, so the folders dropped are those with the fewest unread; ties keep the
  // order of the input.
  std::stable_sort(picked.begin(), picked.end(), [](const auto* a, const auto* b) { return a->unread > b->unread; });
  if (picked.size() > kScanFolders) picked.resize(kScanFolders);
  std::vector<std::string> out;
  for (const auto* f : picked) out.push_back(f->name);
  return out;
}

}  // namespace kelv::core::mail::imap
