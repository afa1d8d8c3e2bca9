#include "core/commands/send/bcc_notice.h"

namespace kelv::core::commands::send {

namespace {

std::string joined(const std::vector<BccFailure>& failures, std::string BccFailure::*field, std::string_view sep) {
  std::string out;
  for (const auto& f : failures) {
    if (!out.empty()) out += sep;
    out += f.*field;
  }
  return out;
}

}  // namespace

std::string partial_bcc_text(const std::vector<BccFailure>& failures, std::uint8_t lang) {
  const std::string a = joined(failures, &BccFailure::address, ", ");
  const std::string b = joined(failures, &BccFailure::error, " ; ");
  switch (lang) {
    case 1:
      return "Sent to the recipients and saved in “Sent”, but not to " + a + " (Bcc): " + b +
             ". Do not resend everything: write to " + a + " separately.";
    case 2:
      return "An die Empfänger gesendet und unter „Gesendet“ abgelegt, aber nicht an " + a +
             " (Bcc): " + b + ". Nicht alles erneut senden: Schreiben Sie " + a + " separat.";
    default:
      return "Envoyé aux destinataires et rangé dans « Envoyés », mais pas à " + a + " (Cci) : " + b +
             ". Ne renvoyez pas tout : écrivez à " + a + " à part.";
  }
}

std::string partial_bcc_notice(const std::vector<BccFailure>& failures, std::uint8_t lang) {
  return std::string(kPartialBccMarker) + partial_bcc_text(failures, lang);
}

}  // namespace kelv::core::commands::send
