#include "app/texts/reader_labels.h"

#include <algorithm>

#include "app/texts/builders.h"
#include "app/texts/catalogue.h"
#include "app/texts/status_texts.h"

namespace kelv::app::texts {

namespace {

constexpr Tri kKinds[] = {
    {"Fichier", "File", "Datei"},
    {"PDF", "PDF", "PDF"},
    {"Image", "Image", "Bild"},
    {"Document", "Document", "Dokument"},
    {"Tableur", "Spreadsheet", "Tabelle"},
    {"Présentation", "Presentation", "Präsentation"},
    {"Archive", "Archive", "Archiv"},
    {"Audio", "Audio", "Audio"},
    {"Vidéo", "Video", "Video"},
    {"Texte", "Text", "Text"},
    {"Invitation", "Invitation", "Einladung"},
};

// Own sentences by code; codes 5, 10, 11, 15 and 16 are shared texts.
constexpr Tri kStatus[] = {
    {"La signature est intacte et appartient bien à l'adresse de l'expéditeur.",
     "The signature is intact and belongs to the sender's address.",
     "Die Signatur ist unverändert und gehört zur Adresse des Absenders."},
    {"Certificat émis par une autorité inconnue ou par la personne elle-même : identité non garantie.",
     "Certificate issued by an unknown authority or by the person themselves: identity not guaranteed.",
     "Zertifikat von unbekannter Stelle oder von der Person selbst ausgestellt: Identität nicht garantiert."},
    {"Le certificat n'est pas reconnu pour signer des mails.", "The certificate is not accepted for signing email.",
     "Das Zertifikat ist nicht für das Signieren von E-Mails anerkannt."},
    {"Le certificat n'était pas valide à la date de la signature.",
     "The certificate was not valid on the date of the signature.",
     "Das Zertifikat war zum Zeitpunkt der Signatur nicht gültig."},
    {"Le certificat ou la clé a été révoqué.", "The certificate or key has been revoked.",
     "Das Zertifikat oder der Schlüssel wurde widerrufen."},
    {"", "", ""},
    {"La clé du signataire est inconnue : ajoutez-la à votre trousseau pour vérifier.",
     "The signer's key is unknown: add it to your keyring to verify.",
     "Der Schlüssel des Unterzeichners ist unbekannt: Fügen Sie ihn Ihrem Schlüsselbund hinzu, um zu prüfen."},
    {"Signature intacte, mais clé non certifiée : identité du signataire non garantie.",
     "Signature intact, but the key is not certified: signer identity not guaranteed.",
     "Signatur intakt, aber der Schlüssel ist nicht beglaubigt: Identität des Signierenden nicht garantiert."},
    {"Algorithme trop faible ou non pris en charge : la signature n'est pas vérifiée.",
     "Algorithm too weak or not supported: the signature is not verified.",
     "Algorithmus zu schwach oder nicht unterstützt: Die Signatur wird nicht überprüft."},
    {"GnuPG est absent de cet appareil : la signature OpenPGP n'est pas vérifiée.",
     "GnuPG is not installed on this device: the OpenPGP signature is not verified.",
     "GnuPG fehlt auf diesem Gerät: Die OpenPGP-Signatur wird nicht überprüft."},
    {"", "", ""},
    {"", "", ""},
    {"Chiffré pour son destinataire. Kelvaran le déchiffre à l'ouverture avec votre certificat personnel.",
     "Encrypted for its recipient, decrypted on opening with your certificate, on this device.",
     "Für den Empfänger verschlüsselt, beim Öffnen mit Ihrem Zertifikat auf diesem Gerät entschlüsselt."},
    {"Chiffré pour son destinataire. Kelvaran peut le déchiffrer avec votre clé GnuPG.",
     "Encrypted for its recipient, decryptable with your GnuPG key on this device.",
     "Für den Empfänger verschlüsselt, mit Ihrem GnuPG-Schlüssel auf diesem Gerät entschlüsselbar."},
    {"Chiffré pour son destinataire. Déchiffrement OpenPGP impossible sur cet appareil.",
     "Encrypted for its recipient. OpenPGP decryption isn't possible on this device.",
     "Für den Empfänger verschlüsselt. OpenPGP-Entschlüsselung auf diesem Gerät nicht möglich."},
};

}  // namespace

std::string me_label(Lang lang) { return std::string(text(TextKey::SharedTexts_me_label, lang)); }

std::string header_field_label(Lang lang, double kind) {
  static constexpr Tri kRows[] = {
      {"\u00c0\u00a0:", "To:", "An:"},
      {"Cc\u00a0:", "Cc:", "Cc:"},
      {"De :", "From:", "Von:"},
      {"De la part de", "On behalf of", "Im Auftrag von"},
      {"Liste", "List", "Liste"},
      {"Importance", "Importance", "Wichtigkeit"},
      {"Chez l'expéditeur", "Sender's time", "Zeit beim Absender"},
  };
  for (int k = 0; k < 7; ++k) {
    if (same_code(kind, k)) return std::string(kRows[k].in(lang));
  }
  return std::string(Tri{"Dossiers", "Folders", "Ordner"}.in(lang));
}

std::string importance_label(Lang lang, bool high) {
  if (high) return std::string(text(TextKey::SharedTexts_important_label, lang));
  return std::string(Tri{"Peu important", "Low importance", "Weniger wichtig"}.in(lang));
}

std::string mailing_list_label(Lang lang, std::string_view name, bool has_archive) {
  std::string out = mailing_list_title_text(lang, name);
  if (has_archive) {
    out += " \u00b7 ";
    out += Tri{"Voir les archives de la liste", "View the list archives", "Archiv der Liste ansehen"}.in(lang);
  }
  return out;
}

std::string label_value_text(Lang lang, std::string_view label, std::string_view value) {
  return std::string(label) + (lang == Lang::Fr ? " : " : ": ") + std::string(value);
}

std::string open_in_text(Lang lang, std::string_view service) {
  if (lang == Lang::De) return "In " + std::string(service) + " öffnen";
  return std::string(lang == Lang::En ? "Open in " : "Ouvrir dans ") + std::string(service);
}

std::string react_with_text(Lang lang, std::string_view emoji) {
  if (lang == Lang::De) return "Mit " + std::string(emoji) + " reagieren";
  return std::string(lang == Lang::En ? "React with " : "Réagir avec ") + std::string(emoji);
}

namespace {
constexpr Tri kSignedBy{"Signé par ", "Signed by ", "Signiert von "};
std::string with_signer(Lang lang, std::string_view signer, const Tri& tail) {
  return std::string(kSignedBy.in(lang)) + std::string(signer) + std::string(tail.in(lang));
}
}  // namespace

std::string sender_check_text(Lang lang, double code, std::string_view d) {
  auto tri = [lang](const Tri& t) { return std::string(t.in(lang)); };
  auto shared = [lang](TextKey key) { return std::string(text(key, lang)); };
  if (same_code(code, 0)) {
    return tri({"Cet expéditeur n'a pas pu être vérifié", "This sender could not be verified",
                "Dieser Absender konnte nicht überprüft werden"});
  }
  if (same_code(code, 1)) {
    return around(lang,
                  {"Votre serveur de messagerie n'a pas pu confirmer que ce message vient bien de ",
                   "Your mail server could not confirm that this message really comes from ",
                   "Ihr Mailserver konnte nicht bestätigen, dass diese Nachricht wirklich von "},
                  d,
                  {". Méfiez-vous des liens, des pièces jointes et des demandes de paiement.",
                   ". Be wary of links, attachments and payment requests.",
                   " stammt. Seien Sie vorsichtig bei Links, Anhängen und Zahlungsaufforderungen."});
  }
  if (same_code(code, 2)) return tri({"Adresse trompeuse", "Misleading address", "Irreführende Adresse"});
  if (same_code(code, 3)) {
    return tri({"Ce domaine imite une autre adresse avec des lettres d'un autre alphabet.",
                "This domain imitates another address using letters from another alphabet.",
                "Diese Domain imitiert eine andere Adresse mit Buchstaben eines anderen Alphabets."});
  }
  if (same_code(code, 4)) {
    return tri({"Ce message a été modifié après l'envoi.", "This message was changed after it was sent.",
                "Diese Nachricht wurde nach dem Senden verändert."});
  }
  if (same_code(code, 5)) return shared(TextKey::SharedTexts_signature_mismatch_text);
  if (same_code(code, 6)) return shared(TextKey::SharedTexts_content_changed_text);
  if (same_code(code, 7)) return signed_by_other_address_text(lang, d);
  if (same_code(code, 8)) return shared(TextKey::SharedTexts_signature_other_address_text);
  if (same_code(code, 9)) return shared(TextKey::SharedTexts_unprotected_encryption_text);
  return {};
}

std::string invalid_signature_label(Lang lang) {
  return std::string(Tri{"Signature invalide", "Invalid signature", "Ungültige Signatur"}.in(lang));
}

std::string partly_signed_label(Lang lang) {
  return std::string(Tri{"Signé \u2014 une partie du message seulement", "Signed \u2014 only part of the message",
                         "Signiert \u2014 nur ein Teil der Nachricht"}
                         .in(lang));
}

std::string similarity_text(Lang lang, std::string_view percent) {
  return around(lang, {"Proximité : ", "Similarity: ", "Ähnlichkeit: "}, percent, {" %", "%", " %"});
}

std::string auto_reply_label(Lang lang, std::string_view name, std::string_view until) {
  if (until.empty()) return around(lang, {"", "", ""}, name, {" : réponse automatique", ": automatic reply", ": automatische Antwort"});
  return around(lang, {"", "", ""}, name, {" : absence jusqu'au ", ": away until ", ": abwesend bis "}) + std::string(until);
}

std::string signed_by_text(Lang lang, std::string_view signer) { return with_signer(lang, signer, {"", "", ""}); }

std::string signed_by_partial_text(Lang lang, std::string_view signer) {
  return with_signer(lang, signer,
                     {" \u2014 une partie du message seulement", " \u2014 only part of the message",
                      " \u2014 nur ein Teil der Nachricht"});
}

std::string signed_by_unverifiable_text(Lang lang, std::string_view signer) {
  return with_signer(lang, signer, {" (non vérifiable)", " (cannot be verified)", " (nicht überprüfbar)"});
}

std::string signature_unverifiable_text(Lang lang) {
  return std::string(Tri{"Signature non vérifiable", "Signature cannot be verified", "Signatur nicht überprüfbar"}.in(lang));
}

std::string partial_signature_note(Lang lang) {
  return std::string(
      Tri{"Une partie du message seulement", "Only part of the message", "Nur ein Teil der Nachricht"}.in(lang));
}

std::string validity_period_text(Lang lang, std::string_view start, std::string_view end) {
  return std::string(Tri{"du ", "from ", "vom "}.in(lang)) + std::string(start) +
         std::string(Tri{" au ", " to ", " bis "}.in(lang)) + std::string(end);
}

std::string encryption_label(Lang lang, std::string_view scheme) {
  return around(lang, {"Chiffré (", "Encrypted (", "Verschlüsselt ("}, scheme, {")", ")", ")"});
}

std::string encryption_description(Lang lang, std::string_view scheme) {
  return around(lang, {"Chiffré (", "Encrypted (", "Verschlüsselt ("}, scheme,
                {"), sans protection contre la modification", "), not protected against tampering",
                 "), ohne Schutz vor Veränderung"});
}

std::string undecryptable_message_text(Lang lang, double reason, std::string_view detail) {
  auto tri = [lang](const Tri& t) { return std::string(t.in(lang)); };
  if (same_code(reason, 0)) {
    return tri({"Message chiffré en S/MIME. Importez votre certificat personnel (.p12) pour le lire.",
                "S/MIME-encrypted message. Import your personal certificate (.p12) to read it.",
                "S/MIME-verschlüsselte Nachricht. Importieren Sie Ihr persönliches Zertifikat (.p12), um sie zu lesen."});
  }
  if (same_code(reason, 1)) {
    return tri({"Ce message est chiffré pour un certificat que vous n'avez pas importé.",
                "This message is encrypted for a certificate you have not imported.",
                "Diese Nachricht ist für ein Zertifikat verschlüsselt, das Sie nicht importiert haben."});
  }
  if (same_code(reason, 2)) {
    return around(lang,
                  {"Ce message est chiffré avec un algorithme que Kelvaran ne prend pas en charge (",
                   "This message is encrypted with an algorithm Kelvaran does not support (",
                   "Diese Nachricht ist mit einem Algorithmus verschlüsselt, den Kelvaran nicht unterstützt ("},
                  detail, {").", ").", ")."});
  }
  if (same_code(reason, 3)) {
    return tri({"Déchiffrement impossible : message modifié en chemin, ou clé inadaptée.",
                "Can't decrypt: message altered in transit, or wrong key.",
                "Entschlüsselung unmöglich: Nachricht unterwegs verändert oder falscher Schlüssel."});
  }
  return tri({"Message chiffré illisible.", "Unreadable encrypted message.", "Unlesbare verschlüsselte Nachricht."});
}

std::string decryption_failed_notice(Lang lang, double reason, std::string_view detail) {
  std::string out(text(TextKey::WindowTexts_decryption_failed_text, lang));
  // A reason's text says all the reader needs; only the algorithm's names
  // the algorithm, which is the failure's detail.
  if (reason >= 0) return out + "\n" + undecryptable_message_text(lang, reason, detail);
  return out + " : " + std::string(detail);
}

std::string key_added_text(Lang lang, std::string_view key) {
  return around(lang,
                {"Clé ajoutée à votre trousseau GnuPG : ", "Key added to your GnuPG keyring: ",
                 "Schlüssel zu Ihrem GnuPG-Schlüsselbund hinzugefügt: "},
                key, {".", ".", "."});
}

std::string key_not_added_text(Lang lang, double reason) {
  static constexpr Tri kReasons[] = {
      {"Clé non ajoutée : votre serveur n'a pas pu authentifier l'expéditeur (DMARC).",
       "Key not added: your server couldn't authenticate the sender (DMARC).",
       "Schlüssel nicht hinzugefügt: Ihr Server konnte den Absender nicht authentifizieren (DMARC)."},
      {"Clé non ajoutée : elle n'est pas à l'adresse de l'expéditeur.",
       "Key not added: it does not belong to the sender's address.",
       "Schlüssel nicht hinzugefügt: Er gehört nicht zur Adresse des Absenders."},
      {"Clé non ajoutée : l'en-tête Autocrypt doit porter une seule clé.",
       "Key not added: the Autocrypt header must carry a single key.",
       "Schlüssel nicht hinzugefügt: Der Autocrypt-Header darf nur einen Schlüssel enthalten."},
  };
  for (int r = 0; r < 3; ++r) {
    if (same_code(reason, r)) return std::string(kReasons[r].in(lang));
  }
  return std::string(Tri{"Clé non ajoutée : clé illisible.", "Key not added: unreadable key.",
                         "Schlüssel nicht hinzugefügt: unlesbarer Schlüssel."}
                         .in(lang));
}

std::string keyring_conflict_text(Lang lang, std::string_view address, std::string_view current_key,
                                  std::string_view announced_key) {
  return around(lang,
                {"Votre trousseau a déjà une clé pour ", "Your keyring already has a key for ",
                 "Ihr Schlüsselbund hat bereits einen Schlüssel für "},
                address, {" :\n", ":\n", ":\n"}) +
         std::string(current_key) +
         around(lang,
                {"\n\nCe message en annonce une autre :\n", "\n\nThis message announces another one:\n",
                 "\n\nDiese Nachricht kündigt einen anderen an:\n"},
                announced_key,
                {"\n\nNe l'ajoutez que si ce correspondant vous a dit en avoir changé.",
                 "\n\nOnly add it if this contact told you they changed keys.",
                 "\n\nFügen Sie ihn nur hinzu, wenn dieser Kontakt Ihnen einen Schlüsselwechsel mitgeteilt hat."});
}

std::string sent_on_behalf_text(Lang lang, std::string_view sender, std::string_view author) {
  return around(lang, {"Envoyé par ", "Sent by ", "Gesendet von "}, sender,
                {" de la part de ", " on behalf of ", " im Auftrag von "}) +
         std::string(author);
}

std::string conversation_position_text(Lang lang, std::string_view position, std::string_view count,
                                       std::string_view from, std::string_view date) {
  return around(lang, {"Message ", "Message ", "Nachricht "}, position, {" sur ", " of ", " von "}) +
         around(lang, {"", "", ""}, count, {", de ", ", from ", ", von "}) + std::string(from) + ", " + std::string(date);
}

std::string offer_expired_text(Lang lang, std::string_view date) {
  return around(lang, {"Offre expirée le ", "Offer expired on ", "Angebot abgelaufen am "}, date, {"", "", ""});
}

std::string sender_local_time_text(Lang lang, std::string_view hour, std::string_view minutes, std::string_view zone) {
  const Tri between{" h ", ":", ":"};
  const Tri after{" chez l'expéditeur (", " for the sender (", " Uhr beim Absender ("};
  return std::string(hour) + std::string(between.in(lang)) + std::string(minutes) +
         around(lang, after, zone, {")", ")", ")"});
}

std::string unverified_draft_text(Lang lang) {
  return std::string(
      Tri{"Brouillon non vérifié (serveur injoignable) : vous modifiez une copie, l'original reste dans Brouillons.",
          "Unverified draft (server unreachable): you're editing a copy; the original stays in Drafts.",
          "Nicht geprüfter Entwurf (Server nicht erreichbar): Sie bearbeiten eine Kopie, das Original bleibt in "
          "Entwürfe."}
          .in(lang));
}

std::string page_given_up_text(Lang lang) {
  return std::string(Tri{"La mise en page de ce message était trop lourde : il est affiché en texte simple.",
                         "This message's layout was too heavy to show: it is shown as plain text.",
                         "Das Layout dieser Nachricht war zu aufwendig: Sie wird als einfacher Text angezeigt."}
                         .in(lang));
}

std::string you_text(Lang lang) { return std::string(Tri{"Vous", "You", "Sie"}.in(lang)); }

std::string draft_content_label(Lang lang, double code) {
  static constexpr Tri kContents[] = {
      {"une mise en forme", "formatting", "Formatierungen"},
      {"des pièces jointes", "attachments", "Anhänge"},
      {"des destinataires en copie", "Cc recipients", "Cc-Empfänger"},
      {"des destinataires en copie cachée", "Bcc recipients", "Bcc-Empfänger"},
  };
  for (int c = 0; c < 4; ++c) {
    if (same_code(code, c)) return std::string(kContents[c].in(lang));
  }
  return std::string(Tri{"un contenu illisible", "unreadable content", "unlesbare Inhalte"}.in(lang));
}

std::string draft_loss_text(Lang lang, std::string_view what) {
  return around(lang, {"Ce brouillon a ", "This draft has ", "Dieser Entwurf enthält "}, what,
                {", que la réponse ici ne garde pas : vous en modifiez une copie, l'original reste dans Brouillons.",
                 ", which a reply here does not keep: you are editing a copy, the original stays in Drafts.",
                 ", die eine Antwort hier nicht übernimmt: Sie bearbeiten eine Kopie, das Original bleibt in Entwürfe."});
}

std::string online_attachments_text(Lang lang, int count) {
  // The singular stands alone, without its number.
  if (takes_singular(lang, count)) {
    return std::string(Tri{"Pièce jointe en ligne", "Online attachment", "Online-Anhang"}.in(lang));
  }
  return count_digits(count) +
         std::string(Tri{" pièces jointes en ligne", " online attachments", " Online-Anhänge"}.in(lang));
}

std::string collapsed_messages_text(Lang lang, int count) {
  return count_text(lang, count, {" message replié", " collapsed message", " zugeklappte Nachricht"},
                    {" messages repliés", " collapsed messages", " zugeklappte Nachrichten"});
}

std::string collapsed_messages_accessible_text(Lang lang, int count) {
  if (takes_singular(lang, count))
    return std::string(Tri{"Afficher le message replié", "Show the collapsed message", "Zugeklappte Nachricht anzeigen"}.in(lang));
  return around(lang, {"Afficher les ", "Show the ", ""}, count_digits(count),
                {" messages repliés", " collapsed messages", " zugeklappte Nachrichten anzeigen"});
}

std::string conversation_list_label(Lang lang, int count) {
  return std::string(Tri{"Conversation, ", "Conversation, ", "Unterhaltung, "}.in(lang)) +
         count_text(lang, count, {" message", " message", " Nachricht"}, {" messages", " messages", " Nachrichten"});
}

std::string render_failed_text(Lang lang, std::string_view detail) {
  return status_message_text(lang, static_cast<int>(NoticeKind::RenderFailed), detail, "");
}

std::string attachment_kind_label(Lang lang, double kind) {
  for (int k = 1; k <= 10; ++k) {
    if (same_code(kind, k)) return std::string(kKinds[k].in(lang));
  }
  return std::string(kKinds[0].in(lang));
}

std::string attachment_caption(Lang lang, double kind, std::string_view size_text, int size_unit) {
  return attachment_kind_label(lang, kind) + " \u00b7 " + size_with_unit(lang, size_text, size_unit);
}

std::string signature_status_text(Lang lang, int code) {
  switch (code) {
    case 5: return std::string(text(TextKey::SharedTexts_signature_other_address_text, lang));
    case 10: return std::string(text(TextKey::SharedTexts_signature_mismatch_text, lang));
    case 11: return std::string(text(TextKey::SharedTexts_content_changed_text, lang));
    case 15: return std::string(text(TextKey::SharedTexts_unprotected_encryption_text, lang));
    case 16: return std::string(text(TextKey::SharedTexts_partial_signature_text, lang));
    default: break;
  }
  if (code >= 0 && code <= 14) return std::string(kStatus[code].in(lang));
  // Above 16, and negative codes asked for directly, are unreadable.
  return std::string(Tri{"Signature illisible.", "Unreadable signature.", "Signatur nicht lesbar."}.in(lang));
}

std::string security_status_sentence(Lang lang, int code, bool partial_signature) {
  if (code < 0) return {};
  std::string out = signature_status_text(lang, code);
  if (partial_signature) {
    out += ' ';
    out += text(TextKey::SharedTexts_partial_signature_text, lang);
  }
  return out;
}

}  // namespace kelv::app::texts
