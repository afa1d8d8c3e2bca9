// The texts the Composer global computes from its own properties: the
// forward note, the reply warning and the transient notice's sentence.
#include "app/texts/builders.h"
#include "app/texts/composer_status.h"
#include "app/ui/globals.h"
#include "app/ui/text_table.h"

namespace kelv::app::ui {

namespace t = kelv::app::texts;

QString Composer::compute_forward_note_text(t::Lang lang) const {
  return to_qstring(t::forward_note_text(lang, static_cast<int>(get_forward_mode()), to_utf8(get_forwarded_message_name()),
                                         get_forwarded_attachment_count()));
}

QString Composer::compute_reply_redirect_text(t::Lang lang) const {
  return to_qstring(t::reply_redirect_text(lang, to_utf8(get_reply_goes_to()), to_utf8(get_reply_not_to())));
}

bool Composer::compute_event_form_open() const { return get_event_mode(); }

QString Composer::compute_notice_text(t::Lang lang) const {
  const ComposerNotice& n = get_notice();
  return to_qstring(t::send_status_text(lang, static_cast<int>(n.kind), to_utf8(n.text), to_utf8(n.detail), n.count));
}

}  // namespace kelv::app::ui
