// Texts with values of the reader's attachment list, its digest view and the
// PDF viewer.
#pragma once

#include <string>
#include <string_view>

#include "app/texts/language.h"

namespace kelv::app::texts {

// "3 attachments": French takes the singular for 0 and 1.
std::string attachment_count_text(Lang lang, int count);
// "Save " + name, "Enregistrer " + name, name + " speichern".
std::string save_attachment_label(Lang lang, std::string_view name);
// "Digest: 3 messages"; French takes the singular for 0 and 1.
std::string digest_title_text(Lang lang, int count);
// The reply button of one digest entry for assistive technology; an empty
// subject is named by the no-subject text.
std::string digest_reply_accessible_text(Lang lang, std::string_view subject);
// "report.pdf, page 2 of 12".
std::string pdf_page_accessible_text(Lang lang, std::string_view name, int page, int total);

}  // namespace kelv::app::texts
