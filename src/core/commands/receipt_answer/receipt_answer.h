// Answering a message's read-receipt request: "send" writes the receipt and
// delivers it over the account's SMTP server, "ignore" sends nothing; both
// then mark the message answered (the cache column, and the "$MDNSent"
// keyword on IMAP servers) so that no device asks again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/compose/outgoing_parts.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/smtp/session.h"
#include "core/records/account.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::commands::receipt_answer {

struct ReceiptAnswer {
  std::string folder;
  std::uint32_t uid = 0;
  bool send = false;
};

struct ReceiptAnswerOptions {
  mail::compose::LocalTime read_at;       // the machine's local time now
  mail::smtp::SessionOptions smtp;        // timeouts and language
  std::optional<std::string> smtp_pinned_cert_sha256;
  mail::imap::ConnectOptions imap;
};

// Fails (nothing marked) when the message cannot be read, asks no receipt
// (Invalid), or the receipt cannot be delivered. Once the receipt went out,
// the answer counts as done: a failure to mark the cache or to store the
// keyword is logged only.
boost::asio::awaitable<Result<void>> answer_read_receipt(storage::CacheDb& db, const records::Account& account,
                                                         const mail::imap::SessionCredential& credential,
                                                         const ReceiptAnswer& answer,
                                                         const ReceiptAnswerOptions& options);

}  // namespace kelv::core::commands::receipt_answer
