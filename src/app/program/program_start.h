// The program's start-up wiring in one place: the windows, every feature's
// handlers and the hooks through which one feature reaches another, and the
// plan that opens the database. main() calls it once the application object
// exists; the wiring test calls the same function and then asks
// `unset_hooks` what was left out.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/attachments/attachments_install.h"
#include "app/startup/launch.h"
#include "core/startup/db_open_thread.h"
#include "shim/app_handle.h"

namespace kelv::core::state {
struct AppState;
}

namespace kelv::core::storage {
class CacheDb;
}

namespace kelv::app::shell {
class MainWindow;
struct TrayHooks;
struct TrayMenuHooks;
struct DraftHooks;
struct UpdateHooks;
}

namespace kelv::app::settings {
class SettingsWindow;
}

namespace kelv::app::list {
class ListController;
}

namespace kelv::app::startup {
class InstanceListener;
struct TargetHooks;
}

namespace kelv::app::composer {
class ComposerHandlers;
}

namespace kelv::app::reader {
class ReaderHandlers;
}

namespace kelv::app::reader_security {
class ReaderSecurity;
}

namespace kelv::app::reply {
class InlineReply;
class SimilarPanel;
}

namespace kelv::app::receipts {
class ReceiptHandlers;
}

namespace kelv::app::invitations {
class InvitationHandlers;
}

namespace kelv::app::transfer {
class ReceivedTransferState;
}

namespace kelv::app::program {

// The features install_program made, each installed from the ones it is
// handed; they go with the main window.
struct Features {
  std::weak_ptr<reader::ReaderHandlers> reader;
  std::weak_ptr<composer::ComposerHandlers> composer;
  attachments::InstalledAttachments attachments;
  std::weak_ptr<reader_security::ReaderSecurity> reader_security;
  std::weak_ptr<reply::InlineReply> inline_reply;
  std::weak_ptr<reply::SimilarPanel> similar_panel;
  std::weak_ptr<receipts::ReceiptHandlers> receipts;
  std::weak_ptr<invitations::InvitationHandlers> invitations;
  std::weak_ptr<transfer::ReceivedTransferState> received_transfer;
};

struct Program {
  std::shared_ptr<shell::MainWindow> window;
  std::shared_ptr<settings::SettingsWindow> settings_window;
  std::shared_ptr<list::ListController> list;
  Features features;
  // The controllers that live as long as the windows.
  std::vector<std::shared_ptr<void>> held;
  // Hooks of the contexts handed to the features that were found unset.
  std::vector<std::string> missing;
  // What the close handling, the run and the stop signals ask of the
  // notification area, filled once the tray is started.
  std::shared_ptr<shell::TrayHooks> tray;
  // What the notification-area menu's write entry asks of the reply and the
  // composer.
  std::shared_ptr<shell::TrayMenuHooks> tray_menu;
  // What a mailto: link and that menu ask of the composer.
  std::shared_ptr<shell::DraftHooks> drafts;
  // What the update banner's buttons and the check's offers start.
  std::shared_ptr<shell::UpdateHooks> updates;
  // How a clicked notice walks the navigation and the list to its message.
  std::shared_ptr<startup::TargetHooks> notification_targets;
  // The single-instance listener, when its socket could be opened.
  std::shared_ptr<startup::InstanceListener> listener;
  // Starts the task that follows the database's opening on the start-up
  // view; called once the database thread is started.
  std::function<void()> start_poll;
};

// Builds the windows and installs every feature on them and on `handle`
// (whose AppState it creates over `data_dir`); an error names the window
// that could not be made. argc and argv are the updater's (it may restart
// the program with them). `launches` are the command line's actions, queued
// once the main window exists, before the theme and language are chosen.
// `tray` is the holder of the notification area's hooks when something set
// up before the program (the stop signals) already keeps it; the program
// fills it (a new one without).
std::expected<Program, std::string> install_program(shim::AppHandle handle, const std::filesystem::path& data_dir,
                                                    int argc, char** argv, std::vector<startup::Launch> launches = {},
                                                    std::shared_ptr<shell::TrayHooks> tray = nullptr);

// The plan that opens the program's database and then runs the start-up
// work that needs it.
core::startup::DbOpenPlan database_plan(core::state::AppState& state);

// At exit: truncates the database's write-ahead log when nobody holds the
// database; a connection still taken (a task mid-statement) is never waited
// for, the log then stays for the next open to take in. True when the
// checkpoint ran.
bool exit_checkpoint(core::storage::CacheDb& db);

// The names of the process-wide hooks a feature needs that are still their
// defaults, and of those of `program`'s features; empty once install_program
// ran.
std::vector<std::string> unset_hooks(const Program* program = nullptr);

}  // namespace kelv::app::program
