/*
 * Turns export, import and removal into requests to the lists service over a session the caller
 * has opened. Export and removal send one request each and need only the raw answer; import sends
 * its batches one after another and adds up the counts in each JSON answer. The list and
 * subscriber ids reach a path only through lists_path, and a refused id ends the command before
 * its request goes out.
 */
#include "core/lists/list_management.h"

#include <algorithm>

#include "base/texts/core_texts.h"

namespace kelv::core::lists {

namespace {

// A missing field, a value that is not an integer (2.0 or "3") and an answer that is no object,
// such as the null of a 204, all count as 0. An accepted batch with odd counts therefore never
// turns into a failed import.
std::int64_t count_of(const nlohmann::json& answer, std::string_view field) {
  if (!answer.is_object()) return 0;
  auto it = answer.find(field);
  if (it == answer.end() || !it->is_number_integer()) return 0;
  return it->get<std::int64_t>();
}

void add_counts(ImportTotals& t, const nlohmann::json& answer) {
  t.added += count_of(answer, "added");
  t.pending += count_of(answer, "pending");
  t.duplicates += count_of(answer, "duplicates");
  t.suppressed += count_of(answer, "suppressed");
  t.invalid += count_of(answer, "invalid");
  t.full += count_of(answer, "full");
}

}  // namespace

boost::asio::awaitable<Result<std::string>> export_list_subscribers(const ListsSession& session,
                                                                   std::string list_id) {
  auto path = lists_path({{list_id}, {"export.csv", true}});
  if (!path) co_return fail(std::move(path.error()));
  ListsRequest request;
  request.path = *path;
  auto answer = co_await lists_service_send(session, std::move(request));
  if (!answer && answer.error().classification.as<StoreCause>() == kListsBodyUnreadable)
    co_return fail(CoreError::message(base::texts::coded(base::texts::CoreText::Lists_unreadable_export, answer.error().text_arg())));
  if (!answer) co_return fail(std::move(answer.error()));
  co_return "\xEF\xBB\xBF" + answer->body;
}

boost::asio::awaitable<ImportOutcome> import_list_subscribers(const ListsSession& session, std::string list_id,
                                                              std::vector<ImportRow> rows, std::string consent_source,
                                                              bool confirm) {
  ImportOutcome out;
  // 4500 rows go out as rows 0-1999, 2000-3999 and 4000-4499; an empty list sends nothing and
  // returns zero totals without an error. Each answer is awaited before the next batch, so after a
  // failure the totals cover exactly the batches answered before it.
  for (std::size_t start = 0; start < rows.size(); start += kImportBatchRows) {
    auto path = lists_path({{list_id}, {"import", true}});
    if (!path) {
      out.error = std::move(path.error());
      co_return out;
    }
    nlohmann::json batch = nlohmann::json::array();
    const std::size_t end = std::min(rows.size(), start + kImportBatchRows);
    for (std::size_t i = start; i < end; ++i) {
      const auto& name = rows[i].name;
      batch.push_back({{"email", rows[i].email}, {"name", name ? nlohmann::json(*name) : nlohmann::json(nullptr)}});
    }
    ListsRequest request;
    request.method = "POST";
    request.path = *path;
    // The consent source and the flag are copied, not moved, because each further batch sends them
    // again.
    request.body = nlohmann::json{{"rows", std::move(batch)}, {"consentSource", consent_source}, {"confirm", confirm}};
    auto answer = co_await lists_service_call(session, std::move(request));
    if (!answer) {
      out.error = std::move(answer.error());
      co_return out;
    }
    add_counts(out.totals, *answer);
  }
  co_return out;
}

boost::asio::awaitable<Result<void>> remove_list_subscriber(const ListsSession& session, std::string list_id,
                                                            std::string subscriber_id, Removal how) {
  // `how` picks the path here and the method below, and the two must stay paired: POST to the
  // subscriber's "unsubscribe", or DELETE on the subscriber itself.
  auto path = how == Removal::Unsubscribe
                  ? lists_path({{list_id}, {"subscribers", true}, {subscriber_id}, {"unsubscribe", true}})
                  : lists_path({{list_id}, {"subscribers", true}, {subscriber_id}});
  if (!path) co_return fail(std::move(path.error()));
  ListsRequest request;
  request.method = how == Removal::Unsubscribe ? "POST" : "DELETE";
  request.path = *path;
  auto answer = co_await lists_service_send(session, std::move(request));
  if (!answer) co_return fail(std::move(answer.error()));
  co_return Result<void>{};
}

}  // namespace kelv::core::lists
