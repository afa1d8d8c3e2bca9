// The functions of AttachmentLabels: an attachment tile's kind and caption.
#include "app/texts/language.h"
#include "app/texts/reader_labels.h"
#include "app/ui/globals.h"
#include "app/ui/text_table.h"

namespace kelv::app::ui {

namespace t = kelv::app::texts;

// Reads no property of the global: kind and language both come from the caller.
QString AttachmentLabels::attachment_kind_label(double kind, double language) {
  return to_qstring(t::attachment_kind_label(t::language_of(language), kind));
}

// The size arrives as ready text with its unit as a separate number; the text goes out as UTF-8
// and the caption comes back as a QString.
QString AttachmentLabels::attachment_caption(double kind, const QString& size_text, int size_unit, double language) {
  return to_qstring(t::attachment_caption(t::language_of(language), kind, to_utf8(size_text), size_unit));
}

}  // namespace kelv::app::ui
