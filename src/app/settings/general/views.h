// Puts a page's view, a QML file of the settings module, into a page
// property of the settings window's root.
#pragma once

namespace kelv::app::settings {
class SettingsWindow;
}

namespace kelv::app::settings::general {

void install_view(SettingsWindow& window, const char* property, const char* file);

}  // namespace kelv::app::settings::general
