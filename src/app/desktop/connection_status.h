// Which accounts' servers cannot be used right now, from the watchers'
// events ("mail:reachability", "mail:server_refused", "mail:auth_failed"):
// the server-problem lines of the banner stack and each address row's
// connection code.
// Accounts whose credentials were refused are left to the sign-in banner.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "shim/event_sink.h"

namespace kelv::app::shell {
class MainWindow;
}
namespace kelv::app::ui {
class Accounts;
}

namespace kelv::app::desktop {

struct ConnectionStatus {
  std::set<std::string, std::less<>> unreachable;
  // Account id to (certificate refusal, the server's message).
  std::map<std::string, std::pair<bool, std::string>, std::less<>> refusals;
};

// What the rows need of one account, in the accounts' order.
struct AccountLine {
  std::string id;
  std::string label;
  bool password_sign_in = true;
  bool credentials_refused = false;
};

struct ProblemLine {
  std::string account_label;
  std::string detail;
  int kind = 0;  // 0 unreachable, 1 certificate, 2 other refusal
  int account_index = 0;
  bool can_sign_in = false;
  bool operator==(const ProblemLine&) const = default;
};

// Apply one event's payload; malformed fields fall back to their defaults
// (a refusal without an account id changes nothing).
void on_reachability_event(ConnectionStatus& status, const shim::EventPayload& payload);
void on_server_refused_event(ConnectionStatus& status, const shim::EventPayload& payload);
// A repaired sign-in: the account's refusal is over (an unreachable mark
// stays until the server is reached).
void forget_account_status(ConnectionStatus& status, const std::string& account_id);

std::vector<ProblemLine> problem_lines(const ConnectionStatus& status, const std::vector<AccountLine>& accounts);
// 0 no problem, 1 refused, 2 unreachable. Refused credentials play no
// part: the address row shows them with its own badge.
int connection_code(const ConnectionStatus& status, const std::string& account_id);

// Puts `status` on the `Accounts` global: its server problems, and the
// connection code of every address row whose code changed (the other rows
// are not written again).
void rebuild_status_rows(ui::Accounts& accounts, const ConnectionStatus& status);

// Forgets an account's refusal on the main window and rebuilds its rows.
using ForgetAccountStatus = std::function<void(const std::string& account_id)>;

// Follows the two events on the main window: the `Accounts` global's
// server problems and the address rows' codes (only changed rows written).
// The returned call is for a sign-in repair that succeeded.
ForgetAccountStatus install_connection_banners(shell::MainWindow& window);

}  // namespace kelv::app::desktop
