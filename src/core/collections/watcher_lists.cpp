/*
 * Decides which messages and folders the background mail work handles: what stays in a batch of
 * summaries, which UIDs are notices, downloads or scan results, and which folders are kept
 * offline. The functions hold no state and work on copies or new lists. UIDs are compared without
 * a folder name, and IMAP makes them unique only within one folder, so both arguments of a call
 * must concern the same folder.
 */
#include "core/collections/watcher_lists.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "core/mail/mime/kinds.h"
#include "base/text/header_text.h"

namespace kelv::core::collections {

namespace {

std::unordered_set<std::uint32_t> as_set(const UidList& uids) { return {uids.begin(), uids.end()}; }

// An IMAP range such as 12:* returns the last message even when its UID is 9, so results below the
// start have to be dropped here.
UidList at_or_above(const UidList& returned, std::uint32_t start) {
  UidList out;
  std::copy_if(returned.begin(), returned.end(), std::back_inserter(out), [&](std::uint32_t u) { return u >= start; });
  return out;
}

}  // namespace

Summaries drop_moved_mark_read(Summaries summaries, const UidList& moved, const UidList& muted) {
  const auto gone = as_set(moved);
  const auto quiet = as_set(muted);
  // Moved messages go first, so a UID in both lists is dropped rather than marked as read.
  std::erase_if(summaries, [&](const records::MailListItem& s) { return gone.contains(s.uid); });
  for (auto& s : summaries) {
    if (quiet.contains(s.uid)) s.seen = true;
  }
  return summaries;
}

Summaries drop_blocked_moved(Summaries summaries, const UidList& moved) {
  const auto gone = as_set(moved);
  std::erase_if(summaries, [&](const records::MailListItem& s) { return gone.contains(s.uid); });
  return summaries;
}

bool is_delivery_failure_notice(const records::MailListItem& s) {
  // Comparing with an engaged optional makes a missing kind simply unequal. The sender and then
  // the subject decide for messages without this kind.
  if (s.kind == std::optional<std::string>("dsn")) return true;
  if (s.fromAddr && mail::mime::is_mailer_daemon(*s.fromAddr)) return true;
  return s.subject && mail::mime::is_bounce_subject(*s.subject);
}

UidList bounce_uids(const Summaries& summaries) {
  UidList out;
  for (const auto& s : summaries) {
    if (is_delivery_failure_notice(s)) out.push_back(s.uid);
  }
  return out;
}

bool is_gmail_aggregate(std::string_view name) {
  // The server's names of these views are ASCII: only A to Z fold.
  const std::string lower = base::text::ascii_lower(name);
  if (!lower.starts_with("[gmail]/") && !lower.starts_with("[google mail]/")) return false;
  // The prefix test guarantees a slash, so rfind always finds one: "[Gmail]/All Mail" gives "all
  // mail", which is in the list.
  const std::string_view last = std::string_view(lower).substr(lower.rfind('/') + 1);
  static constexpr std::array<std::string_view, 8> kViews{"all mail", "starred",          "important", "tous les messages",
                                                          "suivis",   "alle nachrichten", "markiert",  "wichtig"};
  return std::find(kViews.begin(), kViews.end(), last) != kViews.end();
}

bool skip_offline_folder(const records::Folder& f) {
  // Aggregate views show messages that also live in other folders, so keeping them offline would
  // download the same mail twice.
  return !f.selectable || f.role == records::FolderRole::Trash || f.role == records::FolderRole::Spam ||
         is_gmail_aggregate(f.name);
}

std::vector<records::Folder> offline_folders(const std::vector<records::Folder>& folders) {
  std::vector<records::Folder> out;
  for (const auto& f : folders)
    if (!skip_offline_folder(f)) out.push_back(f);
  return out;
}

UidList uids_to_download(const UidList& server, const UidSet& cached) {
  UidList out;
  std::copy_if(server.begin(), server.end(), std::back_inserter(out),
               [&](std::uint32_t u) { return !cached.contains(u); });
  return out;
}

UidList receipt_scan_uids(const UidList& returned, std::uint32_t start) {
  UidList out = at_or_above(returned, start);
  // std::unique removes only adjacent repeats, so the sort must come first: 7, 5, 7, 3 with start
  // 5 becomes 7, 5, 7 and then 5, 7.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Unlike receipt_scan_uids, this keeps the returned order and any repeats.
UidList notice_scan_uids(const UidList& returned, std::uint32_t start) { return at_or_above(returned, start); }

UidList uids_not_in_set(const Summaries& summaries, const UidSet& set) {
  UidList out;
  for (const auto& s : summaries) {
    if (!set.contains(s.uid)) out.push_back(s.uid);
  }
  return out;
}

UidList summary_uids(const Summaries& summaries) {
  UidList out;
  out.reserve(summaries.size());
  for (const auto& s : summaries) out.push_back(s.uid);
  return out;
}

}  // namespace kelv::core::collections
