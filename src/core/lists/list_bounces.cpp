/*
 * Picks the new messages that may be bounces worth fetching, then turns the confirmed ones into
 * suppressions at the lists service. list_bounce_candidates works from local data and yields UIDs;
 * process_list_bounces fetches those messages through its env, parses each report, and follows the
 * List-Id to a list and the returned Message-ID to a stored copy. Both trails must lead to the
 * same list before anything is posted. A failure before the loop ends the task, while a later one
 * skips a single report or address.
 */
#include "core/lists/list_bounces.h"

#include <chrono>

#include "core/collections/watcher_lists.h"
#include "core/lists/inbox_fetch.h"
#include "core/mail/imap/credentials.h"
#include "core/mail/reports/bounce.h"
#include "base/text/header_text.h"
#include "core/storage/features/newsletter_copies.h"
#include "core/storage/features/newsletter_jobs.h"
#include "shim/log.h"

namespace kelv::core::lists {

namespace {


struct MatchedList {
  std::string id, name;
};

// The first list whose List-Id matches; none when it lacks an id or a name.
std::optional<MatchedList> list_for(const nlohmann::json& lists, const std::string& wanted) {
  if (!lists.is_array()) return std::nullopt;
  for (const auto& l : lists) {
    if (!l.is_object()) continue;
    auto lid = l.find("listId");
    if (lid == l.end() || !lid->is_string()) continue;
    // Both sides are compared in normalised form; the caller has to pass wanted already
    // normalised.
    if (mail::reports::normalize_list_id(lid->get<std::string>()) != wanted) continue;
    auto id = l.find("id");
    auto name = l.find("name");
    if (id == l.end() || !id->is_string() || name == l.end() || !name->is_string()) return std::nullopt;
    return MatchedList{id->get<std::string>(), name->get<std::string>()};
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::uint32_t> list_bounce_candidates(storage::CacheDb& db, const records::Account& account,
                                                  const std::vector<records::MailListItem>& new_messages,
                                                  std::int64_t now) {
  std::vector<std::uint32_t> uids = collections::bounce_uids(new_messages);
  if (uids.empty() || account.protocol != records::IncomingProtocol::Imap ||
      mail::imap::account_is_google_oauth(account))
    return {};
  auto jobs = storage::newsletter_jobs_recent(db);
  // Unreadable jobs count as no recent newsletter, so no scan starts.
  if (!jobs) return {};
  for (const auto& j : *jobs) {
    // The window of 1209600 seconds is 14 days. With now at 2000000 the bound is 790400: a job
    // created at 790401 counts, one at 790400 does not. One such job is enough to return all the
    // candidate UIDs.
    if (j.accountId == account.id && j.createdAt > now - kBounceWindowSeconds) return uids;
  }
  return {};
}

boost::asio::awaitable<void> process_list_bounces(ListBounceEnv env, std::vector<std::uint32_t> uids) {
  auto log = kelv::log::get("lists");
  auto raws = co_await env.fetch_raw(std::move(uids));
  if (!raws) {
    log->warn("rebonds de {} non traités : {}", env.account.email, raws.error().text());
    co_return;
  }
  auto session = env.lists();
  if (!session) {
    log->warn("rebonds de {} non traités : {}", env.account.email, session.error().text());
    co_return;
  }
  auto lists = co_await list_user_lists(*session);
  if (!lists) {
    log->warn("rebonds de {} non traités : {}", env.account.email, lists.error().text());
    co_return;
  }
  for (const auto& raw : *raws) {
    auto report = mail::reports::parse_bounce_report(raw);
    if (!report || !report->listId || !report->returnedMessageId) continue;
    auto list = list_for(*lists, mail::reports::normalize_list_id(*report->listId));
    if (!list) continue;
    // The returned copy must be one this account sent to that list.
    auto copy = storage::newsletter_copy_find(*env.db, env.account.id, *report->returnedMessageId);
    if (!copy) {
      log->warn("rebond non transmis au service de listes : {}", copy.error().text());
      continue;
    }
    const auto& sent = *copy;
    // The lookup has two layers: an error was logged above, whereas an empty result just means
    // that no such copy is recorded for this account. The copy's own list_id must agree as well,
    // since the List-Id comes from the report and the copy from local storage.
    if (!sent || sent->list_id != list->id) continue;
    for (const auto& address : report->addresses) {
      // Only the subscriber the copy went to.
      if (address != sent->email) continue;
      auto path = lists_path({{list->id}, {"subscribers", true}, {sent->subscriber_id}, {"suppress", true}});
      if (!path) {
        log->warn("rebond non transmis au service de listes : {}", path.error().text());
        continue;
      }
      ListsRequest suppress;
      suppress.method = "POST";
      suppress.path = *path;
      suppress.body = nlohmann::json{{"reason", "bounced"}};
      auto done = co_await lists_service_call(*session, std::move(suppress));
      if (!done) {
        log->warn("rebond non transmis au service de listes : {}", done.error().text());
        continue;
      }
      log->info("rebond définitif sur la liste « {} » : adresse mise en opposition", list->name);
      // Reached only once the service call has succeeded, so a suppression that failed is never
      // announced.
      if (env.emit) env.emit(ListBounceEvent{list->name, address});
    }
  }
}

boost::asio::awaitable<Result<std::vector<std::string>>> fetch_inbox_raw(const records::Account& account,
                                                                        const mail::imap::SessionCredential& credential,
                                                                        std::vector<std::uint32_t> uids,
                                                                        mail::imap::ConnectOptions options) {
  auto items = co_await fetch_inbox_items(account, credential, std::move(uids), "(UID BODY.PEEK[])", options);
  if (!items) co_return fail(std::move(items.error()));
  std::vector<std::string> out;
  for (const auto& item : *items) {
    // Items without a whole message are left out, so the result can be shorter than uids and its
    // positions do not correspond to them.
    if (const std::string* raw = item.whole_message()) out.push_back(*raw);
  }
  co_return out;
}

}  // namespace kelv::core::lists
