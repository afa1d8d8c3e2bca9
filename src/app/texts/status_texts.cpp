#include "app/texts/status_texts.h"

#include <algorithm>
#include <string>

#include "app/texts/builders.h"
#include "app/texts/catalogue.h"
#include "app/texts/failure_texts.h"

namespace kelv::app::texts {

namespace {

std::string shared(TextKey key, Lang lang) { return std::string(text(key, lang)); }

std::string cat(std::string_view a, std::string_view b) {
  std::string out(a);
  out.append(b);
  return out;
}

struct CountRow {
  std::string_view word;
  Tri one, many;
};

constexpr CountRow kCountRows[] = {
    {"archived", {" mail archivé", " email archived", " E-Mail archiviert"},
     {" mails archivés", " emails archived", " E-Mails archiviert"}},
    {"trashed", {" mail placé dans la corbeille", " email moved to the trash", " E-Mail in den Papierkorb verschoben"},
     {" mails placés dans la corbeille", " emails moved to the trash", " E-Mails in den Papierkorb verschoben"}},
    {"spammed", {" mail signalé comme spam", " email reported as spam", " E-Mail als Spam gemeldet"},
     {" mails signalés comme spam", " emails reported as spam", " E-Mails als Spam gemeldet"}},
    {"moved", {" mail déplacé", " email moved", " E-Mail verschoben"},
     {" mails déplacés", " emails moved", " E-Mails verschoben"}},
    {"destroyed", {" mail supprimé définitivement", " email permanently deleted", " E-Mail endgültig gelöscht"},
     {" mails supprimés définitivement", " emails permanently deleted", " E-Mails endgültig gelöscht"}},
};

struct FixedRow {
  std::string_view word;
  Tri text;
};

constexpr FixedRow kFixedBefore[] = {
    {"block-unreadable",
     {"Adresse d'expéditeur illisible : impossible de la bloquer.", "Unreadable sender address: it can't be blocked.",
      "Absenderadresse unlesbar: Sie kann nicht blockiert werden."}},
    {"reported-spam", {"Signalé comme spam.", "Reported as spam.", "Als Spam gemeldet."}},
    {"back-to-inbox",
     {"Remis dans la boîte de réception.", "Moved back to the inbox.", "Zurück in den Posteingang verschoben."}},
};

constexpr FixedRow kLive[] = {
    {"live-started",
     {"En direct : le dossier se met à jour seul", "Live: the folder updates by itself",
      "Live: Der Ordner aktualisiert sich selbst"}},
    {"live-stopped", {"Suivi en direct arrêté", "Live updates stopped", "Live-Verfolgung beendet"}},
    {"live-auth",
     {"Suivi en direct arrêté : identifiants refusés par le serveur",
      "Live updates stopped: credentials refused by the server",
      "Live-Verfolgung beendet: Anmeldedaten vom Server abgelehnt"}},
    {"live-failed",
     {"Suivi en direct impossible pour ce dossier", "Live updates are not possible for this folder",
      "Live-Verfolgung für diesen Ordner nicht möglich"}},
    {"live-max",
     {"Suivi en direct arrêté après 30 min sans activité", "Live updates stopped after 30 min of inactivity",
      "Live-Verfolgung nach 30 Min. ohne Aktivität beendet"}},
};

// A POP3 mailbox is fetched at most once a minute: a refresh asked sooner
// says when the next fetch can run.
std::string pop3_refresh_wait_text(Lang lang, int seconds) {
  const std::string n = std::to_string(std::max(seconds, 1));
  switch (lang) {
    case Lang::En:
      return "Mail for this address was fetched less than a minute ago. The next fetch can run in " + n + " s.";
    case Lang::De:
      return "Die E-Mails dieser Adresse wurden vor weniger als einer Minute abgerufen. Der nächste Abruf ist in " + n +
             " s möglich.";
    default:
      return "Les mails de cette adresse ont été relevés il y a moins d'une minute. Prochaine relève possible dans " +
             n + " s.";
  }
}

}  // namespace

std::string with_detail(Lang lang, std::string_view message, std::string_view detail) {
  if (detail.empty()) return std::string(message);
  return colon_join(lang, message, detail);
}

std::string folder_role_name(Lang lang, std::string_view role, std::string_view fallback) {
  struct Role {
    std::string_view role;
    TextKey key;
  };
  static constexpr Role kRoles[] = {
      {"inbox", TextKey::SharedTexts_inbox_folder_label}, {"sent", TextKey::SharedTexts_sent_folder_label},
      {"drafts", TextKey::SharedTexts_drafts_folder_label}, {"trash", TextKey::SharedTexts_trash_folder_label},
      {"spam", TextKey::SharedTexts_spam_folder_label},   {"archive", TextKey::SharedTexts_archive_folder_label},
  };
  for (const Role& r : kRoles) {
    if (r.role == role) return shared(r.key, lang);
  }
  return std::string(fallback);
}

std::string smart_category_label(Lang lang, std::string_view id) {
  if (id == "newsletters") return shared(TextKey::SharedTexts_newsletters_category_label, lang);
  if (id == "promotions") return shared(TextKey::SharedTexts_promotions_category_label, lang);
  if (id == "notifications") return shared(TextKey::SharedTexts_notifications_category_label, lang);
  return shared(TextKey::SharedTexts_primary_category_label, lang);
}

std::string list_action_text(Lang lang, std::string_view kind, int count, std::string_view detail,
                             std::string_view toast_target) {
  for (const CountRow& r : kCountRows) {
    if (r.word == kind) return count_text(lang, count, r.one, r.many);
  }
  if (kind == "expired-cleaned") return expired_offers_cleaned_text(lang, count);
  if (kind == "failed") return processing_failed_count_text(lang, count);
  if (kind == "read") return marked_read_count_text(lang, count);
  if (kind == "unread") return marked_unread_count_text(lang, count);
  if (kind == "blocked") return sender_blocked_text(lang, detail);
  if (kind == "blocked-swept") return sender_blocked_swept_text(lang, detail, count);
  for (const FixedRow& r : kFixedBefore) {
    if (r.word == kind) return std::string(r.text.in(lang));
  }
  if (kind == "moved-to") return moved_to_folder_text(lang, folder_role_name(lang, detail, toast_target));
  if (kind == "att-saved") return attachment_saved_text(lang, detail);
  if (kind == "att-save-failed") return save_failed_text(lang, detail);
  if (kind == "att-open-refused") {
    return quoted(lang, detail) + std::string(Tri{" : type de fichier à enregistrer avant de l'ouvrir.",
                                                  ": save this type of file before opening it.",
                                                  ": diesen Dateityp vor dem Öffnen speichern."}
                                                  .in(lang));
  }
  if (kind == "queued") {
    return std::string(Tri{"Serveur injoignable : l'action sera faite dès son retour.",
                           "Server out of reach: the action will be carried out once it is back.",
                           "Server nicht erreichbar: Die Aktion wird ausgeführt, sobald er wieder da ist."}
                           .in(lang));
  }
  if (kind == "pending-refused") {
    return with_detail(lang,
                       Tri{"Le serveur a refusé une action faite hors connexion ; elle est annulée",
                           "The server refused an action taken offline; it was undone",
                           "Der Server hat eine offline ausgeführte Aktion abgelehnt; sie wurde rückgängig gemacht"}
                           .in(lang),
                       detail);
  }
  if (kind == "label-failed") {
    return std::string(Tri{"Étiquette non enregistrée.", "Label not saved.", "Label nicht gespeichert."}.in(lang));
  }
  if (kind == "similar-done") return label_added_count_text(lang, count, detail);
  if (kind == "category-failed") {
    return std::string(Tri{"Classement impossible.", "Could not change the category.",
                           "Kategorie konnte nicht geändert werden."}
                           .in(lang));
  }
  if (kind == "category") return filed_in_category_text(lang, smart_category_label(lang, detail));
  if (kind == "category-sender") {
    return sender_category_rule_text(lang, smart_category_label(lang, detail), toast_target);
  }
  if (kind == "group-removed") return group_deleted_text(lang, detail);
  for (const FixedRow& r : kLive) {
    if (r.word == kind) return std::string(r.text.in(lang));
  }
  if (kind == "pop3-wait") return pop3_refresh_wait_text(lang, count);
  return {};
}

std::string update_progress_text(Lang lang, const UpdateProgress& p) {
  auto unit_index = [](double u) { return same_code(u, 0) ? 0 : same_code(u, 1) ? 1 : 2; };
  if (same_code(p.phase, 1)) {
    return std::string(Tri{"Vérification de la signature\u2026", "Verifying signature\u2026",
                           "Signatur wird geprüft\u2026"}
                           .in(lang));
  }
  if (same_code(p.phase, 2)) return std::string(Tri{"Installation\u2026", "Installing\u2026", "Wird installiert\u2026"}.in(lang));
  if (same_code(p.phase, 3)) {
    return std::string(Tri{"Redémarrage de Kelvaran\u2026", "Restarting Kelvaran\u2026",
                           "Kelvaran wird neu gestartet\u2026"}
                           .in(lang));
  }
  if (!same_code(p.phase, 0)) {
    return std::string(Tri{"Préparation\u2026", "Preparing\u2026", "Wird vorbereitet\u2026"}.in(lang));
  }
  const std::string label =
      shared(p.delta ? TextKey::SharedTexts_downloading_changes_label : TextKey::SharedTexts_downloading_label, lang);
  const std::string done = size_with_unit(lang, p.downloaded, unit_index(p.downloaded_unit));
  if (p.total.empty()) return label + "\u2026 " + done;
  const std::string total = size_with_unit(lang, p.total, unit_index(p.total_unit));
  const Tri separator{" \u2014 ", " \u2014 ", " \u2013 "};
  const Tri of{" sur ", " of ", " von "};
  return label + std::string(separator.in(lang)) + done + std::string(of.in(lang)) + total;
}

std::string status_message_text(Lang lang, int kind, std::string_view text_part, std::string_view detail,
                                const ListToast& toast) {
  using K = NoticeKind;
  auto tri = [lang](const Tri& t) { return std::string(t.in(lang)); };
  switch (static_cast<K>(kind)) {
    case K::None: return {};
    case K::Archived: return tri({"Archivé.", "Archived.", "Archiviert."});
    case K::MovedTrash: return tri({"Placé dans la Corbeille.", "Moved to Trash.", "In den Papierkorb verschoben."});
    case K::Destroyed: return tri({"Mail supprimé.", "Message deleted.", "Nachricht gelöscht."});
    case K::Restored:
      return tri({"Message remis à sa place.", "Message put back.", "Nachricht an ihren Platz zurückgelegt."});
    case K::RestoreFailed:
      return sentence_with_cause(lang,
                                 Tri{"Le message n'a pas pu être remis à sa place.", "The message couldn't be put back.",
                                     "Die Nachricht konnte nicht an ihren Platz zurückgelegt werden."}
                                     .in(lang),
                                 text_part);
    case K::ArchiveFailed:
      return sentence_with_cause(lang,
                                 Tri{"Le mail n'a pas pu être archivé.", "The message couldn't be archived.",
                                     "Die Nachricht konnte nicht archiviert werden."}
                                     .in(lang),
                                 text_part);
    case K::MoveFailed:
      return sentence_with_cause(lang,
                                 Tri{"Le mail n'a pas pu être déplacé.", "The message couldn't be moved.",
                                     "Die Nachricht konnte nicht verschoben werden."}
                                     .in(lang),
                                 text_part);
    case K::DestroyFailed:
      return sentence_with_cause(lang,
                                 Tri{"Le mail n'a pas pu être supprimé.", "The message couldn't be deleted.",
                                     "Die Nachricht konnte nicht gelöscht werden."}
                                     .in(lang),
                                 text_part);
    case K::UpdateFailed:
      return label_with_cause(lang,
                              Tri{"Impossible de modifier le mail", "Couldn't change the message",
                               "Die Nachricht konnte nicht geändert werden"}.in(lang),
                              text_part);
    case K::AccountsUnreadable:
      return label_with_cause(lang, Tri{"Comptes illisibles", "The accounts can't be read", "Konten nicht lesbar"}.in(lang),
                              text_part);
    case K::FoldersUnavailable:
      return label_with_cause(lang, Tri{"Dossiers indisponibles", "Folders unavailable", "Ordner nicht verfügbar"}.in(lang),
                              text_part);
    case K::RefreshFailed:
      return label_with_cause(lang,
                              Tri{"Actualisation impossible", "Couldn't refresh the list", "Aktualisierung nicht möglich"}.in(lang),
                              text_part);
    case K::MoreFailed:
      return label_with_cause(lang,
                              Tri{"Pages suivantes indisponibles", "Further pages unavailable",
                               "Weitere Seiten nicht verfügbar"}.in(lang),
                              text_part);
    case K::SearchFailed:
      return label_with_cause(lang, Tri{"Recherche impossible", "Search failed", "Suche nicht möglich"}.in(lang), text_part);
    case K::ReadFailed:
      return label_with_cause(lang,
                              Tri{"Impossible de lire ce message", "Couldn't read this message",
                               "Diese Nachricht kann nicht gelesen werden"}.in(lang),
                              text_part);
    case K::ReactionSent: return tri({"Réaction envoyée.", "Reaction sent.", "Reaktion gesendet."});
    case K::ReactionFailed: return reaction_not_sent_text(lang, text_part);
    case K::RenderFailed:
      return label_with_cause(lang, Tri{"Rendu impossible", "Couldn't display the message", "Anzeige nicht möglich"}.in(lang),
                              text_part);
    case K::ResendFailed:
      return with_detail(lang,
                         Tri{"Renvoi impossible", "Could not resend", "Erneutes Senden nicht möglich"}.in(lang),
                         text_part);
    case K::LinkDisabled:
      return tri({"Lien désactivé : un lien qui lance un script ne s'ouvre jamais.",
                  "Link disabled: a link that runs a script never opens.",
                  "Link deaktiviert: Ein Link, der ein Skript startet, wird nie geöffnet."});
    case K::InvalidEmail: return tri({"Email invalide", "Invalid email address", "Ungültige E-Mail-Adresse"});
    case K::PasswordMissing:
      return tri({"Saisissez le mot de passe.", "Enter the password.", "Geben Sie das Passwort ein."});
    case K::ImapHostInvalid:
      return std::string(text(TextKey::SharedTexts_invalid_incoming_server_error, lang));
    case K::ImapPortInvalid:
      return std::string(text(TextKey::SharedTexts_invalid_incoming_port_error, lang));
    case K::SmtpHostInvalid:
      return std::string(text(TextKey::SharedTexts_invalid_outgoing_server_error, lang));
    case K::SmtpPortInvalid:
      return std::string(text(TextKey::SharedTexts_invalid_outgoing_port_error, lang));
    case K::GuessedServers:
      return tri({"Fournisseur inconnu \u2014 configuration estimée", "Unknown provider \u2014 estimated configuration",
                  "Unbekannter Anbieter \u2014 geschätzte Konfiguration"});
    case K::DetectFailed:
    case K::ConnectFailed:
      return label_with_cause(lang, text(TextKey::SharedTexts_connection_failed_notice, lang),
                              text_part);
    case K::ConnectionRefused: {
      const std::string label =
          cat(cat(text(TextKey::SharedTexts_connection_refused_label, lang), " ("), cat(text_part, ")"));
      return sentence_with_cause(lang, label, detail);
    }
    case K::SaveFailed:
      return label_with_cause(lang,
                              Tri{"Le compte n'a pas pu être enregistré", "The account couldn't be saved",
                               "Das Konto konnte nicht gespeichert werden"}.in(lang),
                              text_part);
    case K::BatchResult: return list_action_text(lang, text_part, toast.count, detail, toast.target);
    case K::AddressInUse:
      return tri({"Cette adresse est déjà configurée.", "This address is already set up.",
                  "Diese Adresse ist bereits eingerichtet."});
  }
  return {};
}

}  // namespace kelv::app::texts
