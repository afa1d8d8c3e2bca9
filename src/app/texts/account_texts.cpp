/*
 * Turns result codes of the account screens into finished text in the given language. The kind
 * decides which of the two raw strings is read and whether it is inserted as it stands or first
 * goes through failure_part as the cause of a failure. Fixed wording comes from the catalogue,
 * joining from the shared builders.
 */
#include "app/texts/account_texts.h"

#include "app/texts/builders.h"
#include "app/texts/catalogue.h"
#include "app/texts/failure_texts.h"

namespace kelv::app::texts {

std::vector<std::string> security_choice_labels(Lang lang) {
  return {"SSL/TLS", "STARTTLS", std::string(text(TextKey::SharedTexts_security_none_label, lang))};
}

// Only kinds 4 and 9 read `d`. Kind 0, like any number without a case, gives an empty string.
std::string server_settings_message(Lang lang, int kind, std::string_view t, std::string_view d) {
  switch (kind) {
    case 1:
      if (t.empty()) return std::string(text(TextKey::AccountTexts_sent_with_address_only, lang));
      return format(TextKey::AccountTexts_sent_as, lang, t);
    case 2: {
      const auto failed = text(TextKey::SharedTexts_connection_failed_label, lang);
      return t.empty() ? std::string(failed) : colon_join(lang, failed, failure_part(lang, t));
    }
    case 3: return item_removed_text(lang, t);
    case 4: return account_removal_failed_text(lang, failure_part(lang, d));
    case 5: return t.empty() ? std::string(text(TextKey::SharedTexts_connection_failed_label, lang)) : failure_part(lang, t);
    case 6: return std::string(text(TextKey::AccountTexts_servers_saved, lang));
    case 7: {
      // The first line names the cause; fingerprint lines may follow.
      const std::string lead(text(TextKey::SharedTexts_connection_refused_nothing_saved_error, lang));
      if (t.empty()) return lead;
      // For "refused\nA\nB" only "refused" goes through failure_part; "\nA\nB" is appended
      // unchanged. `rest` keeps its leading line break, so none is added on return.
      const auto line_end = t.find('\n');
      const std::string_view first = t.substr(0, line_end);
      const std::string_view rest = line_end == std::string_view::npos ? std::string_view{} : t.substr(line_end);
      // When `t` starts with a line break the first line is empty, and the lead stands without a
      // trailing space.
      return (first.empty() ? lead : lead + " " + failure_part(lang, first)) + std::string(rest);
    }
    case 8:
      if (t == "imap-host") {
        return std::string(text(TextKey::SharedTexts_invalid_incoming_server_error, lang));
      }
      if (t == "imap-port") {
        return std::string(text(TextKey::SharedTexts_invalid_incoming_port_error, lang));
      }
      if (t == "smtp-host") {
        return std::string(text(TextKey::SharedTexts_invalid_outgoing_server_error, lang));
      }
      // Reached for every name but the three above, an empty one included.
      return std::string(text(TextKey::SharedTexts_invalid_outgoing_port_error, lang));
    case 9: {
      // One line a server: its label, then "signed in" or its failure.
      const auto line = [lang](TextKey label, std::string_view cause) {
        return colon_join(lang, text(label, lang),
                          cause.empty() ? std::string(text(TextKey::AccountTexts_server_signed_in, lang))
                                        : failure_part(lang, cause));
      };
      // An empty cause means success: with `t` empty and `d` set, the incoming line reads as
      // signed in and the outgoing line carries the failure.
      return line(TextKey::SharedTexts_incoming_label, t) + "\n" + line(TextKey::SharedTexts_outgoing_smtp_label, d);
    }
    default: return {};
  }
}

std::string sign_in_method_label(Lang lang, double method) {
  if (same_code(method, 1)) return "Google";
  if (same_code(method, 2)) return "Microsoft";
  if (same_code(method, 3)) return "POP3";
  return std::string(text(TextKey::AccountTexts_password_method, lang));
}

}  // namespace kelv::app::texts
