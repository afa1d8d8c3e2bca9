/*
 * Runs a newsletter job from its stored state to its end. A start claims the job id in a
 * process-wide set and spawns a detached task, and the task runs the send loop. The loop fetches
 * the list, drops the subscribers already served, then builds, sends and records one copy at a
 * time. It reads the job's status from the database again before each copy, which is how a pause
 * or cancel made elsewhere reaches it. An error returned by the loop becomes a "paused" job, while
 * a plain return leaves the status as it stands.
 */
#include "core/lists/newsletter_sender.h"

#include <mutex>
#include <set>


#include "core/collections/command_lists.h"
#include "core/lists/newsletter_copy.h"
#include "core/lists/newsletter_status.h"
#include "core/lang/ui_lang.h"
#include "base/text/header_text.h"
#include "base/text/values.h"
#include "core/storage/features/newsletter_copies.h"
#include "core/storage/features/newsletter_jobs.h"
#include "shim/clock.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::core::lists {

namespace {

constexpr std::uint32_t kPageSize = 500;

// The language of what the run writes (its own copy, the reason a paused
// job keeps), the interface's when unset.
int text_lang(const NewsletterEnv& env) { return env.lang >= 0 ? env.lang : lang::ui_lang(); }

// The job ids claimed in this process; `ids` is read or changed only with `lock` held.
struct Running {
  std::mutex lock;
  std::set<std::string> ids;
};

Running& running_newsletters() {
  static Running r;
  return r;
}

// Reads the job again so that the callback gets the stored counters and status, not the caller's
// older copy. A failed read drops this one notice and does not disturb the run.
void announce(const NewsletterEnv& env, std::string_view job_id) {
  if (!env.progress) return;
  if (auto job = storage::newsletter_job_get(*env.db, job_id)) env.progress(*job);
}

}  // namespace

// Reads the list object first, then its active subscribers page by page. An error on one page
// fails the whole fetch, so a run never starts on part of a list.
boost::asio::awaitable<Result<ListWithSubscribers>> fetch_list_subscribers(const ListsSession& session,
                                                                           std::string list_id) {
  auto path = lists_path({{list_id}});
  if (!path) co_return fail(std::move(path.error()));
  ListsRequest head;
  head.path = *path;
  auto list = co_await lists_service_call(session, std::move(head));
  if (!list) co_return fail(std::move(list.error()));
  ListWithSubscribers out{std::move(*list), {}};
  std::uint32_t offset = 0;
  while (true) {
    auto page_path = lists_path({{list_id}, {"subscribers", true}});
    if (!page_path) co_return fail(std::move(page_path.error()));
    ListsRequest page;
    page.path = *page_path;
    page.query = {{"status", "active"}, {"limit", std::to_string(kPageSize)}, {"offset", std::to_string(offset)}};
    auto answer = co_await lists_service_call(session, std::move(page));
    if (!answer) co_return fail(std::move(answer.error()));
    std::uint32_t total = 0;
    std::size_t got = 0;
    if (answer->is_object()) {
      if (auto it = answer->find("items"); it != answer->end() && it->is_array()) {
        got = it->size();
        for (auto& item : *it) out.subscribers.push_back(std::move(item));
      }
      // A total that is absent, negative or not an integer counts as 0, which ends the paging
      // after this page.
      if (auto it = answer->find("total"); it != answer->end() && it->is_number_integer() && *it >= 0) {
        total = static_cast<std::uint32_t>(it->get<std::uint64_t>() & 0xffffffffu);
      }
    }
    // Advances by what came, not by the page size, so a server that returns shorter pages loses
    // nobody. With a total of 1200 the offsets are 0, 500 and 1000; the last page brings 200 and
    // 1200 >= 1200 stops. After a non-empty page, an offset of 0 can only mean that the 32-bit sum
    // wrapped round.
    offset += static_cast<std::uint32_t>(got);
    // An empty page ends the paging even below the announced total: the
    // same request would only come back empty again.
    if (got == 0 || offset == 0 || offset >= total) break;
  }
  co_return out;
}

