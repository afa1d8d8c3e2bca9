/*
 * Fills the record of callbacks through which the reader's security handlers reach the window,
 * clipboard, browser and composer, then creates the handlers and installs them. After that the
 * link dialog's QML is compiled and handed to the window as a property. The window's destroyed
 * signal holds the lasting strong reference, so the raw window pointer in the callbacks is meant
 * for that same lifetime.
 */
#include "app/reader_security/security_install.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>

#include "app/clipboard/clipboard.h"
#include "app/reader/reader_handlers.h"
#include "app/reader_security/reader_security.h"
#include "app/shell/mailto_apply.h"
#include "app/shell/main_window.h"
#include "app/startup/launch.h"
#include "app/ui/globals_record.h"
#include "core/api/settings_sync/run.h"
#include "mailview/links/open_external.h"
#include "shim/log.h"

namespace kelv::app::reader_security {

std::weak_ptr<ReaderSecurity> install_reader_security(shell::MainWindow& window, shim::AppHandle handle,
                                                      reader::ReaderHandlers& reader,
                                                      std::function<void()> prefs_saved,
                                                      std::shared_ptr<const shell::DraftHooks> drafts) {
  SecurityEnvironment env;
  env.handle = std::move(handle);
  shell::MainWindow* w = &window;
  env.language = [w] { return w->language(); };
  env.language_global = &window.globals().language();
  env.focus_main_view = [w] { w->focus_main_view(); };
  env.open_externally = [](const std::string& url) { mailview::links::open_link_externally(url); };
  env.copy = [](const std::string& text) { clipboard::copy_to_clipboard(text); };
  // The hooks are read at each click, not now, so those filled in later are still seen. A null
  // `drafts` gives empty hooks, and a text that does not parse as a mailto: link does nothing.
  env.compose_mailto = [drafts = std::move(drafts)](const std::string& url) {
    if (auto link = startup::parse_mailto(url)) shell::apply_mailto(*link, drafts ? *drafts : shell::DraftHooks{});
  };
  env.request_settings_sync = core::api::settings_sync::request_settings_sync;
  env.prefs_saved = std::move(prefs_saved);
  auto security = std::make_shared<ReaderSecurity>(window.globals().reader(), window.globals().link_dialog(), reader,
                                                   std::move(env));
  security->install();
  // Added before the component is created, because its imports are resolved while it compiles.
  window.engine().addImportPath(QStringLiteral("qrc:/"));
  auto* component = new QQmlComponent(&window.engine(),
                                      QUrl(QStringLiteral("qrc:/Kelvaran/ReaderSecurity/LinkSafetyDialog.qml")),
                                      QQmlComponent::PreferSynchronous, &window);
  if (component->isError())
    log::get("app")->error("dialogue des liens : {}", component->errorString().toStdString());
  window.set_property("link_dialog_view", QVariant::fromValue(component));
  // The window holds the handlers: they go with it.
  QObject::connect(&window, &QObject::destroyed, [held = security]() mutable { held.reset(); });
  // The caller gets a weak pointer and must lock it before each use; it expires with the window.
  return security;
}

}  // namespace kelv::app::reader_security
