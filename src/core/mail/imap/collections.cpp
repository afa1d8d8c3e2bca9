/*
 * Reduces the answers of FETCH, LIST and UID searches to the plain lists that the session
 * operations work with. The collectors turn a run of per-response outcomes into either values or
 * one error, and the selections then work on those values, passing over items that lack the UID or
 * section they need. fetch_structure_kinds chains the stages in one coroutine: command, collector,
 * selection. Nothing here keeps state between calls. The two functions that follow new UIDs belong
 * together, since next_start_uid relies on the order new_uids_from leaves.
 */
#include "core/mail/imap/collections.h"

#include <algorithm>
#include <limits>

#include "core/mail/imap/summary.h"
#include "core/net/mail_error.h"
#include "core/mail/mime/kinds.h"

namespace kelv::core::mail::imap {

CoreError unreadable_response() {
  return net::mail_error(net::MailErrorKind::Unreadable, base::texts::CoreText::Imap_unreadable_imap_server_response);
}

Result<std::vector<FetchItem>> collect_fetch_stream(std::vector<FetchOutcome> outcomes) {
  std::vector<FetchItem> out;
  out.reserve(outcomes.size());
  for (auto& o : outcomes) {
    // One unreadable outcome also discards the items gathered before it, so a caller gets the
    // whole answer or none of it.
    if (!o) return fail(unreadable_response());
    out.push_back(std::move(*o));
  }
  return out;
}

Result<std::vector<ListEntry>> collect_name_stream(std::vector<ListOutcome> outcomes) {
  std::vector<ListEntry> out;
  for (auto& o : outcomes) {
    if (!o) return fail(unreadable_response());
    out.push_back(std::move(*o));
  }
  return out;
}

std::vector<std::uint32_t> collect_id_stream(std::vector<std::uint32_t> ids) { return ids; }

// Keeps the order of the answer, and a UID answered twice stays twice. With an empty `wanted` the
// UID alone decides.
std::vector<FetchItem> keep_requested(std::vector<FetchItem> items, const std::vector<std::uint32_t>& uids,
                                      std::initializer_list<Wanted> wanted) {
  std::set<std::uint32_t> asked(uids.begin(), uids.end());
  std::vector<FetchItem> out;
  for (auto& it : items) {
    if (!it.uid || !asked.contains(*it.uid)) continue;
    // Starts true and can only turn false, so a single missing part drops the item whatever else
    // it carries.
    bool complete = true;
    for (Wanted w : wanted) {
      switch (w) {
        case Wanted::Flags: complete &= it.has_flags; break;
        case Wanted::Envelope: complete &= it.envelope.has_value(); break;
        case Wanted::Body: complete &= it.whole_message() != nullptr; break;
        case Wanted::Header: complete &= it.header_section() != nullptr; break;
        case Wanted::Structure: complete &= it.body_structure.has_value(); break;
      }
    }
    if (complete) out.push_back(std::move(it));
  }
  return out;
}

std::vector<std::string> fetched_bodies(const std::vector<FetchItem>& items) {
  std::vector<std::string> out;
  for (const auto& it : items)
    if (const std::string* body = it.whole_message()) out.push_back(*body);
  return out;
}

std::vector<std::string> uid_texts_for_fetch(const std::vector<std::uint32_t>& uids) {
  std::vector<std::string> out;
  out.reserve(uids.size());
  for (auto u : uids) out.push_back(std::to_string(u));
  return out;
}

std::vector<records::MailListItem> summaries_with_previews(std::string_view folder, const std::vector<FetchItem>& items) {
  return summaries_from_fetches(folder, items);
}

std::vector<std::pair<std::uint32_t, std::string>> header_blocks_by_uid(const std::vector<FetchItem>& items) {
  std::vector<std::pair<std::uint32_t, std::string>> out;
  for (const auto& it : items)
    if (it.uid && it.header_section()) out.emplace_back(*it.uid, *it.header_section());
  return out;
}

std::vector<std::uint32_t> multipart_uids(const std::vector<FetchItem>& items) {
  std::vector<std::uint32_t> out;
  for (const auto& it : items)
    if (it.uid && it.header_section() && mime::needs_part_scan(*it.header_section())) out.push_back(*it.uid);
  return out;
}

std::vector<std::pair<std::uint32_t, std::string>> structure_kinds_by_uid(const std::vector<FetchItem>& items) {
  std::vector<std::pair<std::uint32_t, std::string>> out;
  for (const auto& it : items)
    if (it.uid && it.body_structure)
      if (auto k = structure_kind(*it.body_structure)) out.emplace_back(*it.uid, std::move(*k));
  return out;
}

// `uid_set` is taken by value so that it lives in the coroutine frame across the suspension;
// `session` is a reference and must outlive the call. A failed command and an unreadable item both
// end the call without a partial list.
boost::asio::awaitable<Result<std::vector<std::pair<std::uint32_t, std::string>>>> fetch_structure_kinds(
    ImapClient& session, std::string uid_set, std::chrono::milliseconds timeout) {
  auto r = co_await session.fetch(uid_set, "(UID BODYSTRUCTURE)", true, timeout);
  if (!r) co_return fail(imap_error_text(r.error()));
  auto items = collect_fetch_stream(std::move(*r));
  if (!items) co_return fail(items.error());
  co_return structure_kinds_by_uid(*items);
}

// Walks from the back, so the result is in descending order: {3, 5, 9} with n = 2 gives {9, 5}.
// The input must already be ascending; a shorter list is returned whole.
std::vector<std::uint32_t> newest_uids(const std::vector<std::uint32_t>& ascending, std::size_t n) {
  std::vector<std::uint32_t> out;
  for (auto it = ascending.rbegin(); it != ascending.rend() && out.size() < n; ++it) out.push_back(*it);
  return out;
}

std::vector<ArchiveCandidate> listing_entries(const std::vector<ListEntry>& entries) {
  std::vector<ArchiveCandidate> out;
  for (const auto& e : entries) {
    ArchiveCandidate c{e.name, e.delimiter, e.has_attribute("\\Archive"), e.has_attribute("\\All"), true};
    // An unselectable folder stays in the list with its mark cleared, whereas role_candidates
    // leaves it out.
    if (e.has_attribute("\\Noselect")) c.selectable = false;
    // The leading backslashes are stripped before comparing, so the attribute is recognised with
    // or without them and in any letter case.
    for (const auto& a : e.attributes) {
      std::string_view v = a;
      while (!v.empty() && v.front() == '\\') v.remove_prefix(1);
      if (ascii_iequals(v, "nonexistent")) c.selectable = false;
    }
    out.push_back(std::move(c));
  }
  return out;
}

namespace {
// Returns every folder not marked \Noselect, not just those carrying `attr`; the bool tells
// whether the server gave it that role, which leaves a choice by name open to the caller.
std::vector<std::pair<std::string, bool>> role_candidates(const std::vector<ListEntry>& entries, const char* attr) {
  std::vector<std::pair<std::string, bool>> out;
  for (const auto& e : entries)
    if (!e.has_attribute("\\Noselect")) out.emplace_back(e.name, e.has_attribute(attr));
  return out;
}
}  // namespace

std::vector<std::pair<std::string, bool>> sent_candidates(const std::vector<ListEntry>& e) {
  return role_candidates(e, "\\Sent");
}
std::vector<std::pair<std::string, bool>> drafts_candidates(const std::vector<ListEntry>& e) {
  return role_candidates(e, "\\Drafts");
}

// Adds to `result` without clearing it, so calls for successive chunks build up one set. UIDs
// outside the chunk are ignored.
void unseen_in_chunk(const std::vector<std::uint32_t>& returned, const std::vector<std::uint32_t>& chunk,
                     std::set<std::uint32_t>& result) {
  std::set<std::uint32_t> asked(chunk.begin(), chunk.end());
  for (auto u : returned)
    if (asked.contains(u)) result.insert(u);
}

// Only drops the keys; the order is the one the caller sorted into.
std::vector<records::Folder> strip_folder_sort_keys(std::vector<std::pair<std::string, records::Folder>> sorted) {
  std::vector<records::Folder> out;
  out.reserve(sorted.size());
  for (auto& [k, f] : sorted) out.push_back(std::move(f));
  return out;
}

// The lower bound is checked here because a UID range ending in * also matches the last message
// when its UID lies below the start. With start 10, the answer {12, 0, 9, 12, 10} becomes {10,
// 12}.
std::vector<std::uint32_t> new_uids_from(std::vector<std::uint32_t> answer, std::uint64_t start) {
  std::erase_if(answer, [start](std::uint32_t u) { return u == 0 || u < start; });
  // std::unique removes only neighbouring repeats, so the sort has to come first.
  std::sort(answer.begin(), answer.end());
  answer.erase(std::unique(answer.begin(), answer.end()), answer.end());
  return answer;
}

std::uint64_t next_start_uid(const std::vector<std::uint32_t>& new_uids, std::uint64_t start) {
  if (new_uids.empty()) return start;
  // back() is the largest UID only because the list is ascending. {10, 12} with start 10 gives 13,
  // and the maximum keeps the start from ever moving backwards.
  return std::max<std::uint64_t>(start, std::uint64_t{new_uids.back()} + 1);
}

}  // namespace kelv::core::mail::imap
