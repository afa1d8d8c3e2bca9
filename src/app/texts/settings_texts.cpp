#include "app/texts/settings_texts.h"

#include <algorithm>

#include "app/texts/account_texts.h"
#include "app/texts/builders.h"
#include "app/texts/catalogue.h"

namespace kelv::app::texts::settings {

namespace {

std::string cat(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (std::string_view p : pieces) out.append(p);
  return out;
}

std::string strings(TextKey key, Lang lang) { return std::string(text(key, lang)); }

// French singular for 0 and 1, else for exactly 1 (the builders' rule).
std::string counted(Lang lang, int n, const Tri& one, const Tri& many) { return count_text(lang, n, one, many); }

}  // namespace

std::string size_in_bytes(Lang lang, std::string_view number) { return size_with_unit(lang, number, 0); }
std::string size_in_kb(Lang lang, std::string_view number) { return size_with_unit(lang, number, 1); }
std::string size_in_mb(Lang lang, std::string_view number) { return size_with_unit(lang, number, 2); }

std::string sent_count(Lang lang, int n) { return counted(lang, n, {" envoyé", " sent", " gesendet"}, {" envoyés", " sent", " gesendet"}); }

std::string received_count(Lang lang, int n) {
  return counted(lang, n, {" reçu", " received", " empfangen"}, {" reçus", " received", " empfangen"});
}

std::string subscriber_count(Lang lang, int n) {
  return counted(lang, n, {" abonné", " subscriber", " Abonnent"}, {" abonnés", " subscribers", " Abonnenten"});
}

std::string addresses_read(Lang lang, int n, std::string_view when) {
  // French has one form for every count.
  return cat({counted(lang, n, {" adresses", " address", " Adresse"}, {" adresses", " addresses", " Adressen"}),
              Tri{", lu ", ", read ", ", gelesen "}.in(lang), when});
}

std::string cached_messages(Lang lang, std::string_view total, std::string_view offline) {
  return cat({Tri{"En cache : ", "Cached: ", "Im Cache: "}.in(lang), total,
              Tri{" messages, dont ", " messages, ", " Nachrichten, davon "}.in(lang), offline,
              Tri{" lisibles hors connexion.", " of them readable offline.", " offline lesbar."}.in(lang)});
}

std::string cached_mail_counts(Lang lang, int mails, int bodies) {
  return cat({counted(lang, mails, {" mail", " email", " E-Mail"}, {" mails", " emails", " E-Mails"}),
              Tri{" en cache · ", " cached · ", " im Cache · "}.in(lang),
              counted(lang, bodies, {" corps complet", " full body", " vollständiger Inhalt"},
                      {" corps complets", " full bodies", " vollständige Inhalte"})});
}

std::string image_count(Lang lang, int n, std::string_view size) {
  return cat({counted(lang, n, {" image", " image", " Bild"}, {" images", " images", " Bilder"}), " · ", size});
}

std::string download_interrupted(Lang lang, std::string_view reason) {
  return cat({Tri{"Téléchargement interrompu : ", "Download interrupted: ", "Download unterbrochen: "}.in(lang), reason,
              Tri{". Relancez pour reprendre.", ". Run it again to resume.", ". Erneut starten, um fortzusetzen."}.in(lang)});
}

std::string failed_with(Lang lang, std::string_view reason) { return failed_status_text(lang, reason); }

std::string auto_verification_failed(Lang lang, std::string_view reason) {
  return cat({Tri{"Vérification automatique impossible : ", "Automatic verification failed: ",
                  "Automatische Bestätigung nicht möglich: "}
                  .in(lang),
              reason});
}

std::string code_sent_to(Lang lang, std::string_view address) {
  return cat({Tri{"Un code vient d'être envoyé à ", "A code has just been sent to ", "Ein Code wurde soeben an "}.in(lang),
              address,
              Tri{". Kelvaran le lit dans cette boîte dès son arrivée (spam compris) et le valide tout seul : rien à "
                  "faire.",
                  ". Kelvaran reads it in this mailbox as soon as it arrives (spam included) and confirms it on its "
                  "own: nothing to do.",
                  " gesendet. Kelvaran liest ihn in diesem Postfach, sobald er eintrifft (auch im Spam), und bestätigt "
                  "ihn selbst: Sie müssen nichts tun."}
                  .in(lang)});
}

std::string reachable_version(Lang lang, std::string_view version) {
  return cat({Tri{"Joignable (v", "Reachable (v", "Erreichbar (v"}.in(lang), version, ")"});
}

std::string resets_text(Lang lang, std::string_view value) {
  return cat({Tri{"Remise à zéro : ", "Resets: ", "Zurückgesetzt: "}.in(lang), value});
}

std::string arrow_join(std::string_view left, std::string_view right) { return cat({left, " \u2192 ", right}); }

std::string whole_domain(Lang lang, std::string_view value) {
  return cat({value, Tri{" (tout le domaine)", " (whole domain)", " (ganze Domain)"}.in(lang)});
}

std::string until_date(Lang lang, std::string_view left, std::string_view date) {
  return cat({left, Tri{" · jusqu'au ", " · until ", " · bis "}.in(lang), date});
}

std::string expired_on(Lang lang, std::string_view left, std::string_view date) {
  return cat({left, Tri{" · expiré le ", " · expired ", " · abgelaufen am "}.in(lang), date});
}

std::string conversation_of(Lang lang, std::string_view date) {
  return cat({Tri{"Conversation du ", "Conversation of ", "Unterhaltung vom "}.in(lang), date});
}

std::string seconds_text(std::string_view number) { return cat({number, " s"}); }

std::string model_download_text(Lang lang, int percent) {
  return cat({text(TextKey::InboxSettingsTexts_smart_downloading, lang), std::to_string(percent),
              text(TextKey::InboxSettingsTexts_smart_percent, lang)});
}

std::string format_count_noun(double language, int count, std::string_view singular, std::string_view plural) {
  const bool one = same_code(language, 0) ? count < 2 : count == 1;
  return cat({count_digits(count), " ", one ? singular : plural});
}

std::string account_kind_name(Lang lang, int kind) { return sign_in_method_label(lang, kind); }

std::string conversation_report_line(Lang lang, int line, const std::string_view (&x)[6]) {
  auto tri = [lang](const Tri& t) { return std::string(t.in(lang)); };
  switch (line) {
    case 0:
      return tri({"Mesure des conversations Kelvaran", "Kelvaran conversation measurement",
                  "Kelvaran-Messung der Unterhaltungen"});
    case 1: return cat({tri({"Compte ", "Account ", "Konto "}), x[0], " (", x[1], ")"});
    case 2:
      return cat({tri({"Messages : ", "Messages: ", "Nachrichten: "}), x[0], " (", x[1],
                  tri({" copies en cache)", " copies in the cache)", " Kopien im Cache)"})});
    case 3:
      return cat({tri({"Accusés, avis et réponses automatiques reconnus : ",
                       "Recognised receipts, notices and automatic replies: ",
                       "Erkannte Bestätigungen, Zustellberichte und automatische Antworten: "}),
                  x[0]});
    case 4:
      return cat({tri({"Conversations : ", "Conversations: ", "Unterhaltungen: "}), x[0],
                  tri({" (par nombre de messages : ", " (by number of messages: ", " (nach Anzahl der Nachrichten: "}),
                  x[1], tri({" ; la plus longue : ", "; longest: ", "; längste: "}), x[2], ")"});
    case 5:
      return cat({tri({"Réponses restées seules : ", "Replies left alone: ", "Allein gebliebene Antworten: "}), x[0],
                  tri({" dont l'original n'est pas en cache, ", " whose original is not in the cache, ",
                       ", deren Original nicht im Cache ist, "}),
                  x[1], tri({" sans en-têtes de fil", " without thread headers", " ohne Thread-Kopfzeilen"})});
    case 6:
      return cat({tri({"Objets d'accusé (« Lu : »\u2026) sur des mails ordinaires : ",
                       "Receipt subjects (\u201cRead:\u201d\u2026) on ordinary emails: ",
                       "Betreffzeilen von Bestätigungen (\u201eGelesen:\u201c\u2026) bei normalen E-Mails: "}),
                  x[0]});
    case 7:
      return cat({tri({"Mails de serveur (MAILER-DAEMON\u2026) non reconnus comme avis : ",
                       "Server emails (MAILER-DAEMON\u2026) not recognised as notices: ",
                       "Server-E-Mails (MAILER-DAEMON\u2026), nicht als Bericht erkannt: "}),
                  x[0]});
    case 8:
      return cat({tri({"Transferts (« Fwd: »\u2026) : ", "Forwards (\u201cFwd:\u201d\u2026): ",
                       "Weiterleitungen (\u201eWG:\u201c\u2026): "}),
                  x[0], tri({" ; message joint : ", "; attached message: ", "; angehängte Nachricht: "}), x[1],
                  tri({" ; reconnus dans le corps : ", "; recognised in the body: ", "; im Text erkannt: "}), x[2],
                  tri({" sur ", " of ", " von "}), x[3], tri({" ; non reconnus : ", "; not recognised: ", "; nicht erkannt: "}),
                  x[4], tri({" ; corps pas en cache : ", "; body not cached: ", "; Text nicht im Cache: "}), x[5]});
    case 9:
      return cat({tri({"Fils à recalculer (doit valoir 0) : ", "Threads to recompute (should be 0): ",
                       "Neu zu berechnende Threads (sollte 0 sein): "}),
                  x[0],
                  tri({" ; fils pas recoupés après une suppression (sans gravité) : ",
                       "; threads not split again after a deletion (harmless): ",
                       "; nach einer Löschung nicht neu aufgeteilte Threads (unbedenklich): "}),
                  x[1], tri({" ; sans fil : ", "; without a thread: ", "; ohne Thread: "}), x[2]});
    case 10:
      return tri({"Identifiants hachés (pour retrouver les cas sur cet appareil) :",
                  "Hashed identifiers (to find the cases on this device):",
                  "Gehashte Kennungen (um die Fälle auf diesem Gerät wiederzufinden):"});
    default: return tri({"La mesure a échoué.", "The measurement failed.", "Die Messung ist fehlgeschlagen."});
  }
}

std::string notice_text(Lang lang, int kind, std::string_view a, std::string_view b, int count_a, int count_b) {
  auto tri = [lang](const Tri& t) { return std::string(t.in(lang)); };
  switch (kind) {
    case 0: {
      static constexpr TextKey kFields[] = {
          TextKey::SettingsStrings_condition_sender_contains, TextKey::SettingsStrings_condition_sender_domain,
          TextKey::SettingsStrings_condition_subject_contains, TextKey::SettingsStrings_condition_text_start_contains};
      return strings(count_a >= 0 && count_a < 4 ? kFields[count_a] : TextKey::SettingsStrings_condition_has_attachment,
                     lang);
    }
    case 1: {
      static constexpr TextKey kCategories[] = {TextKey::SettingsStrings_category_primary,
                                                TextKey::SettingsStrings_category_newsletters,
                                                TextKey::SettingsStrings_category_promotions};
      return strings(count_a >= 0 && count_a < 3 ? kCategories[count_a] : TextKey::SettingsStrings_category_notifications,
                     lang);
    }
    case 2: return tri({" et ", " and ", " und "});
    case 3: return tri({" ou ", " or ", " oder "});
    case 4: return quoted(lang, a);
    case 5: return arrow_join(a, b);
    case 6: return until_date(lang, a, b);
    case 7: return expired_on(lang, a, b);
    case 8: return sent_count(lang, count_a);
    case 9: return received_count(lang, count_a);
    case 10: return tri({"téléphone", "phone", "Telefon"});
    case 11: return addresses_read(lang, count_a, a);
    case 12: return tri({"jamais", "never", "nie"});
    case 13: return cached_messages(lang, a, b);
    case 14: return tri({"Kelvaran est à jour.", "Kelvaran is up to date.", "Kelvaran ist auf dem neuesten Stand."});
    case 15:
      return cat({text(TextKey::SettingsStrings_product_name, lang), " ", a, " ",
                  text(TextKey::SettingsStrings_is_available, lang)});
    case 16: return cached_mail_counts(lang, count_a, count_b);
    case 17: return image_count(lang, count_a, a);
    case 18: return size_in_bytes(lang, a);
    case 19: return size_in_kb(lang, a);
    case 20: return size_in_mb(lang, a);
    case 21: return whole_domain(lang, a);
    case 22: return reachable_version(lang, a);
    case 23:
      return cat({"Kelvaran ", a, " ",
                  Tri{"est déjà installée par apt : redémarrer pour l'utiliser.",
                      "is already installed by apt: restart to use it.",
                      "ist bereits über apt installiert: Neu starten, um die Version zu nutzen."}
                      .in(lang)});
    case 24: return reachable_version(lang, "");
    case 25:
      return tri({"Toute la boîte est sur cet appareil.", "The whole mailbox is on this device.",
                  "Das ganze Postfach ist auf diesem Gerät."});
    case 26:
      return tri({"Arrêté. Ce qui est déjà téléchargé reste disponible ; relancez pour continuer.",
                  "Stopped. What was already downloaded stays available; run it again to continue.",
                  "Angehalten. Bereits Geladenes bleibt verfügbar; erneut starten, um fortzufahren."});
    case 27: return download_interrupted(lang, a);
    case 28: return tri({"Activation impossible.", "Could not enable it.", "Aktivierung nicht möglich."});
    case 29: return tri({"Rangement impossible.", "Sorting failed.", "Sortieren nicht möglich."});
    case 30: return failed_with(lang, a);
    case 31: return a.empty() ? strings(TextKey::SettingsStrings_muted_before_dates_kept, lang) : conversation_of(lang, a);
    default: return {};
  }
}

namespace {

// English and German: singular for exactly 1; French: for 0 and 1.
bool singular(Lang lang, int n) { return lang == Lang::Fr ? (n == 0 || n == 1) : n == 1; }

std::string number(int n) { return count_digits(n); }

}  // namespace

std::string settings_notice_text(Lang lang, int code, std::string_view d, int n) {
  // Checked before the conversion: the code comes from outside the enum.
  if (code < 0 || code > static_cast<int>(SettingsNoticeKind::notifications_restored)) return {};
  const bool one = singular(lang, n);
  using enum SettingsNoticeKind;
  switch (static_cast<SettingsNoticeKind>(code)) {
    case plain_text: return std::string(d);
    case name_saved: return std::string(Tri{"Nom enregistré.", "Name saved.", "Name gespeichert."}.in(lang));
    case rules_saved:
      return cat({Tri{"Règles enregistrées : ", "Rules saved: ", "Regeln gespeichert: "}.in(lang), number(n),
                  one ? Tri{" mail reclassé.", " email re-sorted.", " E-Mail neu sortiert."}.in(lang)
                      : Tri{" mails reclassés.", " emails re-sorted.", " E-Mails neu sortiert."}.in(lang)});
    case certificate_imported: return cat({Tri{"Certificat importé : ", "Certificate imported: ", "Zertifikat importiert: "}.in(lang), d, "."});
    case certificate_removed: return std::string(Tri{"Certificat supprimé.", "Certificate removed.", "Zertifikat entfernt."}.in(lang));
    case reindexed:
      return cat({number(n), one ? Tri{" mail réindexé.", " email reindexed.", " E-Mail neu indexiert."}.in(lang)
                                 : Tri{" mails réindexés.", " emails reindexed.", " E-Mails neu indexiert."}.in(lang)});
    case resorted:
      // A negative count stands for the general sentence, in every language.
      if (n < 0) {
        return std::string(Tri{"Mails rangés à nouveau selon vos règles et corrections.",
                               "Emails sorted again with your rules and corrections.",
                               "E-Mails nach Ihren Regeln und Korrekturen neu sortiert."}
                               .in(lang));
      }
      if (lang == Lang::En) return cat({"Emails sorted again: ", number(n), " sorted by the model."});
      return cat({Tri{"Mails rangés à nouveau : ", "", "Neu sortiert: "}.in(lang), number(n),
                  one ? Tri{" classé par le modèle.", "", " E-Mail vom Modell eingeordnet."}.in(lang)
                      : Tri{" classés par le modèle.", "", " E-Mails vom Modell eingeordnet."}.in(lang)});
    case known_addresses:
      // French keeps the plural for every count.
      return cat({number(n), lang == Lang::Fr ? std::string_view(" adresses connues.")
                             : one            ? Tri{"", " known address.", " bekannte Adresse."}.in(lang)
                                              : Tri{"", " known addresses.", " bekannte Adressen."}.in(lang)});
    case contacts_synced: return std::string(Tri{"Contacts synchronisés.", "Contacts synced.", "Kontakte synchronisiert."}.in(lang));
    case synced_except: return cat({Tri{"Synchronisé, sauf ", "Synced, except ", "Synchronisiert, außer "}.in(lang), d, "."});
    case addresses_imported:
      return cat({d, lang == Lang::Fr ? std::string_view(" : ") : std::string_view(": "), number(n),
                  lang == Lang::Fr ? std::string_view(" adresses importées.")
                  : one            ? Tri{"", " address imported.", " Adresse importiert."}.in(lang)
                                   : Tri{"", " addresses imported.", " Adressen importiert."}.in(lang)});
    case server_read_failed:
      return cat({Tri{"Serveur ajouté, mais la lecture a échoué : ", "Server added, but reading failed: ",
                      "Server hinzugefügt, aber das Lesen ist fehlgeschlagen: "}
                      .in(lang),
                  d});
    case source_removed:
      return cat({d, Tri{" retiré, ses contacts aussi.", " removed, along with its contacts.",
                         " entfernt, samt seinen Kontakten."}
                         .in(lang)});
    case suggestion_hidden:
      return cat({d, Tri{" ne sera plus proposé.", " will no longer be suggested.", " wird nicht mehr vorgeschlagen."}.in(lang)});
    case suggestion_restored:
      return cat({d, Tri{" sera de nouveau proposé.", " will be suggested again.", " wird wieder vorgeschlagen."}.in(lang)});
    case developer_mode_on: return std::string(Tri{"Mode développeur activé.", "Developer mode on.", "Entwicklermodus aktiviert."}.in(lang));
    case notifications_restored:
      return cat({Tri{"Notifications rétablies : ", "Notifications restored: ", "Benachrichtigungen wiederhergestellt: "}.in(lang),
                  d, "."});
    default: return {};
  }
}

std::string search_result_count(Lang lang, int n) {
  if (n == 0) return {};
  return cat({number(n), n == 1 ? Tri{" réglage trouvé", " setting found", " Einstellung gefunden"}.in(lang)
                                : Tri{" réglages trouvés", " settings found", " Einstellungen gefunden"}.in(lang)});
}

std::string open_page_of(Lang lang, std::string_view name) {
  return cat({Tri{"Ouvrir la page de ", "Open the page of ", "Seite von "}.in(lang), name,
              Tri{"", "", " öffnen"}.in(lang)});
}

std::string search_no_match(Lang lang, std::string_view query) {
  switch (lang) {
    case Lang::En:
      return cat({"No setting matches \u201c", query,
                  "\u201d. Try another word, such as \u201ctheme\u201d, \u201cpassword\u201d or \u201cnotifications\u201d."});
    case Lang::De:
      return cat({"Keine Einstellung passt zu \u201e", query,
                  "\u201c. Versuchen Sie ein anderes Wort, etwa \u201eDesign\u201c, \u201ePasswort\u201c oder "
                  "\u201eBenachrichtigungen\u201c."});
    default:
      return cat({"Aucun réglage ne correspond à « ", query,
                  " ». Essayez un autre mot, par exemple « thème », « mot de passe » ou « notifications »."});
  }
}

}  // namespace kelv::app::texts::settings
