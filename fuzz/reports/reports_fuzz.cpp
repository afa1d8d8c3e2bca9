// Delivery reports, bounces and read receipts as they arrive: the
// multipart/report reader, the plain-text bounce reader and the small
// steps of the delivery-notice scan. What each reader promises of its
// answer is checked: addresses in lower case with "@", a report with at
// least one recipient, an offset inside the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/mail/reports/bounce.h"
#include "core/mail/reports/delivery_status.h"
#include "core/mail/reports/mdn_reader.h"
#include "support/mutation_driver.h"

using namespace kelv::core::mail::reports;

const std::vector<std::string_view>& fuzz_tokens() {
  static const std::vector<std::string_view> t = {
      "Content-Type: multipart/report; report-type=delivery-status; boundary=\"b\"\r\n",
      "Content-Type: message/delivery-status\r\n", "Content-Type: message/disposition-notification\r\n",
      "Content-Type: text/rfc822-headers\r\n", "Content-Type: message/rfc822\r\n", "--b\r\n", "--b--\r\n",
      "Final-Recipient: rfc822; ", "Original-Recipient: rfc822;", "Action: failed", "Action: delayed",
      "Status: 5.1.1", "Status: 4.4.1", "Diagnostic-Code: smtp; 550 ", "Last-Attempt-Date: ",
      "Original-Message-ID: <", "Original-Envelope-Id: ", "Disposition: manual-action/MDN-sent-manually; displayed",
      "List-Id: <", "Message-ID: <", "Date: Mon, 4 Jan 2027 10:00:00 +0100\r\n", "\r\n\r\n", "\n\n", "\r\n ",
      "\r\n\t", ";", "<", ">", "@", "5.0.0", "550 ", "will be retried", "----- Original message -----",
      "Content-Transfer-Encoding: base64\r\n", "Content-Transfer-Encoding: quoted-printable\r\n"};
  return t;
}

namespace {

bool lower_with_at(std::string_view a) {
  if (a.find('@') == std::string_view::npos) return false;
  for (char c : a)
    if (c >= 'A' && c <= 'Z') return false;
  return true;
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  if (auto bounce = parse_bounce_report(raw)) {
    for (const auto& a : bounce->addresses) check(lower_with_at(a));
    if (bounce->returnedMessageId) check(!bounce->returnedMessageId->empty());
  }
  if (auto status = parse_delivery_status(raw)) {
    check(!status->recipients.empty());
    for (const auto& r : status->recipients) check(lower_with_at(r.recipient));
  }
  if (auto mdn = parse_mdn_report(raw)) {
    check(!mdn->message_id.empty());
    for (char c : mdn->disposition) check(!(c >= 'A' && c <= 'Z'));
  }
  check(original_message_start(raw) <= raw.size());
  if (auto code = find_enhanced_status(raw)) check(raw.find(*code) != std::string_view::npos);
  // The field readers on the first line, as the scan gives them one value.
  const std::string_view line = raw.substr(0, raw.find('\n'));
  (void)dsn_field_address(line);
  (void)normalize_list_id(line);
  return 0;
}
