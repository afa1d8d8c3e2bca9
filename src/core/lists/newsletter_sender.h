// Sending a newsletter job: every active subscriber of the list who has no
// recorded outcome for the job gets his own copy, one at a time with a pause
// between copies. Progress lives in the database (the job's counters and the
// subscribers served), so a paused or interrupted job resumes where it
// stopped and never sends twice to a subscriber whose outcome was recorded.
// The user's pause or cancel is seen before each subscriber; a failure of
// the run pauses the job with its text. At the end the sender keeps one
// copy for himself.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <memory>
#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "core/lists/lists_service.h"
#include "core/mail/mime/writer.h"
#include "core/records/account.h"
#include "core/records/events.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::lists {

// The list object and every active subscriber (500 a page).
struct ListWithSubscribers {
  nlohmann::json list;
  std::vector<nlohmann::json> subscribers;
};
boost::asio::awaitable<Result<ListWithSubscribers>> fetch_list_subscribers(const ListsSession& session,
                                                                           std::string list_id);

// Delivers one copy; the failure is the SMTP client's text (with the
// server's reply).
using CopySender = std::function<boost::asio::awaitable<std::expected<void, std::string>>(
    const mail::mime::BuiltMessage& copy)>;

// What a run needs from the application; each is called when the run
// needs it.
struct NewsletterEnv {
  storage::CacheDb* db = nullptr;
  // Keeps `db` open for the run when the caller shares it.
  std::shared_ptr<storage::CacheDb> db_owner;
  std::function<Result<records::Account>(std::string_view account_id)> account;
  std::function<Result<ListsSession>()> lists;
  // One sender per run, reused for every copy.
  std::function<boost::asio::awaitable<Result<CopySender>>(const records::Account&)> open_sender;
  std::function<void(const records::NewsletterJob&)> progress;
  // Keeps the sender's copy (local Sent folder or the server's); its
  // failures change nothing.
  std::function<boost::asio::awaitable<void>(const records::Account&, mail::mime::BuiltMessage)> keep_sent_copy;
  std::chrono::milliseconds pause_between{3000};
  int lang = -1;
};

boost::asio::awaitable<Result<void>> newsletter_send_loop(const NewsletterEnv& env, std::string job_id);

// The loop, then on failure the job paused with the error's display text
// and announced; the job's claim is released last.
boost::asio::awaitable<void> newsletter_task(NewsletterEnv env, std::string job_id);

// At most one task per job in the process: true when the id was free and
// is now claimed.
bool newsletter_task_claim(const std::string& job_id);
void newsletter_task_release(const std::string& job_id);

// Claims the job and spawns its task on the background runtime; nothing
// when a task of that job still runs (it goes on when it sees "running"
// again).
void start_newsletter_task(NewsletterEnv env, std::string job_id);

}  // namespace kelv::core::lists
