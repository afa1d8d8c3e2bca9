// What the Transfer global computes itself: the sentence shown when a
// received package could not be opened and the line under the send
// dialog's address field (fixed sentences for the known causes, the
// handlers' own text otherwise), whether the send dialog may send, and the
// name of a package of several files.
#include "app/texts/catalogue.h"
#include "app/texts/package_texts.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/text_table.h"

namespace kelv::app::ui {

namespace t = kelv::app::texts;

namespace {

int rows_of(const RowModelBase* model) { return model != nullptr ? model->count() : 0; }

}  // namespace

QString Transfer::compute_open_error_text(t::Lang lang) const {
  const int kind = get_open_error_kind();
  if (kind == 1) return to_qstring(t::text(t::TextKey::SharedTexts_package_not_for_you_error, lang));
  if (kind == 2) return to_qstring(t::text(t::TextKey::ReceivedTexts_not_downloaded_error, lang));
  // A package changed since it was sealed (the received-file rules' kind 4).
  if (kind == 4) return to_qstring(t::package_check_detail(lang, 0));
  return get_open_error_detail();
}

QString Transfer::compute_recipient_error_text(t::Lang lang) const {
  const int kind = get_send_status_kind();
  if (kind == 1) return to_qstring(t::text(t::TextKey::TransferSendTexts_invalid_address, lang));
  if (kind == 2) return to_qstring(t::text(t::TextKey::TransferSendTexts_already_added, lang));
  return get_send_status();
}

bool Transfer::compute_can_send() const {
  // A list not set yet counts as empty.
  return rows_of(get_send_recipients()) > 0 && rows_of(get_send_files()) > 0 && get_send_identity_index() >= 0 &&
         !get_send_busy();
}

QString Transfer::default_package_name(int count) {
  const auto* record = qobject_cast<const GlobalsRecord*>(parent());
  const double language = record != nullptr ? record->language_number() : 0.0;
  return to_qstring(t::default_package_name(t::language_of(language), count));
}

}  // namespace kelv::app::ui
