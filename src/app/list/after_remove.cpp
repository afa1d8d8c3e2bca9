/*
 * Turns the stored preference into the index of the row to open. stored_after_remove reads the
 * preferences from the cache database and passes them to after_remove_choice, with Next as the
 * answer when any step fails; row_after_removal then works on plain numbers.
 */
#include "app/list/after_remove.h"

#include <algorithm>
#include <string>

#include "core/state/app_state.h"
#include "core/storage/features/local_prefs.h"
#include "shim/app_handle.h"

namespace kelv::app::list {

AfterRemove after_remove_choice(const std::optional<nlohmann::json>& prefs) {
  if (!prefs || !prefs->is_object()) return AfterRemove::Next;
  const auto it = prefs->find("afterRemove");
  if (it == prefs->end() || !it->is_string()) return AfterRemove::Next;
  const auto& v = it->get_ref<const std::string&>();
  if (v == "previous") return AfterRemove::Previous;
  if (v == "list") return AfterRemove::List;
  return AfterRemove::Next;
}

AfterRemove stored_after_remove() {
  if (!shim::app_handle_is_set()) return AfterRemove::Next;
  const auto* state = shim::app_handle().state_lookup<core::state::AppState>();
  // Not waiting for a database still being opened: the default then.
  auto db = state != nullptr ? state->db->cache_db() : nullptr;
  if (!db) return AfterRemove::Next;
  auto prefs = core::storage::load_local_prefs(*db);
  return prefs ? after_remove_choice(*prefs) : AfterRemove::Next;
}

std::optional<int> row_after_removal(AfterRemove choice, int position, int remaining) {
  if (remaining <= 0 || choice == AfterRemove::List) return std::nullopt;
  const int wanted = choice == AfterRemove::Previous ? position - 1 : position;
  // The old position now names the row that moved up, hence no shift for Next. With 3 rows left,
  // Next at 3 gives 2, and Previous at 0 gives -1, raised to 0.
  return std::clamp(wanted, 0, remaining - 1);
}

}  // namespace kelv::app::list
