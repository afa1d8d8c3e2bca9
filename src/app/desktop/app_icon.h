// The program's icon for its windows (the main window, the message windows)
// and the window list of the desktop: the application icon as a 256 × 256
// picture with transparency, rendered from its SVG when the program is built
// and stored inside it, so it shows whatever icon theme the desktop has.
#pragma once

#include <QIcon>

namespace kelv::app::desktop {

inline constexpr const char* kApplicationIconPath = ":/kelvaran/app_icon.png";

QIcon application_icon();

}  // namespace kelv::app::desktop
