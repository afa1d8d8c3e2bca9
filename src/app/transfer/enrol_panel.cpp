/*
 * Moves one address through the steps of the enabling panel. offer_enrolment starts a check and
 * start_enrolment the enabling, both as detached tasks that ask the database and the account
 * service; their result comes back through reporter() to complete_enrolment_step on the
 * user-interface thread. Both starts raise serial_, and an answer that carries an older serial is
 * dropped. A panel comes from install(), which also ties the window's callbacks to it.
 */
#include "app/transfer/enrol_panel.h"

// The core's headers use names that Qt defines as macros: they go first.
#include "core/api/directory/account_commands.h"
#include "core/api/directory/account_endpoints.h"
#include "core/api/directory/account_key.h"
#include "core/api/directory/key_publication.h"
#include "core/api/directory_config.h"
#include "core/kelvpass/identity_bundle.h"
#include "core/state/app_state.h"
#include "shim/log.h"
#include "shim/runtime.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

#include <algorithm>

#include "app/helpers/trim.h"
#include "app/runtime/ui_guard.h"
#include "app/runtime/ui_post.h"
#include "app/transfer/send_dialog.h"
#include "app/shell/main_window.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/qt_text.h"

namespace kelv::app::transfer {

namespace dir = core::api::directory;

namespace {

// Collects what the database and the account service can tell about the address and lets
// transfer_enrolment_step pick the step. Facts that could not be read keep their empty or false
// defaults: an account view that fails, for one, leaves account_addresses empty, and the address
// then counts as not verified.
boost::asio::awaitable<int> enrolment_check_task(std::shared_ptr<core::storage::CacheDb> db, std::string address) {
  EnrolFacts facts;
  facts.address = address;
  // A failure of a query only leads to a lower step.
  if (auto ids = core::kelvpass::list_local_identities(*db)) {
    for (const auto& id : *ids) facts.identity_addresses.push_back(id.email);
  }
  auto status = dir::directory_status_command(*db);
  facts.signed_in = status && status->signed_in;
  if (facts.signed_in) {
    if (auto config = core::api::load_directory_config(*db)) {
      auto view = co_await dir::fetch_account_view(*config);
      if (view) {
        for (const auto& a : view->addresses) {
          AccountAddress row;
          row.email = a.email;
          row.verified = a.verified;
          facts.account_addresses.push_back(std::move(row));
        }
      }
    }
    auto key = co_await dir::account_key_status_command(db);
    if (key) {
      facts.account_has_key = key->has_key;
      facts.key_on_device = key->held_here;
    }
  }
  co_return transfer_enrolment_step(facts);
}

struct Enabled {
  int step = kEnrolReady;
  std::string message;
};

// Asks for the account's addresses anew instead of relying on the earlier check, then takes one of
// three ways: listed and verified publishes the key, listed but unverified waits for the code, not
// listed adds the address. A failure returns to kEnrolReady with its text, which lets the user try
// again because start_enrolment accepts that step.
boost::asio::awaitable<Enabled> enrolment_enable_task(std::shared_ptr<core::storage::CacheDb> db,
                                                      std::string address, EnrolCore core) {
  auto config = core::api::load_directory_config(*db);
  if (!config) co_return Enabled{kEnrolReady, config.error().text()};
  auto view = co_await dir::fetch_account_view(*config);
  if (!view) co_return Enabled{kEnrolReady, view.error().text()};
  const auto listed = std::find_if(view->addresses.begin(), view->addresses.end(),
                                   [&](const core::records::AddressView& a) { return same_address(a.email, address); });
  if (listed != view->addresses.end() && listed->verified) {
    auto published = co_await dir::publish_account_key(db, false, core.request_settings_sync);
    if (!published) co_return Enabled{kEnrolReady, published.error().text()};
    co_return Enabled{kEnrolEnabled, {}};
  }
  // Listed but not verified: its code was mailed already; no new one.
  if (listed != view->addresses.end()) co_return Enabled{kEnrolVerify, {}};
  auto added = co_await dir::add_account_address(db, address, core.register_autoverify);
  if (!added) co_return Enabled{kEnrolReady, added.error().text()};
  co_return Enabled{kEnrolVerify, {}};
}

}  // namespace

EnrolPanel::EnrolPanel(std::weak_ptr<shell::MainWindow> window, EnrolCore core)
    : window_(std::move(window)), core_(std::move(core)) {}

EnrolPanel::~EnrolPanel() = default;

std::shared_ptr<EnrolPanel> EnrolPanel::install(const std::shared_ptr<shell::MainWindow>& window, EnrolCore core) {
  register_transfer_send_qml();
  std::shared_ptr<EnrolPanel> panel(new EnrolPanel(window, std::move(core)));
  if (QQuickWindow* root = window->window()) {
    // The window's root is the component's parent, so Qt deletes the component with it.
    auto* component = new QQmlComponent(&window->engine(),
                                        QUrl(QStringLiteral("qrc:/Kelvaran/TransferSend/TransferEnablePanel.qml")),
                                        QQmlComponent::PreferSynchronous, root);
    if (component->isError())
      log::get("transfer")->error("panneau KelvPass : {}", component->errorString().toStdString());
    root->setProperty("transfer_enable_view", QVariant::fromValue(component));
  }
  if (ui::PassEnrolment* e = panel->enrolment()) {
    // A plain pointer is enough here: a shared one inside the window's own callbacks would keep
    // the panel alive, and alive_ already tells when it is gone.
    EnrolPanel* p = panel.get();
    // Only on the interface's thread, while the panel and its window live.
    const auto guarded = [p](auto handler) {
      return runtime::ui_guarded(p->alive_, [p] { return p->enrolment() != nullptr; }, std::move(handler));
    };
    e->on_enrol_enable(guarded([p] { p->start_enrolment(); }));
    e->on_enrol_create_account(guarded([p] { p->create_account(); }));
    e->on_enrol_sign_in(guarded([p] { p->sign_in(); }));
    e->on_enrol_verify(guarded([p] { p->verify(); }));
    e->on_enrol_transfer_from_device(guarded([p] { p->transfer_from_device(); }));
  }
  return panel;
}

ui::PassEnrolment* EnrolPanel::enrolment() const {
  auto w = window_.lock();
  return w ? &w->globals().pass_enrolment() : nullptr;
}

EnrolPanel::Report EnrolPanel::reporter(std::uint64_t serial) {
  // Called from the core's runtime: touches nothing here until it is back
  // on the user-interface thread with the panel alive.
  return [this, alive = std::weak_ptr<bool>(alive_), serial](int step, std::string message) {
    runtime::post_to_ui([this, alive, serial, step, message = std::move(message)] {
      // alive is tested first, because serial_ cannot be read once the panel is gone. A check
      // started as serial 3 is dropped when a later start has raised serial_ to 4.
      if (alive.expired() || serial != serial_) return;
      complete_enrolment_step(step, message);
    });
  };
}

void EnrolPanel::complete_enrolment_step(int step, const std::string& text) {
  ui::PassEnrolment* e = enrolment();
  if (!e) return;
  e->set_enrol_step(step);
  e->set_enrol_message(q(text));
}

void EnrolPanel::offer_enrolment(const QString& text) {
  ui::PassEnrolment* e = enrolment();
  if (!e) return;
  const std::string typed = text.toStdString();
  const QString address = q(helpers::trim_whitespace(typed));
  // Raised before the address is looked at, so that a text without an @ also cancels the answer of
  // a check still running.
  const std::uint64_t serial = ++serial_;
  if (!address.contains(u'@')) {
    // Nothing to offer: the panel goes back to its address form, whose
    // card (and any message left in it) stays hidden; only the step moves.
    e->set_enrol_step(kEnrolNone);
    return;
  }
  e->set_enrol_address(address);
  e->set_enrol_message({});
  e->set_enrol_step(kEnrolChecking);
  auto db = core::state::database_of(core_.handle);
  if (!db) {
    e->set_enrol_step(kEnrolReady);
    return;
  }
  shim::spawn_detached([db, report = reporter(serial), address = address.toStdString()]() -> boost::asio::awaitable<void> {
    const int step = co_await enrolment_check_task(db, address);
    report(step, {});
  });
}

void EnrolPanel::start_enrolment() {
  ui::PassEnrolment* e = enrolment();
  auto db = core::state::database_of(core_.handle);
  // Only kEnrolReady lets an enabling start, and the step moves to kEnrolEnabling at once, so a
  // second press while it runs does nothing.
  if (!e || !db || e->get_enrol_step() != kEnrolReady) return;
  const std::uint64_t serial = ++serial_;
  e->set_enrol_step(kEnrolEnabling);
  e->set_enrol_message({});
  // The address and the core's functions are copied into the task, which may outlast the panel or
  // see it move to another address.
  shim::spawn_detached(
      [db, report = reporter(serial), address = e->get_enrol_address().toStdString(),
       core = core_]() -> boost::asio::awaitable<void> {
        Enabled done = co_await enrolment_enable_task(db, address, core);
        if (done.step == kEnrolEnabled) {
          log::get("transfer")->info("KelvPass activé pour une adresse");
          // The refresh does not go through report: the key is published even if the panel has
          // moved on, so the account status is refreshed whatever the serial.
          runtime::post_to_ui([refresh = core.refresh_account_status] {
            if (refresh) refresh();
          });
        }
        report(done.step, std::move(done.message));
      });
}

void EnrolPanel::create_account() {
  // The form opens with the address the panel shows; without a window or an open_account_form
  // function the button has no effect.
  if (ui::PassEnrolment* e = enrolment(); e && core_.open_account_form) core_.open_account_form(ui::FormMode::SignUp, e->get_enrol_address());
}

void EnrolPanel::sign_in() {
  if (ui::PassEnrolment* e = enrolment(); e && core_.open_account_form) core_.open_account_form(ui::FormMode::SignIn, e->get_enrol_address());
}

void EnrolPanel::verify() {
  if (core_.open_settings_page) core_.open_settings_page(1);
}

void EnrolPanel::transfer_from_device() {
  if (core_.open_settings_page) core_.open_settings_page(2);
}

}  // namespace kelv::app::transfer
