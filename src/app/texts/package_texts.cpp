#include "app/texts/package_texts.h"

#include "app/texts/builders.h"
#include "app/texts/catalogue.h"

namespace kelv::app::texts {

std::string package_check_title(Lang lang, double code) {
  static constexpr Tri kTitles[] = {
      {"Paquet altéré", "Package altered", "Paket verändert"},
      {"Paquet non signé", "Unsigned package", "Unsigniertes Paket"},
      {"Signature invalide", "Invalid signature", "Ungültige Signatur"},
  };
  for (int c = 0; c < 3; ++c) {
    if (same_code(code, c)) return std::string(kTitles[c].in(lang));
  }
  return std::string(Tri{"Envoyé par vous", "Sent by you", "Von Ihnen gesendet"}.in(lang));
}

std::string package_check_detail(Lang lang, double code) {
  static constexpr Tri kDetails[] = {
      {"Le contenu ne correspond plus à ce qui a été envoyé. Ne l'ouvrez pas.",
       "The content no longer matches what was sent. Do not open it.",
       "Der Inhalt entspricht nicht mehr dem, was gesendet wurde. Öffnen Sie es nicht."},
      {"Rien n'indique qui a fabriqué ce paquet.", "Nothing tells who made this package.",
       "Nichts zeigt, wer dieses Paket erstellt hat."},
      {"La signature du paquet ne correspond pas. Ne l'ouvrez pas.",
       "The package signature does not match. Do not open it.",
       "Die Signatur des Pakets passt nicht. Öffnen Sie es nicht."},
      {"Signé avec une de vos identités KelvPass.", "Signed with one of your KelvPass identities.",
       "Mit einer Ihrer KelvPass-Identitäten signiert."},
      {"Signé avec une clé de confiance, à l'adresse de l'expéditeur.",
       "Signed with a trusted key, at the sender's address.",
       "Mit einem vertrauenswürdigen Schlüssel signiert, zur Adresse des Absenders."},
      {"La clé est de confiance, mais pas à l'adresse de l'expéditeur du mail.",
       "The key is trusted, but not for the address that sent the email.",
       "Der Schlüssel ist vertrauenswürdig, aber nicht für die Adresse, von der die E-Mail kam."},
  };
  for (int c = 0; c < 6; ++c) {
    if (same_code(code, c)) return std::string(kDetails[c].in(lang));
  }
  return std::string(Tri{"La clé vient du paquet lui-même : rien ne garantit l'identité de l'expéditeur.",
                         "The key comes from the package itself: nothing guarantees the sender's identity.",
                         "Der Schlüssel stammt aus dem Paket selbst: Nichts garantiert die Identität des Absenders."}
                         .in(lang));
}

std::string verified_sender_text(Lang lang, std::string_view signer) {
  return around(lang, {"Expéditeur vérifié : ", "Verified sender: ", "Absender überprüft: "}, signer, {"", "", ""});
}

std::string unverified_sender_text(Lang lang, std::string_view signer) {
  return around(lang, {"Expéditeur non vérifié : ", "Unverified sender: ", "Absender nicht überprüft: "}, signer,
                {"", "", ""});
}

std::string not_a_recipient_text(Lang lang) {
  return std::string(text(TextKey::SharedTexts_package_not_for_you_error, lang));
}

std::string legacy_package_text(Lang lang) {
  return std::string(
      Tri{"Ancien paquet GnuPG : vérifié à votre demande seulement (votre clé peut demander sa phrase de passe).",
          "Legacy GnuPG package: verified on request only (your key may ask for its passphrase).",
          "Altes GnuPG-Paket: nur auf Anfrage geprüft (Ihr Schlüssel kann nach seiner Passphrase fragen)."}
          .in(lang));
}

std::string deferred_package_text(Lang lang, std::string_view size) {
  return around(lang, {"Paquet de ", "", "Paket mit "}, size,
                {" : téléchargé et vérifié seulement à votre demande.",
                 " package: downloaded and verified only when you ask.",
                 ": wird nur auf Ihre Anfrage heruntergeladen und geprüft."});
}

std::string files_count_text(Lang lang, int count) {
  return count_text(lang, count, {" fichier", " file", " Datei"}, {" fichiers", " files", " Dateien"});
}

std::string default_package_name(Lang lang, int count) {
  return "kelvpass-" + count_digits(count) + std::string(Tri{"-fichiers", "-files", "-dateien"}.in(lang));
}

}  // namespace kelv::app::texts
