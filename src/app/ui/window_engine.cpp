#include "app/ui/window_engine.h"

#include <QQmlEngine>

#include "app/ui/fonts.h"
#include "app/ui/globals_record.h"
#include "app/ui/icon_provider.h"
#include "app/ui/network_guard.h"
#include "app/ui/window_lists_model.h"

namespace kelv::app::ui {

GlobalsRecord& prepare_window_engine(QQmlEngine& engine) {
  GlobalsRecord& record = GlobalsRecord::attach(engine);
  // The QML modules built into the program (the shared widgets) live in
  // the resources.
  engine.addImportPath(QStringLiteral("qrc:/"));
  refuse_network(engine);
  if (engine.imageProvider(QStringLiteral("icon")) == nullptr) {
    engine.addImageProvider(QStringLiteral("icon"), new IconProvider);  // the engine owns it
  }
  register_embedded_fonts();
  if (record.shortcut_help().get_shortcut_rows()->count() == 0) {
    bind_settings_search_index(record);
    bind_shortcut_rows(record);
  }
  return record;
}

}  // namespace kelv::app::ui
