#include "app/ui/shared_texts_builders.h"

#include "app/texts/builders.h"

namespace kelv::app::ui {

namespace t = kelv::app::texts;

namespace {
QString q(const std::string& s) { return to_qstring(s); }
std::string u(const QString& s) { return s.toStdString(); }
t::Lang lang(double n) { return t::language_of(n); }
}  // namespace

QString SharedTextsBuilders::marked_read_count_text(int n, double language) const {
  return q(t::marked_read_count_text(lang(language), n));
}
QString SharedTextsBuilders::marked_unread_count_text(int n, double language) const {
  return q(t::marked_unread_count_text(lang(language), n));
}
QString SharedTextsBuilders::processing_failed_count_text(int n, double language) const {
  return q(t::processing_failed_count_text(lang(language), n));
}
QString SharedTextsBuilders::expired_offers_cleaned_text(int n, double language) const {
  return q(t::expired_offers_cleaned_text(lang(language), n));
}
QString SharedTextsBuilders::expired_offers_hint_text(int n, double language) const {
  return q(t::expired_offers_hint_text(lang(language), n));
}
QString SharedTextsBuilders::sender_blocked_text(const QString& sender, double language) const {
  return q(t::sender_blocked_text(lang(language), u(sender)));
}
QString SharedTextsBuilders::sender_blocked_swept_text(const QString& sender, int n, double language) const {
  return q(t::sender_blocked_swept_text(lang(language), u(sender), n));
}
QString SharedTextsBuilders::moved_to_folder_text(const QString& folder, double language) const {
  return q(t::moved_to_folder_text(lang(language), u(folder)));
}
QString SharedTextsBuilders::filed_in_category_text(const QString& category, double language) const {
  return q(t::filed_in_category_text(lang(language), u(category)));
}
QString SharedTextsBuilders::sender_category_rule_text(const QString& category, const QString& sender,
                                                       double language) const {
  return q(t::sender_category_rule_text(lang(language), u(category), u(sender)));
}
QString SharedTextsBuilders::label_added_count_text(int n, const QString& label, double language) const {
  return q(t::label_added_count_text(lang(language), n, u(label)));
}
QString SharedTextsBuilders::group_deleted_text(const QString& group, double language) const {
  return q(t::group_deleted_text(lang(language), u(group)));
}
QString SharedTextsBuilders::tracker_count_label(int n, double language) const {
  return q(t::tracker_count_label(lang(language), n));
}
QString SharedTextsBuilders::colon_join_text(const QString& a, const QString& b, double language) const {
  return q(t::colon_join(lang(language), u(a), u(b)));
}
QString SharedTextsBuilders::size_with_unit(const QString& amount, int unit, double language) const {
  return q(t::size_with_unit(lang(language), u(amount), unit));
}
QString SharedTextsBuilders::percent_text(const QString& number, double language) const {
  return q(t::percent_text(lang(language), u(number)));
}

}  // namespace kelv::app::ui
