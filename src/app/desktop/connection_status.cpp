// The core's headers use names that Qt defines as macros: they go first.
#include "shim/log.h"
#include "app/desktop/connection_status.h"

#include <functional>
#include <memory>

#include <QPointer>

#include "app/shell/event_dispatcher.h"
#include "app/shell/main_window.h"
#include "app/ui/globals_record.h"
#include "app/ui/row_model.h"

namespace kelv::app::desktop {
namespace {

// A payload that is no object, a missing field and a value of another type all read as empty text,
// so a malformed event does not throw here.
std::string text_field(const shim::EventPayload& p, const char* name) {
  if (!p.is_object() || !p.contains(name) || !p[name].is_string()) return {};
  return p[name].get<std::string>();
}

bool bool_field(const shim::EventPayload& p, const char* name, bool fallback) {
  if (!p.is_object() || !p.contains(name) || !p[name].is_boolean()) return fallback;
  return p[name].get<bool>();
}

}  // namespace

// Either answer ends an earlier refusal. A payload without a boolean "reachable" counts as
// reachable, so an event that only names its account clears both marks.
void on_reachability_event(ConnectionStatus& status, const shim::EventPayload& payload) {
  const std::string id = text_field(payload, "accountId");
  const bool reachable = bool_field(payload, "reachable", true);
  if (auto it = status.refusals.find(id); it != status.refusals.end()) status.refusals.erase(it);
  if (reachable) {
    if (auto it = status.unreachable.find(id); it != status.unreachable.end()) status.unreachable.erase(it);
  } else {
    status.unreachable.insert(id);
  }
}

// An unreachable mark is left in place: the refusal hides it, because readers look among the
// refusals first. A later refusal of the same account replaces the earlier one.
void on_server_refused_event(ConnectionStatus& status, const shim::EventPayload& payload) {
  const std::string id = text_field(payload, "accountId");
  if (id.empty()) return;
  status.refusals[id] = {bool_field(payload, "certificate", false), text_field(payload, "message")};
}

// Drops the refusal alone; an unreachable mark stays until an event reports the account reachable.
void forget_account_status(ConnectionStatus& status, const std::string& account_id) {
  if (auto it = status.refusals.find(account_id); it != status.refusals.end()) status.refusals.erase(it);
}

// Gives at most one line per account, in account order. The index counts skipped accounts too:
// with three accounts, the first with refused credentials and the third unreachable, the only line
// has index 2 and kind 0.
std::vector<ProblemLine> problem_lines(const ConnectionStatus& status, const std::vector<AccountLine>& accounts) {
  std::vector<ProblemLine> out;
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    const auto& a = accounts[i];
    if (a.credentials_refused) continue;
    if (auto it = status.refusals.find(a.id); it != status.refusals.end()) {
      const auto& [certificate, message] = it->second;
      // Kind 1 is a certificate refusal, 2 any other refusal. Signing in is offered only for a
      // certificate refusal on an account that uses a password.
      out.push_back({a.label, message, certificate ? 1 : 2, static_cast<int>(i), certificate && a.password_sign_in});
    } else if (status.unreachable.contains(a.id)) {
      out.push_back({a.label, {}, 0, static_cast<int>(i), false});
    }
  }
  return out;
}

// These codes differ from the kinds of the problem lines: unreachable is 2 here and 0 there.
int connection_code(const ConnectionStatus& status, const std::string& account_id) {
  if (status.refusals.contains(account_id)) return 1;
  if (status.unreachable.contains(account_id)) return 2;
  return 0;
}

