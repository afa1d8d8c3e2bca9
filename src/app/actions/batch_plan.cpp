/*
 * Decides, from targets and a folder snapshot alone, what an action covers and what is said about
 * it afterwards. folder_of_role finds an account's folder for a role, and both messages_to_move
 * and trash_split build on it. The toasts for moves and read marks rank outcomes alike: failures
 * first, then queued changes, then successes. Nothing here alters its input or keeps state between
 * calls, so the results depend on how fresh the snapshot is.
 */
#include "app/actions/batch_plan.h"

#include <algorithm>

#include "app/helpers/list_filters.h"
#include "base/text/unicode.h"

namespace kelv::app::actions {

GroupMap group_rows_by_folder(const std::vector<ActionTarget>& targets) {
  GroupMap groups;
  for (const auto& t : targets) groups[{t.account, t.folder}].push_back(t);
  return groups;
}

std::optional<std::string> folder_of_role(const FolderSnapshot& snapshot, std::string_view account,
                                          core::records::FolderRole role) {
  const auto it = snapshot.folders.find(account);
  if (it == snapshot.folders.end()) return std::nullopt;
  for (const auto& f : it->second) {
    // A folder that has the role but cannot be selected is passed over, and the search goes on to
    // later folders.
    if (f.role == role && f.selectable) return f.name;
  }
  return std::nullopt;
}

std::vector<ActionTarget> messages_to_move(const std::vector<ActionTarget>& targets,
                                           const MoveDestination& destination, const FolderSnapshot& snapshot) {
  std::vector<ActionTarget> out;
  for (const auto& t : targets) {
    std::optional<std::string> target;
    switch (destination.kind) {
      case MoveDestination::Kind::Folder: target = destination.folder; break;
      case MoveDestination::Kind::Role: target = folder_of_role(snapshot, t.account, destination.role); break;
      case MoveDestination::Kind::Archive:
        target = folder_of_role(snapshot, t.account, core::records::FolderRole::Archive);
        if (!target) {
          out.push_back(t);
          // Goes on to the next target: the check after the switch would drop this one for having
          // no destination.
          continue;
        }
        break;
    }
    if (target && *target != t.folder) out.push_back(t);
  }
  return out;
}

std::pair<std::vector<ActionTarget>, std::vector<ActionTarget>> trash_split(const std::vector<ActionTarget>& targets,
                                                                            const FolderSnapshot& snapshot) {
  std::pair<std::vector<ActionTarget>, std::vector<ActionTarget>> out;
  auto& [moved, deleted] = out;
  for (const auto& t : targets) {
    const bool pop3 = snapshot.pop3.contains(t.account);
    const auto known = snapshot.folders.find(t.account);
    // Must come before the search for a trash folder: an account with no known folders has no
    // known trash either, and would otherwise land among the permanent deletions. An empty folder
    // list counts as unknown. POP3 accounts skip this test, as their messages are deleted whatever
    // the list holds.
    if (!pop3 && (known == snapshot.folders.end() || known->second.empty())) {
      moved.push_back(t);
      continue;
    }
    const auto trash = folder_of_role(snapshot, t.account, core::records::FolderRole::Trash);
    if (pop3 || !trash || *trash == t.folder) deleted.push_back(t);
    else moved.push_back(t);
  }
  return out;
}

std::optional<ToastChoice> batch_toast(const BatchResult& result) {
  // Only the highest-ranking count is shown: 3 failures, 2 queued and 5 successes give "failed"
  // with 3.
  if (result.failures > 0) return ToastChoice{"failed", result.failures, {}};
  if (result.queued > 0) return ToastChoice{"queued", result.queued, {}};
  if (result.successes <= 0) return std::nullopt;
  std::string detail = result.destination ? result.destination->first : std::string();
  return ToastChoice{result.kind, result.successes, std::move(detail)};
}

bool seen_value(const std::vector<ActionTarget>& targets) {
  // One unread message among five gives true, so all five become read; five read ones give false,
  // so all become unread. An empty list gives false.
  return std::any_of(targets.begin(), targets.end(), [](const ActionTarget& t) { return !t.seen; });
}

int seen_total(const std::vector<ActionTarget>& targets) {
  // The views point into the targets' own strings, which outlive this set. Two rows whose
  // conversations hold 3 and 1 messages count as 2.
  std::set<std::string_view> origins;
  for (const auto& t : targets) origins.insert(t.origin_key);
  return static_cast<int>(origins.size());
}

std::optional<ToastChoice> seen_toast(int total, int failures, bool seen, int queued) {
  if (failures > 0) return ToastChoice{"failed", failures, {}};
  if (queued > 0) return ToastChoice{"queued", queued, {}};
  return ToastChoice{seen ? "read" : "unread", std::max(0, total - failures), {}};
}

MenuOffer menu_offer(const std::vector<ActionTarget>& targets, std::optional<int> first_category,
                     const std::set<std::string, std::less<>>& pop3_accounts) {
  MenuOffer offer;
  if (targets.empty()) return offer;
  const ActionTarget& first = targets.front();
  const bool one_row = std::all_of(targets.begin(), targets.end(),
                                   [&](const ActionTarget& t) { return t.origin_key == first.origin_key; });
  const auto has_at = [](const ActionTarget& t) { return t.sender && t.sender->find('@') != std::string::npos; };
  if (one_row && first_category) offer.category_index = *first_category;
  if (one_row && first.sender && has_at(first)) offer.sender = *first.sender;
  // The early return for an empty list matters here: seen_value is false without targets, which
  // would turn all_seen true.
  offer.all_seen = !seen_value(targets);
  offer.sender_action = std::any_of(targets.begin(), targets.end(), has_at) &&
                        std::any_of(targets.begin(), targets.end(),
                                    [&](const ActionTarget& t) { return !pop3_accounts.contains(t.account); });
  return offer;
}

std::vector<std::string> blocked_sender_addresses(const std::vector<ActionTarget>& targets) {
  std::vector<std::string> out;
  for (const auto& t : targets) {
    if (!t.sender || t.sender->find('@') == std::string::npos) continue;
    // The whole address folded, so that "Ä@x.de" and "ä@x.de" are one sender.
    out.push_back(base::text::lower_full(*t.sender));
  }
  // Equal addresses have to be neighbours before the duplicates are removed.
  std::sort(out.begin(), out.end());
  helpers::dedup_sorted_texts(out);
  return out;
}

std::string block_detail(const std::vector<std::string>& addresses) {
  return addresses.size() == 1 ? addresses.front() : std::to_string(addresses.size());
}

ToastChoice block_toast(const std::vector<std::string>& addresses, std::optional<std::uint64_t> swept) {
  // The senders are stored either way: a sweep that could not run still
  // leaves them blocked, with nothing moved.
  if (!swept || *swept == 0) return ToastChoice{"blocked", 0, block_detail(addresses)};
  // The cap, 1073741824, fits an int, so a larger 64-bit count cannot overflow in the cast.
  return ToastChoice{"blocked-swept", static_cast<int>(std::min<std::uint64_t>(*swept, 1u << 30)),
                     block_detail(addresses)};
}

}  // namespace kelv::app::actions
