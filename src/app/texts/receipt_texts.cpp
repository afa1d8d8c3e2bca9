/*
 * Builds the texts for receipts, delivery reports and invitation answers, and reads enhanced
 * status codes. classify_delivery_status reduces a code such as "5.1.1" to a reason number, and
 * delivery_failure_reason turns such a number into a sentence, so the two must keep the same
 * numbering. The other functions copy a fixed catalogue text or fill one with the given values,
 * and no state is kept between calls.
 */
#include "app/texts/receipt_texts.h"

#include <charconv>
#include <optional>

#include "app/helpers/trim.h"
#include "app/texts/builders.h"
#include "app/texts/catalogue.h"

namespace kelv::app::texts {

namespace {
std::string fixed(Lang lang, TextKey key) { return std::string(text(key, lang)); }
}  // namespace

std::string read_status_text(Lang lang, bool several, std::string_view read, std::string_view recipients) {
  // For a single recipient the two counts are ignored and may be empty.
  if (!several) return fixed(lang, TextKey::ReceiptReports_read);
  return format(TextKey::ReceiptReports_read_count, lang, read, recipients);
}

std::string read_by_text(Lang lang, std::string_view reader, std::string_view date) {
  return format(TextKey::ReceiptReports_read_by, lang, reader, date);
}

std::string deleted_without_reading_text(Lang lang, std::string_view reader, std::string_view date) {
  return format(TextKey::ReceiptReports_deleted_without_reading, lang, reader, date);
}

std::string deleted_unread_label(Lang lang) { return fixed(lang, TextKey::ReceiptReports_deleted_unread); }

std::string others_count_text(Lang lang, int count) {
  return count_text(lang, count, TextKey::ReceiptReports_others_one, TextKey::ReceiptReports_others_many);
}

std::string receipt_requested_label(Lang lang) { return fixed(lang, TextKey::ReceiptReports_receipt_requested); }

// The address is used only when other_address is true; otherwise the fixed request text leaves it
// out.
std::string receipt_request_text(Lang lang, bool other_address, std::string_view address) {
  if (other_address) return format(TextKey::ReceiptReports_receipt_request_to, lang, address);
  return fixed(lang, TextKey::ReceiptReports_receipt_request);
}

std::string not_delivered_text(Lang lang, std::string_view recipient) {
  return format(TextKey::ReceiptReports_not_delivered, lang, recipient);
}

std::string relayed_text(Lang lang, std::string_view recipient, std::string_view date) {
  return format(TextKey::ReceiptReports_relayed, lang, recipient, date);
}

// The parameter hides the catalogue function text inside this body, so a fixed text could be
// fetched here only through fixed or a qualified name.
std::string retrying_text(Lang lang, std::string_view text) {
  return format(TextKey::ReceiptReports_retrying, lang, text);
}

std::string fix_address_label(Lang lang) { return fixed(lang, TextKey::ReceiptReports_fix_address); }

std::string delivered_to_text(Lang lang, std::string_view recipient, std::string_view date) {
  return format(TextKey::ReceiptReports_delivered_to, lang, recipient, date);
}

std::string not_delivered_count_text(Lang lang, std::string_view count) {
  return format(TextKey::ReceiptReports_not_delivered_count, lang, count);
}

std::string delivery_state_label(Lang lang, double state) {
  if (same_code(state, 2)) return fixed(lang, TextKey::ReceiptReports_state_pending);
  if (same_code(state, 3)) return fixed(lang, TextKey::ReceiptReports_state_delivered);
  // State 1 ends here too, as does a state that is not known.
  return fixed(lang, TextKey::ReceiptReports_state_relayed);
}

std::string delivery_failure_reason(Lang lang, double reason) {
  static constexpr TextKey kReasons[] = {
      TextKey::ReceiptReports_reason_no_such_address,
      TextKey::ReceiptReports_reason_no_such_domain,
      TextKey::ReceiptReports_reason_malformed_address,
      TextKey::ReceiptReports_reason_mailbox_full,
      TextKey::ReceiptReports_reason_mailbox_disabled,
      TextKey::ReceiptReports_reason_too_large,
      TextKey::ReceiptReports_reason_refused,
      TextKey::ReceiptReports_reason_not_authenticated,
      TextKey::ReceiptReports_reason_unreachable,
      TextKey::ReceiptReports_reason_delayed,
  };
  // The order of kReasons is the numbering returned by classify_delivery_status: 3 is a full
  // mailbox, 9 a delay. Its 10 lies just past the table and so gives the general reason.
  for (int r = 0; r < 10; ++r) {
    if (same_code(reason, r)) return fixed(lang, kReasons[r]);
  }
  return fixed(lang, TextKey::ReceiptReports_reason_other);
}

std::string receipt_pending_text(Lang lang) { return fixed(lang, TextKey::ReceiptReports_receipt_pending); }

int classify_delivery_status(std::string_view status) {
  std::optional<int> parts[3];
  for (int i = 0; i < 3; ++i) {
    const auto dot = status.find('.');
    // Each number may stand between blanks and carry its sign.
    std::string_view part = helpers::trim_whitespace(status.substr(0, dot));
    // std::from_chars accepts a minus sign but no plus, so one plus is removed first. It stays in
    // "+-1", which then fails to parse instead of being read as -1.
    if (part.starts_with('+') && part.size() > 1 && part[1] != '-') part.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // The whole part must be consumed, so "1x" is refused, as is a number too large for int.
    if (!part.empty() && ec == std::errc() && end == part.data() + part.size()) parts[i] = value;
    // Without this stop, npos + 1 would wrap to 0, nothing would be removed, and "4" would be read
    // as 4, 4, 4.
    if (dot == std::string_view::npos) break;
    status.remove_prefix(dot + 1);
  }
  const auto& [klass, subject, detail] = parts;
  auto is = [](const std::optional<int>& v, int n) { return v && *v == n; };
  if (is(subject, 1) && is(detail, 1)) return 0;
  if (is(subject, 1) && (is(detail, 2) || is(detail, 10))) return 1;
  if (is(subject, 1) && is(detail, 3)) return 2;
  if (is(subject, 2) && is(detail, 2)) return 3;
  if (is(subject, 2) && is(detail, 1)) return 4;
  if ((is(subject, 2) && is(detail, 3)) || (is(subject, 3) && is(detail, 4))) return 5;
  // No detail is none of 20 to 27.
  if (is(subject, 7)) return (detail.value_or(0) >= 20 && detail.value_or(0) <= 27) ? 7 : 6;
  if (is(subject, 4)) return 8;
  // The class counts only after the subject rules: "4.2.2" is a full mailbox, 3, while "4.3.0"
  // matches none of them and is a delay, 9.
  if (is(klass, 4)) return 9;
  return 10;
}

std::string answer_sent_text(Lang lang, std::string_view recipient) {
  return format(TextKey::ReceiptReports_answer_sent, lang, recipient);
}

std::string answer_not_sent_text(Lang lang, std::string_view error) {
  return format(TextKey::ReceiptReports_answer_not_sent, lang, error);
}

std::string cancellation_sent_text(Lang lang) { return fixed(lang, TextKey::ReceiptReports_cancellation_sent); }

std::string cancellation_not_sent_text(Lang lang, std::string_view error) {
  return format(TextKey::ReceiptReports_cancellation_not_sent, lang, error);
}

std::string organized_by_text(Lang lang, std::string_view organizer) {
  return format(TextKey::ReceiptReports_organized_by, lang, organizer);
}

std::string save_event_title(Lang lang) { return fixed(lang, TextKey::ReceiptReports_save_event); }

}  // namespace kelv::app::texts