void rebuild_status_rows(ui::Accounts& accounts, const ConnectionStatus& status) {
  auto* rows = dynamic_cast<ui::RowModel<ui::AccountRow>*>(accounts.get_accounts());
  std::vector<AccountLine> lines;
  if (rows) {
    for (const auto& r : rows->rows()) {
      const QString label = r.label.isEmpty() ? r.email : r.label;
      // IMAP and POP3 accounts both sign in with a password.
      const bool password = r.sign_in_kind == 0 || r.sign_in_kind == 3;
      // No row is skipped, so a problem's account index is also its row in the model.
      lines.push_back({r.id.toStdString(), label.toStdString(), password, r.sign_in_refused});
    }
  }
  std::vector<ui::ServerProblem> problems;
  for (const auto& p : problem_lines(status, lines)) {
    ui::ServerProblem row;
    row.account_label = QString::fromStdString(p.account_label);
    row.detail = QString::fromStdString(p.detail);
    row.kind = p.kind;
    row.account_index = p.account_index;
    row.can_sign_in = p.can_sign_in;
    problems.push_back(row);
  }
  // Set even when empty, which takes away the problems that are over.
  if (auto* model = dynamic_cast<ui::RowModel<ui::ServerProblem>*>(accounts.get_server_problems())) {
    model->set_rows(std::move(problems));
  }
  if (!rows) return;
  for (int i = 0; i < rows->count(); ++i) {
    auto row = rows->rows()[static_cast<std::size_t>(i)];
    const int code = connection_code(status, row.id.toStdString());
    // Unchanged rows are not written, which spares the views a needless change signal.
    if (row.status == code) continue;
    row.status = code;
    rows->set_row(i, row);
  }
}

ForgetAccountStatus install_connection_banners(shell::MainWindow& window) {
  auto status = std::make_shared<ConnectionStatus>();
  auto& accounts = window.globals().accounts();
  accounts.set_server_problems(new ui::RowModel<ui::ServerProblem>(&accounts));
  // The account rows are also written by the sidebar, which refreshes them
  // in place from the stored accounts (a folder list that arrives, a new
  // unread count): such rows come without their connection mark, so it is
  // put back whenever the rows change, not only when an event arrives.
  struct Followed {
    // Becomes null when the model is destroyed, so a new model at the same address is still
    // recognised as new.
    QPointer<QAbstractItemModel> rows;
    bool busy = false;
  };
  auto followed = std::make_shared<Followed>();
  auto rebuild = std::make_shared<std::function<void()>>();
  *rebuild = [&accounts, status, followed, self = std::weak_ptr<std::function<void()>>(rebuild)] {
    // Marking a row changes the rows again: that change has nothing to add.
    if (followed->busy) return;
    followed->busy = true;
    // Clears the flag on every way out, an exception included; left set, it would block all later
    // rebuilds.
    struct Done {
      Followed& f;
      ~Done() { f.busy = false; }
    } done{*followed};
    auto* rows = dynamic_cast<ui::RowModel<ui::AccountRow>*>(accounts.get_accounts());
    // Connects once per model; without this test each rebuild would add another pair of
    // connections.
    if (rows && followed->rows != rows) {
      followed->rows = rows;
      // Holds the function weakly, since a strong pointer stored inside the function itself would
      // keep it alive forever.
      const auto again = [self] {
        if (auto r = self.lock()) (*r)();
      };
      QObject::connect(rows, &QAbstractItemModel::dataChanged, &accounts, again);
      QObject::connect(rows, &QAbstractItemModel::modelReset, &accounts, again);
    }
    rebuild_status_rows(accounts, *status);
  };
  // Covers a replaced row model, whose signals are not followed yet. Nothing is rebuilt at
  // install: the first change or event does it.
  QObject::connect(&accounts, &ui::Accounts::accountsChanged, &accounts, [rebuild] { (*rebuild)(); });
  shell::add_event_handler("mail:reachability", [status, rebuild](const shim::EventPayload& payload) {
    on_reachability_event(*status, payload);
    (*rebuild)();
  });
  shell::add_event_handler("mail:server_refused", [status, rebuild](const shim::EventPayload& payload) {
    on_server_refused_event(*status, payload);
    (*rebuild)();
  });
  // A server that refused the credentials answered: the account is no longer
  // unreachable, and its sign-in is the sign-in banner's business.
  shell::add_event_handler("mail:auth_failed", [status, rebuild](const shim::EventPayload& payload) {
    on_reachability_event(*status, payload);
    (*rebuild)();
  });
  // The caller may keep this function longer than the accounts object, which the rebuild uses by
  // reference, hence the check before calling it.
  return [status, rebuild, alive = QPointer<ui::Accounts>(&accounts)](const std::string& account_id) {
    forget_account_status(*status, account_id);
    if (alive) (*rebuild)();
  };
}

}  // namespace kelv::app::desktop
