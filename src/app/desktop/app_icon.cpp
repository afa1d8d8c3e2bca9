#include "app/desktop/app_icon.h"

#include <QString>

namespace kelv::app::desktop {

QIcon application_icon() { return QIcon(QString::fromLatin1(kApplicationIconPath)); }

}  // namespace kelv::app::desktop
