/*
 * Builds the notice about refused Bcc copies as nested coded texts, so that the errors inside it
 * stay unrendered until the whole is shown.
 */
#include "core/commands/send/bcc_notice.h"


namespace kelv::core::commands::send {

namespace {

// The member pointer picks the field to join; no failures give an empty string.
std::string joined(const std::vector<BccFailure>& failures, std::string BccFailure::*field, std::string_view sep) {
  std::string out;
  for (const auto& f : failures) {
    if (!out.empty()) out += sep;
    out += f.*field;
  }
  return out;
}

// The errors in order, each after the one before and " ; ".
base::texts::TextArg joined_errors(const std::vector<BccFailure>& failures) {
  // Folds from the left: errors e1, e2, e3 become ((e1 ; e2) ; e3), each pair a coded text held by
  // the next. One error is returned unwrapped.
  base::texts::TextArg out;
  for (std::size_t i = 0; i < failures.size(); ++i) {
    if (i == 0) {
      out = failures[i].error;
      continue;
    }
    auto both = base::texts::coded(base::texts::CoreText::CommandsSend_bcc_errors_joined, std::move(out), failures[i].error);
    out = base::texts::TextArg{{}, {std::move(both)}};
  }
  return out;
}

}  // namespace

base::texts::CodedText partial_bcc_text(const std::vector<BccFailure>& failures) {
  const std::string a = joined(failures, &BccFailure::address, ", ");
  return base::texts::coded(base::texts::CoreText::CommandsSend_sent_but_not_to_bcc, a, joined_errors(failures), a);
}

base::texts::CodedText partial_bcc_notice(const std::vector<BccFailure>& failures) {
  return base::texts::coded(base::texts::CoreText::CommandsSend_partial_bcc_notice, partial_bcc_text(failures));
}

}  // namespace kelv::core::commands::send
