// g++ 12 reports asio's coroutine frame allocator as mismatched once frames
// are inlined; a known false positive of that compiler with coroutines.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "core/sync/body_store.h"

#include "core/mail/imap/session_pool.h"

#include "core/mail/imap/detail.h"
#include "core/state/ui_lang.h"
#include "shim/log.h"

namespace kelv::core::sync {

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

constexpr auto kSelect = 30s;
constexpr auto kFetch = 120s;
constexpr auto kLogout = 5s;

}  // namespace

asio::awaitable<Result<StoredBodies>> store_bodies_on(mail::imap::ImapClient& session, storage::CacheDb& db,
                                                      std::string account_id, std::string folder,
                                                      std::span<const std::uint32_t> uids,
                                                      storage::BatchLimits limits) {
  StoredBodies out;
  std::optional<CoreError> write_error;
  storage::WriteBatch<records::MailDetail> batch(
      [&](std::span<const records::MailDetail> messages) {
        return storage::messages_store_full_batch(db, account_id, folder, messages);
      },
      limits);
  auto fetched = co_await mail::imap::fetch_full_bodies_on(
      session, folder, uids,
      [&](records::MailDetail&& d) -> Result<void> {
        auto r = batch.add(std::move(d));
        if (!r) write_error = r.error();
        return r;
      },
      kFetch);
  // A failed write stops the fetch with that error; the message already
  // handed over in the failed batch is fetched again on the next run.
  if (write_error) co_return fail(std::move(*write_error));
  if (auto r = batch.flush(); !r) co_return fail(std::move(r.error()));
  out.stored = batch.written();
  if (!fetched) out.fetch_error = std::move(fetched.error());
  co_return out;
}

asio::awaitable<void> prefetch_bodies(std::shared_ptr<storage::CacheDb> db, std::string account_id,
                                      mail::imap::ImapTarget target, mail::imap::SessionCredential credential,
                                      std::string folder, std::vector<std::uint32_t> uids) {
  auto log = log::get("prefetch");
  if (!db || uids.empty()) co_return;
  auto session = co_await mail::imap::take_session(target, credential);
  if (!session) {
    log->warn("corps de {} non préchargés : {}", folder, session.error().text());
    co_return;
  }
  auto selected = co_await session->select(folder, kSelect);
  if (!selected) {
    log->warn("corps de {} non préchargés : {}", folder,
              mail::imap::imap_error_text(selected.error(), state::ui_lang()).text());
    co_return;
  }
  auto stored = co_await store_bodies_on(*session, *db, account_id, folder, uids);
  if (!stored) log->warn("corps de {} non enregistrés : {}", folder, stored.error().text());
  else if (stored->fetch_error) log->warn("corps de {} incomplets : {}", folder, stored->fetch_error->text());
  co_await mail::imap::give_back_session(target, credential, std::move(*session));
}

}  // namespace kelv::core::sync
