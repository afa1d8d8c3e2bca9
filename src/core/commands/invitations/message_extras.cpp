/*
 * Obtains messages together with their calendar or reaction data, from the cache when possible and
 * otherwise from the local POP3 copy or the IMAP server. One path serves a single message that is
 * about to be answered and adds the account and credential needed for sending. The other works
 * through a batch of pending messages, grouping them by folder over one IMAP session. Both write
 * what they fetch over IMAP back to the database, which is how later calls avoid the network.
 */
#include "core/commands/invitations/message_extras.h"

#include <chrono>
#include <functional>
#include <map>
#include <set>

#include "core/commands/send/sign_in.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/fetches.h"
#include "core/mail/imap/protocol/client.h"
#include "core/commands/mailbox/local_folders.h"
#include "core/state/app_state.h"
#include "core/storage/db/accounts.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/cache/messages.h"
#include "core/storage/cache/mail_extras.h"
#include "shim/log.h"

namespace kelv::core::commands::invitations {

namespace asio = boost::asio;

namespace {

// Time limits for the batch scan: 30 seconds to select a folder, 2 minutes given to each folder's
// fetch call and 5 seconds for the logout, so a silent server holds up the end only briefly.
constexpr std::chrono::milliseconds kSelectLimit{30000}, kFetchLimit{120000}, kLogoutLimit{5000};

// A target given in the options replaces the one derived from the account's settings.
mail::imap::ImapTarget target_of(const records::Account& account, const send::SendOptions& options) {
  return options.imap_target ? *options.imap_target : mail::imap::imap_target_of(account);
}

}  // namespace

asio::awaitable<Result<records::MailDetail>> load_message_with_extras(storage::CacheDb& db, records::Account account,
                                                                      std::string folder, std::uint32_t uid,
                                                                      send::SendOptions options) {
  auto cached = storage::message_get(db, account.id, folder, uid);
  if (!cached) co_return fail(std::move(cached.error()));
  if (auto& message = *cached) {
    auto stale = storage::mail_extra_for_message(db, account.id, folder, *message);
    if (!stale) co_return fail(std::move(stale.error()));
    // A cached message that needs no new read is answered from the database alone, with no
    // credential lookup or connection.
    if (!*stale) co_return storage::mail_extra_apply(db, account.id, folder, std::move(*message));
  }
  // POP3 messages are read from their local copy, so this branch must come before the credential
  // lookup and the IMAP fetch.
  if (account.protocol == records::IncomingProtocol::Pop3)
    co_return commands::mailbox::local_message_detail(db, account.id, folder, uid);
  auto credential = co_await send::credential_for(account, options.credentials);
  if (!credential) co_return fail(std::move(credential.error()));
  auto fetched = co_await mail::imap::fetch_rfc822(target_of(account, options), std::move(*credential), folder, uid,
                                                   mail::imap::ReadMark::MarkSeen);
  if (!fetched) co_return fetched;
  (void)storage::messages_store_full(db, account.id, folder, *fetched);
  co_return fetched;
}

// The state and the options are taken by reference and used after suspension points, so the caller
// must keep both alive until the task has finished.
asio::awaitable<Result<MessageToAnswer>> message_to_answer(const state::AppState& app, std::string account_id,
                                                           std::string folder, std::uint32_t uid,
                                                           const send::SendOptions& options) {
  auto db = state::database_handle(app);
  if (!db) co_return fail(std::move(db.error()));
  auto account = storage::account_get(**db, account_id);
  if (!account) co_return fail(std::move(account.error()));
  auto message = co_await load_message_with_extras(**db, *account, std::move(folder), uid, options);
  if (!message) co_return fail(std::move(message.error()));
  // Looked up here even if loading the message needed a credential too: a message served from the
  // cache needs none, yet the answer has to be sent with one.
  auto credential = co_await send::credential_for(*account, options.credentials);
  if (!credential) co_return fail(std::move(credential.error()));
  co_return MessageToAnswer{std::move(*db), std::move(*account), std::move(*message), std::move(*credential)};
}

asio::awaitable<Result<void>> scan_pending_extras(storage::CacheDb& db, records::Account account, std::string kind,
                                                  std::optional<std::vector<std::string>> targets,
                                                  send::SendOptions options) {
  auto pending = storage::extras_pending_list(db, account.id, kind, targets, kPendingExtrasBatch);
  if (!pending) co_return fail(std::move(pending.error()));
  // Leaves before any credential lookup or connection, so calling this with nothing pending costs
  // one database query.
  if (pending->empty()) co_return Result<void>{};

  if (account.protocol == records::IncomingProtocol::Pop3) {
    for (const auto& [folder, uid] : *pending) {
      auto detail = commands::mailbox::local_message_detail(db, account.id, folder, uid);
      // A copy that is missing or does not parse has nothing to show; a
      // database failure is no answer about the message.
      if (!detail && detail.error().kind == ErrorKind::Database) co_return fail(std::move(detail.error()));
      auto saved = detail ? storage::mail_extra_save(db, account.id, folder, *detail)
                          : storage::mail_extra_mark_read(db, account.id, folder, uid);
      if (!saved) co_return fail(std::move(saved.error()));
    }
    co_return Result<void>{};
  }

  auto credential = co_await send::credential_for(account, options.credentials);
  if (!credential) co_return fail(std::move(credential.error()));
  auto session = co_await mail::imap::connect_imap(target_of(account, options), *credential);
  if (!session) co_return fail(std::move(session.error()));
  // Folders in name order, each folder's UIDs in the listed order.
  std::map<std::string, std::vector<std::uint32_t>> by_folder;
  // Grouping lets each folder be selected once. Pending entries INBOX 9, Sent 4, INBOX 7 become
  // INBOX with 9 and 7, then Sent with 4.
  for (const auto& [folder, uid] : *pending) by_folder[folder].push_back(uid);
  auto log = log::get("commands");
  // Keeps database failures apart from mail failures: an unreadable folder is logged and skipped,
  // while a failed write stops the whole scan and is returned.
  std::optional<CoreError> store_failure;
  for (auto& [folder, uids] : by_folder) {
    auto selected = co_await session->select(folder, kSelectLimit);
    if (!selected) {
      log->debug("corps de {} illisibles ({}) : {}", kind, folder, mail::imap::imap_error_text(selected.error()).text());
      continue;
    }
    // UIDs whose body was delivered. Those asked for but absent from this set after a successful
    // fetch are the ones marked as read below.
    std::set<std::uint32_t> read;
    // Named: g++ 12 destroys temporaries of a co_await expression twice.
    const std::function<Result<void>(records::MailDetail&&)> keep = [&](records::MailDetail&& detail) {
      read.insert(detail.uid);
      auto r = storage::messages_store_full(db, account.id, folder, detail);
      if (!r) store_failure = r.error();
      return r;
    };
    auto fetched = co_await mail::imap::fetch_full_bodies_on(*session, folder, uids, keep, kFetchLimit);
    // Tested before the fetch result, because a write failure inside keep may also surface as a
    // fetch error, which the next branch would merely log.
    if (store_failure) break;
    if (!fetched) {
      log->debug("corps de {} illisibles ({}) : {}", kind, folder, fetched.error().text());
      // After a failed fetch the missing UIDs are not marked, since they may simply not have been
      // reached. They stay pending, and bodies stored before the failure are kept.
      continue;
    }
    // Gone from the server, or not readable: nothing to show, never read again.
    for (auto uid : uids)
      if (!read.contains(uid))
        if (auto r = storage::mail_extra_mark_read(db, account.id, folder, uid); !r) {
          store_failure = r.error();
          break;
        }
    // The break above leaves only the UID loop; this one leaves the folder loop. Breaking instead
    // of returning lets the session reach its logout.
    if (store_failure) break;
  }
  (void)co_await session->logout(kLogoutLimit);
  if (store_failure) co_return fail(std::move(*store_failure));
  co_return Result<void>{};
}

}  // namespace kelv::core::commands::invitations
