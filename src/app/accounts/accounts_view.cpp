/*
 * Sets up the accounts part of a window: it installs the controller on the window's `Accounts`
 * global, publishes the two QML views as window properties, and passes the mail events on to the
 * controller. The event handlers hold the controller weakly, so the caller must keep the returned
 * pointer or the events do nothing.
 */
#include "app/accounts/accounts_view.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>

#include "app/shell/event_dispatcher.h"
#include "app/shell/main_window.h"
#include "app/ui/globals_record.h"
#include "shim/log.h"

namespace kelv::app::accounts {

namespace {

// The window is the component's parent and frees it. A load error is only logged, and the
// component is returned all the same.
QQmlComponent* view_component(shell::MainWindow& window, const char* url) {
  auto* component = new QQmlComponent(&window.engine(), QUrl(QString::fromLatin1(url)),
                                      QQmlComponent::PreferSynchronous, &window);
  if (component->isError())
    kelv::log::get("app")->error("vue des adresses : {}", component->errorString().toStdString());
  return component;
}

}  // namespace

std::shared_ptr<AccountsController> install_accounts(shell::MainWindow& window, AccountsCore core,
                                                     AccountsHooks hooks,
                                                     std::weak_ptr<accounts_setup::SetupController> setup) {
  auto controller = AccountsController::install(window.globals().accounts(), std::move(core), std::move(hooks),
                                                std::move(setup));
  // Added before the components are created, since loading them resolves their imports.
  window.engine().addImportPath(QStringLiteral("qrc:/"));
  window.set_property("address_editor_view",
                      QVariant::fromValue(view_component(window, "qrc:/Kelvaran/Accounts/AccountsView.qml")));
  window.set_property("sign_in_repair_view",
                      QVariant::fromValue(view_component(window, "qrc:/Kelvaran/Accounts/ReauthPanel.qml")));
  std::weak_ptr<AccountsController> weak = controller;
  ui::Accounts& accounts = window.globals().accounts();
  // Captures the window and its global by reference, so both must outlive this callback.
  accounts.on_address_editor_closed([&accounts, &window] {
    accounts.set_editor_open(false);
    accounts.set_edited_address_index(-1);
    window.set_property("accounts_page_open", true);
  });
  shell::add_event_handler("mail:auth_failed", [weak](const shim::EventPayload& payload) {
    if (auto c = weak.lock()) c->on_auth_failed(shell::payload_text(payload, "accountId"));
  });
  // A server that had refused the credentials took them again (a send
  // that went through): the row's refusal ends unless the other server
  // still refuses them.
  shell::add_event_handler("mail:auth_accepted", [weak](const shim::EventPayload& payload) {
    auto c = weak.lock();
    if (!c || !payload.is_object()) return;
    // Only an explicit `false` ends the refusal: a payload with just `accountId` counts as still
    // refused.
    const bool refused = !payload.contains("refused") || payload["refused"] != false;
    c->on_auth_accepted(shell::payload_text(payload, "accountId"), refused);
  });
  shell::add_event_handler("mail:server_refused", [weak](const shim::EventPayload& payload) {
    auto c = weak.lock();
    if (!c || !payload.is_object()) return;
    // A missing or non-text field reads as empty, so an event without `side` counts as the
    // incoming server.
    const auto text = [&payload](const char* name) {
      return payload.contains(name) && payload[name].is_string() ? payload[name].get<std::string>() : std::string();
    };
    // Refusals for other causes stop here; only a changed or untrusted certificate leads to the
    // review.
    if (!payload.contains("certificate") || payload["certificate"] != true) return;
    c->on_certificate_refused(text("accountId"), text("fingerprint"), text("pinned"), text("side") == "smtp");
  });
  return controller;
}

}  // namespace kelv::app::accounts
