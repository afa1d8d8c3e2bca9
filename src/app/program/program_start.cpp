// The core's headers use names that Qt defines as macros: they go first.
#include "app/program/program_start.h"
#include "shim/app_handle.h"
#include "shim/runtime.h"
#include "core/search/indexer.h"
#include "core/search/model.h"
#include "core/search/refresh.h"
#include "core/state/app_state.h"
#include "core/startup/db_open_thread.h"
#include "core/startup/first_paint_gate.h"
#include "core/startup/idle_memory.h"
#include "core/api/token_week.h"
#include "core/sync/watcher_start.h"
#include "core/carddav/upkeep.h"
#include "core/lists/app_tasks.h"
#include "core/sync/handoffs.h"
#include "core/commands/accounts/certificate_pins.h"
#include "core/commands/messages/blocked_senders_sweep.h"
#include "app/accounts_setup/setup_view.h"
#include "app/accounts/accounts_view.h"
#include "app/settings/addresses/address_pages.h"
#include "app/maker/maker_account.h"
#include "app/devices/devices_page.h"
#include "app/lists/lists_page.h"
#include "app/transfer/account_key_page.h"
#include "app/transfer/send_dialog.h"
#include "app/transfer/enrol_panel.h"
#include "bridge/pairing.h"
#include "core/startup/settings_access.h"
#include "core/startup/ui_language.h"
#include "core/storage/cache/messages.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/cache/cache_hooks.h"
#include "core/commands/send/dsn_check.h"
#include "core/diagnostics/crash_reporter.h"
#include "core/diagnostics/diagnostics.h"
#include "core/lang/ui_lang.h"
#include "shim/data_dir.h"
#include "shim/log.h"
#include "shim/thread_name.h"

#include <QApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QIcon>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/program/core_hooks.h"
#include "core/api/settings_sync/run.h"
#include "app/notify/desktop_notices.h"
#include "app/notify/window_focus.h"
#include "app/list/list_controller.h"
#include "app/list/notification_targets.h"
#include "app/actions/list_actions.h"
#include "app/actions/reader_menus.h"
#include "app/runtime/ui_post.h"
#include "app/shell/apt_offer.h"
#include "app/shell/appearance.h"
#include "app/shell/eml_file.h"
#include "app/shell/crash_consent.h"
#include "app/updates/updater_setup.h"
#include "app/shell/event_dispatcher.h"
#include "app/shell/keep_background.h"
#include "app/shell/mailto_apply.h"
#include "app/attachments/attachments_install.h"
#include "app/reader_security/security_install.h"
#include "app/reader/reader_install.h"
#include "app/composer/composer_install.h"
#include "app/reply/inline_reply.h"
#include "app/reply/remote_drafts.h"
#include "app/reply/reply_install.h"
#include "app/receipts/receipts_install.h"
#include "app/invitations/invitations_install.h"
#include "app/invitations/invitation_handlers.h"
#include "app/transfer/received_install.h"
#include "app/shell/main_window.h"
#include "app/shell/startup_poll.h"
#include "app/shell/ui_ticks.h"
#include "app/shell/update_offer.h"
#include "app/desktop/tray.h"
#include "app/desktop/desktop_views.h"
#include "app/desktop/tour.h"
#include "app/ui/globals_record.h"
#include "app/shell/window_life.h"
#include "app/shell/mailto_apply.h"
#include "app/sidebar/sidebar_handlers.h"
#include "app/startup/instance_socket.h"
#include "app/startup/language_choice.h"
#include "app/startup/launch.h"
#include "app/startup/window_choices.h"
#include "app/settings/inbox/inbox_settings.h"
#include "app/settings/settings_bridge.h"
#include "app/settings/settings_handlers.h"
#include "app/settings/settings_window.h"
#include "app/settings/general/general_install.h"
#include "app/ui/fonts.h"


