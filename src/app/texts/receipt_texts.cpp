#include "app/texts/receipt_texts.h"

#include "app/texts/builders.h"

namespace kelv::app::texts {

namespace {
constexpr Tri kNone{"", "", ""};
std::string fixed(Lang lang, const Tri& t) { return std::string(t.in(lang)); }
}  // namespace

std::string read_status_text(Lang lang, bool several, std::string_view read, std::string_view recipients) {
  const Tri word{"Lu", "Read", "Gelesen"};
  if (!several) return fixed(lang, word);
  return fixed(lang, word) + " " + std::string(read) + "/" + std::string(recipients);
}

std::string read_by_text(Lang lang, std::string_view reader, std::string_view date) {
  return around(lang, {"Lu par ", "Read by ", "Gelesen von "}, reader, {" le ", " on ", " am "}) + std::string(date);
}

std::string deleted_without_reading_text(Lang lang, std::string_view reader, std::string_view date) {
  return std::string(reader) +
         around(lang, {" l'a supprimé sans le lire (", " deleted it without reading it (", " hat sie ungelesen gelöscht ("},
                date, {")", ")", ")"});
}

std::string deleted_unread_label(Lang lang) {
  return fixed(lang, {"Supprimé sans lecture", "Deleted unread", "Ungelesen gelöscht"});
}

std::string others_count_text(Lang lang, int count) {
  return "+" + count_text(lang, count, {" autre", " other", " weitere Person"}, {" autres", " others", " weitere"});
}

std::string receipt_requested_label(Lang lang) {
  return fixed(lang, {"Accusé demandé", "Receipt requested", "Bestätigung angefordert"});
}

std::string receipt_request_text(Lang lang, bool other_address, std::string_view address) {
  std::string out = fixed(lang, {"L'expéditeur demande un accusé de lecture", "The sender is asking for a read receipt",
                                 "Der Absender bittet um eine Lesebestätigung"});
  if (other_address) out += around(lang, {", à envoyer à ", ", to be sent to ", ", zu senden an "}, address, kNone);
  return out + ".";
}

std::string not_delivered_text(Lang lang, std::string_view recipient) {
  return around(lang, {"Non distribué à ", "Not delivered to ", "Nicht zugestellt an "}, recipient, kNone);
}

std::string relayed_text(Lang lang, std::string_view recipient, std::string_view date) {
  return around(lang, {"Transmis pour ", "Relayed for ", "Für "}, recipient, {" le ", " on ", " am "}) +
         around(lang, kNone, date,
                {", remise non confirmée", ", delivery not confirmed", " weitergeleitet, Zustellung nicht bestätigt"});
}

std::string retrying_text(Lang lang, std::string_view text) {
  return around(lang, kNone, text, {", nouvel essai en cours", ", retrying", ", neuer Versuch läuft"});
}

std::string fix_address_label(Lang lang) {
  return fixed(lang, {"Corriger l'adresse et renvoyer", "Fix the address and resend",
                      "Adresse korrigieren und erneut senden"});
}

std::string answer_sent_text(Lang lang, std::string_view recipient) {
  return around(lang, {"Réponse envoyée à ", "Answer sent to ", "Antwort an "}, recipient, {".", ".", " gesendet."});
}

std::string answer_not_sent_text(Lang lang, std::string_view error) {
  return around(lang, {"Réponse non envoyée : ", "Answer not sent: ", "Antwort nicht gesendet: "}, error, kNone);
}

std::string cancellation_sent_text(Lang lang) {
  return fixed(lang, {"Annulation envoyée.", "Cancellation sent.", "Absage gesendet."});
}

std::string cancellation_not_sent_text(Lang lang, std::string_view error) {
  return around(lang, {"Annulation non envoyée : ", "Cancellation not sent: ", "Absage nicht gesendet: "}, error, kNone);
}

std::string organized_by_text(Lang lang, std::string_view organizer) {
  return around(lang, {"Organisé par ", "Organized by ", "Organisiert von "}, organizer, kNone);
}

std::string save_event_title(Lang lang) {
  return fixed(lang, {"Enregistrer l'événement", "Save the event", "Termin speichern"});
}

}  // namespace kelv::app::texts
