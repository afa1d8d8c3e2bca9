#include "app/texts/builders.h"

#include <cmath>

#include <fmt/format.h>

#include "app/texts/catalogue.h"

namespace kelv::app::texts {

namespace {

std::string join(std::initializer_list<std::string_view> pieces) {
  std::string out;
  std::size_t size = 0;
  for (std::string_view p : pieces) size += p.size();
  out.reserve(size);
  for (std::string_view p : pieces) out.append(p);
  return out;
}

}  // namespace

std::string count_digits(long long n) { return std::to_string(n); }

std::string around(Lang lang, const Tri& before, std::string_view value, const Tri& after) {
  return join({before.in(lang), value, after.in(lang)});
}

bool takes_singular(Lang lang, double count) {
  if (lang == Lang::Fr) return same_code(count, 0) || same_code(count, 1);
  return same_code(count, 1);
}

std::string quoted(Lang lang, std::string_view name) {
  switch (lang) {
    case Lang::En: return join({"\u201c", name, "\u201d"});
    case Lang::De: return join({"\u201e", name, "\u201c"});
    case Lang::Fr: break;
  }
  return join({"\u00ab ", name, " \u00bb"});
}

std::string count_text(Lang lang, int count, const Tri& singular, const Tri& plural) {
  const Tri& form = takes_singular(lang, count) ? singular : plural;
  return join({count_digits(count), form.in(lang)});
}

std::string colon_join(Lang lang, std::string_view a, std::string_view b) {
  return join({a, lang == Lang::Fr ? " : " : ": ", b});
}

std::string percent_text(Lang lang, std::string_view number) {
  return join({number, lang == Lang::En ? "%" : " %"});
}

std::string size_with_unit(Lang lang, std::string_view amount, int unit) {
  static constexpr Tri kUnits[] = {{" o", " B", " B"}, {" Ko", " KB", " KB"}, {" Mo", " MB", " MB"}};
  // 0 bytes, 1 kilobytes, any other index megabytes.
  const int at = unit == 0 ? 0 : unit == 1 ? 1 : 2;
  return join({amount, kUnits[at].in(lang)});
}

WrittenSize written_size(Lang lang, unsigned long long bytes) {
  if (bytes < 1000) return {std::to_string(bytes), 0};
  if (bytes < 1000000) {
    // Halves away from zero: 1 500 bytes are 2 KB.
    return {std::to_string((bytes + 500) / 1000), 1};
  }
  // fmt, not the C library: Qt's application object sets the C library's
  // number format to the user's locale, which would write "1,5" for an
  // English window on a French or German system.
  std::string amount = fmt::format("{:.1f}", static_cast<double>(bytes) / 1e6);
  if (lang != Lang::En) {
    for (char& c : amount) {
      if (c == '.') c = ',';
    }
  }
  return {amount, 2};
}

std::string marked_read_count_text(Lang lang, int n) {
  return count_text(lang, n, {" mail marqué comme lu", " email marked as read", " E-Mail als gelesen markiert"},
                    {" mails marqués comme lus", " emails marked as read", " E-Mails als gelesen markiert"});
}

std::string marked_unread_count_text(Lang lang, int n) {
  return count_text(lang, n,
                    {" mail marqué comme non lu", " email marked as unread", " E-Mail als ungelesen markiert"},
                    {" mails marqués comme non lus", " emails marked as unread", " E-Mails als ungelesen markiert"});
}

std::string processing_failed_count_text(Lang lang, int n) {
  return count_text(lang, n,
                    {" mail n'a pas pu être traité.", " email could not be processed.",
                     " E-Mail konnte nicht verarbeitet werden."},
                    {" mails n'ont pas pu être traités.", " emails could not be processed.",
                     " E-Mails konnten nicht verarbeitet werden."});
}

std::string expired_offers_cleaned_text(Lang lang, int n) {
  return count_text(lang, n, {" offre expirée rangée", " expired offer put away", " abgelaufenes Angebot weggeräumt"},
                    {" offres expirées rangées", " expired offers put away", " abgelaufene Angebote weggeräumt"});
}

std::string expired_offers_hint_text(Lang lang, int n) {
  return count_text(lang, n,
                    {" offre expirée : plus utile, elle peut être rangée.",
                     " expired offer: no longer useful, it can be put away.",
                     " abgelaufenes Angebot: nicht mehr nützlich, es kann weggeräumt werden."},
                    {" offres expirées : plus utiles, elles peuvent être rangées.",
                     " expired offers: no longer useful, they can be put away.",
                     " abgelaufene Angebote: nicht mehr nützlich, sie können weggeräumt werden."});
}

std::string sender_blocked_text(Lang lang, std::string_view sender) {
  return join({sender, Tri{" bloqué.", " blocked.", " blockiert."}.in(lang)});
}

std::string sender_blocked_swept_text(Lang lang, std::string_view sender, int n) {
  const Tri head{" bloqué : ", " blocked: ", " blockiert: "};
  const Tri one{" message rangé", " message moved", " Nachricht"};
  const Tri many{" messages rangés", " messages moved", " Nachrichten"};
  const Tri tail{" dans Spam.", " to Spam.", " in den Spam verschoben."};
  return join({sender, head.in(lang), count_digits(n), (takes_singular(lang, n) ? one : many).in(lang), tail.in(lang)});
}

std::string moved_to_folder_text(Lang lang, std::string_view folder) {
  return join({Tri{"Déplacé dans ", "Moved to ", "Nach "}.in(lang), quoted(lang, folder),
               Tri{".", ".", " verschoben."}.in(lang)});
}

std::string filed_in_category_text(Lang lang, std::string_view category) {
  return join({Tri{"Rangé dans ", "Moved to ", "In "}.in(lang), quoted(lang, category),
               Tri{".", ".", " verschoben."}.in(lang)});
}

std::string sender_category_rule_text(Lang lang, std::string_view category, std::string_view sender) {
  return join({Tri{"Les mails de ", "Emails from ", "E-Mails von "}.in(lang), sender,
               Tri{" iront dans ", " will go to ", " landen künftig in "}.in(lang), quoted(lang, category), "."});
}

std::string label_added_count_text(Lang lang, int n, std::string_view label) {
  // Only one message takes the singular here, in French too: "posée sur 0
  // mails." when no ticked message was kept.
  const bool one = n == 1;
  const Tri middle{" posée sur ", " added to ", " auf "};
  const Tri noun = one ? Tri{" mail.", " email.", " E-Mail gesetzt."} : Tri{" mails.", " emails.", " E-Mails gesetzt."};
  return join({quoted(lang, label), middle.in(lang), count_digits(n), noun.in(lang)});
}

std::string group_deleted_text(Lang lang, std::string_view group) {
  return join({Tri{"Groupe ", "Group ", "Gruppe "}.in(lang), quoted(lang, group),
               Tri{" supprimé", " deleted", " gelöscht"}.in(lang)});
}

std::string tracker_count_label(Lang lang, int n) { return tracker_count_text(lang, n); }

namespace {

// prefix + value, the prefix chosen by language.
std::string prefixed(Lang lang, const Tri& prefix, std::string_view value) { return join({prefix.in(lang), value}); }

}  // namespace

std::string invitation_sent_text(Lang lang, int guests) {
  const bool one = takes_singular(lang, guests);
  return join({Tri{"Invitation envoyée à ", "Invitation sent to ", "Einladung an "}.in(lang), count_digits(guests),
               (one ? Tri{" invité.", " guest.", " Gast gesendet."} : Tri{" invités.", " guests.", " Gäste gesendet."})
                   .in(lang)});
}

std::string invitation_update_sent_text(Lang lang, int guests) {
  const bool one = takes_singular(lang, guests);
  return join({Tri{"Mise à jour envoyée à ", "Update sent to ", "Aktualisierung an "}.in(lang), count_digits(guests),
               (one ? Tri{" invité.", " guest.", " Gast gesendet."} : Tri{" invités.", " guests.", " Gäste gesendet."})
                   .in(lang)});
}

std::string invitation_not_sent_text(Lang lang, std::string_view detail) {
  return prefixed(lang, {"Invitation non envoyée : ", "Invitation not sent: ", "Einladung nicht gesendet: "}, detail);
}

std::string invalid_address_text(Lang lang, std::string_view address) {
  return prefixed(lang, {"Adresse invalide : ", "Invalid address: ", "Ungültige Adresse: "}, address);
}

std::string mailing_started_text(Lang lang, std::string_view mailing, int subscribers, std::string_view list) {
  const bool one = takes_singular(lang, subscribers);
  const std::string n = count_digits(subscribers);
  switch (lang) {
    case Lang::En:
      // The one English text with straight quotation marks.
      return join({"Started sending \"", mailing, "\" to ", n, one ? " subscriber" : " subscribers", " of \"", list,
                   "\"."});
    case Lang::De:
      return join({"Versand von ", quoted(lang, mailing), " an ", n, " Abonnenten von ", quoted(lang, list),
                   " gestartet."});
    case Lang::Fr: break;
  }
  return join({"Envoi de ", quoted(lang, mailing), " à ", n, one ? " abonné" : " abonnés", " de ", quoted(lang, list),
               " commencé."});
}

std::string domain_bulk_status_text(Lang lang, std::string_view domain, bool ready) {
  const Tri tail = ready ? Tri{" : prêt pour un envoi en nombre", ": ready for bulk sending",
                               ": bereit für den Massenversand"}
                         : Tri{" : à corriger avant d'envoyer", ": needs fixing before sending",
                               ": vor dem Senden zu korrigieren"};
  return join({Tri{"Domaine ", "Domain ", "Domain "}.in(lang), domain, tail.in(lang)});
}

std::string mailing_list_title_text(Lang lang, std::string_view name) {
  return prefixed(lang, {"Liste ", "List ", "Liste "}, name);
}

std::string reply_to_prompt_text(Lang lang, std::string_view name) {
  if (lang == Lang::De) return join({name, " antworten\u2026"});
  return join({Tri{"Répondre à ", "Reply to ", ""}.in(lang), name, "\u2026"});
}

std::string reaction_not_sent_text(Lang lang, std::string_view detail) {
  return prefixed(lang, {"Réaction non envoyée : ", "Reaction not sent: ", "Reaktion nicht gesendet: "}, detail);
}

std::string size_in_bytes_text(Lang lang, std::string_view number) { return size_with_unit(lang, number, 0); }
std::string size_in_kilobytes_text(Lang lang, std::string_view number) { return size_with_unit(lang, number, 1); }
std::string size_in_megabytes_text(Lang lang, std::string_view number) { return size_with_unit(lang, number, 2); }

std::string attachment_saved_text(Lang lang, std::string_view name) {
  if (lang == Lang::En) return join({"\"", name, "\" saved."});
  return join({quoted(lang, name), Tri{" enregistré.", "", " gespeichert."}.in(lang)});
}

std::string save_failed_text(Lang lang, std::string_view detail) {
  return prefixed(lang, {"Enregistrement impossible : ", "Couldn't save: ", "Speichern nicht möglich: "}, detail);
}

std::string preview_failed_text(Lang lang, std::string_view reason) {
  return join({Tri{"Aperçu impossible (", "Preview failed (", "Vorschau nicht möglich ("}.in(lang), reason,
               Tri{"). Extrayez le fichier pour l'ouvrir.", "). Extract the file to open it.",
                   "). Extrahieren Sie die Datei, um sie zu öffnen."}
                   .in(lang)});
}

std::string attachment_preview_limit_text(Lang lang, std::string_view shown, std::string_view total) {
  return join({Tri{"Aperçu limité aux ", "Preview limited to the first ", "Vorschau auf die ersten "}.in(lang), shown,
               Tri{" premières pages sur ", " pages of ", " von "}.in(lang), total,
               Tri{". Extrayez le fichier pour la suite.", ". Extract the file for the rest.",
                   " Seiten begrenzt. Extrahieren Sie die Datei für den Rest."}
                   .in(lang)});
}

std::string failed_status_text(Lang lang, std::string_view detail) {
  return prefixed(lang, {"Échec : ", "Failed: ", "Fehlgeschlagen: "}, detail);
}

std::string label_and_detail_text(Lang lang, std::string_view label, std::string_view detail) {
  return colon_join(lang, label, detail);
}

std::string server_host_label(Lang lang, std::string_view protocol) {
  if (lang == Lang::Fr) return join({"Hôte ", protocol});
  return join({protocol, lang == Lang::En ? " host" : "-Server"});
}

std::string server_port_label(Lang lang, std::string_view protocol) {
  if (lang == Lang::Fr) return join({"Port ", protocol});
  return join({protocol, lang == Lang::En ? " port" : "-Port"});
}

std::string item_removed_text(Lang lang, std::string_view name) {
  return join({name, Tri{" retiré.", " removed.", " entfernt."}.in(lang)});
}

std::string account_removal_failed_text(Lang lang, std::string_view detail) {
  return prefixed(lang,
                  {"Impossible de retirer le compte : ", "Couldn't remove the account: ",
                   "Konto konnte nicht entfernt werden: "},
                  detail);
}

std::string address_count_text(Lang lang, int n) {
  return count_text(lang, n, {" adresse", " address", " Adresse"}, {" adresses", " addresses", " Adressen"});
}

std::string after_days_text(Lang lang, int n) {
  return join({Tri{"Après ", "After ", "Nach "}.in(lang),
               count_text(lang, n, {" jour", " day", " Tag"}, {" jours", " days", " Tagen"})});
}

std::string remove_item_text(Lang lang, std::string_view name) {
  if (lang == Lang::De) return join({name, " entfernen"});
  return join({lang == Lang::En ? "Remove " : "Retirer ", name});
}

std::string address_removal_question(Lang lang, std::string_view email) {
  switch (lang) {
    case Lang::En:
      return join({"Remove ", email,
                   " from Kelvaran?\n\nMessages cached on this device are erased. Nothing is deleted at your provider: "
                   "you can add the address again later."});
    case Lang::De:
      return join({email,
                   " aus Kelvaran entfernen?\n\nAuf diesem Gerät zwischengespeicherte Nachrichten werden gelöscht. Bei "
                   "Ihrem Anbieter wird nichts gelöscht: Sie können die Adresse später wieder hinzufügen."});
    default:
      return join({"Retirer ", email,
                   " de Kelvaran ?\n\nLes messages en cache sur cet appareil sont effacés. Rien n'est supprimé chez "
                   "votre fournisseur : vous pourrez rajouter l'adresse plus tard."});
  }
}

std::string group_deletion_question(Lang lang, std::string_view name) {
  switch (lang) {
    case Lang::En: return join({"Delete the group \u201c", name, "\u201d?"});
    case Lang::De: return join({"Gruppe \u201e", name, "\u201c löschen?"});
    default: return join({"Supprimer le groupe « ", name, " » ?"});
  }
}

std::string signed_by_other_address_text(Lang lang, std::string_view address) {
  return join({Tri{"Signé par une autre adresse que l'expéditeur (", "Signed by an address other than the sender's (",
                   "Von einer anderen Adresse als der des Absenders signiert ("}
                   .in(lang),
               address, ")"});
}

std::string tracker_count_text(Lang lang, int n) {
  return count_text(lang, n, {" pisteur", " tracker", " Tracker"}, {" pisteurs", " trackers", " Tracker"});
}

std::string forward_note_text(Lang lang, int mode, std::string_view message_name, int attachment_count) {
  if (mode == 2) {
    return prefixed(lang,
                    {"Message d'origine joint : ", "Original message attached: ", "Ursprüngliche Nachricht angehängt: "},
                    message_name);
  }
  if (mode != 1 || attachment_count < 1) return {};
  const Tri phrase = same_code(attachment_count, 1)
                         ? Tri{" pièce jointe du message d'origine", " attachment from the original message",
                               " Anhang der ursprünglichen Nachricht"}
                         : Tri{" pièces jointes du message d'origine", " attachments from the original message",
                               " Anhänge der ursprünglichen Nachricht"};
  return join({count_digits(attachment_count), phrase.in(lang)});
}

std::string reply_redirect_text(Lang lang, std::string_view goes_to, std::string_view not_to) {
  // Nothing to warn about until the address the reply goes to is known; the
  // address it does not go to is written as it is, even empty.
  if (goes_to.empty()) return {};
  return join({Tri{"Votre réponse partira à ", "Your reply will go to ", "Ihre Antwort geht an "}.in(lang), goes_to,
               Tri{", et non à ", ", not to ", ", nicht an "}.in(lang), not_to, "."});
}

std::string newsletter_audience_text(Lang lang, int n) {
  return join({Tri{"Newsletter : ", "Newsletter: ", "Newsletter: "}.in(lang),
               count_text(lang, n, {" abonné", " subscriber", " Abonnent"}, {" abonnés", " subscribers", " Abonnenten"}),
               Tri{", chacun reçoit son exemplaire", ", each gets their own copy", ", jeder erhält sein Exemplar"}.in(lang)});
}

}  // namespace kelv::app::texts
