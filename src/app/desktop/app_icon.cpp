/*
 * Turns the built-in picture paths into an icon and a list; each size fills both %1 places, giving
 * 32x32.png.
 */
#include "app/desktop/app_icon.h"

#include <QString>

namespace kelv::app::desktop {

QIcon application_icon() { return QIcon(QString::fromLatin1(kApplicationIconPath)); }

QStringList application_icon_sizes() {
  QStringList out;
  for (int size : {32, 48, 64, 128}) out << QStringLiteral(":/kelvaran/app_icon/%1x%1.png").arg(size);
  return out;
}

}  // namespace kelv::app::desktop
