// Conversation grouping of the message list, free of any window: listed
// messages become ordered conversation groups, muted conversations stay at
// the date they had when they were muted, and the unread conversations are
// counted. Every rebuild of the list regroups the whole list in one pass.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/helpers/collectors.h"

namespace kelv::app::list {

// What grouping reads of one listed message.
struct ConversationKey {
  std::optional<std::int64_t> received;
  std::string account;
  std::string key;  // the row key: account, folder and UID joined by NUL
  std::vector<std::string> references;  // In-Reply-To first, then References
  std::optional<std::string> thread_id;
  std::optional<std::string> message_id;
  std::uint32_t thread_size = 0;
  bool seen = false;
};

// One conversation of the list: its members (indices into the keys, in
// list order), the head the row shows (its first member), the thread size
// (0 when the list is not grouped) and whether a member is unread.
using ConversationGroup = helpers::ConversationGroup;

// "t:" account NUL thread id, or "m:" account NUL row key without one.
std::string conversation_key(const ConversationKey& in);
// Blanks trimmed, then every leading '<' and trailing '>' removed.
std::string normalise_message_id(std::string_view id);

std::vector<ConversationGroup> group_conversations(const std::vector<ConversationKey>& inputs);
std::vector<ConversationGroup> flat_groups(const std::vector<ConversationKey>& inputs);

// Muted groups are taken out and put back at their sort date: the newest
// member received before the muting time (or that time), so newer mail in
// a muted conversation does not lift it to the top.
std::vector<ConversationGroup> order_muted_conversations(std::vector<ConversationGroup> groups,
                                                   const std::vector<ConversationKey>& inputs,
                                                   const std::set<std::string, std::less<>>& muted_ids,
                                                   const std::map<std::string, std::int64_t, std::less<>>& muted_since);
// The muted ids through which a message belongs to a muted conversation:
// those of its own Message-ID and of the ids it refers to (In-Reply-To,
// References) that the set holds, normalised, in that order. A reply that
// arrived after the muting is muted through the message it answers.
std::vector<std::string> muted_ids_of(const std::optional<std::string>& message_id,
                                      const std::vector<std::string>& references,
                                      const std::set<std::string, std::less<>>& muted_ids);
// A message as muting sees it: its Message-ID and the ids it refers to.
struct ThreadIds {
  std::optional<std::string> message_id;
  std::vector<std::string> references;
};
// What the mute switch does to these messages. Only those with a
// Message-ID count: `any_id` when there is one, `all_muted` when each of
// them belongs to a muted conversation (the switch then unmutes). `ids`
// are the ids it changes: to mute, their own ids; to unmute, every muted
// id they belong through, so that no reply keeps the conversation muted.
struct MuteChoice {
  bool any_id = false;
  bool all_muted = false;
  std::vector<std::string> ids;
};
MuteChoice mute_choice(const std::vector<ThreadIds>& messages, const std::set<std::string, std::less<>>& muted_ids);
// Whether a member's Message-ID or one of its references is muted.
bool group_is_muted(const ConversationGroup& g, const std::vector<ConversationKey>& inputs,
                    const std::set<std::string, std::less<>>& muted_ids);

// The members' labels, sorted by bytes, without duplicates.
std::vector<std::string> conversation_labels(const std::vector<std::vector<std::string>>& member_labels);

struct Sender {
  std::optional<std::string> name;
  std::optional<std::string> address;
};
// "Anne, Bob, me" style text of a conversation's senders: first names (or
// the part of the address before "@"), the user's own addresses as
// `self_text`, repeats dropped; four or more give the first, an ellipsis
// and the last two. None with fewer than two pieces.
std::optional<std::string> participants_label(const std::vector<Sender>& senders,
                                              const std::vector<std::string>& own_addresses,
                                              std::string_view self_text);

std::size_t count_unread_conversations(const std::vector<ConversationKey>& inputs);

}  // namespace kelv::app::list