// Success means either that the list was worked through or that the job was no longer "running";
// an error asks the caller to pause the job. `env` is held by reference across every suspension,
// so the caller must keep it alive until the loop has finished.
boost::asio::awaitable<Result<void>> newsletter_send_loop(const NewsletterEnv& env, std::string job_id) {
  auto& db = *env.db;
  auto job = storage::newsletter_job_get(db, job_id);
  if (!job) co_return fail(std::move(job.error()));
  auto account = env.account(job->accountId);
  if (!account) co_return fail(std::move(account.error()));
  auto session = env.lists();
  if (!session) co_return fail(std::move(session.error()));
  auto fetched = co_await fetch_list_subscribers(*session, job->listId);
  if (!fetched) co_return fail(std::move(fetched.error()));
  auto served = storage::newsletter_done_ids(db, job_id);
  if (!served) co_return fail(std::move(served.error()));

  // `pending` holds pointers, not copies, so `subscribers` must stay in place until the loop below
  // ends. The parentheses matter too: braces could pick the initializer-list constructor and wrap
  // the array in another one.
  const nlohmann::json subscribers(std::move(fetched->subscribers));
  const auto pending = collections::subscribers_to_send(subscribers, *served);
  // Those already served are added back so that the total does not shrink on a resume: 200 at
  // first, then 120 pending + 80 served = 200 again.
  if (auto t = storage::newsletter_job_set_total(db, job_id, static_cast<std::int64_t>(pending.size() + served->size()));
      !t) {
    co_return fail(std::move(t.error()));
  }
  announce(env, job_id);

  const auto list = newsletter_list_of(fetched->list, job->listName);
  if (!list.list_id) {
    co_return fail(CoreError::message(base::texts::CoreText::Lists_list_without_a_list_id));
  }
  // Written into every copy's headers: a line break would fail each copy
  // in turn, so the whole run stops here instead.
  for (unsigned char c : *list.list_id) {
    // The unsigned type keeps UTF-8 bytes out of this test: 0xC3 is 195 here, but as a signed char
    // it would be -61 and count as a control character.
    if (c < 32 || c == 127) {
      co_return fail(CoreError::message(base::texts::CoreText::Lists_invalid_list_id));
    }
  }
  // Opened only after the checks on the list, so a run that cannot succeed never reaches the mail
  // server.
  auto send = co_await env.open_sender(*account);
  if (!send) co_return fail(std::move(send.error()));
  auto log = kelv::log::get("newsletter");

  for (const auto* item : pending) {
    auto now = storage::newsletter_job_get(db, job_id);
    if (!now) co_return fail(std::move(now.error()));
    // Returns success, not an error, so that the task does not touch the status the user chose.
    // The "done" step and the sender's own copy are skipped as well.
    if (now->status != "running") co_return Result<void>{};
    auto subscriber = subscriber_of(*item);
    if (!subscriber) continue;
    auto built = build_newsletter_message(*account, newsletter_copy(*account, list, *subscriber, job->subject,
                                                                    job->body_text));
    // A copy that cannot be built concerns this subscriber alone: he is recorded as failed and the
    // run goes on, without the pause, as nothing was sent.
    if (!built) {
      log->warn("newsletter {} : exemplaire invalide ({})", job_id, built.error().text());
      if (auto r = storage::newsletter_record_result(db, job_id, subscriber->id, false); !r) {
        co_return fail(std::move(r.error()));
      }
      continue;
    }
    auto sent = co_await (*send)(*built);
    if (sent) {
      // Recorded straight after the send because a resumed run relies on it to leave this
      // subscriber out. When it cannot be written the run stops, as going on would send more
      // copies with no trace of them.
      if (auto r = storage::newsletter_record_result(db, job_id, subscriber->id, true); !r) {
        co_return fail(std::move(r.error()));
      }
      // Kept so that a bounce of this very copy, and no other message, can
      // suppress this subscriber.
      const std::int64_t at =
          std::chrono::duration_cast<std::chrono::seconds>(shim::clock().wall_now().time_since_epoch()).count();
      const storage::NewsletterCopyRow row{job->listId, subscriber->id, base::text::ascii_lower(subscriber->email)};
      // Only logged on failure: the copy has left and its outcome is already recorded.
      if (auto c = storage::newsletter_copy_record(db, account->id, built->message_id, row, at); !c) {
        log->warn("newsletter {} : exemplaire non retenu ({})", job_id, c.error().text());
      }
    } else if (base::text::is_bad_recipient_error(sent.error())) {
      log->info("newsletter {} : un destinataire refusé ({})", job_id, sent.error());
      if (auto r = storage::newsletter_record_result(db, job_id, subscriber->id, false); !r) {
        co_return fail(std::move(r.error()));
      }
    } else {
      // No outcome is recorded for this subscriber, so the next run of the job finds him pending
      // and tries him again.
      co_return fail(CoreError::smtp(base::texts::coded(base::texts::CoreText::Lists_sending_interrupted_by_the_server, sent.error())));
    }
    announce(env, job_id);
    // The wait follows the last copy too, so a pause or cancel made during it still comes before
    // the job is marked "done".
    co_await shim::clock().sleep_for(std::chrono::duration_cast<shim::Clock::Duration>(env.pause_between));
  }

  // Only a job still running ends "done": a pause or cancel made during the
  // last copy is kept.
  auto done = newsletter_job_leave_running(db, job_id, "done", std::nullopt);
  if (!done) co_return fail(std::move(done.error()));
  // False when the job had already left "running"; the sender's copy is then not made. The count
  // comes from the stored job, so it takes in the copies sent before an earlier pause.
  if (*done && env.keep_sent_copy) {
    auto mine = newsletter_sent_copy(*account, list, job->subject, job->body_text,
                                     newsletter_job_sent_count(db, job_id), env.lang);
    NewsletterCopy own{std::move(mine), {}, {}};
    if (auto built = build_newsletter_message(*account, own)) co_await env.keep_sent_copy(*account, std::move(*built));
  }
  announce(env, job_id);
  co_return Result<void>{};
}

