// The decisions behind the actions on several listed messages, without Qt
// or the network: the messages an action covers, their grouping by account
// and folder, where each group goes, what the outcome toast says, and the
// sender addresses that blocking stores.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "core/records/mail.h"

namespace kelv::app::actions {

// One message an action applies to.
struct ActionTarget {
  std::string account;
  std::string folder;
  std::string key;         // the message's row key (account, folder, UID)
  std::string origin_key;  // the row key of the list row it came from
  std::optional<std::string> thread_key;
  // The ids it refers to in its conversation (In-Reply-To, References).
  std::vector<std::string> thread_refs;
  std::optional<std::string> sender;
  std::uint32_t uid = 0;
  bool seen = false;
  // The conversation the cache files the message under.
  std::optional<std::string> thread_id;
  bool operator==(const ActionTarget&) const = default;
};

// Targets by (account, folder), compared byte-wise, account first; each
// group keeps the order the targets were given in.
using GroupKey = std::pair<std::string, std::string>;
using GroupMap = std::map<GroupKey, std::vector<ActionTarget>>;
GroupMap group_rows_by_folder(const std::vector<ActionTarget>& targets);

// The folders of the accounts concerned, taken when a move starts, and the
// accounts that receive over POP3.
struct FolderSnapshot {
  std::map<std::string, std::vector<core::records::Folder>, std::less<>> folders;
  std::set<std::string, std::less<>> pop3;
};
// The first selectable folder of the role in the account's list; none for
// an unknown account or when it has no such folder.
std::optional<std::string> folder_of_role(const FolderSnapshot& snapshot, std::string_view account,
                                          core::records::FolderRole role);

// Where the groups of a move go.
struct MoveDestination {
  enum class Kind { Archive, Role, Folder } kind = Kind::Archive;
  core::records::FolderRole role = core::records::FolderRole::Archive;  // for Kind::Role
  std::string folder;                                                    // for Kind::Folder
};

// The targets a move concerns, in their order: those with a destination in
// their own account other than the folder they lie in (names compared byte
// for byte). Those already there, and those of an account without a folder
// of the role, stay where they are. An archive folder the snapshot does not
// know yet is found or made by the move itself, so such a target is kept.
std::vector<ActionTarget> messages_to_move(const std::vector<ActionTarget>& targets,
                                           const MoveDestination& destination, const FolderSnapshot& snapshot);

// Sending to the trash: (moved to the account's trash, deleted for good),
// each in input order. A message goes for good when its account receives by
// POP3, has no trash, or when it already is in the trash. A message of an
// account whose folders are not known yet is moved: its move fails and says
// so, rather than deleting it on a guess.
std::pair<std::vector<ActionTarget>, std::vector<ActionTarget>> trash_split(const std::vector<ActionTarget>& targets,
                                                                            const FolderSnapshot& snapshot);

// The counted outcome of a move, archive, spam, trash or permanent
// deletion.
struct BatchResult {
  // Only for "moved-to": the destination's shown name and its toast target.
  std::optional<std::pair<std::string, std::string>> destination;
  std::string kind;  // "archived", "spammed", "trashed", "destroyed", "moved-to", ...
  std::set<std::string, std::less<>> accounts;
  int successes = 0;
  int failures = 0;
  // Kept for the server to take later (it was out of reach).
  int queued = 0;
  // Why the last message that failed was not moved (the server's answer,
  // or why no archive folder could be had), when it is known.
  std::optional<core::CoreError> last_error = std::nullopt;
};

// What a toast of the list shows: a kind word, its count and its detail.
struct ToastChoice {
  std::string kind;
  int count = 0;
  std::string detail;
  bool operator==(const ToastChoice&) const = default;
};
// Failures outweigh successes: one "failed" toast replaces the success
// toast; then actions kept for later say so ("queued"). Nothing done and
// nothing failed: no toast.
std::optional<ToastChoice> batch_toast(const BatchResult& result);

// "seen" marks every target read when one at least is unread, else unread.
bool seen_value(const std::vector<ActionTarget>& targets);
// One per list row acted on, whatever the size of its conversation.
int seen_total(const std::vector<ActionTarget>& targets);
std::optional<ToastChoice> seen_toast(int total, int failures, bool seen, int queued = 0);

// What the row menu offers for its targets.
struct MenuOffer {
  // The smart category of the targets, -1 when they come from several
  // rows or their first message is no longer listed.
  int category_index = -1;
  // The sender the menu names after "For all emails from ": the first
  // target's address when every target comes from its row and the
  // address holds "@"; empty otherwise.
  std::string sender;
  // Every target is read (false without targets).
  bool all_seen = false;
  // Blocking is offered: some target has a sender with "@" and some target
  // lies in an account that does not receive over POP3 (an account missing
  // from `pop3_accounts` counts as not POP3).
  bool sender_action = false;
  bool operator==(const MenuOffer&) const = default;
};
// `first_category`: the category index of the first target's listed
// message, none when it is no longer listed.
MenuOffer menu_offer(const std::vector<ActionTarget>& targets, std::optional<int> first_category,
                     const std::set<std::string, std::less<>>& pop3_accounts);

// The senders to block: those with "@", lower-cased, sorted, each once.
std::vector<std::string> blocked_sender_addresses(const std::vector<ActionTarget>& targets);
// The toast detail of a block: the address itself when there is one,
// else how many.
std::string block_detail(const std::vector<std::string>& addresses);
// The outcome of a block: the senders are stored, so a sweep that failed
// still says they are blocked, with no count of moved messages.
ToastChoice block_toast(const std::vector<std::string>& addresses, std::optional<std::uint64_t> swept);

}  // namespace kelv::app::actions