namespace kelv::app::program {

namespace {

namespace core = kelv::core;
namespace app = kelv::app;

// Notes a hook of a feature's context that is still empty.
void require(std::vector<std::string>& missing, bool set, const char* name) {
  if (!set) missing.emplace_back(name);
}

// What a settings synchronisation run does beyond the store: the accounts'
// mail watchers and the "sync:changed" event. The background task and the
// devices page's "Sync now" share them.
core::api::settings_sync::SyncHooks devices_sync_hooks(kelv::shim::AppHandle handle) {
  core::api::settings_sync::SyncHooks hooks;
  hooks.stop_watcher = [handle](std::string id) {
    return core::state::stop_account_watcher(core::state::app_state(handle), std::move(id));
  };
  hooks.restart_watcher = [handle](core::records::Account account) {
    auto start = core::sync::account_watcher_hook(handle)(account);
    return core::state::restart_account_watcher(core::state::app_state(handle), account.id, std::move(start));
  };
  hooks.changed = [handle](const core::api::settings_sync::SyncSummary& summary) {
    (void)handle.emit("sync:changed", core::api::settings_sync::summary_json(summary));
  };
  return hooks;
}

// After a sender was blocked in the settings: their mail leaves the inboxes.
boost::asio::awaitable<void> sweep_blocked_senders(kelv::shim::AppHandle handle, core::state::AppState& state,
                                                   std::vector<std::string> blocked, std::function<void()> finished) {
  auto moved = co_await core::commands::messages::apply_blocked_senders(std::move(handle), state, std::move(blocked));
  if (!moved) kelv::log::get("settings")->warn("expéditeurs bloqués : {}", moved.error().text());
  app::runtime::post_to_ui(std::move(finished));
}

// Applied on the database thread once the database is open: the stored
// language, the crash-report consent, the stored theme, the navigation:
// what the window needs before it shows the mailbox; then the work that
// needs the database and the servers: the mail watchers, the core's
// background tasks, the settings synchronisation and the image-token
// refresh. None of it waits for the window.
void after_database_open(std::shared_ptr<core::storage::CacheDb> db) {
  std::shared_ptr<core::diagnostics::SettingsAccess> settings = core::startup::cache_settings_access(db);
  // The core applies the stored language itself, then the choice is made
  // again: KELV_LANGUE, then the stored one, then the locale.
  core::startup::apply_startup_language(*db);
  const auto lang = core::lang::ui_lang();
  app::shell::main_window_cell().post([lang](app::shell::MainWindow& w) { w.set_language(lang); });
  core::diagnostics::diagnostics_load(*settings);
  const app::ui::CrashConsent consent = app::shell::load_crash_report_consent(*settings);
  app::shell::main_window_cell().post([consent](app::shell::MainWindow& w) { app::shell::complete_crash_consent(w, consent); });
  // The first-run tour the start-up marked pending, unless it was ended once.
  app::desktop::show_welcome_tour_once(true, settings.get(), [] {
    app::shell::main_window_cell().post(
        [](app::shell::MainWindow& w) { app::desktop::show_tour_unless_seen(w.globals().tour(), false); });
  });
  // Applied unless the user chose meanwhile.
  const bool keep = app::shell::load_keep_background(*settings);
  app::shell::main_window_cell().post(
      [keep](app::shell::MainWindow& w) { w.callbacks().keep_background_read.run(keep); });
  // The accounts, groups, remembered view and cached folders, before the
  // window learns that the database is ready (no empty welcome in between).
  app::sidebar::read_navigation(*db);
  auto choices = app::startup::load_window_choices(*settings);
  app::shell::main_window_cell().post(
      [choices = std::move(choices)](app::shell::MainWindow& w) { app::shell::apply_stored_appearance(w, choices); });
  // Certificates the user accepted hold for every connection, the watchers' first.
  if (auto pins = core::commands::accounts::certificate_pins_load_all(*db); !pins)
    kelv::log::get("app")->warn("certificats acceptés illisibles : {}", pins.error().text());
  // Every stored account gets its watcher (new mail, live mode, polling), in
  // the order of the list; accounts that cannot be listed start none.
  const auto handle = kelv::shim::app_handle();
  kelv::shim::spawn_detached([handle]() -> boost::asio::awaitable<void> {
    auto started = co_await core::sync::start_account_watchers(handle);
    if (!started) kelv::log::get("app")->warn("veilleurs de comptes : {}", started.error().text());
  });
  // The core's background tasks start now, beside the first page rather
  // than after it: the address book's upkeep (contacts servers and the
  // rebuild from history), the smart categories (decisions kept safe,
  // model vectors and retraining) and the release of what the background
  // work read once the connections rest. The journal's report started as
  // the database was published.
  kelv::shim::spawn_detached([db]() { return core::carddav::contacts_upkeep_task(db); });
  core::search::start_smart_refresh_task(handle);
  kelv::shim::spawn_detached([db]() { return core::startup::idle_memory_task(db); });
  // Settings synchronisation between the devices of the maker account.
  {
    core::api::settings_sync::SyncContext sync;
    sync.db = db;
    sync.hooks = devices_sync_hooks(handle);
    kelv::shim::spawn_detached(
        [sync]() { return core::api::settings_sync::settings_sync_task(sync, kelv::shim::CancelToken{}); });
  }
  core::api::spawn_token_refresh_once(db, 20, 120);
}

}  // namespace

std::expected<Program, std::string> install_program(kelv::shim::AppHandle handle, const std::filesystem::path& data_dir,
                                                    int argc, char** argv, std::vector<startup::Launch> launches,
                                                    std::shared_ptr<shell::TrayHooks> tray) {
  auto log = kelv::log::get("app");
  std::vector<std::string> missing;
  auto made = app::shell::MainWindow::create();
  if (!made) return std::unexpected(made.error());
  std::shared_ptr<app::shell::MainWindow> window = std::move(*made);
  app::shell::main_window_cell().set(window);
  // The command line's actions wait in the queue until the window can take
  // them; from here a second start hands its own to this one.
  std::shared_ptr<startup::InstanceListener> listener = app::shell::queue_launch_actions(std::move(launches));

  window->set_dark_theme(app::startup::dark_theme_from_env());
  app::shell::follow_desktop_scheme(*window);
  const auto lang = app::startup::ui_language_from_env().value_or(app::startup::ui_language_from_locale());
  core::lang::set_ui_lang(lang);
  window->set_language(lang);
  // Empty lists until the database is open.
  app::sidebar::show_navigation(*window);
  // The close handling asks the notification area, which the tray started
  // below fills in.
  if (!tray) tray = std::make_shared<app::shell::TrayHooks>();
  app::shell::install_close_handling(*window, tray);
  app::shell::follow_window_width(*window);
  // What a mailto: link and the notification-area menu ask of the
  // composer, which fills it once installed below.
  auto drafts = std::make_shared<app::shell::DraftHooks>();
  app::shell::install_mailto_application(*window, drafts);
  app::shell::start_ui_tick_16ms();

  // The settings window, built once and kept: it takes the main window's
  // place when asked.
  auto settings_made = app::settings::SettingsWindow::create();
  if (!settings_made) return std::unexpected("fenêtre des réglages : " + settings_made.error());
  std::shared_ptr<app::settings::SettingsWindow> settings_window = std::move(*settings_made);
  std::shared_ptr<app::settings::SettingsBridge> settings_bridge =
      app::settings::SettingsBridge::connect_settings_window(window, settings_window);
  app::settings::install_settings_shell_handlers(
      *settings_window, {[weak = std::weak_ptr(settings_bridge)] {
        if (auto b = weak.lock()) b->return_focus();
      }});
  // The composer, once installed with the main window below: the address
  // pages, set up before it, reach it from here.
  auto late_composer = std::make_shared<std::weak_ptr<app::composer::ComposerHandlers>>();
  // So does the reader, for the certificates they import.
  auto late_reader = std::make_shared<std::weak_ptr<app::reader::ReaderHandlers>>();
  // The e-mail address pages, held for the life of the process.
  static std::shared_ptr<app::settings::addresses::AddressPages> address_pages;
  {
    auto pages_core = app::settings::addresses::address_pages_core_for(handle);
    pages_core.request_settings_sync = core::api::settings_sync::request_settings_sync;
    pages_core.certificate_imported = [late_reader] {
      if (auto reader = late_reader->lock()) reader->certificates_changed();
    };
    pages_core.signatures_changed = [late_composer](const std::string& account_id) {
      if (auto composer = late_composer->lock()) composer->default_signature_changed(account_id);
    };
    require(missing, pages_core.request_settings_sync && pages_core.certificate_imported && pages_core.signatures_changed,
            "AddressPagesCore");
    address_pages = app::settings::addresses::AddressPages::install(settings_window, settings_bridge, window,
                                                                    std::move(pages_core));
  }
  // The attachments, once installed with the main window below: the pages
  // set up before it take their save dialog from here when they need it.
  auto late_attachments = std::make_shared<app::attachments::InstalledAttachments>();
  // The maker-account page, held for the life of the process.
  static std::shared_ptr<app::maker::MakerAccount> maker_account;
  {
    auto maker_core = app::maker::maker_account_core_for(handle, late_attachments);
    maker_core.request_settings_sync = core::api::settings_sync::request_settings_sync;
    maker_account = app::maker::MakerAccount::install(settings_window, std::move(maker_core));
  }
  // The devices page: settings synchronisation, device links, the account
  // key's transfer and the browser session, held for the life of the process.
  static std::shared_ptr<app::devices::DevicesPage> devices_page;
  {
    auto devices_core = app::devices::devices_core_for(handle);
    devices_core.sync_hooks = devices_sync_hooks(handle);
    devices_page = app::devices::DevicesPage::install(settings_window, std::move(devices_core));
  }
  // The mailing-lists page of the maker account, held for the life of the process.
  static std::shared_ptr<app::lists::ListsPage> lists_page =
      app::lists::ListsPage::install(settings_window, app::lists::lists_page_core_for(handle));
  // The account key section of the devices page, held for the life of the process.
  static std::shared_ptr<app::transfer::AccountKeyPage> account_key_page;
  {
    app::transfer::AccountKeyCore key_core;
    key_core.handle = handle;
    key_core.request_settings_sync = core::api::settings_sync::request_settings_sync;
    key_core.refresh_account_status = [] {
      if (maker_account) maker_account->refresh_after_key_change();
    };
    account_key_page = app::transfer::AccountKeyPage::install(settings_window, std::move(key_core));
  }
  // Start at login and keep in the background, as the main window holds them.
  app::desktop::follow_system_switches(window->globals().system_global(), settings_window->globals().system_global());
  app::settings::inbox::install_inbox_settings(
      *settings_window, {[weak = std::weak_ptr(window)](const nlohmann::json& prefs) {
        if (auto w = weak.lock()) app::sidebar::apply_conversation_prefs(*w, prefs);
      }});
  window->callbacks().settings_window_visible.install([weak = std::weak_ptr(settings_window)] {
    auto w = weak.lock();
    return w && w->visible();
  });

  app::install_core_hooks();
  handle.manage(std::make_shared<core::state::AppState>(data_dir));
  auto& state = core::state::app_state(handle);
  // The settings window's general pages and their handlers.
  app::settings::general::PrefsCore prefs_core{
      state.db, core::api::settings_sync::request_settings_sync,
      [handle, &state](std::vector<std::string> blocked, std::function<void()> finished) {
        kelv::shim::spawn_detached([handle, &state, blocked = std::move(blocked), finished = std::move(finished)]() mutable {
          return sweep_blocked_senders(handle, state, std::move(blocked), std::move(finished));
        });
      },
      &state};
  require(missing, prefs_core.request_settings_sync && prefs_core.sweep_blocked, "PrefsCore");
  app::settings::general::install_settings_callbacks(*settings_window, *window, std::move(prefs_core),
                                                app::updates::update_client_cell());
  // New mail on the desktop; a click on a notice walks to its message
  // through the navigation and the list, which fill these once installed
  // below.
  auto notification_targets = std::make_shared<app::startup::TargetHooks>();
  app::notify::install_desktop_notices(handle, [notification_targets](app::startup::NotificationTarget target) {
    app::shell::open_notification_target(std::move(target), notification_targets);
  });
  // Banners, tour, shortcuts dialog and the unsupported-version notice.
  const auto forget_account_status = app::desktop::install_desktop_views(
      *window, [&state]() -> std::shared_ptr<core::diagnostics::SettingsAccess> {
        auto db = state.db->cache_db();
        if (!db) return nullptr;
        return core::startup::cache_settings_access(db);
      });
  // The enabling of secure transfers for a new address, held for the life of the process.
  static std::shared_ptr<app::transfer::EnrolPanel> enrol_panel;
  app::accounts_setup::SetupHooks setup_hooks;
  setup_hooks.open_external = [](const QString& url) -> std::optional<std::string> {
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {url})) return std::string("xdg-open n'a pas pu être lancé");
    return std::nullopt;
  };
  setup_hooks.offer_enrolment = [](const std::string& address) {
    if (enrol_panel) enrol_panel->offer_enrolment(QString::fromStdString(address));
  };
  // The new address joins the lists (and the welcome gives way to the
  // mailbox); the view shown is not changed for it.
  setup_hooks.account_added = [&state](const std::string&) { app::sidebar::load_navigation_async(state.db); };
  core::commands::accounts::AccountHooks account_hooks;
  account_hooks.watcher = core::sync::account_watcher_hook(handle);
  account_hooks.request_settings_sync = core::api::settings_sync::request_settings_sync;
  auto setup = app::accounts_setup::install_account_setup(
      *window, app::accounts_setup::setup_core_for(state, std::move(account_hooks)), std::move(setup_hooks));
  {
    core::commands::accounts::AccountHooks hooks;
    hooks.watcher = core::sync::account_watcher_hook(handle);
    hooks.request_settings_sync = core::api::settings_sync::request_settings_sync;
    app::accounts::AccountsHooks page;
    page.accounts_changed = [&state](const std::optional<std::string>& shown) {
      app::sidebar::load_navigation_async(state.db, shown);
    };
    std::weak_ptr<app::shell::MainWindow> target = window;
    // An edit of one address (its name, colour, POP3 options or servers)
    // changes its row only: the view the user is reading stays.
    page.account_replaced = [target](const core::records::Account& stored) {
      if (auto w = target.lock()) app::sidebar::replace_account_record(*w, stored);
    };
    // A sign-in that works again (or an address removed) also ends the
    // server's refusal shown for it.
    page.mark_refused = [target, forget_account_status](const std::string& id, bool refused) {
      auto w = target.lock();
      if (!w) return;
      app::sidebar::mark_sign_in_refused(*w, id, refused);
      if (!refused) forget_account_status(id);
    };
    // No draft goes out from an address that is gone: the composer hears of
    // it once the address has left the ones it offers.
    page.account_removed = [target, late_composer](const std::string& id) {
      if (auto w = target.lock()) app::sidebar::forget_removed_account(*w, id);
      if (auto composer = late_composer->lock()) composer->sender_removed(id);
    };
    page.add_address = [target]() {
      if (auto w = target.lock()) w->set_property("add_account_open", true);
    };
    // Held by the window's callbacks for the life of the process.
    static std::shared_ptr<app::accounts::AccountsController> accounts_page;
    accounts_page = app::accounts::install_accounts(*window, app::accounts::accounts_core_for(state, std::move(hooks)),
                                                    std::move(page), setup);
  }
  // The updater's banner and its check, then the repository offer's.
  auto update_hooks = std::make_shared<app::shell::UpdateHooks>();
  app::shell::install_update_handlers(*window, update_hooks);
  app::shell::AptHooks apt_hooks;
  app::updates::wire_updates(data_dir, argc, argv, update_hooks, apt_hooks);
  app::shell::install_apt_offer_callbacks(*window, std::move(apt_hooks));
  app::sidebar::install_sidebar_handlers(*window, state.db);
  // The first address added in a run that started without one opens the
  // first-run tour (the sidebar has already checked that it was not seen).
  window->callbacks().navigation.welcome_tour.install([weak = std::weak_ptr(window)] {
    if (auto w = weak.lock()) app::desktop::show_tour_unless_seen(w->globals().tour(), false);
  });
  // After the sidebar: the list adds its own handlers of the folder events
  // to the sidebar's.
  auto list = app::list::ListController::install(*window);
  // The unread totals and the remembered view, once the list's selection
  // is wired.
  app::shell::start_ui_tick_700ms();
  // A click on a new-mail notice walks the navigation and the list to its message.
  *notification_targets = app::list::notification_target_hooks_for(*window, list);
  Features features;
  // The notification-area menu's write entry: the inline reply and the
  // composer installed below each fill their half.
  auto tray_menu = std::make_shared<app::shell::TrayMenuHooks>();
  features.reader = app::reader::install_reader(*window, handle);
  *late_reader = features.reader;
  if (auto reader = features.reader.lock()) {
    features.attachments = app::attachments::install_attachments(*window, handle, *reader);
    *late_attachments = features.attachments;
    features.reader_security =
        app::reader_security::install_reader_security(
            *window, handle, *reader,
            [weak = std::weak_ptr(settings_window)] {
              if (auto w = weak.lock()) app::settings::general::prefs_changed_elsewhere(*w);
            },
            drafts);
  }
  app::composer::ComposerCore composer_core{handle, {}, {}, {}};
  // The delivery-report request is offered where the outgoing server can return one.
  composer_core.dsn_supported = [server = composer_core](std::string account_id) {
    return app::composer::server_offers_dsn(server, std::move(account_id));
  };
  require(missing, static_cast<bool>(composer_core.dsn_supported), "ComposerCore.dsn_supported");
  features.composer = app::composer::install_composer(*window, composer_core, features.reader.lock().get(), drafts);
  *late_composer = features.composer;
  if (auto composer = features.composer.lock())
    features.inline_reply =
        app::reply::install_inline_reply(*window, composer_core, *composer, features.reader.lock().get(),
                                         tray_menu.get());
  // A draft taken up again finds the message it answers among the listed ones.
  if (auto inline_reply = features.inline_reply.lock()) {
    inline_reply->set_listed_message_hook(
        [list](const std::string& account_id,
               const std::string& message_id) -> std::optional<core::records::MailListItem> {
          if (message_id.empty()) return std::nullopt;
          for (const auto& e : list->state().entries()) {
            if (e.account_id == account_id && e.item.messageId &&
                app::reply::bare_message_id(*e.item.messageId) == message_id)
              return e.item;
          }
          return std::nullopt;
        });
  }
  // The composer's send-encrypted-file dialog, held for the life of the process.
  static std::shared_ptr<app::transfer::SendDialog> send_dialog = app::transfer::SendDialog::install(
      window, app::transfer::send_dialog_core_for(handle, window, features.composer));
  if (auto reader = features.reader.lock()) {
    auto* composer = features.composer.lock().get();
    features.receipts = app::receipts::install_receipts(*window, handle, *reader, composer);
    features.invitations = app::invitations::install_invitations(*window, handle, *reader, composer,
                                                                 features.attachments.save_dialog());
    features.received_transfer =
        app::transfer::install_received_transfer(*window, handle, *reader, features.attachments);
  }
  // The notification-area menu writes from the account selected in the navigation.
  tray_menu->write_new_message.install(
      [weak = features.composer](const std::string& account_id, const std::string& address) {
        if (auto composer = weak.lock())
          composer->open_composer_with_draft(app::composer::new_draft(account_id, address), 0, 0);
      });
  // Focus changes reach the state through the window's event hook; hiding
  // the window to the notification area reports the loss itself.
  if (QQuickWindow* quick = window->window()) app::notify::install_window_focus_hook(*quick, state);
  window->callbacks().focus_changed.install([&state](bool active) { core::state::on_window_active_changed(state, active); });
  features.similar_panel =
      app::reply::install_similar_panel(*window, handle,
                                        {[list] {
                                           std::vector<app::reply::SimilarLabel> out;
                                           for (const auto& l : list->state().labels)
                                             out.push_back({l.id, l.name, l.color});
                                           return out;
                                         },
                                         [list] { return !list->state().search_query.empty(); },
                                         [list] { list->request_list_reload(); }},
                                        features.reader.lock().get());
  // The list's actions replace the sidebar's handler of the toast's undo,
  // which they call first.
  auto actions = app::actions::ListActions::install(*window, list);
  // The reader's More menu, its expired-offer row and the confirmation
  // before what cannot be undone.
  // They also carry the marks between the reader's cards and the list's
  // rows, both ways.
  auto reader_menus = app::actions::ReaderMenus::install(*window, list, actions, features.reader.lock().get());
  app::shell::install_crash_report_callbacks(
      *window, [&state]() -> core::Result<std::shared_ptr<core::diagnostics::SettingsAccess>> {
        auto db = state.db->wait_database_open();
        if (!db) return std::unexpected(db.error());
        return std::shared_ptr<core::diagnostics::SettingsAccess>(core::startup::cache_settings_access(*db));
      });
  // The notification-area icon and the start-at-login switch.
  app::desktop::start_tray(*window, *tray, tray_menu, drafts);
  // The settings window can change it before the database is open.
  window->callbacks().keep_background_read.install(app::shell::install_keep_background_toggle(
      *window, [&state]() -> core::Result<std::shared_ptr<core::diagnostics::SettingsAccess>> {
        auto db = state.db->wait_database_open();
        if (!db) return std::unexpected(db.error());
        return std::shared_ptr<core::diagnostics::SettingsAccess>(core::startup::cache_settings_access(*db));
      }));
  // The enabling of secure transfers for a new address.
  {
    app::transfer::EnrolCore enrol_core;
    enrol_core.handle = handle;
    enrol_core.request_settings_sync = core::api::settings_sync::request_settings_sync;
    enrol_core.refresh_account_status = [] {
      if (maker_account) maker_account->refresh_after_key_change();
    };
    const auto show_settings = [weak = std::weak_ptr(window)](int page) {
      auto w = weak.lock();
      if (!w) return;
      w->globals().settings_state().invoke_open_settings_page(page, 0);
      w->set_property("settings_open", true);
    };
    enrol_core.open_settings_page = show_settings;
    enrol_core.open_account_form = [show_settings, weak = std::weak_ptr(settings_window)](
                                       ui::FormMode mode, const QString& address) {
      show_settings(1);
      auto s = weak.lock();
      if (!s) return;
      auto& session = s->globals().account_session_global();
      session.invoke_open_form(mode);
      session.set_email_input(address);
    };
    enrol_core.register_autoverify = app::maker::maker_account_core_for(handle).register_autoverify;
    enrol_panel = app::transfer::EnrolPanel::install(window, std::move(enrol_core));
  }
  // After a send: the sending account's folder counts, and the list where
  // the message lands, read again in place. The accounts did not change:
  // the navigation is not read again, which would show its view anew and
  // close the message the user reads or end the search shown.
  if (auto composer = features.composer.lock()) {
    composer->set_sent_hook([list](const std::string& account_id, bool to_own_address) {
      list->message_sent(account_id, to_own_address);
    });
    // The mailing list chosen in the To field opens on its page of the
    // settings: the maker account's lists, that list's detail.
    composer->set_open_list_hook([weak = std::weak_ptr(window)](const std::string& list_id) {
      auto w = weak.lock();
      if (!w) return;
      w->globals().settings_state().invoke_open_settings_page(1, 0);
      w->set_property("settings_open", true);
      if (maker_account) maker_account->open_account_page(ui::AccountPage::MyAccount);
      if (lists_page) lists_page->open_list(list_id);
    });
  }
  if (auto invitations = features.invitations.lock()) {
    // After an invitation: the folders of the selected row's account, when
    // a row is selected.
    invitations->set_sent_hook([list] {
      if (auto account = list->state().selected_row_account()) app::sidebar::refresh_account_folders(*account);
    });
  }
  const auto show_start_view = [list](app::shell::MainWindow&) { list->show_start_view(); };
  // A cache the key cannot read is set aside only on the user's confirmed
  // answer on the start-up screen; the opening then starts over.
  window->callbacks().start_empty_cache.install([&state, show_start_view, weak = std::weak_ptr(window)] {
    auto moved = core::startup::start_empty_cache(database_plan(state));
    if (!moved) {
      kelv::log::get("app")->warn("cache vierge refusé : {}", moved.error().text());
      if (auto w = weak.lock()) w->set_startup_error(QString::fromStdString(moved.error().text()));
      return;
    }
    // The poll's first status, a new opening, takes the failure off the screen.
    app::shell::startup_poll_task(state.db, show_start_view);
  });

  // The list tasks a wake-up hands new INBOX mail to (bounces of the user's
  // newsletters, list commands sent by mail), and the command addresses the
  // catch-up after each sign-in checks the account against.
  core::sync::ListTasks list_tasks;
  list_tasks.command_addresses = [](const kelv::shim::AppHandle& app) {
    return core::lists::list_command_addresses_of(app);
  };
  list_tasks.bounces = [](const kelv::shim::AppHandle& app, const core::records::Account& account,
                          std::vector<core::records::MailListItem> rows) {
    core::lists::maybe_start_bounce_scan(app, account, rows);
  };
  list_tasks.mail_commands = [](const kelv::shim::AppHandle& app, const core::records::Account& account,
                                std::vector<core::records::MailListItem> rows, std::uint64_t mark) {
    core::lists::spawn_list_mail_commands(app, account, std::move(rows),
                                          static_cast<std::uint32_t>(std::min<std::uint64_t>(mark, UINT32_MAX)));
  };
  require(missing, list_tasks.command_addresses && list_tasks.bounces && list_tasks.mail_commands, "ListTasks");
  core::sync::install_list_tasks(std::move(list_tasks));

  Program program;
  program.window = window;
  program.settings_window = settings_window;
  program.list = list;
  program.features = std::move(features);
  program.held = {settings_bridge, setup, actions, reader_menus};
  program.missing = std::move(missing);
  program.tray = std::move(tray);
  program.tray_menu = std::move(tray_menu);
  program.drafts = std::move(drafts);
  program.updates = std::move(update_hooks);
  program.notification_targets = std::move(notification_targets);
  program.listener = std::move(listener);
  // Started once the database thread is: it reports that thread's progress.
  program.start_poll = [&state, show_start_view] { app::shell::startup_poll_task(state.db, show_start_view); };
  return program;
}

