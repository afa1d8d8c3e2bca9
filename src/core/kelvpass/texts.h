// The words of the transfer-package code: every failure of packing, opening
// and unpacking, in the three interface languages (1 English, 2 German, any
// other value French), so that each path that meets one failure reports it
// the same way. Functions taking a `cause` append the lower layer's text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"

namespace kelv::core::kelvpass {

// A failure text with its three forms; `{}` stands for the cause.
struct Words {
  std::string_view fr;
  std::string_view en;
  std::string_view de;
};

std::string say(std::uint8_t lang, const Words& w);
std::string say(std::uint8_t lang, const Words& w, std::string_view a);
std::string say(std::uint8_t lang, const Words& w, std::string_view a, std::string_view b);
inline std::unexpected<CoreError> fail_with(std::string text) { return fail(CoreError::message(std::move(text))); }

namespace words {
// Lower-layer failures shared by every path.
inline constexpr Words kInvalidSelfSignature{"auto-signature invalide: {}", "invalid self-signature: {}",
                                             "ungültige Eigensignatur: {}"};
inline constexpr Words kPayloadNonce{"nonce de payload invalide", "invalid payload nonce", "ungültige Nutzdaten-Nonce"};
inline constexpr Words kEnvelopeNonce{"nonce d'enveloppe invalide", "invalid envelope nonce",
                                      "ungültige Umschlag-Nonce"};
inline constexpr Words kCekSize{"CEK déballée de taille invalide", "unwrapped CEK has an invalid size",
                                "entpackter CEK hat eine ungültige Größe"};
inline constexpr Words kV3Container{"conteneur de payload v3 illisible: {}", "unreadable v3 payload container: {}",
                                    "unlesbarer v3-Nutzdatencontainer: {}"};
inline constexpr Words kZstdDecompress{"décompression zstd échouée: {}", "zstd decompression failed: {}",
                                       "zstd-Dekomprimierung fehlgeschlagen: {}"};
inline constexpr Words kV3HeaderSerialize{"sérialisation en-tête v3 échouée: {}", "v3 header serialization failed: {}",
                                          "Serialisierung des v3-Headers fehlgeschlagen: {}"};
inline constexpr Words kTarEntry{"entrée tar: {}", "tar entry: {}", "Tar-Eintrag: {}"};
inline constexpr Words kTarPath{"chemin tar: {}", "tar path: {}", "Tar-Pfad: {}"};
inline constexpr Words kTarEntryRead{"lecture entrée tar: {}", "reading tar entry: {}", "Lesen des Tar-Eintrags: {}"};
inline constexpr Words kPairingNonce{"nonce invalide", "invalid nonce", "ungültige Nonce"};
inline constexpr Words kMlDsaSeed{"graine ML-DSA de taille invalide", "ML-DSA seed has an invalid size",
                                  "ML-DSA-Seed hat eine ungültige Größe"};

// Recognising a package and reading its header.
inline constexpr Words kFileTooSmall{"fichier trop petit", "file too small", "Datei zu klein"};
inline constexpr Words kFileTooSmallV1{"Fichier trop petit", "File too small", "Datei zu klein"};
inline constexpr Words kNotAPackage{"fichier invalide : ce n'est pas un paquet kelvpass",
                                    "invalid file: this is not a KelvPass package",
                                    "ungültige Datei: Dies ist kein KelvPass-Paket"};
inline constexpr Words kUnsupportedVersion{"version de paquet non supportée: {}", "unsupported package version: {}",
                                           "nicht unterstützte Paketversion: {}"};
inline constexpr Words kTruncatedV3{"paquet v3 tronqué", "truncated v3 package", "abgeschnittenes v3-Paket"};
inline constexpr Words kTruncatedV3Header{"paquet v3 tronqué (en-tête)", "truncated v3 package (header)",
                                          "abgeschnittenes v3-Paket (Header)"};
inline constexpr Words kTruncatedV2{"paquet v2 tronqué", "truncated v2 package", "abgeschnittenes v2-Paket"};
inline constexpr Words kTruncatedV2Header{"paquet v2 tronqué (en-tête)", "truncated v2 package (header)",
                                          "abgeschnittenes v2-Paket (Header)"};
// These two exist in French only.
inline constexpr Words kV3HeaderUnreadable{"en-tête v3 illisible: {}", "en-tête v3 illisible: {}",
                                           "en-tête v3 illisible: {}"};
inline constexpr Words kV2HeaderUnreadable{"en-tête v2 illisible: {}", "en-tête v2 illisible: {}",
                                           "en-tête v2 illisible: {}"};
inline constexpr Words kBase64{"base64 invalide: {}", "base64 invalide: {}", "base64 invalide: {}"};
inline constexpr Words kIntegrity{"intégrité : le ciphertext ne correspond pas à l'en-tête",
                                  "integrity: the ciphertext does not match the header",
                                  "Integrität: Der Chiffretext passt nicht zum Header"};
inline constexpr Words kEd25519SigSize{"signature Ed25519 de taille invalide", "Ed25519 signature has an invalid size",
                                       "Ed25519-Signatur hat eine ungültige Größe"};
inline constexpr Words kEphemeralKey{"clé éphémère invalide", "invalid ephemeral key",
                                     "ungültiger ephemerer Schlüssel"};
inline constexpr Words kNeedsGnupg{"{}: ancien paquet GnuPG, vérifié seulement à votre demande",
                                   "{}: legacy GnuPG package, verified only when you ask",
                                   "{}: altes GnuPG-Paket, wird nur auf Ihre Anfrage geprüft"};
inline constexpr Words kNotARecipient{
    "{}: aucune identité locale ne figure parmi les destinataires de ce paquet",
    "{}: none of your local identities is among the recipients of this package",
    "{}: keine Ihrer lokalen Identitäten gehört zu den Empfängern dieses Pakets"};
inline constexpr Words kZipOpen{"Impossible d'ouvrir le zip : {}", "Failed to open zip: {}",
                                "ZIP konnte nicht geöffnet werden: {}"};
inline constexpr Words kManifestMissing{"manifest.json introuvable : {}", "manifest.json not found: {}",
                                        "manifest.json nicht gefunden: {}"};
inline constexpr Words kManifestRead{"lecture du manifeste : {}", "read manifest: {}", "Lesen des Manifests: {}"};
inline constexpr Words kManifestParse{"analyse du manifeste : {}", "parse manifest: {}", "Analyse des Manifests: {}"};
inline constexpr Words kV1PayloadMissing{"Payload introuvable : {}", "Payload not found: {}",
                                         "Nutzdaten nicht gefunden: {}"};
inline constexpr Words kV1PayloadRead{"lecture du payload : {}", "read payload: {}", "Lesen der Nutzdaten: {}"};

// Writing.
inline constexpr Words kNoRecipients{"aucun destinataire", "no recipients", "keine Empfänger"};
inline constexpr Words kRandomFailed{"source aléatoire du système indisponible",
                                     "the system's random source is unavailable",
                                     "Zufallsquelle des Systems nicht verfügbar"};
inline constexpr Words kNoFiles{"aucun fichier à envoyer", "no files to send", "keine Dateien zum Senden"};
inline constexpr Words kInvalidBundle{"bundle de {} invalide: {}", "invalid bundle for {}: {}",
                                      "ungültiges Bundle von {}: {}"};
inline constexpr Words kReadFailed{"Impossible de lire {} : {}", "Failed to read {}: {}",
                                   "{} konnte nicht gelesen werden: {}"};
inline constexpr Words kTarAdd{"Impossible d'ajouter {} à l'archive tar : {}", "Failed to add {} to tar: {}",
                               "{} konnte nicht zum Tar-Archiv hinzugefügt werden: {}"};
inline constexpr Words kV3PayloadSerialize{"sérialisation payload v3 échouée: {}",
                                           "v3 payload serialization failed: {}",
                                           "Serialisierung der v3-Nutzdaten fehlgeschlagen: {}"};
inline constexpr Words kZstdCompress{"compression zstd échouée: {}", "zstd compression failed: {}",
                                     "zstd-Komprimierung fehlgeschlagen: {}"};
// More carried data than any package may hold (4 GiB).
inline constexpr Words kPackageTooLarge{"paquet trop volumineux : plus de 4 Gio de fichiers",
                                        "package too large: more than 4 GiB of files",
                                        "Paket zu groß: mehr als 4 GiB an Dateien"};

// Files of a package.
inline constexpr Words kZipUnreadable{"zip illisible: {}", "unreadable zip: {}", "unlesbares ZIP: {}"};
inline constexpr Words kPayloadMissing{"payload absent: {}", "payload missing: {}", "Nutzdaten fehlen: {}"};
inline constexpr Words kPayloadRead{"lecture payload: {}", "reading payload: {}", "Lesen der Nutzdaten: {}"};
inline constexpr Words kTarUnreadable{"tar illisible: {}", "unreadable tar: {}", "unlesbares Tar-Archiv: {}"};
inline constexpr Words kCreateFolder{"création du dossier: {}", "creating the folder: {}",
                                     "Erstellen des Ordners: {}"};
inline constexpr Words kTarExtract{"extraction tar: {}", "tar extraction: {}", "Tar-Entpacken: {}"};
inline constexpr Words kWriteFile{"écriture fichier: {}", "writing file: {}", "Schreiben der Datei: {}"};
inline constexpr Words kNoFileName{"le nom envoyé ne désigne aucun fichier", "the name sent names no file",
                                   "der gesendete Name bezeichnet keine Datei"};
}  // namespace words

// The shared conversions of lower-layer failures.
std::string invalid_self_signature(std::string_view cause, std::uint8_t lang);
std::string invalid_payload_nonce(std::uint8_t lang);
std::string invalid_envelope_nonce(std::uint8_t lang);
std::string invalid_cek_size(std::uint8_t lang);
std::string unreadable_v3_container(std::string_view cause, std::uint8_t lang);
std::string zstd_decompression_failed(std::string_view cause, std::uint8_t lang);
std::string v3_header_serialization_failed(std::string_view cause, std::uint8_t lang);
std::string tar_entry_failed(std::string_view cause, std::uint8_t lang);
std::string tar_path_failed(std::string_view cause, std::uint8_t lang);
std::string tar_entry_read_failed(std::string_view cause, std::uint8_t lang);
std::string invalid_pairing_nonce(std::uint8_t lang);
std::string invalid_mldsa_seed(std::uint8_t lang);

}  // namespace kelv::core::kelvpass
