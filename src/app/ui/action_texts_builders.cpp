/*
 * Builds the action texts from table entries and the caller's values, looking each entry up in the
 * language passed with the call. No builder stores anything, so the same arguments and language
 * give the same text. The three confirm builders must be given the same `kind`, or the title,
 * button and body of one dialog would disagree.
 */
#include "app/ui/action_texts_builders.h"

#include <cmath>

#include "app/texts/language.h"

namespace kelv::app::ui {

namespace t = kelv::app::texts;
using K = t::TextKey;

namespace {
QString tx(K key, double language) { return to_qstring(t::text(key, language)); }
// An int kind converts to double exactly, so the tolerance lets no neighbouring kind match.
bool is(double value, double wanted) { return std::abs(value - wanted) < 1e-6; }
}  // namespace

QString ActionTextsBuilders::detail_row_label(int kind, double language) const {
  switch (kind) {
    case 0: return tx(K::ActionTexts_detail_to_label, language);
    case 1: return tx(K::ActionTexts_detail_cc_label, language);
    case 2: return tx(K::ActionTexts_detail_from_label, language);
    case 3: return tx(K::ActionTexts_detail_on_behalf_label, language);
    case 4: return tx(K::ActionTexts_detail_list_label, language);
    case 5: return tx(K::ActionTexts_detail_importance_label, language);
    case 6: return tx(K::ActionTexts_detail_sender_time_label, language);
    default: return tx(K::ActionTexts_detail_folders_label, language);
  }
}

QString ActionTextsBuilders::reply_list_row_label(const QString& list, double language) const {
  QString out = tx(K::ActionTexts_reply_list_prefix, language) + list;
  // German puts the verb after the list's name, so it cannot be part of the prefix; other
  // languages end with the name.
  if (t::language_of(language) == t::Lang::De) out += QStringLiteral(" antworten");
  return out;
}

QString ActionTextsBuilders::confirm_title(int kind, double language) const {
  // Kind 2 shares the title and button of a final deletion; only confirm_body tells them apart.
  return tx(is(kind, 1) ? K::ActionTexts_block_title : K::ActionTexts_delete_title, language);
}

QString ActionTextsBuilders::confirm_button_label(int kind, double language) const {
  return tx(is(kind, 1) ? K::ActionTexts_block_button : K::ActionTexts_delete_button, language);
}

QString ActionTextsBuilders::confirm_body(int kind, const QString& sender, int count, double language) const {
  if (is(kind, 1)) {
    const QString path = tx(K::SharedTexts_settings_label, language) + QStringLiteral(" \u203A ") +
                         tx(K::SharedTexts_privacy_label, language);
    return tx(K::ActionTexts_block_body_prefix, language) + sender + tx(K::ActionTexts_block_body_middle, language) +
           path + QStringLiteral(".");
  }
  // Tested before the count, which is ignored for a single copy.
  if (is(kind, 2)) return tx(K::ActionTexts_delete_copy_body, language);
  // Negative counts also get the open message's text.
  if (count < 1) return tx(K::ActionTexts_delete_open_body, language);
  if (count == 1) return tx(K::ActionTexts_delete_one_body, language);
  // A count of 3 gives the prefix, "3" and the suffix; spaces around the number must come from the
  // table entries.
  return tx(K::ActionTexts_delete_many_prefix, language) + QString::number(count) +
         tx(K::ActionTexts_delete_many_suffix, language);
}

}  // namespace kelv::app::ui
