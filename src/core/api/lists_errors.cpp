#include "core/api/lists_errors.h"

#include <array>

#include "core/lang/ui_lang.h"

namespace kelv::core::api {

namespace {

struct Entry {
  std::string_view code;
  std::array<std::string_view, 3> text;
};

constexpr Entry kTable[] = {
    {"unauthorized",
     {"session expirée : reconnectez-vous à votre compte Kelvaran",
      "session expired: sign in to your Kelvaran account again",
      "Sitzung abgelaufen: Melden Sie sich erneut bei Ihrem Kelvaran-Konto an"}},
    {"directory_unavailable",
     {"le service de listes ne joint pas l'annuaire : réessayez dans un instant",
      "the lists service cannot reach the directory: try again in a moment",
      "Der Listendienst erreicht das Verzeichnis nicht: Versuchen Sie es gleich noch einmal"}},
    {"not_found",
     {"liste ou abonné introuvable", "list or subscriber not found", "Verteilerliste oder Abonnent nicht gefunden"}},
    {"invalid_name", {"nom invalide", "invalid name", "Ungültiger Name"}},
    {"invalid_email", {"adresse e-mail invalide", "invalid email address", "Ungültige E-Mail-Adresse"}},
    {"consent_source_required",
     {"indiquez comment cette personne a donné son accord", "state how this person gave their consent",
      "Geben Sie an, wie diese Person ihre Zustimmung gegeben hat"}},
    {"already_subscribed",
     {"cette adresse est déjà dans la liste", "this address is already on the list",
      "Diese Adresse ist bereits in der Verteilerliste"}},
    {"suppressed",
     {"cette personne s'est désinscrite d'une de vos listes : elle ne peut pas être réinscrite à sa place",
      "this person unsubscribed from one of your lists: they cannot be resubscribed on their behalf",
      "Diese Person hat sich von einer Ihrer Verteilerlisten abgemeldet: Sie kann nicht an ihrer Stelle wieder "
      "angemeldet werden"}},
    {"too_many_lists",
     {"nombre maximal de listes atteint", "maximum number of lists reached", "Höchstzahl an Verteilerlisten erreicht"}},
    {"list_full",
     {"cette liste a atteint sa taille maximale", "this list has reached its maximum size",
      "Diese Verteilerliste hat ihre maximale Größe erreicht"}},
    {"rows_required", {"aucune adresse à importer", "no addresses to import", "Keine Adressen zum Importieren"}},
    {"too_many_rows",
     {"lot trop gros : 2 000 adresses au plus par envoi", "batch too large: 2,000 addresses at most per upload",
      "Stapel zu groß: höchstens 2.000 Adressen pro Sendung"}},
    {"smtp_unavailable",
     {"le service ne peut pas envoyer de mail de confirmation pour l'instant : réessayez plus tard",
      "the service cannot send confirmation emails right now: try again later",
      "Der Dienst kann derzeit keine Bestätigungs-E-Mails senden: Versuchen Sie es später erneut"}},
    {"reoptin_quota",
     {"trop de demandes de confirmation aujourd'hui pour cette liste (500 par jour) : importez le reste demain, ou "
      "sans confirmation",
      "too many confirmation requests today for this list (500 per day): import the rest tomorrow, or without "
      "confirmation",
      "Zu viele Bestätigungsanfragen heute für diese Verteilerliste (500 pro Tag): Importieren Sie den Rest morgen "
      "oder ohne Bestätigung"}},
    {"no_command_address",
     {"cette liste n'a pas d'adresse de commande par mail", "this list has no email command address",
      "Diese Verteilerliste hat keine Befehlsadresse per E-Mail"}},
    {"rate_limited",
     {"trop de commandes par mail pour cette liste : réessayez dans une heure",
      "too many email commands for this list: try again in an hour",
      "Zu viele E-Mail-Befehle für diese Verteilerliste: Versuchen Sie es in einer Stunde erneut"}},
    {"invalid_action", {"commande inconnue", "unknown command", "Unbekannter Befehl"}},
};

constexpr std::array<std::string_view, 3> kSuspended{
    "cette liste est suspendue par Tellvane : impossible d'y ajouter des abonnés (contactez ",
    "this list has been suspended by Tellvane: subscribers cannot be added (contact ",
    "Diese Verteilerliste wurde von Tellvane gesperrt: Es können keine Abonnenten hinzugefügt werden (kontaktieren "
    "Sie "};

}  // namespace

std::string lists_error_message(std::string_view code, std::uint16_t status, int lang) {
  const int l = lang >= 0 && lang <= 2 ? lang : (lang < 0 ? lang::ui_lang() : 0);
  const std::size_t i = l == 1 ? 1 : l == 2 ? 2 : 0;
  if (code == "list_suspended") return std::string(kSuspended[i]) + std::string(kListsContactAddress) + ")";
  for (const auto& e : kTable) {
    if (e.code == code) return std::string(e.text[i]);
  }
  const std::string s = std::to_string(status);
  switch (i) {
    case 1: return "lists service (" + s + "): " + std::string(code);
    case 2: return "Listendienst (" + s + "): " + std::string(code);
    default: return "service de listes (" + s + ") : " + std::string(code);
  }
}

}  // namespace kelv::core::api
