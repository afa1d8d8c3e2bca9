// A mailing-list digest as the reader shows it: the split digest of a
// message's plain-text body with the fold state of each part, turned into
// the record the digest view reads, and one entry turned into a message to
// reply to.
#pragma once

#include <QVariantMap>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/records/message.h"
#include "mailview/digest/digest.h"

namespace kelv::app::attachments {

struct DigestFolds {
  bool about_open = false;
  bool trailer_open = false;
  // One flag per entry, all unfolded when the digest is first shown.
  std::vector<bool> expanded;
};

DigestFolds initial_folds(const mailview::digest::ListDigest& digest);
// Flips one part: -1 the list's introduction, -2 the end of the digest, 0 and
// above an entry; any other number changes nothing. Whether it changed.
bool toggle_part(DigestFolds& folds, int part);

// {entries: [{sender, subject, body_text, date_text, from_line, open}],
// list_info, end_text, is_digest, list_info_open, end_open}; the empty record
// (is_digest false) without a digest. An entry's date is its Date header
// as the long local date and time in `language` (0 French, 1 English,
// 2 German), or the header's text when it is no date.
QVariantMap digest_record(const std::optional<mailview::digest::ListDigest>& digest, const DigestFolds& folds,
                          std::uint8_t language);

// An entry's Date header as the long local date and time in `language`, or
// the header's text as written when it is no date.
QString shown_date(const std::optional<std::string>& date, std::uint8_t language);

// The message of one entry, as the composer's reply reads it: its sender,
// subject, date, text and threading.
core::records::MailDetail digest_entry_message(const mailview::digest::DigestMessage& entry);

}  // namespace kelv::app::attachments
