// Refreshing a list model without resetting it when only its values moved:
// the views keep their delegates, so a field being typed in keeps its focus
// and caret while the application publishes what it stored.
#pragma once

#include <vector>

#include "app/ui/row_model.h"

namespace kelv::app::settings::inbox {

template <class Row>
void replace_rows(ui::RowModel<Row>& model, std::vector<Row> rows) {
  if (rows.size() != model.rows().size()) {
    model.set_rows(std::move(rows));
    return;
  }
  for (std::size_t i = 0; i < rows.size(); ++i) model.set_row(static_cast<int>(i), std::move(rows[i]));
}

}  // namespace kelv::app::settings::inbox
