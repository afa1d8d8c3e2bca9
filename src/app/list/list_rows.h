// The message list's rows model as the window shows it: the rows rebuilt
// from the list state (in place when the shown rows only grew, by moves,
// inserts and removals when a reload changed a few), the figures and
// counters that follow each rebuild (header figure, expired offers,
// categories, labels, checked rows), the heads of partly loaded
// conversations, and the first painted page of the process. Owns the keys
// of the rows shown. Calls the loads for a further page when the rows shown
// are too few.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/list/list_shared.h"

namespace kelv::app::list {

class ListLoader;

class ListRows {
 public:
  ListRows(ListShared& shared, ListLoader& loader) : s_(shared), loader_(loader) {}

  // Rebuilds the visible rows and brings the model in line (in place when
  // the shown rows only grew).
  void refresh_message_list();
  // The same after a page was appended to the loaded rows: rows of one
  // message each keep their records.
  void refresh_appended();
  // Rewrites the rows at `indices`, or every row, from the list state.
  void update_list_rows(const std::vector<int>& indices);
  void refresh_all_list_rows();
  // The checked rows' count and what they have in common, on the global.
  void sync_selection_state();
  // Puts a fresh empty rows model in the window's place; the one it
  // replaces goes once the views have let it go.
  void install_fresh_model();
  // The header's figure: the unread figure of the view's folders (as the
  // sidebar and the tray count), or during a search the rows found.
  void publish_unread_figure();
  // Once per process: logs the first page of rows once it is on screen and
  // opens the start-up's gate for the work that waits for it.
  void note_first_painted_page();
  bool first_page_noted() const { return first_page_noted_; }
  void apply_thread_heads(HeadsResult result);

 private:
  // Brings the model to the rows of `keys` by moves, inserts and removals;
  // false (nothing changed) when the rows are mostly others.
  bool reconcile_rows(const std::vector<std::string>& keys, std::uint8_t lang, std::int64_t now);
  // Asks the cache for the heads of the partly loaded conversations shown.
  void start_thread_heads_load();
  // The figures and counters that follow every rebuild: expired offers and
  // how they would be put away, the category figures, the labels.
  void update_list_counters();

  ListShared& s_;
  ListLoader& loader_;
  std::vector<std::string> shown_keys_;
  bool appending_ = false;
  bool first_page_noted_ = false;
};

}  // namespace kelv::app::list
