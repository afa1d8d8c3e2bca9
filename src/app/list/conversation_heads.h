// Conversations of the list that are only partly loaded: which ones to
// look up (each once per list load), and their heads read from the cache
// in the background. A head is what the conversation's row shows: its
// newest message outside the drafts, trash and spam folders, how many
// messages it holds, whether any is unread, its senders and labels.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/records/mail.h"
#include "core/records/message.h"

namespace kelv::app::list {

// Account ids with their thread ids, in the order first asked for.
struct HeadsRequest {
  std::vector<std::pair<std::string, std::vector<std::string>>> accounts;
  std::uint64_t generation = 0;
  bool empty() const { return accounts.empty(); }
  // Adds the thread id to the account's list unless it is there already.
  void add(const std::string& account_id, const std::string& thread_id);
};

struct ConversationHead {
  core::records::MailListItem item;  // the message the row shows
  std::uint32_t size = 0;            // messages of the conversation
  bool unread = false;
  // Senders, newest first, one per address: (name, address).
  std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> senders;
  std::vector<std::string> labels;
};

// One cached message of a conversation with the folders of all its copies.
struct HeadSource {
  core::records::MailListItem item;
  std::vector<std::string> folders;
};

// The conversation key: account id, NUL, thread id.
std::string head_key(const std::string& account_id, const std::string& thread_id);

// The names of the folders whose role is drafts, trash or spam.
std::set<std::string, std::less<>> excluded_head_folders(const std::vector<core::records::Folder>& folders);

// The head of a conversation (messages oldest first): the newest message
// with a copy outside the excluded folders; none when every message lies
// only in them.
std::optional<ConversationHead> thread_head(const std::vector<HeadSource>& messages,
                                            const std::set<std::string, std::less<>>& excluded);

// At most this many thread ids of one account are looked up per request.
inline constexpr std::size_t kHeadsPerAccount = 500;

struct HeadsResult {
  std::vector<std::pair<std::string, ConversationHead>> heads;  // by head key
  std::uint64_t generation = 0;
};

// Reads the heads of the request from the cache, account by account; an
// account whose lookup fails gives none (logged), the others still do.
boost::asio::awaitable<HeadsResult> load_thread_heads(HeadsRequest request);

}  // namespace kelv::app::list
