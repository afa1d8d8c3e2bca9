/*
 * Builds the heads of conversations from cached messages. HeadsRequest gathers thread ids per
 * account; load_thread_heads reads an account's folders first, since thread_head needs the names
 * to exclude, then the messages of each thread. The request's generation is copied unchanged into
 * the result, so a caller can match an answer to its request.
 */
#include "app/list/conversation_heads.h"

#include <algorithm>

#include "app/list/conversations.h"
#include "app/list/list_source.h"
#include "base/text/unicode.h"
#include "shim/log.h"

namespace kelv::app::list {

void HeadsRequest::add(const std::string& account_id, const std::string& thread_id) {
  auto it = std::find_if(accounts.begin(), accounts.end(), [&](const auto& a) { return a.first == account_id; });
  if (it == accounts.end()) {
    accounts.emplace_back(account_id, std::vector<std::string>{thread_id});
    return;
  }
  if (std::find(it->second.begin(), it->second.end(), thread_id) == it->second.end()) it->second.push_back(thread_id);
}

std::string head_key(const std::string& account_id, const std::string& thread_id) {
  std::string k = account_id;
  // The NUL keeps the two parts apart: without it, account "a1" with thread "2" and account "a"
  // with thread "12" would give the same key.
  k.push_back('\0');
  k.append(thread_id);
  return k;
}

std::set<std::string, std::less<>> excluded_head_folders(const std::vector<core::records::Folder>& folders) {
  using core::records::FolderRole;
  std::set<std::string, std::less<>> out;
  for (const auto& f : folders) {
    if (f.role == FolderRole::Drafts || f.role == FolderRole::Trash || f.role == FolderRole::Spam) out.insert(f.name);
  }
  return out;
}

std::optional<ConversationHead> thread_head(const std::vector<HeadSource>& messages,
                                            const std::set<std::string, std::less<>>& excluded) {
  const HeadSource* lead = nullptr;
  // One copy outside the excluded folders is enough to lead, and a message with no folder never
  // does. The second loop still covers the whole conversation, so excluded messages count towards
  // size, unread, senders and labels.
  for (auto m = messages.rbegin(); m != messages.rend() && !lead; ++m) {
    for (const auto& f : m->folders) {
      if (!excluded.contains(f)) {
        lead = &*m;
        break;
      }
    }
  }
  if (!lead) return std::nullopt;
  ConversationHead h;
  h.item = lead->item;
  h.size = static_cast<std::uint32_t>(messages.size());
  std::set<std::string> seen_senders;
  std::vector<std::vector<std::string>> member_labels;
  for (auto m = messages.rbegin(); m != messages.rend(); ++m) {
    const auto& it = m->item;
    h.unread = h.unread || !it.seen;
    const std::string who = base::text::lower_full(it.fromAddr.value_or(it.fromName.value_or("")));
    // Going from newest to oldest, the first insert wins, so an address seen under several names
    // keeps the latest one. Senders with neither address nor name share the empty key and give one
    // entry.
    if (seen_senders.insert(who).second) h.senders.emplace_back(it.fromName, it.fromAddr);
    member_labels.push_back(it.labels);
  }
  h.labels = conversation_labels(member_labels);
  return h;
}

boost::asio::awaitable<HeadsResult> load_thread_heads(HeadsRequest request) {
  HeadsResult out;
  out.generation = request.generation;
  for (const auto& [account_id, thread_ids] : request.accounts) {
    auto folders = co_await account_folders(account_id);
    if (!folders) {
      log::get("list")->info("têtes des fils : {}", folders.error().text());
      continue;
    }
    const auto& stored = *folders;
    const auto excluded = stored ? excluded_head_folders(*stored) : std::set<std::string, std::less<>>{};
    std::vector<std::pair<std::string, ConversationHead>> mine;
    std::set<std::string, std::less<>> done;
    bool failed = false;
    const std::size_t limit = std::min(thread_ids.size(), kHeadsPerAccount);
    for (std::size_t i = 0; i < limit && !failed; ++i) {
      const std::string& id = thread_ids[i];
      if (!done.insert(id).second) continue;
      auto messages = conversation_messages(account_id, id);
      if (!messages) {
        log::get("list")->warn("têtes des fils : {}", messages.error().text());
        failed = true;
        break;
      }
      if (auto head = thread_head(*messages, excluded)) mine.emplace_back(head_key(account_id, id), std::move(*head));
    }
    // One failed thread drops the heads already gathered for this account, so an error never
    // leaves it half answered.
    if (failed) continue;
    for (auto& h : mine) out.heads.push_back(std::move(h));
  }
  co_return out;
}

}  // namespace kelv::app::list
