// Starting a newsletter: the subject, the account and the list are checked
// first (the list as the lists service gives it, with its active
// subscribers), then the job is recorded "running" and its sending starts.
// A list has at most one running job: a second start is refused with a
// sentence for the user, and nothing is stored. Every refusal is a text in
// the interface language; nothing is stored or started after one.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "core/records/events.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::lists {
struct ListsSession;
}

namespace kelv::app::newsletter {

struct NewsletterStartEnv {
  std::shared_ptr<core::storage::CacheDb> db;
  std::function<core::Result<core::lists::ListsSession>()> lists;
  // Starts the background sending of a job once it is stored.
  std::function<void(const std::string& job_id)> start_sending;
  // 0 French, 1 English, 2 German.
  std::uint8_t lang = 0;
};

// True when the list object carries a `suspended` member other than null
// (false included: the service only sets it on suspended lists).
bool list_suspended(const nlohmann::json& list);

// The name a job keeps for its list: the list object's `name`, else the
// word for "list" in the interface language.
std::string job_list_name(const nlohmann::json& list, std::uint8_t lang);

// The job as it is recorded at its start: a new random id, "running", no
// copy sent yet, created and updated now (seconds since 1970).
core::records::NewsletterJob new_newsletter_job(std::string account_id, std::string list_id, std::string list_name,
                                                std::string subject, std::string body, std::int64_t total,
                                                std::int64_t now);

// Refusal texts of a start.
std::string no_subject_text(std::uint8_t lang);
std::string suspended_list_text(std::uint8_t lang);
std::string no_subscribers_text(std::uint8_t lang);

using StartResult = std::expected<core::records::NewsletterJob, std::string>;

// The checks in order (subject, account, list and subscribers, suspension,
// at least one subscriber), then the job and its sending.
boost::asio::awaitable<StartResult> start_newsletter(NewsletterStartEnv env, std::string account_id,
                                                     std::string list_id, std::string subject, std::string body);

}  // namespace kelv::app::newsletter
