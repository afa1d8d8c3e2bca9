// The lists client first: it names the network layer in a way a later
// core::net declaration would shadow.
#include "core/lists/lists_service.h"

#include "app/newsletter/newsletter_start.h"

#include "app/texts/catalogue.h"
#include "core/lists/newsletter_action.h"
#include "core/lists/newsletter_sender.h"
#include "core/mail/mime/encode.h"
#include "base/text/unicode.h"
#include "core/storage/db/accounts.h"
#include "core/storage/features/newsletter_jobs.h"
#include "shim/clock.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::app::newsletter {

namespace {

namespace t = kelv::app::texts;

// The catalogue text is copied into an owned string, because a refusal travels to the caller as
// the std::string error of StartResult.
std::string own(t::TextKey key, std::uint8_t lang) { return std::string(t::text(key, t::language_of(lang))); }

}  // namespace

// Presence decides, not truth: {"suspended": false} gives true, while {"suspended": null}, {} and
// a value that is not an object give false.
bool list_suspended(const nlohmann::json& list) {
  if (!list.is_object()) return false;
  const auto it = list.find("suspended");
  return it != list.end() && !it->is_null();
}

// The type is checked before get, which throws on a mismatch: {"name": 7} yields the fallback
// word, while an empty string counts as a name and is kept.
std::string job_list_name(const nlohmann::json& list, std::uint8_t lang) {
  if (list.is_object()) {
    if (const auto it = list.find("name"); it != list.end() && it->is_string()) return it->get<std::string>();
  }
  return own(t::TextKey::NewsletterStart_list_fallback_name, lang);
}

// The subject is trimmed at both ends here and the body is stored as given. `now` fills both
// times, so a fresh job has createdAt equal to updatedAt.
core::records::NewsletterJob new_newsletter_job(std::string account_id, std::string list_id, std::string list_name,
                                                std::string subject, std::string body, std::int64_t total,
                                                std::int64_t now) {
  core::records::NewsletterJob job;
  job.id = core::mail::mime::random_uuid_hex(true);
  job.accountId = std::move(account_id);
  job.listId = std::move(list_id);
  job.listName = std::move(list_name);
  job.subject = std::string(base::text::trim_unicode_space(subject));
  job.body_text = std::move(body);
  job.status = "running";
  job.total = total;
  job.createdAt = now;
  job.updatedAt = now;
  return job;
}

std::string no_subject_text(std::uint8_t lang) {
  return own(t::TextKey::NewsletterStart_no_subject, lang);
}

std::string suspended_list_text(std::uint8_t lang) {
  return own(t::TextKey::NewsletterStart_list_suspended, lang);
}

std::string no_subscribers_text(std::uint8_t lang) {
  return own(t::TextKey::NewsletterStart_no_subscribers, lang);
}

// The arguments are taken by value because the coroutine suspends: they live in its frame, whereas
// references could outlast what the caller passed.
boost::asio::awaitable<StartResult> start_newsletter(NewsletterStartEnv env, std::string account_id,
                                                     std::string list_id, std::string subject, std::string body) {
  const auto lang = env.lang;
  // Before any request: a newsletter without a subject goes nowhere.
  if (base::text::trim_unicode_space(subject).empty()) co_return std::unexpected(no_subject_text(lang));
  // The shared pointer copied below goes into each blocking lambda, which keeps the database
  // object alive while the work runs on another thread.
  if (!env.db) co_return std::unexpected(own(t::TextKey::NewsletterStart_database_not_open, lang));
  auto db = env.db;
  // The waits stay out of the lambdas' full expressions: g++ 12 can destroy
  // a lambda temporary of a co_await expression twice.
  auto read = shim::spawn_blocking([db, account_id] { return core::storage::account_get(*db, account_id); });
  auto account = co_await read.join();
  // Two layers can fail: the outer result is the blocking task's, the inner one is the storage
  // read's. The account is read only as a check; its fields are not used afterwards.
  if (!account) co_return std::unexpected(account.error().text());
  if (!*account) co_return std::unexpected(account->error().text());

  if (!env.lists) co_return std::unexpected(own(t::TextKey::NewsletterStart_lists_unavailable, lang));
  auto session = env.lists();
  if (!session) co_return std::unexpected(session.error().text());
  auto list = co_await core::lists::fetch_list_subscribers(*session, list_id);
  if (!list) co_return std::unexpected(list.error().text());
  // Suspension is tested before emptiness, so a suspended list without subscribers is refused as
  // suspended.
  if (list_suspended(list->list)) co_return std::unexpected(suspended_list_text(lang));
  if (list->subscribers.empty()) co_return std::unexpected(no_subscribers_text(lang));

  // The total is the number of subscribers fetched just above. The clock's milliseconds become
  // whole seconds by integer division: 5999 gives 5.
  auto job = new_newsletter_job(std::move(account_id), list_id, job_list_name(list->list, lang), std::move(subject),
                                std::move(body), static_cast<std::int64_t>(list->subscribers.size()),
                                shim::clock().unix_millis() / 1000);
  // The job is copied into the lambda, since its id and the record itself are still needed after
  // the insert.
  auto write = shim::spawn_blocking([db, job] { return core::storage::newsletter_job_insert_if_list_idle(*db, job); });
  auto stored = co_await write.join();
  if (!stored) co_return std::unexpected(stored.error().text());
  if (!*stored) co_return std::unexpected(stored->error().text());
  // The third layer is the answer itself: false means the list already has a running job and this
  // one was not stored.
  if (!**stored) {
    log::get("newsletter")->info("newsletter refusée : un envoi de la liste {} est en cours", job.listId);
    co_return std::unexpected(core::lists::list_already_sending_text().render(lang));
  }
  // This comes after the insert, so the sender is given the id of a job already stored. With an
  // empty hook the job is still returned.
  if (env.start_sending) env.start_sending(job.id);
  co_return job;
}

}  // namespace kelv::app::newsletter
