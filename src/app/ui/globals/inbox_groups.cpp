// Functions of InboxGroups: the editor's member rows flip their own tick.
#include "app/ui/globals.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"

namespace kelv::app::ui {

void InboxGroups::toggle_member(int index) {
  auto* ticks = dynamic_cast<RowModel<MemberTick>*>(get_member_ticks());
  if (ticks == nullptr || index < 0 || index >= ticks->count()) return;
  MemberTick tick = ticks->rows()[static_cast<std::size_t>(index)];
  tick.checked = !tick.checked;
  ticks->set_row(index, tick);
}

}  // namespace kelv::app::ui
