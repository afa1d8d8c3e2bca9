#include "app/desktop/tray_texts.h"

namespace kelv::app::desktop {

TrayTexts tray_texts(int lang, long long unread) {
  const std::string n = std::to_string(unread);
  TrayTexts t;
  switch (lang) {
    case 1:
      t.summary = unread <= 0 ? "Kelvaran — no unread" : "Kelvaran — " + n + " unread";
      t.open = "Open Kelvaran";
      t.write = "Write an email";
      t.quit = "Quit Kelvaran";
      break;
    case 2:
      t.summary = unread <= 0 ? "Kelvaran — keine ungelesenen" : "Kelvaran — " + n + " ungelesen";
      t.open = "Kelvaran öffnen";
      t.write = "E-Mail schreiben";
      t.quit = "Kelvaran beenden";
      break;
    default:
      t.summary = unread <= 0 ? "Kelvaran — aucun non lu"
                  : unread == 1 ? "Kelvaran — 1 non lu"
                                : "Kelvaran — " + n + " non lus";
      t.open = "Ouvrir Kelvaran";
      t.write = "Écrire un mail";
      t.quit = "Quitter Kelvaran";
  }
  return t;
}

}  // namespace kelv::app::desktop
