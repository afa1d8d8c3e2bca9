// Which new messages a notice or a mute rule concerns: conversation keys,
// unread rows still without a snippet, and the newest UIDs not yet known;
// and what the unread counts remember between two checks.
// (uid_set_text lives in drafts.h.)
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/records/message.h"

namespace kelv::core::mail::mime {

using ConversationIds = std::unordered_set<std::string>;

// The row's Message-ID, then In-Reply-To, then each reference (angle
// brackets dropped) tested against the set; an empty set holds nothing.
bool message_key_in_set(const ConversationIds& ids, const records::MailListItem& row);
// Unread ordinary rows (no kind) of a conversation in the set, in order.
std::vector<std::uint32_t> muted_unread_uids(const std::vector<records::MailListItem>& rows,
                                             const ConversationIds& ids);
// Unread ordinary rows without a snippet, in order.
std::vector<std::uint32_t> uids_needing_snippet(const std::vector<records::MailListItem>& rows);
// Each row takes the snippet of the first fetched row with its UID, when
// that one has a snippet.
void copy_snippets_by_uid(std::vector<records::MailListItem>& rows, const std::vector<records::MailListItem>& fetched);

// (UID, now unread) for each UID whose read state left what was
// remembered: a remembered unread UID now seen, or a UID not remembered
// that is unread. Input order.
std::vector<std::pair<std::uint32_t, bool>> unseen_changes(const std::vector<std::pair<std::uint32_t, bool>>& states,
                                                           const std::unordered_set<std::uint32_t>& remembered_unread);

// The remembered entries of folders that still exist and were not just
// checked again (those get fresh entries from the caller).
template <class Entry>
std::map<std::string, Entry> carry_over_folder_entries(const std::map<std::string, Entry>& entries,
                                                       const std::vector<std::string>& current,
                                                       const std::set<std::string>& rechecked) {
  const std::set<std::string> existing(current.begin(), current.end());
  std::map<std::string, Entry> out;
  for (const auto& [name, entry] : entries)
    if (existing.contains(name) && !rechecked.contains(name)) out.emplace(name, entry);
  return out;
}

}  // namespace kelv::core::mail::mime
