/*
 * Builds the payloads of several core events and hands them to emit_record, and keeps the shared
 * status of one bridge session. The emit_ functions hold no state: each ties one record type to
 * one event name. BridgeStatusCell holds the state: its changing methods pass a lambda to update,
 * which applies it under the mutex and emits a copy, while snapshot reads under the same mutex. A
 * cell comes from create, which stamps its start time before anyone else can see it.
 */
#include "core/records/events.h"

#include <chrono>

namespace kelv::core::records {

DownloadProgress download_final(std::string accountId, std::string phase, std::optional<std::string> error) {
  DownloadProgress p;
  p.accountId = std::move(accountId);
  // Compared before the next line moves `phase` away, since a moved-from string has no dependable
  // content. An error text passed with another phase, such as "done", is dropped.
  const bool failed = phase == "error";
  p.phase = std::move(phase);
  if (failed) p.error = std::move(error);
  return p;
}

std::string list_command_email(std::string_view sender) {
  std::string out(sender);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string list_command_result(const std::optional<std::string>& failure, const Json& answer) {
  if (failure) return "error: " + *failure;
  if (answer.is_object()) {
    const auto it = answer.find("result");
    // A `result` that is not a string, as in {"result": 5}, is not converted; it ends in "ok" like
    // a missing one.
    if (it != answer.end() && it->is_string()) return it->get<std::string>();
  }
  return "ok";
}

Json newsletter_job_to_json(const NewsletterJob& job) { return to_json_value(job); }

Json newsletter_jobs_to_json(const std::vector<NewsletterJob>& jobs) {
  // Starting from an explicit array makes an empty list come out as [] and not as null.
  Json out = Json::array();
  for (const auto& job : jobs) out.push_back(newsletter_job_to_json(job));
  return out;
}

void emit_newsletter_progress(const shim::AppHandle& app, const NewsletterJob& job) {
  emit_record(app, "newsletter:progress", job);
}

void emit_list_mail_command(const shim::AppHandle& app, const ListCommandEvent& event) {
  emit_record(app, "lists:mail_command", event);
}

void emit_list_bounce(const shim::AppHandle& app, const ListBounceEvent& event) {
  emit_record(app, "lists:bounce", event);
}

void emit_live_ended(const shim::AppHandle& app, const LiveEndedEvent& event) {
  emit_record(app, "mail:live_ended", event);
}

void emit_folder_changed(const shim::AppHandle& app, const FolderChangedEvent& event) {
  emit_record(app, "mail:folder_changed", event);
}

std::int64_t now_millis() {
  const auto d = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

std::shared_ptr<BridgeStatusCell> BridgeStatusCell::create() {
  auto cell = std::make_shared<BridgeStatusCell>();
  // One clock reading fills both members, so they start out equal. No lock is needed, as the cell
  // is not shared yet.
  cell->status_.startedAt = cell->status_.lastActivity = now_millis();
  return cell;
}

// `change` runs while the non-recursive mutex is held, so it must not call snapshot or another
// changing method of the same cell. Emitting from the copy after the inner block keeps the lock
// free during delivery.
template <class F>
void BridgeStatusCell::update(const shim::AppHandle& app, F&& change) {
  BridgeHostStatus copy;
  {
    std::lock_guard lock(mutex_);
    change(status_);
    copy = status_;
  }
  emit_record(app, "bridge:host", copy);
}

void BridgeStatusCell::begin_verification(const shim::AppHandle& app, std::string text,
                                          std::optional<std::string> check_code) {
  // Capturing by reference and moving from the parameters works because update runs the lambda
  // before it returns and never stores it.
  update(app, [&](BridgeHostStatus& s) {
    s.state = "verifying";
    s.verification = std::move(text);
    s.checkCode = std::move(check_code);
  });
}

void BridgeStatusCell::confirm_check(const shim::AppHandle& app, bool read_only) {
  update(app, [&](BridgeHostStatus& s) {
    s.checkCode.reset();
    s.readOnly = read_only;
  });
}

void BridgeStatusCell::accept(const shim::AppHandle& app, bool read_only, bool check_pending) {
  update(app, [&](BridgeHostStatus& s) {
    s.state = "active";
    s.readOnly = read_only;
    // With a check pending, the code set by begin_verification stays until confirm_check clears
    // it.
    if (!check_pending) s.checkCode.reset();
    s.lastActivity = now_millis();
  });
}

void BridgeStatusCell::record_activity(const shim::AppHandle& app, std::int64_t at_ms) {
  update(app, [&](BridgeHostStatus& s) { s.lastActivity = at_ms; });
}

void BridgeStatusCell::end(const shim::AppHandle& app, std::string reason) {
  update(app, [&](BridgeHostStatus& s) {
    // Only the state and the reason change; the other members keep their last values, and a later
    // call replaces the reason.
    s.state = "ended";
    s.endReason = std::move(reason);
  });
}

void BridgeStatusCell::end_after_crash(const shim::AppHandle& app) { end(app, "crashed"); }

BridgeHostStatus BridgeStatusCell::snapshot() const {
  std::lock_guard lock(mutex_);
  return status_;
}

}  // namespace kelv::core::records
