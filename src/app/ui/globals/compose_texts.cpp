// The public function of ComposeTexts: the audience line of a newsletter
// list among the recipient suggestions, in the window's language.
#include "app/texts/builders.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/text_table.h"

namespace kelv::app::ui {

QString ComposeTexts::newsletter_audience_text(int count) {
  const auto* record = qobject_cast<const GlobalsRecord*>(parent());
  const double language = record != nullptr ? record->language_number() : 0.0;
  return to_qstring(kelv::app::texts::newsletter_audience_text(kelv::app::texts::language_of(language), count));
}

}  // namespace kelv::app::ui
