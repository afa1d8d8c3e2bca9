/*
 * Builds the icon's texts for one language and unread count as a single value, which the tray
 * compares with the previous one to detect changes.
 */
#include "app/desktop/tray_texts.h"

#include "app/texts/catalogue.h"

namespace kelv::app::desktop {

TrayTexts tray_texts(int lang, long long unread) {
  namespace t = kelv::app::texts;
  const t::Lang l = t::language_of(lang);
  TrayTexts out;
  // Counts of 0 and -3 give the same summary; 1 has its own wording.
  out.summary = unread <= 0   ? std::string(t::text(t::TextKey::TrayTexts_summary_none, l))
                : unread == 1 ? t::format(t::TextKey::TrayTexts_summary_one, l, unread)
                              : t::format(t::TextKey::TrayTexts_summary_many, l, unread);
  out.open = t::text(t::TextKey::TrayTexts_open, l);
  out.write = t::text(t::TextKey::TrayTexts_write, l);
  out.quit = t::text(t::TextKey::TrayTexts_quit, l);
  return out;
}

}  // namespace kelv::app::desktop
