/*
 * Fills catalogue texts for attachments, digests and PDF pages, leaving the choice between
 * singular and plural to count_text.
 */
#include "app/texts/attachment_texts.h"

#include "app/texts/builders.h"
#include "app/texts/catalogue.h"

namespace kelv::app::texts {

std::string attachment_count_text(Lang lang, int count) {
  return count_text(lang, count, TextKey::AttachmentTexts_count_one, TextKey::AttachmentTexts_count_many);
}

std::string save_attachment_label(Lang lang, std::string_view name) {
  return format(TextKey::AttachmentTexts_save_label, lang, name);
}

std::string digest_title_text(Lang lang, int count) {
  return count_text(lang, count, TextKey::AttachmentTexts_digest_title_one, TextKey::AttachmentTexts_digest_title_many);
}

std::string digest_reply_accessible_text(Lang lang, std::string_view subject) {
  // Only a zero-length subject is replaced; one made of spaces is inserted as it is. Both branches
  // are views, so nothing is copied before formatting.
  const std::string_view s = subject.empty() ? text(TextKey::SharedTexts_list_no_subject_text, lang) : subject;
  return format(TextKey::AttachmentTexts_digest_reply_accessible, lang, s);
}

std::string pdf_page_accessible_text(Lang lang, std::string_view name, int page, int total) {
  // `page` is written as given, with no shift from a zero-based index.
  return format(TextKey::AttachmentTexts_pdf_page_accessible, lang, name, page, total);
}

}  // namespace kelv::app::texts
