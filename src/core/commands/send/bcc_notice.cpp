#include "core/commands/send/bcc_notice.h"

#include "core/texts/core_texts.h"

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
  return texts::format(texts::CoreText::CommandsSend_sent_but_not_to_bcc, lang, a, b, a);
}

std::string partial_bcc_notice(const std::vector<BccFailure>& failures, std::uint8_t lang) {
  return std::string(kPartialBccMarker) + partial_bcc_text(failures, lang);
}

}  // namespace kelv::core::commands::send
