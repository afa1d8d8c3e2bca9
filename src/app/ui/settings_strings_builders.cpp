/*
 * Adapts the settings text functions to QML types. Each method turns its QString arguments into
 * UTF-8 with u, maps the language number to a Lang where the text depends on it, calls a function
 * of the settings namespace and turns the result back with q. The wording is decided in those
 * functions, and the methods keep no state, so the same arguments can be passed again at any time.
 * The language comes last in these signatures but first in the calls below.
 */
#include "app/ui/settings_strings_builders.h"

#include "app/texts/settings_texts.h"
#include "app/ui/qt_text.h"

namespace kelv::app::ui {

namespace s = kelv::app::texts::settings;

namespace {
// QML numbers are doubles, so the language arrives as one and is mapped here, in one place for
// nearly all the methods.
kelv::app::texts::Lang lang(double n) { return kelv::app::texts::language_of(n); }
}  // namespace

QString SettingsStringsBuilders::size_in_bytes(const QString& number_text, double language) const {
  // The temporary made by u lives until the end of the full expression, after q has copied the
  // text, so the inner function may work on views of it. The same holds for the other methods that
  // pass text.
  return q(s::size_in_bytes(lang(language), u(number_text)));
}
QString SettingsStringsBuilders::size_in_kb(const QString& number_text, double language) const {
  // The number is passed on as it came: the unit is chosen by calling this method, and nothing is
  // divided by 1024 or 1000 here.
  return q(s::size_in_kb(lang(language), u(number_text)));
}
QString SettingsStringsBuilders::size_in_mb(const QString& number_text, double language) const {
  return q(s::size_in_mb(lang(language), u(number_text)));
}
QString SettingsStringsBuilders::sent_count(int n, double language) const {
  // The count goes through as an integer, zero and negative values included; no range is checked
  // at this level.
  return q(s::sent_count(lang(language), n));
}
QString SettingsStringsBuilders::received_count(int n, double language) const {
  return q(s::received_count(lang(language), n));
}
QString SettingsStringsBuilders::subscriber_count(int n, double language) const {
  return q(s::subscriber_count(lang(language), n));
}
QString SettingsStringsBuilders::addresses_read(int n, const QString& when, double language) const {
  // Only n is a number here; when must already be worded in the same language by the caller.
  return q(s::addresses_read(lang(language), n, u(when)));
}
QString SettingsStringsBuilders::cached_messages(const QString& total, const QString& offline, double language) const {
  return q(s::cached_messages(lang(language), u(total), u(offline)));
}
QString SettingsStringsBuilders::cached_mail_counts(int mails, int bodies, double language) const {
  return q(s::cached_mail_counts(lang(language), mails, bodies));
}
QString SettingsStringsBuilders::image_count(int n, const QString& size, double language) const {
  return q(s::image_count(lang(language), n, u(size)));
}
QString SettingsStringsBuilders::download_interrupted(const QString& reason, double language) const {
  // The reason is placed as given and is not translated here, so it keeps the language it was
  // written in after a switch.
  return q(s::download_interrupted(lang(language), u(reason)));
}
QString SettingsStringsBuilders::failed_with(const QString& reason, double language) const {
  return q(s::failed_with(lang(language), u(reason)));
}
QString SettingsStringsBuilders::auto_verification_failed(const QString& reason, double language) const {
  return q(s::auto_verification_failed(lang(language), u(reason)));
}
QString SettingsStringsBuilders::code_sent_to(const QString& address, double language) const {
  return q(s::code_sent_to(lang(language), u(address)));
}
QString SettingsStringsBuilders::service_reachable_text(const QString& version, double language) const {
  // The QML name differs from the function called, reachable_version; a search for either name
  // alone misses the other.
  return q(s::reachable_version(lang(language), u(version)));
}
QString SettingsStringsBuilders::resets_text(const QString& value, double language) const {
  return q(s::resets_text(lang(language), u(value)));
}
QString SettingsStringsBuilders::whole_domain(const QString& value, double language) const {
  return q(s::whole_domain(lang(language), u(value)));
}
QString SettingsStringsBuilders::until_date(const QString& left, const QString& date, double language) const {
  return q(s::until_date(lang(language), u(left), u(date)));
}
QString SettingsStringsBuilders::expired_on(const QString& left, const QString& date, double language) const {
  return q(s::expired_on(lang(language), u(left), u(date)));
}
QString SettingsStringsBuilders::muted_conversation_title(const QString& date, double language) const {
  // Forwards to conversation_of, again under another name.
  return q(s::conversation_of(lang(language), u(date)));
}
QString SettingsStringsBuilders::account_kind_name(int kind, double language) const {
  return q(s::account_kind_name(lang(language), kind));
}
QString SettingsStringsBuilders::arrow_join(const QString& left, const QString& right) const {
  // No language is involved, so a binding on this text changes only with its two parts.
  return q(s::arrow_join(u(left), u(right)));
}
QString SettingsStringsBuilders::seconds_text(const QString& number_text) const { return q(s::seconds_text(u(number_text))); }
QString SettingsStringsBuilders::model_download_text(int percent, double language) const {
  return q(s::model_download_text(lang(language), percent));
}
QString SettingsStringsBuilders::format_count_noun(int count, const QString& singular, const QString& plural,
                                                   double language) const {
  // Passes the raw language number rather than a Lang, unlike the other methods, because this
  // function is called with the double itself. Both noun forms come from the caller and must
  // already be in that language.
  return q(s::format_count_noun(language, count, u(singular), u(plural)));
}

QString SettingsStringsBuilders::settings_notice_text(int kind, const QString& text, int count, double language) const {
  // The kind, text and count are all forwarded whatever the kind is; which of them matter is
  // decided in the called function.
  return q(s::settings_notice_text(lang(language), kind, u(text), count));
}
QString SettingsStringsBuilders::search_result_count(int n, double language) const {
  return q(s::search_result_count(lang(language), n));
}
QString SettingsStringsBuilders::search_no_match(const QString& query, double language) const {
  // The query is passed as typed, with no trimming or case change.
  return q(s::search_no_match(lang(language), u(query)));
}
QString SettingsStringsBuilders::open_page_of(const QString& name, double language) const {
  return q(s::open_page_of(lang(language), u(name)));
}

}  // namespace kelv::app::ui
