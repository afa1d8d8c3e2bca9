/*
 * Turns the outcome of an account's connection into user interface events, while one process-wide
 * set remembers which accounts were last reported unreachable. A status report updates that set
 * before it emits anything. An answer noticed elsewhere looks in the set first, so an account that
 * is not there costs one lookup and no database read. Refused credentials are tracked apart, in
 * the application state, by account and server side.
 */
#include "core/sync/account_status.h"

#include <mutex>
#include <set>
#include <string>

#include "core/net/account_pins.h"
#include "core/records/events.h"
#include "core/state/app_state.h"
#include "core/state/watcher_registry.h"
#include "core/storage/db/accounts.h"

namespace kelv::core::sync {

namespace {

// The accounts last reported unreachable, until their server is reported
// back (or refusing, which is an answer too).
struct Unanswered {
  std::mutex mutex;
  // The transparent comparator lets a string_view be looked up without building a std::string.
  std::set<std::string, std::less<>> ids;
};

Unanswered& unanswered() {
  static Unanswered u;
  return u;
}

void mark_unanswered(const std::string& account_id, bool unanswered_now) {
  auto& u = unanswered();
  std::lock_guard lock(u.mutex);
  if (unanswered_now) u.ids.insert(account_id);
  else if (auto it = u.ids.find(account_id); it != u.ids.end()) u.ids.erase(it);
}

// The mark is changed and its lock released before the event goes out, so the mutex is not held
// during emission.
void reachability(const shim::AppHandle& handle, const records::Account& account, bool reachable) {
  mark_unanswered(account.id, !reachable);
  records::emit_record(handle, "mail:reachability", records::ReachabilityPayload{account.id, account.email, reachable});
}

std::string side_name(bool outgoing) { return outgoing ? "smtp" : "incoming"; }

}  // namespace

void report_account_status(const shim::AppHandle& handle, const records::Account& account, AccountStatus status,
                           std::string_view message, const std::optional<net::RefusedCertificate>& certificate,
                           bool outgoing) {
  switch (status) {
    case AccountStatus::Refused:
    case AccountStatus::RefusedCertificate: {
      reachability(handle, account, true);
      // The certificate's facts, when there are any, follow the four
      // members every refusal carries.
      auto payload = records::event_payload(records::ServerRefusedPayload{
          account.id, account.email, status == AccountStatus::RefusedCertificate, std::string(message)});
      // Both conditions count: a certificate passed with a plain refusal is ignored, and a
      // certificate refusal without its facts is sent with the four members alone.
      if (status == AccountStatus::RefusedCertificate && certificate) {
        payload["fingerprint"] = certificate->fingerprint;
        payload["side"] = outgoing ? "smtp" : "incoming";
        payload["pinned"] =
            (outgoing ? net::account_pin_smtp(account.id) : net::account_pin_incoming(account.id)).value_or("");
      }
      (void)handle.emit("mail:server_refused", payload);
      return;
    }
    case AccountStatus::RefusedCredentials:
      // The server answered, if only to refuse.
      mark_unanswered(account.id, false);
      // Marked before the event, so that a listener reading the state finds the side already
      // refused. Without an application state the event still goes out.
      if (auto* app = handle.state_lookup<state::AppState>()) app->mark_credentials_refused(account.id, outgoing);
      records::emit_record(handle, "mail:auth_failed",
                           records::AuthFailedPayload{account.id, account.email, side_name(outgoing)});
      return;
    case AccountStatus::Unreachable: reachability(handle, account, false); return;
    case AccountStatus::Reachable: reachability(handle, account, true); return;
  }
}

void report_account_answered(const shim::AppHandle& handle, std::string_view account_id) {
  {
    // The lock must end with this block: reachability() takes the same non-recursive mutex further
    // down.
    auto& u = unanswered();
    std::lock_guard lock(u.mutex);
    if (!u.ids.contains(account_id)) return;
  }
  auto db = state::database_of(handle);
  if (!db) return;
  // When the account cannot be read, its mark stays, so the next answer tries again.
  auto account = storage::account_get(*db, account_id);
  if (!account) return;
  reachability(handle, *account, true);
  (void)state::wake_watchers();
}

void report_credentials_accepted(const shim::AppHandle& handle, const records::Account& account, bool outgoing) {
  auto* app = handle.state_lookup<state::AppState>();
  // Clearing comes first because the payload reads the state afterwards: with both sides refused
  // and the outgoing one accepted, the event names "smtp" and tells that a refusal remains.
  if (!app || !app->credentials_accepted(account.id, outgoing)) return;
  records::emit_record(handle, "mail:auth_accepted",
                       records::AuthAcceptedPayload{account.id, account.email, side_name(outgoing),
                                                    app->credentials_refused(account.id)});
}

}  // namespace kelv::core::sync
