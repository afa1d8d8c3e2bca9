/*
 * Picks rows and UIDs out of lists the caller passes in and keeps no state between calls. A row
 * counts when it is unread and has no kind, and that one test decides both which rows of a muted
 * conversation are listed and which still need a snippet. Snippets fetched for those UIDs can then
 * be copied back into the rows.
 */
#include "core/mail/mime/notice_selection.h"

#include <algorithm>
#include <unordered_map>

#include "base/text/header_text.h"

namespace kelv::core::mail::mime {

namespace {

bool unread_ordinary(const records::MailListItem& row) { return !row.seen && !row.kind; }

}  // namespace

bool message_key_in_set(const ConversationIds& ids, const records::MailListItem& row) {
  if (ids.empty()) return false;
  // Only the row's values lose their brackets and the comparison is case-sensitive, so the set
  // must hold ids without brackets in the same spelling.
  auto in = [&](const std::optional<std::string>& v) { return v && ids.contains(base::text::strip_angle_brackets(*v)); };
  if (in(row.messageId) || in(row.inReplyTo)) return true;
  return std::ranges::any_of(row.references,
                             [&](const std::string& r) { return ids.contains(base::text::strip_angle_brackets(r)); });
}

std::vector<std::uint32_t> muted_unread_uids(const std::vector<records::MailListItem>& rows,
                                             const ConversationIds& ids) {
  std::vector<std::uint32_t> out;
  for (const auto& r : rows)
    if (unread_ordinary(r) && message_key_in_set(ids, r)) out.push_back(r.uid);
  return out;
}

std::vector<std::uint32_t> uids_needing_snippet(const std::vector<records::MailListItem>& rows) {
  std::vector<std::uint32_t> out;
  for (const auto& r : rows)
    if (unread_ordinary(r) && !r.snippet) out.push_back(r.uid);
  return out;
}

void copy_snippets_by_uid(std::vector<records::MailListItem>& rows, const std::vector<records::MailListItem>& fetched) {
  std::unordered_map<std::uint32_t, const records::MailListItem*> first;
  // emplace ignores a UID already present, so a later duplicate is not consulted even when the
  // first has no snippet.
  for (const auto& f : fetched) first.emplace(f.uid, &f);
  for (auto& r : rows) {
    auto it = first.find(r.uid);
    if (it != first.end() && it->second->snippet) r.snippet = it->second->snippet;
  }
}

std::vector<std::pair<std::uint32_t, bool>> unseen_changes(const std::vector<std::pair<std::uint32_t, bool>>& states,
                                                           const std::unordered_set<std::uint32_t>& remembered_unread) {
  std::vector<std::pair<std::uint32_t, bool>> out;
  for (const auto& [uid, seen] : states) {
    const bool remembered = remembered_unread.contains(uid);
    // With 5 remembered, the states (5, seen), (7, unseen), (9, seen) give (5, false) and (7,
    // true).
    if (remembered && seen) out.emplace_back(uid, false);
    else if (!remembered && !seen) out.emplace_back(uid, true);
  }
  return out;
}

}  // namespace kelv::core::mail::mime
