// The functions of SecurityTexts: the sentence of the security details.
#include "app/texts/language.h"
#include "app/texts/reader_labels.h"
#include "app/ui/globals.h"
#include "app/ui/text_table.h"

namespace kelv::app::ui {

namespace t = kelv::app::texts;

QString SecurityTexts::signature_status_text(int code, double language) {
  return to_qstring(t::signature_status_text(t::language_of(language), code));
}

QString SecurityTexts::security_status_sentence(int code, bool partial_signature, double language) {
  return to_qstring(t::security_status_sentence(t::language_of(language), code, partial_signature));
}

}  // namespace kelv::app::ui
