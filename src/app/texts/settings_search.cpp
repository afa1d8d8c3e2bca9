#include "app/texts/settings_search.h"

#include <algorithm>

#include "app/helpers/folding.h"
#include "app/helpers/orderings.h"
#include "app/texts/builders.h"
#include "core/mail/text/unicode.h"

namespace kelv::app::texts {

namespace {

namespace text = kelv::core::mail::text;

struct IndexRow {
  Tri title;
  Tri hint;
  int page;
  int section;
  bool diagnostic;
};

// Titles and hints as the settings window shows them (French, English,
// German); the order is the index order.
constexpr IndexRow kIndex[kSettingsSearchEntries] = {
    {{"Adresses mail", "Email addresses", "E-Mail-Adressen"}, {"Comptes, signatures, certificats", "Accounts, signatures, certificates", "Konten, Signaturen, Zertifikate"}, 0, 0, false},  // 1
    {{"Signatures", "Signatures", "Signaturen"}, {"La signature par défaut est insérée automatiquement lors de la composition.", "The default signature is inserted automatically when you write a message.", "Die Standardsignatur wird beim Verfassen automatisch eingefügt."}, 0, 0, false},  // 2
    {{"Certificat S/MIME", "S/MIME certificate", "S/MIME-Zertifikat"}, {"Lit les mails chiffrés pour cette adresse. La clé privée reste sur l'appareil.", "Reads mail encrypted for this address. The private key stays on the device.", "Liest für diese Adresse verschlüsselte Mails. Der private Schlüssel bleibt auf dem Gerät."}, 0, 0, false},  // 3
    {{"Boîte hors ligne", "Mailbox offline", "Postfach offline"}, {"Lecture et recherche sans connexion.", "Read and search without a connection.", "Lesen und Suchen ohne Verbindung."}, 0, 0, false},  // 4
    {{"Kelvaran+", "Kelvaran+", "Kelvaran+"}, {"Compte, listes", "Account, lists", "Konto, Verteiler"}, 1, 0, false},  // 5
    {{"Appareils", "Devices", "Geräte"}, {"Synchronisation, appareils reliés, clés", "Sync, linked devices, keys", "Sync, verbundene Geräte, Schlüssel"}, 2, 0, false},  // 6
    {{"Boîte de réception", "Inbox", "Posteingang"}, {"Conversations, catégories, étiquettes", "Conversations, categories, labels", "Unterhaltungen, Kategorien, Labels"}, 3, 0, false},  // 7
    {{"Conversations", "Conversations", "Unterhaltungen"}, {"Une ligne par conversation : réponses (les vôtres aussi) regroupées avec le mail d'origine.", "One line per conversation: replies (yours too) are grouped with the original email.", "Eine Zeile pro Konversation: Antworten (auch Ihre) werden mit der Ursprungs-E-Mail gruppiert."}, 3, 0, false},  // 8
    {{"Compter les non-lus", "Count unread", "Ungelesene zählen"}, {"", "", ""}, 3, 0, false},  // 9
    {{"Comportement", "Behaviour", "Verhalten"}, {"Archivage, lecture, balayages", "After archiving, reading, swipes", "Nach Archivieren, Lesen, Wischen"}, 3, 1, false},  // 10
    {{"Après archivage ou suppression", "After archiving or deleting", "Nach Archivieren oder Löschen"}, {"Quand le mail ouvert part", "When the open mail goes away", "Wenn die offene Mail verschwindet"}, 3, 1, false},  // 11
    {{"Marquer comme lu", "Mark as read", "Als gelesen markieren"}, {"Quand un mail s'ouvre", "When a mail opens", "Wenn eine Mail geöffnet wird"}, 3, 1, false},  // 12
    {{"Mails HTML en thème sombre", "HTML mail in dark theme", "HTML-Mails im dunklen Design"}, {"Automatique : un mail simple suit le thème sombre ; un mail mis en page reste tel quel.", "Automatic: a plain email follows the dark theme; a designed email stays as is.", "Automatisch: Eine einfache E-Mail folgt dem dunklen Design; eine gestaltete bleibt unverändert."}, 3, 0, false},  // 13
    {{"Onglets de catégories", "Category tabs", "Kategorie-Tabs"}, {"Classe la boîte en Principal, Newsletters, Publicité, Notifications. Corrigez depuis le mail (Catégorie).", "Sorts the inbox into Primary, Newsletters, Promotions, Notifications. Fix a mistake from the email (Category).", "Sortiert den Posteingang in Haupt, Newsletter, Werbung, Benachrichtigungen. Korrigieren Sie Fehler in der E-Mail (Kategorie)."}, 3, 0, false},  // 14
    {{"Classement intelligent", "Smart sorting", "Intelligente Sortierung"}, {"Apprend de vos tris", "Learns from your sorting", "Lernt aus Ihrem Sortieren"}, 3, 0, false},  // 15
    {{"Règles", "Rules", "Regeln"}, {"Avant le tri automatique", "Applied before automatic sorting", "Vor der automatischen Sortierung"}, 3, 2, false},  // 16
    {{"Étiquettes", "Labels", "Labels"}, {"Étiquettes", "Labels", "Labels"}, 3, 0, false},  // 17
    {{"Rédaction", "Writing", "Verfassen"}, {"Réponse, envoi, réponses rapides", "Reply, sending, quick replies", "Antwort, Senden, Schnellantworten"}, 4, 0, false},  // 18
    {{"Écrire ma réponse", "Write my reply", "Antwort schreiben"}, {"Par rapport à la citation", "Relative to the quoted text", "Relativ zum Zitat"}, 4, 0, false},  // 19
    {{"Annuler l'envoi", "Undo send", "Senden rückgängig"}, {"Délai après « Envoyer »", "Delay after “Send”", "Frist nach „Senden“"}, 4, 0, false},  // 20
    {{"Réponses rapides", "Quick replies", "Schnellantworten"}, {"Proposées sous chaque message : un clic envoie la réponse, avec votre signature. 5 secondes pour annuler.", "Shown under each message: one click sends the reply, with your signature. 5 seconds to undo.", "Unter jeder Nachricht angeboten: Ein Klick sendet die Antwort mit Ihrer Signatur. 5 Sekunden zum Abbrechen."}, 4, 0, false},  // 21
    {{"Proposer d'en envoyer", "Offer to send one when asked", "Anbieten, eine zu senden, wenn danach gefragt wird"}, {"Un bandeau propose « Envoyer l'accusé » ou « Ignorer ». Rien ne part sans votre clic.", "A banner offers \"Send receipt\" or \"Ignore\". Nothing is sent without a click.", "Ein Banner bietet „Bestätigung senden“ oder „Ignorieren“. Ohne Klick wird nichts gesendet."}, 4, 0, false},  // 22
    {{"Notifications", "Notifications", "Benachrichtigungen"}, {"Autorisation, adresses, sourdines", "Permission, addresses, muted", "Berechtigung, Adressen, Stummgeschaltetes"}, 5, 0, false},  // 23
    {{"Arrivent lus et archivés", "Arrive read and archived", "Kommen gelesen und archiviert an"}, {"Les nouveaux messages d'une sourdine", "New messages of a muted conversation", "Neue Nachrichten stummgeschalteter Unterhaltungen"}, 5, 0, false},  // 24
    {{"Conversations en sourdine", "Muted conversations", "Stummgeschaltete Unterhaltungen"}, {"", "", ""}, 5, 1, false},  // 25
    {{"Contacts", "Contacts", "Kontakte"}, {"Carnet d'adresses, téléphone, serveur de contacts", "Address book, phone, contacts server", "Adressbuch, Telefon, Kontakte-Server"}, 6, 0, false},  // 26
    {{"Serveurs de contacts (CardDAV)", "Contact servers (CardDAV)", "Kontaktserver (CardDAV)"}, {"Nextcloud, SOGo, iCloud… en lecture seule.", "Nextcloud, SOGo, iCloud… read-only.", "Nextcloud, SOGo, iCloud… nur lesend."}, 6, 0, false},  // 27
    {{"Thème", "Theme", "Design"}, {"Thème, langue", "Theme, language", "Design, Sprache"}, 7, 0, false},  // 28
    {{"Langue", "Language", "Sprache"}, {"Langue de l'application", "App language", "Sprache der App"}, 7, 0, false},  // 29
    {{"Confidentialité", "Privacy", "Datenschutz"}, {"Images distantes, liens, expéditeurs", "Remote images, links, senders", "Externe Bilder, Links, Absender"}, 8, 0, false},  // 30
    {{"Images distantes", "Remote images", "Externe Bilder"}, {"en direct", "direct", "direkt"}, 8, 0, false},  // 31
    {{"Expéditeurs de confiance", "Trusted senders", "Vertrauenswürdige Absender"}, {"Images chargées seules", "Images load on their own", "Ihre Bilder laden automatisch"}, 8, 1, false},  // 32
    {{"Expéditeurs bloqués", "Blocked senders", "Blockierte Absender"}, {"Vers Spam", "Mail goes to Spam", "Ihre Mails landen im Spam"}, 8, 2, false},  // 33
    {{"Retirer les pisteurs", "Remove trackers from links", "Tracker aus Links entfernen"}, {"Retire des liens ce qui sert à vous suivre.", "Removes tracking parts from links.", "Entfernt Tracking-Anteile aus Links."}, 8, 0, false},  // 34
    {{"Envoyer les rapports de plantage", "Send crash reports", "Absturzberichte senden"}, {"Jamais le contenu des mails", "Never the content of your mail", "Nie der Inhalt Ihrer Mails"}, 8, 0, false},  // 35
    {{"Stockage et mises à jour", "Storage and updates", "Speicher und Updates"}, {"Espace utilisé, version", "Space used, version", "Belegter Platz, Version"}, 9, 0, false},  // 36
    {{"Reconstruire l'index", "Rebuild the index", "Index neu aufbauen"}, {"Si la recherche rate un mail reçu.", "If search misses a mail you received.", "Wenn die Suche eine E-Mail übersieht."}, 9, 0, false},  // 37
    {{"Canal", "Channel", "Kanal"}, {"Pas de retour en arrière : la version installée reste tant que Stable ne la dépasse pas.", "No going back: the installed version stays until Stable overtakes it.", "Kein Zurück: Die installierte Version bleibt, bis Stable sie überholt."}, 9, 0, false},  // 38
    {{"Aide et à propos", "Help and about", "Hilfe und Info"}, {"Version, serveurs, avancé", "Version, servers, advanced", "Version, Server, Erweitert"}, 10, 0, false},  // 39
    {{"Serveur Kelvaran", "Kelvaran server", "Kelvaran-Server"}, {"images, liens", "images, links", "Bilder, Links"}, 10, 0, false},  // 40
    {{"Mesurer les conversations", "Measure conversations", "Unterhaltungen messen"}, {"Compte les erreurs probables de regroupement : conversations réunies à tort, réponses isolées.", "Counts likely grouping errors: wrongly merged conversations, orphaned replies.", "Zählt wahrscheinliche Gruppierungsfehler: zu Unrecht zusammengeführte Konversationen, vereinzelte Antworten."}, 10, 0, true},  // 41
};

std::vector<std::string> words_of(std::string_view folded) {
  std::vector<std::string> words;
  std::string current;
  std::size_t pos = 0;
  while (pos < folded.size()) {
    const std::size_t start = pos;
    const char32_t cp = text::next_code_point(folded, pos);
    if (text::is_white_space(cp)) {
      if (!current.empty()) words.push_back(std::move(current));
      current.clear();
    } else {
      current.append(folded.substr(start, pos - start));
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

}  // namespace

std::vector<SettingsSearchEntry> settings_search_index(Lang lang) {
  std::vector<SettingsSearchEntry> index;
  index.reserve(kSettingsSearchEntries);
  for (const IndexRow& row : kIndex) {
    index.push_back({std::string(row.title.in(lang)), std::string(row.hint.in(lang)), row.page, row.section,
                     row.diagnostic});
  }
  return index;
}

std::string search_fold(std::string_view text) { return kelv::app::helpers::fold_search_text(text); }

SettingsSearchOutcome run_settings_search(const std::vector<SettingsSearchEntry>& index, std::string_view query,
                                          bool tools_shown) {
  SettingsSearchOutcome outcome;
  const std::vector<std::string> visible = words_of(query);
  std::size_t visible_chars = 0;
  for (const std::string& w : visible) visible_chars += text::char_count(w);
  if (visible_chars < 2) {
    outcome.too_short = visible_chars == 1;
    return outcome;
  }
  const std::vector<std::string> words = words_of(search_fold(query));
  // (entry, found only partly in its label): label hits first.
  std::vector<std::pair<const SettingsSearchEntry*, bool>> hits;
  for (const SettingsSearchEntry& entry : index) {
    if (entry.restricted && !tools_shown) continue;
    const std::string title = search_fold(entry.name);
    const std::string hint = search_fold(entry.keywords);
    bool all = true, all_in_title = true;
    for (const std::string& w : words) {
      const bool t = title.find(w) != std::string::npos;
      if (!t && hint.find(w) == std::string::npos) {
        all = false;
        break;
      }
      all_in_title = all_in_title && t;
    }
    if (all) hits.emplace_back(&entry, !all_in_title);
  }
  helpers::order_settings_search_hits(hits);
  outcome.results.reserve(hits.size());
  for (const auto& [e, label_miss] : hits) outcome.results.push_back(*e);
  return outcome;
}

}  // namespace kelv::app::texts
