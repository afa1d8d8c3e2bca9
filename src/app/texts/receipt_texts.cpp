#include "app/texts/receipt_texts.h"

#include <charconv>
#include <optional>

#include "app/helpers/trim.h"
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

std::string delivered_to_text(Lang lang, std::string_view recipient, std::string_view date) {
  return around(lang, {"Remis à ", "Delivered to ", "Zugestellt an "}, recipient, {" le ", " on ", " am "}) +
         std::string(date);
}

std::string not_delivered_count_text(Lang lang, std::string_view count) {
  return around(lang, {"Non distribué (", "Not delivered (", "Nicht zugestellt ("}, count, {")", ")", ")"});
}

std::string delivery_state_label(Lang lang, double state) {
  if (same_code(state, 2)) return fixed(lang, {"En attente", "Pending", "Ausstehend"});
  if (same_code(state, 3)) return fixed(lang, {"Remis", "Delivered", "Zugestellt"});
  return fixed(lang, {"Transmis", "Relayed", "Weitergeleitet"});
}

std::string delivery_failure_reason(Lang lang, double reason) {
  static constexpr Tri kReasons[] = {
      {"adresse inexistante", "address does not exist", "Adresse existiert nicht"},
      {"domaine inexistant", "domain does not exist", "Domain existiert nicht"},
      {"adresse mal formée", "malformed address", "ungültige Adresse"},
      {"boîte pleine", "mailbox full", "Postfach voll"},
      {"boîte désactivée", "mailbox disabled", "Postfach deaktiviert"},
      {"message trop volumineux", "message too large", "Nachricht zu groß"},
      {"refusé par le serveur du destinataire", "refused by the recipient's server", "vom Server des Empfängers abgelehnt"},
      {"refusé : l'envoi n'a pas pu être authentifié (SPF, DKIM)",
       "refused: the message could not be authenticated (SPF, DKIM)",
       "abgelehnt: der Versand konnte nicht authentifiziert werden (SPF, DKIM)"},
      {"serveur du destinataire injoignable", "recipient's server unreachable", "Server des Empfängers nicht erreichbar"},
      {"remise retardée", "delivery delayed", "Zustellung verzögert"},
  };
  for (int r = 0; r < 10; ++r) {
    if (same_code(reason, r)) return fixed(lang, kReasons[r]);
  }
  return fixed(lang, {"n'a pas pu être distribué", "could not be delivered", "konnte nicht zugestellt werden"});
}

std::string receipt_pending_text(Lang lang) {
  return fixed(lang, {"Accusé de lecture demandé, pas encore reçu. Le destinataire peut ne pas l'envoyer.",
                      "Read receipt requested, not received yet. The recipient may not send it.",
                      "Lesebestätigung angefordert, noch nicht eingegangen. Der Empfänger kann sie verweigern."});
}

int classify_delivery_status(std::string_view status) {
  std::optional<int> parts[3];
  for (int i = 0; i < 3; ++i) {
    const auto dot = status.find('.');
    // Each number may stand between blanks and carry its sign.
    std::string_view part = helpers::trim_whitespace(status.substr(0, dot));
    if (part.starts_with('+') && part.size() > 1 && part[1] != '-') part.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (!part.empty() && ec == std::errc() && end == part.data() + part.size()) parts[i] = value;
    if (dot == std::string_view::npos) break;
    status.remove_prefix(dot + 1);
  }
  const auto& [klass, subject, detail] = parts;
  auto is = [](const std::optional<int>& v, int n) { return v && *v == n; };
  if (is(subject, 1) && is(detail, 1)) return 0;
  if (is(subject, 1) && (is(detail, 2) || is(detail, 10))) return 1;
  if (is(subject, 1) && is(detail, 3)) return 2;
  if (is(subject, 2) && is(detail, 2)) return 3;
  if (is(subject, 2) && is(detail, 1)) return 4;
  if ((is(subject, 2) && is(detail, 3)) || (is(subject, 3) && is(detail, 4))) return 5;
  if (is(subject, 7)) return (detail && *detail >= 20 && *detail <= 27) ? 7 : 6;
  if (is(subject, 4)) return 8;
  if (is(klass, 4)) return 9;
  return 10;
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
