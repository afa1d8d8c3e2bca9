/*
 * Turns one mail item into the texts, colour and flags of a list row, and its recipients into a
 * single line. The functions keep no state of their own. The date text and the expired flag are
 * worked out for the `now` passed in, so a row has to be built again for them to move on.
 */
#include "app/list/row_builder.h"

#include <QColor>
#include <QString>

#include "app/texts/date_texts.h"
#include "app/helpers/names.h"
#include "app/helpers/trim.h"
#include "app/texts/reader_labels.h"
#include "app/ui/qt_text.h"

namespace kelv::app::list {

namespace {

bool blank(std::string_view s) { return helpers::trim_whitespace(s).empty(); }

}  // namespace

bool item_is_important(const core::records::MailListItem& item) {
  if (item.priority != "high") return false;
  // High priority without a category counts; in these three categories it is ignored.
  if (!item.category) return true;
  const std::string& c = *item.category;
  return c != "promotions" && c != "notifications" && c != "newsletters";
}

bool item_is_expired(const core::records::MailListItem& item, std::int64_t now) {
  // Zero means no expiry, like an absent value. The limit itself is already expired: with 100, a
  // `now` of 99 gives false and 100 gives true.
  if (!item.expires || *item.expires == 0) return false;
  return std::max<std::int64_t>(now, 0) >= *item.expires;
}

std::string avatar_key(const core::records::MailListItem& item) {
  // The address goes first, so one sender keeps the same key when the display name varies.
  if (item.fromAddr && !item.fromAddr->empty()) return *item.fromAddr;
  if (item.fromName) return *item.fromName;
  return "?";
}

QString recipients_line(const core::records::MailListItem& item, std::uint8_t lang) {
  if (item.to.empty()) return {};
  std::string line = texts::header_field_label(texts::language_of(lang), 0);
  // A space follows the label, then commas part the recipients: the separator changes after the
  // first pass.
  const char* sep = " ";
  for (const auto& a : item.to) {
    line += sep;
    line += a.name && !blank(*a.name) ? *a.name : a.addr;
    sep = ", ";
  }
  return QString::fromStdString(line);
}

ui::MessageRow build_message_row(const core::records::MailListItem& item, std::uint8_t lang, std::int64_t now) {
  ui::MessageRow r;
  if (item.fromName && !blank(*item.fromName)) r.sender = q(*item.fromName);
  else if (item.fromAddr) r.sender = q(*item.fromAddr);
  // These views borrow the item's strings, without a copy.
  std::optional<std::string_view> name, addr;
  if (item.fromName) name = *item.fromName;
  if (item.fromAddr) addr = *item.fromAddr;
  r.initials = q(helpers::avatar_initials(name, addr));
  const helpers::Rgba c = helpers::palette_color(avatar_key(item));
  r.avatar_color = QColor(c.red, c.green, c.blue, 255);
  if (item.subject && !blank(*item.subject)) r.subject = q(*item.subject);
  if (item.snippet) r.snippet = q(*item.snippet);
  r.date_text = q(texts::format_day_time(item.receivedAt, lang, now));
  r.unread = !item.seen;
  r.starred = item.flagged;
  r.has_attachments = item.hasAttachments;
  r.answered = item.answered;
  r.forwarded = item.forwarded;
  r.important = item_is_important(item);
  r.expired = item_is_expired(item, now);
  return r;
}

}  // namespace kelv::app::list
