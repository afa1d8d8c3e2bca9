/*
 * Turns a split digest and its fold flags into the map the view reads, and a single entry into a
 * mail record that a reply can start from. initial_folds sizes the flags from the digest,
 * toggle_part flips them and digest_record reads them back by entry index, so the folds must
 * belong to the digest being shown. Both conversions parse an entry's date the same way, but only
 * the display falls back to the header's raw text.
 */
#include "app/attachments/digest_record.h"

#include <QString>
#include <QVariantList>

#include "app/texts/date_texts.h"
#include "app/ui/qt_text.h"
#include "core/mail/mime/date.h"

namespace kelv::app::attachments {

namespace {
// A missing text as the empty one.
QString q_or_empty(const std::optional<std::string>& s) { return s ? q(*s) : QString(); }

// The instant of an entry's Date header, when it is one.
std::optional<std::int64_t> entry_instant(const std::optional<std::string>& date) {
  if (!date) return std::nullopt;
  const auto parsed = core::mail::mime::parse_rfc5322_date(*date);
  return parsed ? std::optional<std::int64_t>(parsed->unix_seconds) : std::nullopt;
}

}  // namespace

QString shown_date(const std::optional<std::string>& date, std::uint8_t language) {
  if (const auto instant = entry_instant(date)) return q(texts::format_long_datetime(instant, language));
  return q_or_empty(date);
}

DigestFolds initial_folds(const mailview::digest::ListDigest& digest) {
  DigestFolds f;
  f.expanded.assign(digest.messages.size(), true);
  return f;
}

bool toggle_part(DigestFolds& folds, int part) {
  // The sign is tested before the cast to an unsigned index. With three entries, 2 flips the last
  // one, while 3 and -3 return false and leave the folds untouched.
  if (part == -1) folds.about_open = !folds.about_open;
  else if (part == -2) folds.trailer_open = !folds.trailer_open;
  else if (part >= 0 && static_cast<std::size_t>(part) < folds.expanded.size())
    folds.expanded[static_cast<std::size_t>(part)] = !folds.expanded[static_cast<std::size_t>(part)];
  else return false;
  return true;
}

QVariantMap digest_record(const std::optional<mailview::digest::ListDigest>& digest, const DigestFolds& folds,
                          std::uint8_t language) {
  QVariantMap r;
  QVariantList entries;
  if (digest) {
    for (std::size_t i = 0; i < digest->messages.size(); ++i) {
      const auto& m = digest->messages[i];
      entries.push_back(QVariantMap{
          {QStringLiteral("body_text"), q(m.body)},
          {QStringLiteral("date_text"), shown_date(m.date, language)},
          {QStringLiteral("from_line"), q_or_empty(m.from)},
          {QStringLiteral("sender"), q(mailview::digest::digest_sender_name(m.from))},
          {QStringLiteral("subject"), q_or_empty(m.subject)},
          {QStringLiteral("open"), i < folds.expanded.size() ? folds.expanded[i] : true},
      });
    }
  }
  // The keys are set even without a digest: the list and texts are then empty, and the open flags
  // are false whatever the folds hold.
  r.insert(QStringLiteral("entries"), entries);
  r.insert(QStringLiteral("list_info"), digest ? q(digest->preamble) : QString());
  r.insert(QStringLiteral("end_text"), digest ? q(digest->trailer) : QString());
  r.insert(QStringLiteral("is_digest"), digest.has_value());
  r.insert(QStringLiteral("list_info_open"), digest && folds.about_open);
  r.insert(QStringLiteral("end_open"), digest && folds.trailer_open);
  return r;
}

core::records::MailDetail digest_entry_message(const mailview::digest::DigestMessage& entry) {
  core::records::MailDetail d;
  if (auto address = mailview::digest::digest_sender_address(entry.from)) {
    core::records::EmailAddress from;
    from.addr = *address;
    // An empty name, or one that merely repeats the address, is left out, so the sender then
    // carries the address alone.
    if (auto name = mailview::digest::digest_sender_name(entry.from); !name.empty() && name != *address)
      from.name = name;
    d.from = std::move(from);
  }
  d.subject = entry.subject;
  d.date = entry_instant(entry.date);
  d.bodyText = entry.body;
  auto [in_reply_to, references] = mailview::digest::digest_reply_threading(entry);
  // With in_reply_to b and references a, b, the message gets id b and keeps only a as reference;
  // the composer's addition then gives a, b and not a, b, b.
  d.messageId = in_reply_to;
  // The composer adds the replied message's id after its references.
  if (in_reply_to && !references.empty() && references.back() == *in_reply_to) references.pop_back();
  d.references = std::move(references);
  return d;
}

}  // namespace kelv::app::attachments
