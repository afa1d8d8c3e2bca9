// The extras of a message (the calendar invitation or the emoji reaction it
// carries): read for one message before it is answered or reacted to, and
// read in bounded batches for the reactions and invitation answers that
// arrived as ordinary mail and whose bodies were never read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/commands/send/send_email.h"
#include "base/error.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/records/account.h"
#include "core/records/message.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::state {
struct AppState;
}

namespace kelv::core::commands::invitations {

inline constexpr std::string_view kReactionKind = "reaction";
inline constexpr std::string_view kCalendarReplyKind = "calendar-reply";
// Messages whose bodies one scan reads at most; a larger backlog drains
// over the following calls.
inline constexpr std::size_t kPendingExtrasBatch = 30;

// The cached message with its calendar and reaction from its extras row. A
// cached message is read again from its source (and stored) only when it
// has a calendar attachment but no extras row for its Message-ID; an
// uncached one always is. The IMAP read marks it seen, as opening does.
boost::asio::awaitable<Result<records::MailDetail>> load_message_with_extras(storage::CacheDb& db,
                                                                             records::Account account,
                                                                             std::string folder, std::uint32_t uid,
                                                                             send::SendOptions options = {});

// What answering a message (an invitation reply, a reaction) starts from:
// the database, the account, the message with its extras, and the secret
// the answer is sent with; the first failure of these steps is returned.
struct MessageToAnswer {
  std::shared_ptr<storage::CacheDb> db;
  records::Account account;
  records::MailDetail message;
  mail::imap::SessionCredential credential;
};
boost::asio::awaitable<Result<MessageToAnswer>> message_to_answer(const state::AppState& app,
                                                                  std::string account_id, std::string folder,
                                                                  std::uint32_t uid, const send::SendOptions& options);

// Reads the bodies of up to kPendingExtrasBatch messages of `kind` that have
// no extras row yet, newest first; with `targets`, only those answering one
// of these Message-IDs. Every message read gets a row (an empty one when
// the server no longer has it or it does not parse), so none is read twice.
// A folder that cannot be selected or fetched stays pending.
boost::asio::awaitable<Result<void>> scan_pending_extras(storage::CacheDb& db, records::Account account,
                                                         std::string kind,
                                                         std::optional<std::vector<std::string>> targets,
                                                         send::SendOptions options = {});

}  // namespace kelv::core::commands::invitations
