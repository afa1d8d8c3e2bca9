// The settings window's texts are whole literals: no builder.
#pragma once

#include "app/ui/text_table.h"

namespace kelv::app::ui {

class SettingsStringsBuilders : public TextTable {
  Q_OBJECT

 public:
  using TextTable::TextTable;
};

}  // namespace kelv::app::ui
