/*
 * Builds the targets an action works on and derives from them the keys, ids and unread changes
 * that go with it. target_of makes every target, including the copies with_conversation_copies
 * adds, so row keys are formed in one place. expand_action_targets reads the conversation off the
 * coroutine's thread and passes it to that merge, or returns its input when there is nothing to
 * read or the read fails.
 */
#include "app/actions/action_targets.h"

#include <map>
#include <optional>
#include <utility>

#include "app/helpers/list_filters.h"
#include "app/list/list_source.h"
#include "app/list/list_state.h"
#include "shim/clock.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::app::actions {

ActionTarget target_of(const std::string& account_id, const core::records::MailListItem& item,
                       const std::string& origin_key) {
  ActionTarget t;
  t.account = account_id;
  t.folder = item.folder;
  t.key = helpers::message_row_key(account_id, item.folder, item.uid);
  t.origin_key = origin_key.empty() ? t.key : origin_key;
  t.thread_key = item.messageId;
  t.thread_refs = list::thread_references(item);
  t.sender = item.fromAddr;
  t.uid = item.uid;
  t.seen = item.seen;
  t.thread_id = item.threadId;
  return t;
}

std::vector<list::ThreadIds> thread_ids_of(const std::vector<ActionTarget>& targets) {
  std::vector<list::ThreadIds> out;
  out.reserve(targets.size());
  for (const auto& t : targets) out.push_back({t.thread_key, t.thread_refs});
  return out;
}

std::vector<ActionTarget> targets_of(const std::vector<list::ListEntry>& entries, const std::string& origin_key) {
  std::vector<ActionTarget> out;
  out.reserve(entries.size());
  for (const auto& e : entries) out.push_back(target_of(e.account_id, e.item, origin_key));
  return out;
}

std::vector<ActionTarget> with_conversation_copies(std::vector<ActionTarget> targets,
                                                   const std::vector<core::storage::ConversationMessage>& conversation) {
  if (targets.empty()) return targets;
  // A copy, not a reference: add pushes into targets, which may reallocate and leave a reference
  // to the first element dangling.
  const ActionTarget first = targets.front();
  // A UID identifies a message only within its folder, so targets from other accounts or folders
  // must not block a copy here.
  std::set<std::uint32_t> taken;
  for (const auto& t : targets) {
    if (t.account == first.account && t.folder == first.folder) taken.insert(t.uid);
  }
  for (const auto& m : conversation) {
    auto add = [&](std::uint32_t uid) {
      // insert tells whether the UID was new. With 7 already targeted and copies 7, 9 and 9 in the
      // conversation, a single 9 is added.
      if (!taken.insert(uid).second) return;
      // The copy in the first target's folder, under that target's row.
      core::records::MailListItem copy = m.item;
      copy.folder = first.folder;
      copy.uid = uid;
      targets.push_back(target_of(first.account, copy, first.origin_key));
    };
    if (m.locations.empty()) {
      if (m.item.folder == first.folder) add(m.item.uid);
      continue;
    }
    for (const auto& copy : m.locations) {
      if (copy.folder == first.folder) add(copy.uid);
    }
  }
  return targets;
}

boost::asio::awaitable<std::vector<ActionTarget>> expand_action_targets(std::vector<ActionTarget> targets,
                                                                        bool conversations) {
  std::optional<std::string> thread_id;
  for (const auto& t : targets) {
    if (t.thread_id && !t.thread_id->empty()) {
      thread_id = t.thread_id;
      break;
    }
  }
  // A thread id that was found also proves targets is not empty, which front() below depends on.
  if (!conversations || !thread_id) co_return targets;
  auto read = shim::spawn_blocking(
      [account = targets.front().account, id = *thread_id] { return list::conversation_copies(account, id); });
  auto got = co_await read.join();
  // Two failures are told apart here: got is empty when the task did not finish, *got holds an
  // error when the read itself failed.
  if (!got || !*got) {
    log::get("list")->warn("conversation de l'action : {}", got ? got->error().text() : std::string("tâche interrompue"));
    co_return targets;
  }
  co_return with_conversation_copies(std::move(targets), **got);
}

KeySet keys_of(const std::vector<ActionTarget>& targets) {
  KeySet keys;
  for (const auto& t : targets) keys.insert(t.key);
  return keys;
}

std::vector<sidebar::UnreadShift> unread_shifts(const std::vector<ActionTarget>& targets, bool seen) {
  std::map<std::pair<std::string, std::string>, std::int64_t> by_folder;
  for (const auto& t : targets)
    if (t.seen != seen) by_folder[{t.account, t.folder}] += seen ? -1 : 1;
  std::vector<sidebar::UnreadShift> out;
  for (auto& [where, delta] : by_folder) out.push_back({where.first, where.second, delta});
  return out;
}

std::int64_t now_seconds() { return shim::clock().unix_millis() / 1000; }

}  // namespace kelv::app::actions
