// Prepares the QML engine of one top-level window: its globals record with
// the lists kept in the window's language, the refusing network factory,
// the icon provider and the embedded fonts. Every
// window (main window with its popups, settings window, message window)
// calls it once on its own engine.
#pragma once

class QQmlEngine;

namespace kelv::app::ui {

class GlobalsRecord;

GlobalsRecord& prepare_window_engine(QQmlEngine& engine);

}  // namespace kelv::app::ui
