// The functions of StatusTexts: the notices' sentences by kind.
#include "app/texts/language.h"
#include "app/texts/status_texts.h"
#include "app/ui/globals.h"
#include "app/ui/text_table.h"

namespace kelv::app::ui {

namespace t = kelv::app::texts;

// The language comes from the caller, not from a parent record as in ComposeTexts.
QString StatusTexts::status_message_text(int kind, const QString& text, const QString& detail, int toast_count,
                                         const QString& toast_target, double language) {
  const std::string target = to_utf8(toast_target);
  // The braces join the toast's count and target into one argument, in that order.
  return to_qstring(
      t::status_message_text(t::language_of(language), kind, to_utf8(text), to_utf8(detail), {toast_count, target}));
}

// Converts both texts and leaves the joining, which may depend on the language, to the texts
// function.
QString StatusTexts::with_detail(const QString& message, const QString& detail, double language) {
  return to_qstring(t::with_detail(t::language_of(language), to_utf8(message), to_utf8(detail)));
}

}  // namespace kelv::app::ui
