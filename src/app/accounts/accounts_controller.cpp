/*
 * Turns what the user does on the accounts page into core tasks and writes their outcomes back to
 * the page's properties: server tests, renames, colours, POP3 options, removal, sign-in repair and
 * the setup's browser sign-in. A typical handler checks the row and a busy flag, blanks the old
 * status line, starts the task and finishes in a callback posted to the UI. Repairs and browser
 * sign-ins also take a number from one shared counter; a result whose number is no longer current
 * is dropped, so leaving a view or starting again outdates whatever still runs. The host is told
 * of stored changes through optional hooks.
 */
#include "app/accounts/accounts_controller.h"

#include "app/accounts_setup/setup_controller.h"
#include "app/runtime/ui_post.h"
#include "app/sidebar/navigation_state.h"
#include "app/texts/catalogue.h"
#include "app/texts/failure_cause.h"
#include "app/ui/globals.h"
#include "app/ui/qt_text.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "core/lang/ui_lang.h"
#include "shim/log.h"

namespace kelv::app::accounts {

namespace {

// Kinds of the outcome lines of the accounts page.
constexpr int kNameSaved = 1;
constexpr int kFailed = 2;
constexpr int kRemoved = 3;
// The message of this kind is the address that could not be removed, and the cause goes in the
// detail.
constexpr int kRemovalFailed = 4;
constexpr int kMessage = 5;
// The sign-in repair's report of both servers: the incoming side's cause in
// the message, the outgoing side's in the detail, empty for a side that
// signed in.
constexpr int kServersChecked = 9;
constexpr int kServersSaved = 6;
constexpr int kRefused = 7;
// The message of this kind is a field code such as "imap-port" and not a sentence, so the page has
// to turn it into words itself.
constexpr int kInvalidField = 8;

// The provider of the stored account `id` when it is exactly one of the
// two that sign in through the browser; empty otherwise (no such account,
// no provider, or another one).
std::string stored_provider_of(const std::string& id) {
  // Read from the shared navigation state and not from the page's rows. The search ends at the
  // first account with this id, so a known account with another provider gives the same empty text
  // as an unknown id.
  return sidebar::navigation_state().with([&](const sidebar::NavigationState& s) {
    for (const auto& a : s.accounts) {
      if (a.id != id) continue;
      if (a.provider && (*a.provider == "google" || *a.provider == "microsoft")) return *a.provider;
      break;
    }
    return std::string();
  });
}

// One unencrypted side is enough: incoming on SSL/TLS with outgoing on None still gives true,
// since the password would travel in clear to the outgoing server.
bool clear_text(const cmd::ServerSettings& s) {
  return s.imapSecurity == core::records::Security::None || s.smtpSecurity == core::records::Security::None;
}

std::string clear_text_warning() {
  namespace t = kelv::app::texts;
  return std::string(t::text(t::TextKey::AccountSetupTexts_clear_text_warning, t::language_of(core::lang::ui_lang())));
}

// The servers' own words of a refused test, with the fingerprint of a
// certificate that did not verify.
std::string refusal_detail(const accounts_setup::TestFailure& f) {
  // The detail is preferred and the short text is the fallback. Each certificate that came with
  // the failure then adds a line of its own, so a refusal with both certificates and a one-line
  // detail gives three lines, IMAP before SMTP.
  std::string out = f.detail.empty() ? f.text : f.detail;
  auto add = [&](const char* side, const std::optional<std::string>& fp) {
    if (!fp) return;
    namespace t = kelv::app::texts;
    out += "\n";
    out += t::format(t::TextKey::AccountSetupTexts_fingerprint, t::language_of(core::lang::ui_lang()), side, *fp);
  };
  add("IMAP", f.incoming_certificate);
  add("SMTP", f.smtp_certificate);
  return out;
}

}  // namespace

// Only stores its parts. The page's callbacks are connected in install, because they need a weak
// pointer and that exists only once a shared_ptr owns the object.
AccountsController::AccountsController(ui::Accounts& accounts, AccountsCore core, AccountsHooks hooks,
                                       std::weak_ptr<accounts_setup::SetupController> setup)
    : accounts_(accounts), core_(std::move(core)), hooks_(std::move(hooks)), setup_(std::move(setup)) {}

std::shared_ptr<AccountsController> AccountsController::install(ui::Accounts& accounts, AccountsCore core,
                                                                AccountsHooks hooks,
                                                                std::weak_ptr<accounts_setup::SetupController> setup) {
  std::shared_ptr<AccountsController> self(
      new AccountsController(accounts, std::move(core), std::move(hooks), std::move(setup)));
  // Every callback below holds this weak pointer, so the page does not keep the controller alive.
  // The caller has to keep the returned shared_ptr: once the last one is gone, the callbacks still
  // exist but do nothing.
  std::weak_ptr<AccountsController> weak = self;
  auto with = [weak](auto fn) {
    return [weak, fn](auto&&... args) {
      if (auto c = weak.lock()) fn(*c, std::forward<decltype(args)>(args)...);
    };
  };
  accounts.on_test_and_save_servers(with([](AccountsController& c, const QString& id, const QString& ih,
                                            const QString& ip, int is, const QString& oh, const QString& op, int os,
                                            bool allow) {
    // The braces fill ServersForm by position: host, port and security of the incoming side, then
    // the same three of the outgoing side. Swapping two of the texts would still compile and send
    // the wrong values.
    c.test_and_save_servers(id, ServersForm{u(ih), u(ip), is, u(oh), u(op), os}, allow);
  }));
  accounts.on_save_display_name(
      with([](AccountsController& c, const QString& id, const QString& name) { c.save_display_name(id, name); }));
  accounts.on_change_address_color(
      with([](AccountsController& c, const QString& id, const QString& colour) { c.change_address_color(id, colour); }));
  accounts.on_save_pop3_options(with([](AccountsController& c, const QString& id, bool leave, int days) {
    c.save_pop3_options(id, leave, days);
  }));
  accounts.on_remove_address(with([](AccountsController& c, const QString& id) { c.remove_address(id); }));
  accounts.on_add_address(with([](AccountsController& c) { c.add_address(); }));
  accounts.on_reauth_opened(with([](AccountsController& c, const QString& id) { c.open_repair(id); }));
  accounts.on_certificate_review_opened(
      with([](AccountsController& c, const QString& id) { c.open_certificate_review(id); }));
  accounts.on_accept_certificate_change(
      with([](AccountsController& c, const QString& id) { c.accept_certificate_change(id); }));
  accounts.on_retry_sign_in(with([](AccountsController& c, const QString& id, const QString& password, bool accept) {
    c.retry_sign_in(id, password, accept);
  }));
  accounts.on_reauth_with_provider(with([](AccountsController& c, const QString& id) { c.start_provider_reauth(id); }));
  accounts.on_use_app_password(with([](AccountsController& c, const QString& id) { c.use_app_password(id); }));
  accounts.on_cancel_reauth(with([](AccountsController& c) { c.cancel_reauth(); }));
  accounts.on_start_oauth_sign_in(
      with([](AccountsController& c, const QString& provider) { c.start_provider_sign_in(provider); }));
  // The Google button shows the Google waiting page before the sign-in
  // itself starts.
  accounts.on_setup_cancel_sign_in(with([](AccountsController& c) { c.leave_provider_sign_in(); }));
  // The sign-in view's two other ways out, "Access blocked?" and the app
  // password, give up the sign-in still waiting for its browser first: an
  // answer the browser gives later must not add the account behind them.
  accounts.on_google_access_blocked(with([](AccountsController& c) {
    c.cancel_oauth_sign_in();
    if (auto setup = c.setup_.lock()) setup->google_access_blocked();
  }));
  accounts.on_setup_use_app_password(with([](AccountsController& c) {
    c.cancel_oauth_sign_in();
    if (auto setup = c.setup_.lock()) setup->use_app_password();
  }));
  // The page and the servers form open without the outcome of an earlier
  // visit.
  QObject::connect(&accounts, &ui::Accounts::editor_openChanged, &accounts, with([](AccountsController& c) {
                     // The signal comes on closing as well as on opening. Only an opening clears
                     // the lines.
                     if (!c.accounts_.get_editor_open()) return;
                     c.set_test_result(0);
                     c.set_server_result(0);
                   }));
  // Both status lines start empty with the servers form: the form's, and
  // the editor's that shows again when the form is left.
  QObject::connect(&accounts, &ui::Accounts::servers_openChanged, &accounts, with([](AccountsController& c) {
                     // Closing must leave the lines alone: a successful save writes its outcome
                     // into the editor's line and then closes this form, and clearing here on
                     // close would wipe that outcome before it is seen.
                     if (!c.accounts_.get_servers_open()) return;
                     c.set_server_result(0);
                     c.set_test_result(0);
                   }));
  return self;
}

// Runs a core task away from the page and hands its result to a callback on the UI side. The task
// is detached: it cannot be aborted from here and finishes even if the controller goes away, in
// which case only the callback is skipped. Callbacks that must ignore an outdated result compare
// attempt numbers themselves.
template <class Make, class Done>
void AccountsController::run(Make make, Done done) {
  std::weak_ptr<AccountsController> self = weak_from_this();
  shim::spawn_detached([make = std::move(make), done = std::move(done), self]() mutable -> boost::asio::awaitable<void> {
    auto running = make();
    auto result = co_await std::move(running);
    // The result moves into the posted closure, since the coroutine may be over before the UI gets
    // to it. The callback touches page properties, so it must run there and not in the coroutine.
    runtime::post_to_ui([self, done = std::move(done), result = std::move(result)]() mutable {
      if (auto c = self.lock()) done(*c, std::move(result));
    });
  });
}

// Gives back a copy, so the caller can go on using the row after the model has changed. An empty
// id, an unknown id and a list that is not a model of account rows all give nullopt.
std::optional<ui::AccountRow> AccountsController::row_of(const QString& id) const {
  if (id.isEmpty()) return std::nullopt;
  if (auto* rows = dynamic_cast<ui::RowModel<ui::AccountRow>*>(accounts_.get_accounts())) {
    for (const auto& r : rows->rows())
      if (r.id == id) return r;
  }
  return std::nullopt;
}

// Kind 0 with both texts left out blanks the line, which is how the methods below clear an earlier
// outcome.
void AccountsController::set_test_result(int kind, const QString& message, const QString& detail) {
  ui::AccountStatus s;
  s.kind = kind;
  s.message = message;
  s.detail = detail;
  accounts_.set_account_test_result(s);
}

void AccountsController::set_server_result(int kind, const QString& message, const QString& detail) {
  ui::AccountStatus s;
  s.kind = kind;
  s.message = message;
  s.detail = detail;
  accounts_.set_server_test_result(s);
}

void AccountsController::set_reauth_notice(int kind, const QString& message, const QString& detail) {
  ui::AccountStatus s;
  s.kind = kind;
  s.message = message;
  s.detail = detail;
  accounts_.set_reauth_notice(s);
}

// Asks the host to refresh its accounts. The argument is the account a repair or sign-in has just
// dealt with, or nullopt after a removal, when there is none left to point to.
void AccountsController::changed(const std::optional<std::string>& shown) {
  if (hooks_.accounts_changed) hooks_.accounts_changed(shown);
}

void AccountsController::replaced(const Account& stored) {
  if (hooks_.account_replaced) hooks_.account_replaced(stored);
}

// --- The address editor and its servers form -------------------------------

void AccountsController::test_and_save_servers(const QString& id, const ServersForm& form, bool accept_unverified) {
  if (accounts_.get_server_test_running()) return;
  const auto row = row_of(id);
  if (!row) return;
  // Only sign-in kind 3 is read as POP3; every other kind is checked as IMAP. The protocol comes
  // from the stored row, because the form has no field for it.
  const auto protocol = row->sign_in_kind == 3 ? core::records::IncomingProtocol::Pop3
                                               : core::records::IncomingProtocol::Imap;
  auto servers = read_servers_form(form, protocol);
  if (!servers) {
    set_server_result(kInvalidField, q(servers.error()));
    return;
  }
  // The password would leave in clear: said first, sent only once the
  // user asked again for these very servers.
  if (clear_text(*servers) && warned_clear_servers_ != *servers) {
    warned_clear_servers_ = *servers;
    set_server_result(kMessage, q(clear_text_warning()));
    return;
  }
  // The agreement covers one sending. If these servers are refused and the user tries them again,
  // the warning is shown again first.
  warned_clear_servers_.reset();
  // Raised before the task starts and lowered first thing in its callback, on every outcome. The
  // check at the top of this method relies on it to ignore a second press during a test.
  accounts_.set_server_test_running(true);
  set_server_result(0);
  set_test_result(0);
  auto save = core_.save_servers;
  const std::string account_id = u(id);
  const std::string shown = u(row->email) + " (" + servers->imapHost + ":" + std::to_string(servers->imapPort) + ")";
  run([save, account_id, servers = *servers, accept_unverified]() { return save(account_id, servers, accept_unverified); },
      [shown, email = u(row->email)](AccountsController& c, core::Result<SaveOutcome> outcome) {
        c.accounts_.set_server_test_running(false);
        auto log = kelv::log::get("app");
        if (!outcome) {
          log->warn("serveurs : {}", outcome.error().text());
          // Whatever stopped the save (a change the account does not allow,
          // such as its protocol or a provider account's servers, a password
          // the keyring does not hold, the database) left the stored servers
          // as they were: the form says so as for a refusal by the servers,
          // with the cause: a change refused by the command in its own
          // words, any other failure by its cause.
          const auto& error = outcome.error();
          c.set_server_result(kRefused, q(error.kind == core::ErrorKind::Invalid ? error.text()
                                                                                 : texts::failure_notice_text(error)));
          return;
        }
        // A refusal by the servers arrives inside a successful Result, so both levels must be
        // checked: the error above means the save could not be carried out, while this failure
        // means the servers were tried and said no.
        if (outcome->failure) {
          // The failure names the sides that refused ("IMAP", "SMTP" or both).
          const auto& refused = *outcome->failure;
          // A side is logged as fine when its name is missing from the failure text: a text naming
          // only "SMTP" gives imap_ok=true and smtp_ok=false. Changing how that text names the
          // sides would change this log.
          log->info("serveurs refusés par l'essai ({}) : imap_ok={} smtp_ok={} {}", email,
                    refused.text.find("IMAP") == std::string::npos, refused.text.find("SMTP") == std::string::npos,
                    refused.server_words);
          c.set_server_result(kRefused, q(refusal_detail(*outcome->failure)));
          return;
        }
        log->info("serveurs enregistrés : {}", shown);
        c.set_server_result(kServersSaved);
        c.set_test_result(kServersSaved);
        c.accounts_.set_servers_open(false);
        if (outcome->account) c.replaced(*outcome->account);
      });
}

void AccountsController::save_display_name(const QString& id, const QString& name) {
  // The running flag is shared with the POP3 options and the removal, so a rename does not start
  // while one of those is under way.
  if (accounts_.get_account_test_running() || !row_of(id)) return;
  accounts_.set_account_test_running(true);
  set_test_result(0);
  auto rename_account_task = core_.rename_account_task;
  const std::string account_id = u(id);
  run([rename_account_task, account_id, name = u(name)]() { return rename_account_task(account_id, name); },
      [](AccountsController& c, core::Result<Account> stored) {
        c.accounts_.set_account_test_running(false);
        if (!stored) {
          kelv::log::get("app")->warn("nom de l'adresse : {}", stored.error().text());
          c.set_test_result(kFailed, q(texts::failure_notice_text(stored.error())));
          return;
        }
        const QString shown = q(stored->displayName.value_or(""));
        // The field shows the name as stored (blanks folded).
        c.accounts_.set_edited_display_name(shown);
        c.set_test_result(kNameSaved, shown);
        c.replaced(*stored);
      });
}

void AccountsController::change_address_color(const QString& id, const QString& colour) {
  set_test_result(0);
  const auto checked = checked_colour(u(colour));
  // An unusable colour or an unknown account ends here with the status line already blanked and no
  // message. What goes to the core below is the checked form of the colour, not the text from the
  // page.
  if (!checked || !row_of(id)) return;
  auto set_account_color_task = core_.set_account_color_task;
  const std::string account_id = u(id);
  run([set_account_color_task, account_id, colour = *checked]() {
        return set_account_color_task(account_id, colour);
      },
      [](AccountsController& c, core::Result<Account> stored) {
        if (!stored) {
          kelv::log::get("app")->warn("couleur de l'adresse : {}", stored.error().text());
          c.set_test_result(kFailed, q(texts::failure_notice_text(stored.error())));
          return;
        }
        c.replaced(*stored);
      });
}

void AccountsController::save_pop3_options(const QString& id, bool leave_on_server, int delete_after_days) {
  if (!row_of(id)) return;
  accounts_.set_account_test_running(true);
  set_test_result(0);
  auto set = core_.set_pop3_options_task;
  const std::string account_id = u(id);
  // A delay of 0 or a negative number becomes nullopt here, so the core receives "no deletion" as
  // a missing value and never as a count of zero days.
  const auto days = pop3_delete_after(delete_after_days);
  run([set, account_id, leave_on_server, days]() { return set(account_id, leave_on_server, days); },
      [](AccountsController& c, core::Result<Account> stored) {
        c.accounts_.set_account_test_running(false);
        if (!stored) {
          kelv::log::get("app")->warn("options POP3 : {}", stored.error().text());
          c.set_test_result(kFailed, q(texts::failure_notice_text(stored.error())));
          return;
        }
        c.replaced(*stored);
      });
}

void AccountsController::remove_address(const QString& id) {
  if (accounts_.get_account_test_running()) return;
  const auto row = row_of(id);
  if (!row) return;
  accounts_.set_account_test_running(true);
  set_test_result(0);
  auto remove = core_.remove;
  const std::string account_id = u(id);
  run([remove, account_id]() { return remove(account_id); },
      [account_id, email = row->email](AccountsController& c, core::Result<void> removed) {
        c.accounts_.set_account_test_running(false);
        auto log = kelv::log::get("app");
        if (!removed) {
          log->warn("retrait de l'adresse : {}", removed.error().text());
          c.set_test_result(kRemovalFailed, email, q(texts::failure_notice_text(removed.error())));
          return;
        }
        log->info("compte retiré : {}", account_id);
        // The refused mark is lifted before the host hears of the removal, so no mark stays behind
        // for an id that has gone. The page then lets go of its selected index, and the list is
        // refreshed last.
        if (c.hooks_.mark_refused) c.hooks_.mark_refused(account_id, false);
        if (c.hooks_.account_removed) c.hooks_.account_removed(account_id);
        c.accounts_.set_servers_open(false);
        c.accounts_.set_edited_address_index(-1);
        c.set_test_result(kRemoved, email);
        c.changed(std::nullopt);
      });
}

void AccountsController::add_address() {
  accounts_.set_editor_open(false);
  accounts_.set_edited_address_index(-1);
  accounts_.set_servers_open(false);
  if (hooks_.add_address) hooks_.add_address();
}

// --- The sign-in repair -----------------------------------------------------

void AccountsController::open_repair(const QString& id) {
  // The view is opened by the row's position, so the rows are walked by index here where row_of
  // would only give the row. An id that is not in the list leaves the view as it was.
  if (auto* rows = dynamic_cast<ui::RowModel<ui::AccountRow>*>(accounts_.get_accounts())) {
    for (int i = 0; i < rows->count(); ++i) {
      if (rows->rows()[static_cast<std::size_t>(i)].id != id) continue;
      // The reset must come before the two lines below, because it switches password mode off. The
      // index is set last, so the view opens on a state that is already complete.
      reset_repair();
      accounts_.set_reauth_password_mode(true);
      accounts_.set_reauth_account_index(i);
      return;
    }
  }
}

// Clears what the repair view shows and the certificate on offer, but neither closes the view nor
// outdates a running attempt. Callers set the account index themselves, and cancelling goes
// through cancel_oauth_sign_in.
void AccountsController::reset_repair() {
  // Busy first, then the notice: a view still bound never shows the notice
  // of a finished try beside a running one.
  accounts_.set_reauth_busy(false);
  set_reauth_notice(0);
  accounts_.set_reauth_google_refused(false);
  accounts_.set_reauth_password_shown(false);
  accounts_.set_reauth_certificate_offered(false);
  accounts_.set_reauth_certificate_fingerprint(QString());
  accounts_.set_reauth_certificate_previous(QString());
  accounts_.set_reauth_certificate_review(false);
  accounts_.set_reauth_password_mode(false);
  offered_for_.clear();
  offered_ = {};
}

void AccountsController::cancel_reauth() {
  // This also moves the attempt number on, which covers a password try or a certificate acceptance
  // in progress: those tasks run to their end, but their callbacks find another number and leave
  // the closed view alone.
  cancel_oauth_sign_in();
  // The view closes first, so that it never shows the cleared state.
  accounts_.set_reauth_account_index(-1);
  reset_repair();
}

void AccountsController::use_app_password(const QString& id) {
  if (auto* rows = dynamic_cast<ui::RowModel<ui::AccountRow>*>(accounts_.get_accounts())) {
    for (int i = 0; i < rows->count(); ++i) {
      if (id.isEmpty() || rows->rows()[static_cast<std::size_t>(i)].id != id) continue;
      // A provider sign-in still waiting for its browser is given up.
      cancel_oauth_sign_in();
      // The attempt just given up will not report back, so nobody else would lower the busy flag,
      // and retry_sign_in refuses to start while it is up.
      accounts_.set_reauth_busy(false);
      accounts_.set_reauth_password_mode(true);
      accounts_.set_reauth_google_refused(false);
      set_reauth_notice(0);
      accounts_.set_reauth_account_index(i);
      return;
    }
  }
}

void AccountsController::retry_sign_in(const QString& id, const QString& password, bool accept_certificate) {
  const auto row = row_of(id);
  if (!row || password.isEmpty() || accounts_.get_reauth_busy()) return;
  PasswordRepair repair;
  repair.account_id = u(id);
  repair.password = u(password);
  // Only the certificate this account's last attempt was refused for, as
  // shown to the user; nothing else is accepted.
  if (accept_certificate && offered_for_ == repair.account_id) repair.accepted = offered_;
  // The change to a password is asked for only when the view is in password mode and the row has
  // sign-in kind 1 or 2. For any other kind the repair just tries the new password.
  repair.switch_to_password =
      accounts_.get_reauth_password_mode() && (row->sign_in_kind == 1 || row->sign_in_kind == 2);
  accounts_.set_reauth_busy(true);
  set_reauth_notice(0);
  // The password goes out of sight while it is tried.
  accounts_.set_reauth_password_shown(false);
  accounts_.set_reauth_certificate_offered(false);
  // Taken after the checks, so a refused call does not outdate a running attempt. If this try gets
  // number 5 and the user cancels, the counter moves to 6 and the result carrying 5 is dropped.
  const auto attempt = next_attempt();
  auto repair_password_task = core_.repair_password_task;
  const std::string account_id = repair.account_id;
  auto live = attempt_;
  run([repair_password_task, repair = std::move(repair)]() { return repair_password_task(repair); },
      [account_id, attempt, live](AccountsController& c, core::Result<SaveOutcome> outcome) {
        // A repair closed or restarted since then is not told.
        if (live->load() != attempt) return;
        c.accounts_.set_reauth_busy(false);
        auto log = kelv::log::get("app");
        if (!outcome) {
          log->warn("reconnexion : {}", outcome.error().text());
          c.set_reauth_notice(kMessage, q(texts::failure_notice_text(outcome.error())));
          return;
        }
        if (outcome->failure) {
          const auto& f = *outcome->failure;
          log->warn("reconnexion refusée ({}) : {}", f.text, f.server_words.empty() ? f.detail : f.server_words);
          // Each server with its own outcome: which one refused, and
          // whether it refused the password or could not be reached.
          c.set_reauth_notice(kServersChecked, q(f.incoming_detail), q(f.smtp_detail));
          // Only the incoming server's certificate is offered from a password try, so the outgoing
          // slot stays empty. It is stored together with the account id, which the next retry
          // compares before it passes the certificate on as accepted.
          if (f.incoming_certificate) {
            c.offered_for_ = account_id;
            c.offered_ = {f.incoming_certificate, std::nullopt};
            c.accounts_.set_reauth_certificate_fingerprint(q(*f.incoming_certificate));
            c.accounts_.set_reauth_certificate_offered(true);
          }
          // The incoming server took the password (it is kept): its
          // refusal is over, while the view stays open on the outgoing
          // server's outcome.
          if (outcome->account) {
            if (c.hooks_.mark_refused) c.hooks_.mark_refused(account_id, false);
            c.changed(account_id);
          }
          return;
        }
        log->info("compte reconnecté : {}", account_id);
        // The view's state is cleared and the view closed before the host is told, so the refresh
        // that follows does not meet a repair still open on this account.
        c.reset_repair();
        c.accounts_.set_reauth_account_index(-1);
        if (c.hooks_.mark_refused) c.hooks_.mark_refused(account_id, false);
        c.changed(account_id);
      });
}

// Keeps one refused certificate for each account, the latest one replacing the one before, until
// the review is opened. Without an account or a presented fingerprint there is nothing to review,
// and the event is ignored.
void AccountsController::on_certificate_refused(const std::string& account_id, std::string presented,
                                                std::string pinned, bool outgoing) {
  if (account_id.empty() || presented.empty()) return;
  refused_certificates_[account_id] = {std::move(presented), std::move(pinned), outgoing};
}

void AccountsController::open_certificate_review(const QString& id) {
  const auto found = refused_certificates_.find(u(id));
  // Nothing known of the certificate: the sign-in repair as before, whose
  // attempt shows the certificate it meets.
  if (found == refused_certificates_.end()) {
    open_repair(id);
    return;
  }
  auto* rows = dynamic_cast<ui::RowModel<ui::AccountRow>*>(accounts_.get_accounts());
  if (!rows) return;
  for (int i = 0; i < rows->count(); ++i) {
    if (rows->rows()[static_cast<std::size_t>(i)].id != id) continue;
    reset_repair();
    const auto& [presented, pinned, outgoing] = found->second;
    offered_for_ = found->first;
    // Exactly one of the two slots is filled, and the empty one carries meaning:
    // accept_certificate_change tells the outgoing side from the incoming one by which slot holds
    // the fingerprint.
    offered_ = outgoing ? cmd::CertificatePins{std::nullopt, presented} : cmd::CertificatePins{presented, std::nullopt};
    accounts_.set_reauth_certificate_review(true);
    accounts_.set_reauth_certificate_fingerprint(q(presented));
    accounts_.set_reauth_certificate_previous(q(pinned));
    accounts_.set_reauth_certificate_offered(true);
    accounts_.set_reauth_account_index(i);
    return;
  }
}

void AccountsController::accept_certificate_change(const QString& id) {
  const std::string account_id = u(id);
  // Only the certificate shown in this review, for its account.
  const bool outgoing = !offered_.incoming;
  const auto& shown = outgoing ? offered_.smtp : offered_.incoming;
  if (!accounts_.get_reauth_certificate_review() || accounts_.get_reauth_busy() || offered_for_ != account_id ||
      !shown || !core_.accept_certificate)
    return;
  accounts_.set_reauth_busy(true);
  set_reauth_notice(0);
  const auto attempt = next_attempt();
  auto accept = core_.accept_certificate;
  auto live = attempt_;
  run([accept, account_id, fingerprint = *shown, outgoing]() { return accept(account_id, fingerprint, outgoing); },
      [account_id, attempt, live, outgoing](AccountsController& c, core::Result<SaveOutcome> outcome) {
        if (live->load() != attempt) return;
        c.accounts_.set_reauth_busy(false);
        auto log = kelv::log::get("app");
        if (!outcome) {
          log->warn("certificat non accepté : {}", outcome.error().text());
          c.set_reauth_notice(kMessage, q(texts::failure_notice_text(outcome.error())));
          return;
        }
        if (outcome->failure) {
          const auto& f = *outcome->failure;
          log->warn("certificat non accepté : {}", f.server_words.empty() ? f.detail : f.server_words);
          c.set_reauth_notice(kMessage, q(f.detail.empty() ? f.text : f.detail));
          // The server presents yet another certificate: that one is
          // shown now, and only it can be accepted.
          if (const auto& again = outgoing ? f.smtp_certificate : f.incoming_certificate) {
            c.offered_ = outgoing ? cmd::CertificatePins{std::nullopt, again} : cmd::CertificatePins{again, std::nullopt};
            c.accounts_.set_reauth_certificate_fingerprint(q(*again));
          }
          return;
        }
        // With the entry gone, opening the review for this account again falls back to the
        // ordinary repair until another refusal is reported.
        c.refused_certificates_.erase(account_id);
        c.reset_repair();
        c.accounts_.set_reauth_account_index(-1);
        c.changed(account_id);
      });
}

// fetch_add gives the value before the addition, hence the + 1: a counter at 4 becomes 5 and the
// caller gets 5, the same number a later load returns as long as no newer attempt has begun.
std::uint64_t AccountsController::next_attempt() { return attempt_->fetch_add(1) + 1; }

// Puts the new browser sign-in in the single slot together with its number, and stops the one it
// replaces. The swap is done under the lock and the abort after it, so the mutex is not held while
// the old task is being stopped.
void AccountsController::remember_oauth_task(std::uint64_t attempt, shim::JoinHandle<void> task) {
  shim::JoinHandle<void> previous;
  {
    std::lock_guard lock(slot_mutex_);
    previous = std::move(slot_task_);
    slot_attempt_ = attempt;
    slot_task_ = std::move(task);
  }
  // A sign-in still waiting for its browser stops at its next step.
  previous.abort();
}

void AccountsController::release_pending_sign_in(std::uint64_t attempt) {
  std::lock_guard lock(slot_mutex_);
  // The number guards against a late finisher: if attempt 5 ends after attempt 6 has taken the
  // slot, clearing it would lose the handle needed to cancel 6.
  if (slot_attempt_ == attempt) slot_task_ = {};
}

// Works in two ways, because an abort can come too late: the new number makes a sign-in that has
// already finished count as outdated, and the abort stops one that is still waiting. The number
// moves on even when the slot is empty.
void AccountsController::cancel_oauth_sign_in() {
  shim::JoinHandle<void> task;
  {
    std::lock_guard lock(slot_mutex_);
    task = std::move(slot_task_);
    slot_task_ = {};
  }
  (void)next_attempt();
  task.abort();
}

void AccountsController::start_provider_reauth(const QString& id) {
  // The stored account's own provider: an account whose provider is
  // missing or another one has no browser sign-in to repair.
  const std::string provider = stored_provider_of(u(id));
  if (provider.empty()) return;
  accounts_.set_reauth_busy(true);
  accounts_.set_reauth_google_refused(false);
  accounts_.set_reauth_certificate_offered(false);
  set_reauth_notice(0);
  const auto attempt = next_attempt();
  kelv::log::get("app")->info("oauth : reconnexion {} lancée", provider);
  auto task = shim::spawn([core = core_, provider, account_id = u(id), attempt, live = attempt_,
                           self = weak_from_this()]() mutable {
    // The values are handed over as by-value parameters, which live in the coroutine's own frame.
    // A coroutine that used this lambda's captures directly would depend on the lambda outliving
    // it.
    return oauth_repair_task(std::move(self), std::move(core), std::move(provider), std::move(account_id), attempt,
                             std::move(live));
  });
  remember_oauth_task(attempt, std::move(task));
}

boost::asio::awaitable<void> AccountsController::oauth_repair_task(std::weak_ptr<AccountsController> self,
                                                                   AccountsCore core, std::string provider,
                                                                   std::string account_id, std::uint64_t attempt,
                                                                   std::shared_ptr<std::atomic<std::uint64_t>> live) {
  auto signing = core.provider_sign_in(provider);
  auto signed_in = co_await std::move(signing);
  // After a good sign-in this starts as an empty Account that stands for no real result. It is
  // replaced once the tokens are renewed; if the attempt is outdated it stays empty, but the
  // counter only grows, so the posted part returns before using it.
  core::Result<Account> renewed = signed_in ? core::Result<Account>{} : core::fail(signed_in.error());
  // Checked between the browser's answer and the renewal, so a repair cancelled while the browser
  // was open does not change the stored account.
  if (signed_in && live->load() == attempt) {
    auto renewing = core.renew_provider_tokens(account_id, std::move(*signed_in));
    renewed = co_await std::move(renewing);
  }
  runtime::post_to_ui([self, provider, account_id, attempt, live, renewed = std::move(renewed)]() mutable {
    auto c = self.lock();
    if (!c) return;
    // The slot is released before the number is compared, so that an outdated attempt still gives
    // up its own handle.
    c->release_pending_sign_in(attempt);
    if (live->load() != attempt) return;
    c->complete_oauth_repair(account_id, provider, std::move(renewed));
  });
}

void AccountsController::complete_oauth_repair(const std::string& account_id, const std::string& provider,
                                               core::Result<Account> renewed) {
  accounts_.set_reauth_busy(false);
  if (!renewed) {
    const std::string text = renewed.error().text();
    kelv::log::get("app")->warn("oauth : {}", text);
    const auto kind = classify_sign_in_failure(text, provider);
    // A refusal by Google raises its own flag beside the notice, so the view can react to it
    // specially. Any other kind lowers the flag again.
    accounts_.set_reauth_google_refused(kind == SignInFailureKind::GoogleRefused);
    set_reauth_notice(kMessage, q(sign_in_repair_notice_text(renewed.error(), provider)));
    return;
  }
  reset_repair();
  accounts_.set_reauth_account_index(-1);
  if (hooks_.mark_refused) hooks_.mark_refused(account_id, false);
  changed(account_id);
}

// --- The setup's provider sign-in -------------------------------------------

void AccountsController::start_provider_sign_in(const QString& provider_text) {
  const std::string provider = u(provider_text);
  if (provider != "google" && provider != "microsoft") return;
  const auto attempt = next_attempt();
  // The setup shows its waiting state before the task is started. If the setup controller is gone,
  // the sign-in still runs and its result goes to the host alone.
  if (auto setup = setup_.lock()) setup->begin_browser_sign_in(provider_text);
  kelv::log::get("app")->info("oauth : connexion {} lancée", provider);
  auto core = core_;
  auto live = attempt_;
  std::weak_ptr<AccountsController> self = weak_from_this();
  auto task = shim::spawn([core, provider, attempt, live, self]() -> boost::asio::awaitable<void> {
    auto signing = core.provider_sign_in(provider);
    auto signed_in = co_await std::move(signing);
    core::Result<Account> added = signed_in ? core::Result<Account>{} : core::fail(signed_in.error());
    if (signed_in) {
      if (live->load() != attempt) {
        // The user left or started again meanwhile: nothing is stored.
        kelv::log::get("app")->info("oauth : connexion {} abandonnée, retour ignoré", signed_in->address);
      } else {
        auto adding = core.add_provider_account(std::move(*signed_in));
        added = co_await std::move(adding);
      }
    }
    runtime::post_to_ui([self, provider, attempt, live, added = std::move(added)]() mutable {
      auto c = self.lock();
      if (!c) return;
      c->release_pending_sign_in(attempt);
      if (live->load() != attempt) return;
      auto setup = c->setup_.lock();
      if (!added) {
        const std::string text = added.error().text();
        kelv::log::get("app")->warn("oauth : {}", text);
        const auto kind = classify_sign_in_failure(text, provider);
        // The kind crosses to the setup as a plain number, so the values of SignInFailureKind are
        // part of what both sides agree on: 1 for a time-out, for example, must stay 1.
        if (setup) setup->complete_setup_sign_in(static_cast<int>(kind), q(text));
        return;
      }
      // With the setup alive, it receives the new account and carries on from there; only without
      // it does this controller ask the host for a refresh itself.
      if (setup) setup->browser_sign_in_added(added->id, added->email);
      else c->changed(added->id);
    });
  });
  remember_oauth_task(attempt, std::move(task));
}

void AccountsController::leave_provider_sign_in() {
  // Given up before the setup changes its page, so an answer arriving meanwhile is already
  // outdated and cannot add an account the user has walked away from.
  cancel_oauth_sign_in();
  if (auto setup = setup_.lock()) setup->leave_browser_sign_in();
}

void AccountsController::on_auth_failed(const std::string& account_id) {
  kelv::log::get("app")->info("identifiants refusés pour le compte {}", account_id);
  // An event that names no account has no row to mark.
  if (hooks_.mark_refused && !account_id.empty()) hooks_.mark_refused(account_id, true);
}

void AccountsController::on_auth_accepted(const std::string& account_id, bool still_refused) {
  // The mark is lifted only when nothing of the account is still refused. With still_refused true
  // the call changes nothing, and the mark set by on_auth_failed stays.
  if (still_refused || account_id.empty() || !hooks_.mark_refused) return;
  kelv::log::get("app")->info("identifiants de nouveau acceptés pour le compte {}", account_id);
  hooks_.mark_refused(account_id, false);
}

}  // namespace kelv::app::accounts
