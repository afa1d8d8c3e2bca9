#include "core/sync/account_status.h"

#include "core/net/account_pins.h"
#include "core/records/events.h"
#include "core/state/app_state.h"

namespace kelv::core::sync {

namespace {

void reachability(const shim::AppHandle& handle, const records::Account& account, bool reachable) {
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
      if (auto* app = handle.state_lookup<state::AppState>()) app->mark_credentials_refused(account.id, outgoing);
      records::emit_record(handle, "mail:auth_failed",
                           records::AuthFailedPayload{account.id, account.email, side_name(outgoing)});
      return;
    case AccountStatus::Unreachable: reachability(handle, account, false); return;
    case AccountStatus::Reachable: reachability(handle, account, true); return;
  }
}

void report_credentials_accepted(const shim::AppHandle& handle, const records::Account& account, bool outgoing) {
  auto* app = handle.state_lookup<state::AppState>();
  if (!app || !app->credentials_accepted(account.id, outgoing)) return;
  records::emit_record(handle, "mail:auth_accepted",
                       records::AuthAcceptedPayload{account.id, account.email, side_name(outgoing),
                                                    app->credentials_refused(account.id)});
}

}  // namespace kelv::core::sync