core::startup::DbOpenPlan database_plan(core::state::AppState& state) {
  auto plan = core::startup::db_open_plan_for(state);
  plan.start_indexer = [&state](std::shared_ptr<core::storage::CacheDb> db, std::shared_ptr<kelv::shim::WakeSignal> s) {
    core::search::start_indexer_into(state, std::move(db), std::move(s));
  };
  plan.startup_reindex = core::storage::search_index_backfill;
  // The first-run tour is decided once the database is open.
  app::desktop::show_welcome_tour_once(false, nullptr, {});
  plan.app_startup_tasks = after_database_open;
  plan.wait_first_paint = [] {
    auto& gate = core::startup::first_paint_gate();
    (void)gate.wait_open(core::startup::kFirstPaintWaitLimit);
    return !gate.stopped();
  };
  return plan;
}

bool exit_checkpoint(core::storage::CacheDb& db) {
  auto ran = core::storage::db_wal_checkpoint_try(db, true);
  if (!ran) {
    kelv::log::get("app")->info("arrêt : base occupée, journal laissé à la prochaine ouverture");
    return false;
  }
  if (!*ran) kelv::log::get("app")->warn("arrêt : journal non ramené : {}", ran->error().text());
  return true;
}

std::vector<std::string> unset_hooks(const Program* program) {
  std::vector<std::string> out;
  const auto check = [&](bool set, const char* name) {
    if (!set) out.emplace_back(name);
  };
  const auto* drafts = program != nullptr ? program->drafts.get() : nullptr;
  check(drafts != nullptr && drafts->focus_open_draft, "draft_hooks().focus_open_draft");
  check(drafts != nullptr && drafts->open_new_draft, "draft_hooks().open_new_draft");
  const auto* target = program != nullptr ? program->notification_targets.get() : nullptr;
  check(target != nullptr && target->view && target->leave_unified && target->select_entry && target->select_folder &&
            target->open_row,
        "notification_target_hooks()");
  const auto* tray = program != nullptr ? program->tray_menu.get() : nullptr;
  check(tray != nullptr && tray->focus_inline_reply.installed(), "tray_menu_hooks().focus_inline_reply");
  check(tray != nullptr && tray->write_new_message.installed(), "tray_menu_hooks().write_new_message");
  auto* callbacks = program != nullptr && program->window ? &program->window->callbacks() : nullptr;
  check(callbacks != nullptr && callbacks->settings_window_visible.installed(), "settings_window_visible");
  check(callbacks != nullptr && callbacks->settings_give_back.installed(), "settings_give_back");
  check(callbacks != nullptr && callbacks->mailto_link.installed(), "mailto_link");
  check(callbacks != nullptr && callbacks->keep_background_read.installed(), "keep_background_read");
  const auto* navigation = callbacks != nullptr ? &callbacks->navigation : nullptr;
  check(navigation != nullptr && navigation->view_changed.installed(), "navigation view_changed");
  check(navigation != nullptr && navigation->welcome_tour.installed(), "navigation welcome_tour");
  check(navigation != nullptr && navigation->figures_changed.installed(), "navigation figures_changed");
  check(navigation != nullptr && navigation->folders_changed.installed(), "navigation folders_changed");
  check(callbacks != nullptr && callbacks->message_list.message_opened.installed(), "message_list message_opened");
  check(callbacks != nullptr && callbacks->message_list.message_closed.installed(), "message_list message_closed");
  if (const auto composer = program != nullptr ? program->features.composer.lock() : nullptr)
    check(composer->open_list_hook_installed(), "composer open_list_hook");
  if (const auto reader = program != nullptr ? program->features.reader.lock() : nullptr) {
    for (const auto& name : reader->unset_hooks()) out.push_back("reader " + name);
  } else {
    out.emplace_back("reader");
  }
  const auto cache = core::storage::cache_hooks();
  check(static_cast<bool>(cache.rule_category), "cache_hooks().rule_category");
  check(static_cast<bool>(cache.rule_condition_matches), "cache_hooks().rule_condition_matches");
  check(static_cast<bool>(cache.peer_cert_remember), "cache_hooks().peer_cert_remember");
  check(static_cast<bool>(cache.svg_rasterize), "cache_hooks().svg_rasterize");
  const auto content = core::storage::content_hooks();
  check(static_cast<bool>(content.message_kind_classify), "content_hooks().message_kind_classify");
  check(static_cast<bool>(content.base_subject_for_index), "content_hooks().base_subject_for_index");
  check(static_cast<bool>(content.html_to_index_text), "content_hooks().html_to_index_text");
  return out;
}

}  // namespace kelv::app::program
