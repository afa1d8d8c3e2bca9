#include "app/texts/attachment_texts.h"

#include "app/texts/builders.h"
#include "app/texts/catalogue.h"

namespace kelv::app::texts {

std::string attachment_count_text(Lang lang, int count) {
  return count_text(lang, count, {" pièce jointe", " attachment", " Anhang"},
                    {" pièces jointes", " attachments", " Anhänge"});
}

std::string save_attachment_label(Lang lang, std::string_view name) {
  if (lang == Lang::De) return std::string(name) + " speichern";
  return std::string(Tri{"Enregistrer ", "Save ", ""}.in(lang)) + std::string(name);
}

std::string digest_title_text(Lang lang, int count) {
  return std::string(Tri{"Recueil : ", "Digest: ", "Sammelnachricht: "}.in(lang)) +
         count_text(lang, count, {" message", " message", " Nachricht"}, {" messages", " messages", " Nachrichten"});
}

std::string digest_reply_accessible_text(Lang lang, std::string_view subject) {
  const std::string s =
      subject.empty() ? std::string(text(TextKey::SharedTexts_list_no_subject_text, lang)) : std::string(subject);
  switch (lang) {
    case Lang::En: return "Reply to \u201c" + s + "\u201d";
    case Lang::De: return "Auf \u201e" + s + "\u201c antworten";
    default: return "Répondre à « " + s + " »";
  }
}

std::string pdf_page_accessible_text(Lang lang, std::string_view name, int page, int total) {
  return std::string(name) + std::string(Tri{", page ", ", page ", ", Seite "}.in(lang)) + count_digits(page) +
         std::string(Tri{" sur ", " of ", " von "}.in(lang)) + count_digits(total);
}

}  // namespace kelv::app::texts
