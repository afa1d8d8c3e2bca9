#include "app/texts/composer_status.h"

#include "app/texts/builders.h"
#include "app/texts/failure_texts.h"
#include "app/texts/catalogue.h"

#include <iterator>

namespace kelv::app::texts {

namespace {

std::string join3(std::string_view a, std::string_view b, std::string_view c) {
  std::string out(a);
  out.append(b);
  out.append(c);
  return out;
}

// Fixed sentences by kind; an empty entry is a kind built elsewhere.
constexpr Tri kFixed[37] = {
    {"", "", ""},
    {"", "", ""},
    {"Envoyé", "Sent", "Gesendet"},
    {"Réponse envoyée.", "Reply sent.", "Antwort gesendet."},
    {"Envoi annulé.", "Sending cancelled.", "Senden abgebrochen."},
    {"", "", ""},
    {"", "", ""},
    {"Message envoyé, mais la copie dans « Envoyés » a échoué.",
     "Message sent, but saving a copy to \"Sent\" failed.",
     "Nachricht gesendet, aber die Kopie in \u201eGesendet\u201c ist fehlgeschlagen."},
    {"Message envoyé, mais aucun dossier « Envoyés » sur ce compte : pas de copie conservée.",
     "Message sent, but no \"Sent\" folder on this account: no copy kept.",
     "Nachricht gesendet, aber kein Ordner \u201eGesendet\u201c in diesem Konto: keine Kopie gespeichert."},
    {"", "", ""},
    {"Brouillon supprimé.", "Draft deleted.", "Entwurf gelöscht."},
    {"Brouillon supprimé ici, mais pas sur le serveur", "Draft deleted here, but not on the server",
     "Entwurf hier gelöscht, aber nicht auf dem Server"},
    {"Citation retirée : le message ne reprend plus le mail chiffré.",
     "Quote removed: the message no longer includes the encrypted email.",
     "Zitat entfernt: Die Nachricht enthält die verschlüsselte E-Mail nicht mehr."},
    {"Citation modifiée : modifiez-la ou retirez-la à la main. Le message reste protégé.",
     "Quote altered: edit or remove it by hand. The message stays protected.",
     "Zitat verändert: Bearbeiten oder entfernen Sie es von Hand. Die Nachricht bleibt geschützt."},
    {"", "", ""},
    {"Ajoutez au moins un destinataire.", "Add at least one recipient.", "Fügen Sie mindestens einen Empfänger hinzu."},
    {"", "", ""},
    {"", "", ""},
    {"Ce mail était chiffré : il partirait en clair à chaque abonné. Écrivez un nouveau message.",
     "This email was encrypted: it would reach every subscriber in clear text. Write a new message.",
     "Diese E-Mail war verschlüsselt: Sie ginge im Klartext an alle Abonnenten. Schreiben Sie eine neue Nachricht."},
    {"", "", ""},
    {"Enregistrement du brouillon\u2026", "Saving draft\u2026", "Entwurf wird gespeichert\u2026"},
    {"Brouillon enregistré, aussi sur le serveur", "Draft saved, on the server too",
     "Entwurf gespeichert, auch auf dem Server"},
    {"Brouillon gardé sur cet appareil", "Draft kept on this device", "Entwurf auf diesem Gerät gespeichert"},
    {"Brouillon gardé sur cet appareil (serveur injoignable, nouvel essai à l'enregistrement suivant)",
     "Draft kept on this device (server unreachable, retried on next save)",
     "Entwurf auf diesem Gerät gespeichert (Server nicht erreichbar, erneuter Versuch beim nächsten Speichern)"},
    {"Brouillon gardé sur cet appareil (pas de dossier Brouillons sur le serveur)",
     "Draft kept on this device (no Drafts folder on the server)",
     "Entwurf auf diesem Gerät gespeichert (kein Entwürfe-Ordner auf dem Server)"},
    {"Brouillon gardé sur cet appareil (aucun destinataire)", "Draft kept on this device (no recipient)",
     "Entwurf auf diesem Gerät gespeichert (kein Empfänger)"},
    {"Brouillon gardé sur cet appareil seulement (réponse à un mail chiffré)",
     "Draft kept on this device only (reply to an encrypted email)",
     "Entwurf nur auf diesem Gerät gespeichert (Antwort auf eine verschlüsselte E-Mail)"},
    {"", "", ""},
    {"", "", ""},
    {"", "", ""},
    {"", "", ""},
    {"Donnez un titre à l'événement.", "Give the event a title.", "Geben Sie dem Termin einen Titel."},
    {"", "", ""},
    {"", "", ""},
    {"Ajoutez au moins un invité.", "Add at least one guest.", "Fügen Sie mindestens einen Gast hinzu."},
    {"", "", ""},
    {"Les pièces jointes ne partent pas avec une invitation : retirez-les.",
     "Attachments are not sent with an invitation: remove them.",
     "Anhänge werden mit einer Einladung nicht gesendet: bitte entfernen."},
};

// The label alone, or the label and the failure detail joined by the
// language's colon. A detail that is a failure cause word is given as the
// cause's sentence; any other detail goes in unchanged.
std::string label_with(Lang lang, const Tri& label, std::string_view t) {
  if (t.empty()) return std::string(label.in(lang));
  return label_and_detail_text(lang, label.in(lang), failure_part(lang, t));
}

}  // namespace

std::string send_status_text(Lang lang, int kind, std::string_view t, std::string_view d, int n) {
  switch (kind) {
    case 1:
      if (lang == Lang::En) return join3("Sending \"", t, "\"\u2026");
      if (lang == Lang::De) return join3("\u201e", t, "\u201c wird gesendet\u2026");
      return join3("Envoi de « ", t, " »\u2026");
    case 5: return label_with(lang, {"Message non envoyé", "Message not sent", "Nachricht nicht gesendet"}, t);
    case 6: return label_with(lang, {"Réponse non envoyée", "Reply not sent", "Antwort nicht gesendet"}, t);
    case 9: return std::string(t);
    case 14: return invalid_address_text(lang, t);
    case 16: {
      const Tri head{"Impossible de joindre « ", "Couldn't attach \"", "\u201e"};
      const Tri middle{" » : ", "\": ", "\u201c konnte nicht angehängt werden: "};
      return join3(head.in(lang), t, join3(middle.in(lang), d, ""));
    }
    case 17: {
      const Tri head{"« ", "\"", "\u201e"};
      const Tri middle{" » dépasse la limite de 25 Mo de pièces jointes (", "\" exceeds the 25 MB attachment limit (",
                       "\u201c überschreitet die Grenze von 25 MB für Anhänge ("};
      return join3(head.in(lang), t, join3(middle.in(lang), d, ")."));
    }
    case 19: return mailing_started_text(lang, t, n, d);
    case 27:
      return join3(Tri{"Impossible de rouvrir le brouillon : ", "Couldn't reopen the draft: ",
                       "Entwurf konnte nicht wieder geöffnet werden: "}
                       .in(lang),
                   t, "");
    case 28: return invitation_sent_text(lang, n);
    case 29: return invitation_update_sent_text(lang, n);
    case 30: return invitation_not_sent_text(lang, t);
    case 32: return std::string(text(TextKey::SharedTexts_event_end_before_start_error, lang));
    case 33: return std::string(text(TextKey::SharedTexts_video_link_https_error, lang));
    case 35: return std::string(text(TextKey::SharedTexts_invalid_guest_address_error, lang));
    default: break;
  }
  if (kind < 0 || kind >= static_cast<int>(std::size(kFixed))) return {};
  return std::string(kFixed[kind].in(lang));
}

std::string draft_save_text(Lang lang, bool saved) {
  static constexpr Tri kSaved{"Brouillon enregistré.", "Draft saved.", "Entwurf gespeichert."};
  static constexpr Tri kNotSaved{"Brouillon non enregistré.", "Draft not saved.", "Entwurf nicht gespeichert."};
  return std::string((saved ? kSaved : kNotSaved).in(lang));
}

}  // namespace kelv::app::texts
