/*
 * Writes a two-part report mail: a French sentence for people, then the disposition fields for
 * mail programs. The receipt address is checked before anything else, as it is the only input that
 * can refuse the mail. A missing subject or identifier merely changes or shortens the text. The
 * reading time serves both as the Date header and, through its own calendar arithmetic, in the
 * sentence.
 */
#include "core/mail/compose/read_receipt.h"

#include "core/mail/mime/date.h"
#include "core/mail/smtp/wire.h"
#include "base/text/header_text.h"
#include "core/net/mail_error.h"
#include "base/texts/coded_text.h"

namespace kelv::core::mail::compose {

namespace {

// Expects zero or more; 5 gives "05" and 12 stays "12".
std::string two(std::int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// "%d/%m/%Y à %H:%M" in the read time's own offset.
std::string read_date_text(const LocalTime& t) {
  std::int64_t local = t.unix_seconds + static_cast<std::int64_t>(t.offset_minutes) * 60;
  // Rounds down for times before 1970 as well, where plain division would round towards zero. With
  // local = -1 the day is -1 and the remainder 86399, hence 23:59 on 31/12/1969.
  std::int64_t days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
  std::int64_t secs = local - days * 86400;
  std::int64_t y;
  unsigned m, d;
  mime::civil_from_days(days, y, m, d);
  // Seconds are dropped, not rounded: a remainder of 32703 gives 32703 / 3600 = 9 and 545 % 60 =
  // 5, so "09:05".
  return two(d) + "/" + two(m) + "/" + std::to_string(y) + " \xc3\xa0 " + two(secs / 3600) + ":" + two(secs / 60 % 60);
}

}  // namespace

Result<std::string> build_read_receipt(const ReceiptInput& in, const IdSource& ids) {
  // Beyond CR and LF, an address that could not stand in "To: <...>" (or an
  // SMTP command) is refused too.
  if (in.receipt_to.find('@') == std::string::npos || !smtp::check_envelope_address(in.receipt_to))
    return fail(CoreError::message(base::texts::coded(base::texts::CoreText::Compose_invalid_read_receipt_address, in.receipt_to)));
  // Only an absent subject gets the substitute; one that is present but empty stays empty.
  const std::string subject = in.original_subject.value_or("(sans objet)");
  // Stays unset when the identifier is missing, empty or holds a line break. The receipt is still
  // built, without In-Reply-To, References and Original-Message-ID.
  std::optional<std::string> reference;
  if (in.original_message_id) {
    auto id = base::text::strip_angle_brackets(*in.original_message_id);
    if (!id.empty() && id.find_first_of("\r\n") == std::string::npos) reference = "<" + id + ">";
  }
  // The boundary draws from the source before the identifier does, the reverse of the reaction
  // mail, which matters to tests with fixed values.
  const std::string boundary = "kelvaran-mdn-" + ids.hex32();
  const std::string message_id = composed_message_id(in.account_email, ids);
  const std::string human = "Votre message \xc2\xab " + subject + " \xc2\xbb a \xc3\xa9t\xc3\xa9 lu par " +
                            in.account_email + " le " + read_date_text(in.read_at) +
                            ".\r\n\r\nCet accus\xc3\xa9 indique seulement que le message a \xc3\xa9t\xc3\xa9 "
                            "affich\xc3\xa9 ; il ne vaut pas accord sur son contenu.\r\n";

  std::string out;
  out += "From: " + sender_mailbox(in.account_email, in.display_name) + "\r\n";
  out += "To: <" + in.receipt_to + ">\r\n";
  out += "Subject: " + encoded_header_value("Lu : " + subject) + "\r\n";
  out += "Date: " + rfc2822_date(in.read_at) + "\r\n";
  out += "Message-ID: " + message_id + "\r\n";
  if (reference) out += "In-Reply-To: " + *reference + "\r\nReferences: " + *reference + "\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: multipart/report; report-type=disposition-notification;\r\n boundary=\"" + boundary +
         "\"\r\n\r\n";
  out += "--" + boundary + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  out += base64_wrapped(human);
  out += "\r\n--" + boundary +
         "\r\nContent-Type: message/disposition-notification\r\nContent-Transfer-Encoding: 7bit\r\n\r\n";
  out += "Reporting-UA: Kelvaran; Kelvaran\r\n";
  out += "Final-Recipient: rfc822;" + in.account_email + "\r\n";
  if (reference) out += "Original-Message-ID: " + *reference + "\r\n";
  out += "Disposition: manual-action/MDN-sent-manually; displayed\r\n";
  out += "\r\n--" + boundary + "--\r\n";
  return out;
}

}  // namespace kelv::core::mail::compose
