// Returned newsletters: the permanent failures among newly arrived delivery
// reports put the failed subscriber on the list's suppression list
// ("bounced") at the lists service, so that later newsletters skip him.
// Only a report that returns one of the account's own newsletter copies
// (by its Message-ID) counts, and only for the subscriber that copy went
// to: a forged report can suppress nobody.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/lists/lists_service.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/records/account.h"
#include "core/records/message.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::lists {

// Reports arriving later than this after the account's last newsletter job
// are not looked at.
inline constexpr std::int64_t kBounceWindowSeconds = 1209600;

// The UIDs of the new messages that may be delivery failures, in order;
// none for a POP3 or Google OAuth account, or when the account started no
// newsletter job in the window before `now`.
std::vector<std::uint32_t> list_bounce_candidates(storage::CacheDb& db, const records::Account& account,
                                                  const std::vector<records::MailListItem>& new_messages,
                                                  std::int64_t now);

struct ListBounceEvent {
  std::string listName;
  std::string email;
};

struct ListBounceEnv {
  storage::CacheDb* db = nullptr;
  // Keeps `db` open for the task when the caller shares it.
  std::shared_ptr<storage::CacheDb> db_owner;
  records::Account account;
  // The candidates' whole raw messages (unread state kept).
  std::function<boost::asio::awaitable<Result<std::vector<std::string>>>(std::vector<std::uint32_t>)> fetch_raw;
  std::function<Result<ListsSession>()> lists;
  std::function<void(const ListBounceEvent&)> emit;
};

// Logs and emits only; never fails.
boost::asio::awaitable<void> process_list_bounces(ListBounceEnv env, std::vector<std::uint32_t> uids);

// One IMAP session: INBOX, UID FETCH (UID BODY.PEEK[]), log out.
boost::asio::awaitable<Result<std::vector<std::string>>> fetch_inbox_raw(const records::Account& account,
                                                                        const mail::imap::SessionCredential& credential,
                                                                        std::vector<std::uint32_t> uids,
                                                                        mail::imap::ConnectOptions options = {});

}  // namespace kelv::core::lists
