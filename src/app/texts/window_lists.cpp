#include "app/texts/window_lists.h"

#include "app/texts/builders.h"
#include "app/texts/catalogue.h"

namespace kelv::app::texts {

std::string resolve_error_text(Lang lang, std::string_view code) {
  struct Row {
    std::string_view code;
    Tri text;
  };
  static constexpr Row kRows[] = {
      {"quota_exceeded",
       {"Quota de résolutions atteint pour aujourd'hui.", "Daily link resolution quota reached.",
        "Tageskontingent für Link-Auflösungen erreicht."}},
      {"forbidden_target",
       {"La destination vise une adresse interdite (réseau local).",
        "The destination points to a forbidden address (local network).",
        "Das Ziel ist eine unzulässige Adresse (lokales Netzwerk)."}},
      {"too_many_redirects",
       {"Trop de redirections successives.", "Too many redirects in a row.", "Zu viele Weiterleitungen hintereinander."}},
      {"upstream_timeout",
       {"Le redirecteur ne répond pas.", "The redirector isn't responding.", "Der Weiterleitungsdienst antwortet nicht."}},
      {"upstream_error",
       {"Le redirecteur a renvoyé une erreur.", "The redirector returned an error.",
        "Der Weiterleitungsdienst hat einen Fehler gemeldet."}},
      {"google_account",
       {"Compte Gmail connecté via Google : aucun lien n'est envoyé au serveur Kelvaran.",
        "Gmail account connected through Google: no link is sent to the Kelvaran server.",
        "Über Google verbundenes Gmail-Konto: Es wird kein Link an den Kelvaran-Server gesendet."}},
      {"invalid_api_key", {"Clé d'API invalide.", "Invalid API key.", "Ungültiger API-Schlüssel."}},
      {"unreachable",
       {"Service Kelvaran injoignable.", "Kelvaran service unreachable.", "Kelvaran-Dienst nicht erreichbar."}},
  };
  // A code is matched exactly, letter case included. No code gives the
  // general sentence; a code this version has no sentence for is shown as
  // the service sent it, which says more than the general sentence would.
  if (code.empty())
    return std::string(Tri{"Échec de la résolution.", "Couldn't resolve the link.", "Auflösung fehlgeschlagen."}.in(lang));
  for (const Row& r : kRows) {
    if (r.code == code) return std::string(r.text.in(lang));
  }
  return std::string(code);
}

std::vector<ShortcutRow> keyboard_shortcut_list(Lang lang) {
  auto s = [lang](const Tri& t) { return std::string(t.in(lang)); };
  const std::string click = s({"clic", "click", "Klick"});
  return {
      {s({"Message suivant", "Next message", "Nächste Nachricht"}), {"J", "\u2193"}},
      {s({"Message précédent", "Previous message", "Vorherige Nachricht"}), {"K", "\u2191"}},
      {s({"Répondre", "Reply", "Antworten"}), {"R"}},
      {s({"Répondre à tous", "Reply all", "Allen antworten"}), {"A"}},
      {s({"Transférer", "Forward", "Weiterleiten"}), {"F"}},
      {s({"Archiver", "Archive", "Archivieren"}), {"E"}},
      {s({"Supprimer", "Delete", "Löschen"}), {s({"Suppr", "Del", "Entf"}), "#"}},
      {s({"Étoile", "Star", "Mit Stern markieren"}), {"S"}},
      {s({"Marquer lu / non lu", "Mark read / unread", "Als gelesen / ungelesen markieren"}), {"U"}},
      {s({"Écrire", "Compose", "Verfassen"}), {"C"}},
      {s({"Rechercher", "Search", "Suchen"}), {"/"}},
      {std::string(text(TextKey::SharedTexts_keyboard_shortcuts_label, lang)), {"?"}},
      {s({"Fermer le message", "Close message", "Nachricht schließen"}), {s({"Échap", "Esc", "Esc"})}},
      {s({"Sélectionner plusieurs mails", "Select several emails", "Mehrere E-Mails auswählen"}), {"Ctrl+" + click}},
      {s({"Sélectionner une plage", "Select a range", "Bereich auswählen"}), {s({"Maj+", "Shift+", "Umschalt+"}) + click}},
      {s({"Tout sélectionner", "Select all", "Alle auswählen"}), {"Ctrl+A"}},
  };
}

}  // namespace kelv::app::texts