// Takes its arguments by value because it runs detached and outlives the call that started it; the
// loop borrows this `env`.
boost::asio::awaitable<void> newsletter_task(NewsletterEnv env, std::string job_id) {
  auto result = co_await newsletter_send_loop(env, job_id);
  if (!result) {
    const auto text = result.error().text(text_lang(env));
    kelv::log::get("newsletter")->warn("newsletter {} en pause : {}", job_id, text);
    // A cancel or pause the user made meanwhile stays as it is.
    (void)newsletter_job_leave_running(*env.db, job_id, "paused", text);
    announce(env, job_id);
  }
  // Released after the status is written: were the id free earlier, a resumed job could start a
  // second task and then be paused by this one's late write.
  newsletter_task_release(job_id);
}

// Testing and inserting happen under one lock, so of two simultaneous callers only one gets true.
bool newsletter_task_claim(const std::string& job_id) {
  auto& r = running_newsletters();
  std::lock_guard g(r.lock);
  return r.ids.insert(job_id).second;
}

void newsletter_task_release(const std::string& job_id) {
  auto& r = running_newsletters();
  std::lock_guard g(r.lock);
  r.ids.erase(job_id);
}

// The claim comes before the spawn, so a second call made before the task has begun already finds
// the id taken.
void start_newsletter_task(NewsletterEnv env, std::string job_id) {
  if (!newsletter_task_claim(job_id)) return;
  // The captures are moved into the coroutine's own parameters, so the task does not depend on
  // this lambda staying alive; moving them out is why it is `mutable`.
  shim::spawn_detached([env = std::move(env), job_id = std::move(job_id)]() mutable {
    return newsletter_task(std::move(env), std::move(job_id));
  });
}

}  // namespace kelv::core::lists
