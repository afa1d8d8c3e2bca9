/*
 * Finds the text for a lists service error code by scanning a fixed table, with one code handled
 * ahead of it and a fallback that keeps the status visible. The message function renders that same
 * result to a string, so both stay in agreement.
 */
#include "core/api/lists_errors.h"


namespace kelv::core::api {

namespace {

using base::texts::CoreText;

struct Entry {
  std::string_view code;
  CoreText text;
};

// The codes are distinct, so the order of the rows does not matter. A row holds a bare text; one
// that needs an argument cannot be listed here.
constexpr Entry kTable[] = {
    {"unauthorized", CoreText::Api_session_expired},
    {"directory_unavailable", CoreText::Api_lists_service_cannot_reach_directory},
    {"not_found", CoreText::Api_list_or_subscriber_not_found},
    {"invalid_name", CoreText::Api_invalid_name},
    {"invalid_email", CoreText::Api_invalid_email_address},
    {"consent_source_required", CoreText::Api_state_how_this_person_gave_consent},
    {"already_subscribed", CoreText::Api_address_already_on_the_list},
    {"suppressed", CoreText::Api_person_unsubscribed_cannot_be_resubscribed},
    {"too_many_lists", CoreText::Api_maximum_number_of_lists_reached},
    {"list_full", CoreText::Api_list_reached_its_maximum_size},
    {"rows_required", CoreText::Api_no_addresses_to_import},
    {"too_many_rows", CoreText::Api_batch_too_large},
    {"smtp_unavailable", CoreText::Api_cannot_send_confirmation_emails},
    {"reoptin_quota", CoreText::Api_too_many_confirmation_requests_today},
    {"no_command_address", CoreText::Api_list_has_no_email_command_address},
    {"rate_limited", CoreText::Api_too_many_email_commands},
    {"invalid_action", CoreText::Api_unknown_command},
};

}  // namespace

base::texts::CodedText lists_error_text(std::string_view code, std::uint16_t status) {
  // Handled before the table because its text takes the contact address as an argument.
  if (code == "list_suspended") return base::texts::coded(CoreText::Api_list_suspended_contact, kListsContactAddress);
  for (const auto& e : kTable) {
    if (e.code == code) return e.text;
  }
  // An empty code or one in another case, such as "Not_Found", also ends here.
  return base::texts::coded(CoreText::Api_lists_service_status, std::to_string(status), code);
}

std::string lists_error_message(std::string_view code, std::uint16_t status, int lang) {
  const base::texts::CodedText t = lists_error_text(code, status);
  // Zero is a language of its own, so the test is for a negative number.
  return lang < 0 ? t.render() : t.render(lang);
}

}  // namespace kelv::core::api
