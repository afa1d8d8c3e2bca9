// The notification-area icon's texts in the interface language: the unread
// summary (tool tip, and the menu's first line) and the three menu entries.
#pragma once

#include <string>

namespace kelv::app::desktop {

struct TrayTexts {
  std::string summary;
  std::string open;
  std::string write;
  std::string quit;
  bool operator==(const TrayTexts&) const = default;
};

// `lang`: 1 English, 2 German, any other value French.
TrayTexts tray_texts(int lang, long long unread);

}  // namespace kelv::app::desktop
