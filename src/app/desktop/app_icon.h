// The program's icon for its windows (the main window, the message windows)
// and the window list of the desktop: the application icon as a 256 × 256
// picture with transparency, rendered from its SVG when the program is built
// and stored inside it, so it shows whatever icon theme the desktop has.
// The same icon is also stored at the four sizes of the notification-area
// icon, each rendered from the SVG at that size rather than scaled down.
#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

namespace kelv::app::desktop {

inline constexpr const char* kApplicationIconPath = ":/kelvaran/app_icon.png";

QIcon application_icon();

// The stored PNG pictures of the application icon at 32, 48, 64 and 128
// pixels, smallest first.
QStringList application_icon_sizes();

}  // namespace kelv::app::desktop
