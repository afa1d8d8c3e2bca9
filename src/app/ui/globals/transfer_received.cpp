// The sentence the Transfer global shows when a received package could not
// be opened: fixed sentences for the two known causes, the opening's own
// text otherwise; and the name of a package of several files.
#include "app/texts/catalogue.h"
#include "app/texts/package_texts.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/text_table.h"

namespace kelv::app::ui {

namespace t = kelv::app::texts;

QString Transfer::compute_open_error_text(t::Lang lang) const {
  const int kind = get_open_error_kind();
  if (kind == 1) return to_qstring(t::text(t::TextKey::SharedTexts_package_not_for_you_error, lang));
  if (kind == 2) return to_qstring(t::text(t::TextKey::ReceivedTexts_not_downloaded_error, lang));
  return get_open_error_detail();
}

QString Transfer::default_package_name(int count) {
  const auto* record = qobject_cast<const GlobalsRecord*>(parent());
  const double language = record != nullptr ? record->language_number() : 0.0;
  return to_qstring(t::default_package_name(t::language_of(language), count));
}

}  // namespace kelv::app::ui
