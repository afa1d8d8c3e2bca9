#include "core/api/directory/directory_errors.h"

#include <array>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/api/api_failure.h"
#include "core/lang/ui_lang.h"

namespace kelv::core::api::directory {

namespace {

struct Row {
  std::string_view code, fr, en, de;
};

constexpr std::string_view kNotOwnedFr = "vous ne possédez pas (ou n'avez pas vérifié) cette adresse";
constexpr std::string_view kNotOwnedEn = "you do not own (or have not verified) this address";
constexpr std::string_view kNotOwnedDe = "Sie besitzen diese Adresse nicht (oder haben sie nicht bestätigt)";

constexpr std::array kRows{
    Row{"not_authenticated", "session expirée : reconnectez-vous à Kelvaran", "session expired: sign in to Kelvaran again",
        "Sitzung abgelaufen: Bitte melden Sie sich erneut bei Kelvaran an"},
    Row{"invalid_credentials", "identifiants invalides", "invalid credentials", "ungültige Anmeldedaten"},
    Row{"address_not_verified", "adresse non vérifiée", "address not verified", "Adresse nicht bestätigt"},
    Row{"address_taken", "cette adresse est déjà rattachée à un compte", "this address is already linked to an account",
        "diese Adresse ist bereits mit einem Konto verknüpft"},
    Row{"weak_password", "mot de passe trop court (8 caractères minimum)", "password too short (8 characters minimum)",
        "Passwort zu kurz (mindestens 8 Zeichen)"},
    Row{"code_expired", "code expiré ou annulé : demandez-en un nouveau", "code expired or cancelled: request a new one",
        "Code abgelaufen oder ungültig: Fordern Sie einen neuen an"},
    Row{"too_many_attempts", "trop d'essais : ce code est annulé, demandez-en un nouveau",
        "too many attempts: this code has been cancelled, request a new one",
        "zu viele Versuche: Dieser Code ist ungültig, fordern Sie einen neuen an"},
    Row{"email_unavailable", "l'envoi des codes par e-mail n'est pas encore configuré sur le serveur",
        "sending codes by email is not yet configured on the server",
        "der Versand von Codes per E-Mail ist auf dem Server noch nicht eingerichtet"},
    Row{"email_failed", "l'envoi du code a échoué : réessayez dans un instant",
        "sending the code failed: try again in a moment",
        "der Code konnte nicht gesendet werden: Versuchen Sie es gleich noch einmal"},
    Row{"bad_token", "code incorrect : vérifiez-le et réessayez", "incorrect code: check it and try again",
        "falscher Code: Prüfen Sie ihn und versuchen Sie es erneut"},
    Row{"already_verified", "cette adresse est déjà vérifiée : connectez-vous", "this address is already verified: sign in",
        "diese Adresse ist bereits bestätigt: Melden Sie sich an"},
    Row{"not_your_verified_address", kNotOwnedFr, kNotOwnedEn, kNotOwnedDe},
    Row{"address_not_owned_or_unverified", kNotOwnedFr, kNotOwnedEn, kNotOwnedDe},
    Row{"not_found", "destinataire introuvable dans l'annuaire", "recipient not found in the directory",
        "Empfänger nicht im Verzeichnis gefunden"},
    Row{"expired", "appairage expiré : relancez le transfert", "pairing expired: restart the transfer",
        "Kopplung abgelaufen: Starten Sie die Übertragung neu"},
    Row{"already_delivered", "cet appairage a déjà reçu une clé", "this pairing has already received a key",
        "diese Kopplung hat bereits einen Schlüssel erhalten"},
    Row{"invalid_eph_pub", "données d'appairage invalides", "invalid pairing data", "ungültige Kopplungsdaten"},
    Row{"invalid_envelope", "données d'appairage invalides", "invalid pairing data", "ungültige Kopplungsdaten"},
    Row{"account_key_mismatch", "le compte a déjà une autre clé KelvPass", "the account already has another KelvPass key",
        "das Konto hat bereits einen anderen KelvPass-Schlüssel"},
};

nlohmann::json parse_or_null(std::string_view body) {
  return nlohmann::json::parse(body, nullptr, false);
}

// An answer that is not a known code may be a whole HTML page or carry
// terminal controls: show a short, single-line excerpt.
std::string shown_excerpt(std::string_view body) {
  std::string out;
  std::size_t i = 0;
  while (i < body.size() && out.size() < kErrorBodyShownMax) {
    const auto c = static_cast<unsigned char>(body[i]);
    std::size_t len = 1;
    if (c >= 0xF0) len = 4;
    else if (c >= 0xE0) len = 3;
    else if (c >= 0xC0) len = 2;
    if (i + len > body.size() || out.size() + len > kErrorBodyShownMax) break;
    if (c < 0x20 || c == 0x7F) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else if (len == 2 && c == 0xC2 && static_cast<unsigned char>(body[i + 1]) < 0xA0) {
      // C1 controls (U+0080 to U+009F) are dropped.
    } else {
      out.append(body.substr(i, len));
    }
    i += len;
  }
  if (i < body.size()) out += "…";
  return out;
}

}  // namespace

std::string directory_error_message(std::uint16_t status, std::string_view body) {
  const auto j = parse_or_null(body);
  const bool coded = j.is_object() && j.contains("error") && j["error"].is_string();
  const std::string code = coded ? j["error"].get<std::string>() : std::string(body);
  if (code == "too_soon") {
    const std::int64_t n = retry_after_seconds(j).value_or(60);
    const std::string num = std::to_string(n);
    return std::string(lang::text(lang::CoreText::ApiDirectory_wait)) + num +
           std::string(lang::text(lang::CoreText::ApiDirectory_s_before_requesting_a_new_code));
  }
  for (const auto& row : kRows) {
    if (row.code == code) return std::string(lang::tr(row.fr, row.en, row.de));
  }
  return std::string(lang::text(lang::CoreText::ApiDirectory_directory)) + std::to_string(status) + "): " +
         shown_excerpt(code);
}

std::string directory_connection_label() {
  return std::string(lang::text(lang::CoreText::ApiDirectory_connection_to_the_directory));
}

std::expected<void, std::string> check_password_length(std::string_view password) {
  std::size_t chars = 0;
  for (unsigned char c : password) chars += (c & 0xC0) != 0x80;
  if (chars >= 8) return {};
  return std::unexpected(directory_error_message(400, R"({"error":"weak_password"})"));
}

std::string account_key_mismatch_text() { return directory_error_message(409, R"({"error":"account_key_mismatch"})"); }

}  // namespace kelv::core::api::directory
