// Functions of InboxGroups: the editor's member rows flip their own tick.
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"

namespace kelv::app::ui {

// An address added while the editor is open has a row but no tick yet: its
// click ticks it, the ticks growing up to its row. Past the addresses shown
// nothing is written.
void InboxGroups::toggle_member(int index) {
  auto* ticks = dynamic_cast<RowModel<MemberTick>*>(get_member_ticks());
  if (ticks == nullptr || index < 0) return;
  if (index < ticks->count()) {
    MemberTick tick = ticks->rows()[static_cast<std::size_t>(index)];
    tick.checked = !tick.checked;
    ticks->set_row(index, tick);
    return;
  }
  auto* record = qobject_cast<GlobalsRecord*>(parent());
  const RowModelBase* accounts = record != nullptr ? record->accounts().get_accounts() : nullptr;
  if (accounts == nullptr || index >= accounts->count()) return;
  std::vector<MemberTick> more(static_cast<std::size_t>(index - ticks->count() + 1), MemberTick{false});
  more.back().checked = true;
  ticks->append_rows(std::move(more));
}

}  // namespace kelv::app::ui
