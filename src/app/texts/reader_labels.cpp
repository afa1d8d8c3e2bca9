#include "app/texts/reader_labels.h"

#include <algorithm>

#include "app/texts/builders.h"
#include "app/texts/catalogue.h"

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

PanelGeometry security_panel_geometry(double w, double h, double preferred_width) {
  const double width = std::max(0.0, std::min(preferred_width, w - 48));
  const double height = std::max(0.0, std::min(h - 48, 512.0));
  return {(w - width) / 2, (h - height) / 2, width, height};
}

}  // namespace kelv::app::texts
