// Payloads of the events the core emits to the user interface, the web
// bridge's host status with its shared cell, and the newsletter job record.
// A payload lists its members in the record's declaration order (the order
// each event's receivers are told), and the receiver reads them by name.
// Every member is always written (absent texts as null) unless stated
// otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/records/codec.h"
#include "shim/app_handle.h"

namespace kelv::core::records {

struct InboxChangedPayload {
  std::string accountId;
};
template <>
struct RecordInfo<InboxChangedPayload> {
  static constexpr std::string_view name = "InboxChangedPayload";
  static constexpr auto fields = std::tuple{field("accountId", &InboxChangedPayload::accountId)};
};

// `side` names the server that refused ("incoming" or "smtp").
struct AuthFailedPayload {
  std::string accountId;
  std::string email;
  std::string side;
};
template <>
struct RecordInfo<AuthFailedPayload> {
  static constexpr std::string_view name = "AuthFailedPayload";
  static constexpr auto fields =
      std::tuple{field("accountId", &AuthFailedPayload::accountId), field("email", &AuthFailedPayload::email),
                 field("side", &AuthFailedPayload::side)};
};

// The server `side` ("incoming" or "smtp") that had refused the account's
// credentials accepted them; `refused` says whether the other one still
// refuses them.
struct AuthAcceptedPayload {
  std::string accountId;
  std::string email;
  std::string side;
  bool refused = false;
};
template <>
struct RecordInfo<AuthAcceptedPayload> {
  static constexpr std::string_view name = "AuthAcceptedPayload";
  static constexpr auto fields =
      std::tuple{field("accountId", &AuthAcceptedPayload::accountId), field("email", &AuthAcceptedPayload::email),
                 field("side", &AuthAcceptedPayload::side), field("refused", &AuthAcceptedPayload::refused)};
};

struct ReachabilityPayload {
  std::string accountId;
  std::string email;
  bool reachable = false;
};
template <>
struct RecordInfo<ReachabilityPayload> {
  static constexpr std::string_view name = "ReachabilityPayload";
  static constexpr auto fields = std::tuple{field("accountId", &ReachabilityPayload::accountId),
                                            field("email", &ReachabilityPayload::email),
                                            field("reachable", &ReachabilityPayload::reachable)};
};

struct ServerRefusedPayload {
  std::string accountId;
  std::string email;
  bool certificate = false;
  std::string message;
};
template <>
struct RecordInfo<ServerRefusedPayload> {
  static constexpr std::string_view name = "ServerRefusedPayload";
  static constexpr auto fields =
      std::tuple{field("accountId", &ServerRefusedPayload::accountId), field("email", &ServerRefusedPayload::email),
                 field("certificate", &ServerRefusedPayload::certificate),
                 field("message", &ServerRefusedPayload::message)};
};

struct DownloadProgress {
  std::string accountId;
  // "previews", "bodies", "done", "cancelled" or "error".
  std::string phase;
  std::string folder;
  std::uint64_t folderIndex = 0;
  std::uint64_t folderCount = 0;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::optional<std::string> error;
};
template <>
struct RecordInfo<DownloadProgress> {
  using R = DownloadProgress;
  static constexpr std::string_view name = "DownloadProgress";
  static constexpr auto fields = std::tuple{
      field("accountId", &R::accountId), field("phase", &R::phase), field("folder", &R::folder),
      field("folderIndex", &R::folderIndex), field("folderCount", &R::folderCount), field("done", &R::done),
      field("total", &R::total), field("error", &R::error, Read::Optional)};
};
// The one final event of a download: empty folder, zero counts, and the
// failure text only in phase "error".
DownloadProgress download_final(std::string accountId, std::string phase, std::optional<std::string> error);

struct ListCommandEvent {
  std::string listName;
  // "subscribe" or "unsubscribe".
  std::string action;
  std::string email;
  std::string result;
};
template <>
struct RecordInfo<ListCommandEvent> {
  static constexpr std::string_view name = "ListCommandEvent";
  static constexpr auto fields =
      std::tuple{field("listName", &ListCommandEvent::listName), field("action", &ListCommandEvent::action),
                 field("email", &ListCommandEvent::email), field("result", &ListCommandEvent::result)};
};
// The sender address as the event carries it: only A to Z lowered.
std::string list_command_email(std::string_view sender);
// "error: <failure>" when the request failed, else the answer's `result`
// text when it has one, else "ok".
std::string list_command_result(const std::optional<std::string>& failure, const Json& answer);

struct ListBounceEvent {
  std::string listName;
  std::string email;
};
template <>
struct RecordInfo<ListBounceEvent> {
  static constexpr std::string_view name = "ListBounceEvent";
  static constexpr auto fields =
      std::tuple{field("listName", &ListBounceEvent::listName), field("email", &ListBounceEvent::email)};
};

// Why live mode on a folder stopped by itself: it reached its maximum
// duration, the server refused the account's credentials, or the folder was
// deleted on the server.
enum class LiveEndReason : std::uint8_t { Max, Auth, Gone };
template <>
struct EnumInfo<LiveEndReason> {
  static constexpr std::string_view name = "LiveEndReason";
  static constexpr std::array<std::string_view, 3> names{"max", "auth", "gone"};
};

struct LiveEndedEvent {
  std::string accountId;
  std::string folder;
  LiveEndReason reason = LiveEndReason::Max;
};
template <>
struct RecordInfo<LiveEndedEvent> {
  static constexpr std::string_view name = "LiveEndedEvent";
  static constexpr auto fields = std::tuple{field("accountId", &LiveEndedEvent::accountId),
                                            field("folder", &LiveEndedEvent::folder),
                                            field("reason", &LiveEndedEvent::reason)};
};

struct FolderChangedEvent {
  std::string accountId;
  std::string folder;
};
template <>
struct RecordInfo<FolderChangedEvent> {
  static constexpr std::string_view name = "FolderChangedEvent";
  static constexpr auto fields =
      std::tuple{field("accountId", &FolderChangedEvent::accountId), field("folder", &FolderChangedEvent::folder)};
};

// Each written as its value tree (members in name order) and emitted under
// its event's name: "lists:mail_command", "lists:bounce", "mail:live_ended"
// and "mail:folder_changed".
void emit_list_mail_command(const shim::AppHandle& app, const ListCommandEvent& event);
void emit_list_bounce(const shim::AppHandle& app, const ListBounceEvent& event);
void emit_live_ended(const shim::AppHandle& app, const LiveEndedEvent& event);
void emit_folder_changed(const shim::AppHandle& app, const FolderChangedEvent& event);

struct NewsletterJob {
  std::string id;
  std::string accountId;
  std::string listId;
  std::string listName;
  std::string subject;
  // Held by the job, never part of its JSON form.
  std::string body_text;
  // "running", "paused", "done" or "cancelled".
  std::string status;
  std::int64_t total = 0;
  std::int64_t sent = 0;
  std::int64_t failed = 0;
  std::optional<std::string> error;
  std::int64_t createdAt = 0;
  std::int64_t updatedAt = 0;
};
template <>
struct RecordInfo<NewsletterJob> {
  using R = NewsletterJob;
  static constexpr std::string_view name = "NewsletterJob";
  static constexpr auto fields = std::tuple{
      field("id", &R::id), field("accountId", &R::accountId), field("listId", &R::listId),
      field("listName", &R::listName), field("subject", &R::subject), field("status", &R::status),
      field("total", &R::total), field("sent", &R::sent), field("failed", &R::failed),
      field("error", &R::error, Read::Optional), field("createdAt", &R::createdAt), field("updatedAt", &R::updatedAt)};
};
Json newsletter_job_to_json(const NewsletterJob& job);
// The mailings a page lists: one JSON array, one job object per job, in the
// order given.
Json newsletter_jobs_to_json(const std::vector<NewsletterJob>& jobs);
void emit_newsletter_progress(const shim::AppHandle& app, const NewsletterJob& job);

// A record as an event's payload: its members in declaration order.
template <class T>
shim::EventPayload event_payload(const T& payload) {
  return shim::EventPayload::parse(write_json(payload));
}

// Emits `name` with the record as payload, members in declaration order.
template <class T>
void emit_record(const shim::AppHandle& app, std::string_view name, const T& payload) {
  (void)app.emit(name, event_payload(payload));
}

struct BridgeHostStatus {
  // "waiting_web", "verifying", "active" or "ended".
  std::string state = "waiting_web";
  std::optional<std::string> verification;
  bool readOnly = false;
  // Milliseconds since 1970-01-01 UTC.
  std::int64_t startedAt = 0;
  std::int64_t lastActivity = 0;
  std::optional<std::string> endReason;
  // The long code the user must confirm before a session that was found
  // through a short code may change anything; null once confirmed, once the
  // session was accepted read-only (nothing is held back then), and for
  // sessions whose browser was known in advance.
  std::optional<std::string> checkCode;
  bool operator==(const BridgeHostStatus&) const = default;
};
template <>
struct RecordInfo<BridgeHostStatus> {
  using R = BridgeHostStatus;
  static constexpr std::string_view name = "BridgeHostStatus";
  static constexpr auto fields = std::tuple{
      field("state", &R::state), field("verification", &R::verification, Read::Optional),
      field("readOnly", &R::readOnly), field("startedAt", &R::startedAt), field("lastActivity", &R::lastActivity),
      field("endReason", &R::endReason, Read::Optional), field("checkCode", &R::checkCode, Read::Optional)};
};

// The system clock in whole milliseconds since 1970 (0 before 1970).
std::int64_t now_millis();

// The status of one web session, shared by the bridge channel and the user
// interface. Each update changes the record under the lock, copies it, and
// emits "bridge:host" with the copy after the lock is released.
class BridgeStatusCell {
 public:
  static std::shared_ptr<BridgeStatusCell> create();

  void begin_verification(const shim::AppHandle& app, std::string text,
                          std::optional<std::string> check_code = std::nullopt);
  // The user confirmed the long code: the session gets the rights chosen at
  // acceptance.
  void confirm_check(const shim::AppHandle& app, bool read_only);
  // `check_pending`: writing waits for the long code, which stays shown.
  void accept(const shim::AppHandle& app, bool read_only, bool check_pending = false);
  void record_activity(const shim::AppHandle& app, std::int64_t at_ms);
  void end(const shim::AppHandle& app, std::string reason);
  void end_after_crash(const shim::AppHandle& app);

  BridgeHostStatus snapshot() const;
  Json status_value() const { return to_json_value(snapshot()); }

 private:
  template <class F>
  void update(const shim::AppHandle& app, F&& change);
  mutable std::mutex mutex_;
  BridgeHostStatus status_;
};

}  // namespace kelv::core::records
