// Which new messages a notice or a mute rule concerns: conversation keys,
// unread rows still without a snippet, and the newest UIDs not yet known.
// (uid_set_text lives in drafts.h.)
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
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
// The 300 highest distinct UIDs not in `known`, highest first.
std::vector<std::uint32_t> newest_uids_not_in(std::vector<std::uint32_t> uids,
                                              const std::unordered_set<std::uint32_t>& known);

}  // namespace kelv::core::mail::mime
