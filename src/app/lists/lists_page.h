// The handlers behind the settings window's mailing-lists page: the user's
// lists at the maker's lists service, one list's mailings (the newsletter
// jobs of this device) with pause, resume and cancel, its subscribers paged
// by 100 with a search and a status filter, adding one subscriber with the
// proof of consent, importing a CSV file after a preview, removing one
// subscriber after a confirmation, and the export. Every handler runs on
// the user-interface thread; requests run on the core's runtime and hand
// their answer back to that thread, where it is dropped once the window is
// gone or the page has moved on (another list, a newer load).
#pragma once

// The core's headers use names that Qt defines as macros: they go first.
#include "base/error.h"
#include "core/lists/list_management.h"
#include "core/lists/lists_service.h"
#include "core/records/account.h"
#include "shim/app_handle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/lists/subscriber_file.h"
#include "app/ui/enums.h"

class QString;

namespace kelv::app::ui {
class ListsGlobal;
}

namespace kelv::app::settings {
class SettingsWindow;
}

namespace kelv::app::lists {

// What the page asks of the rest of the program; each has the program's
// own behaviour unless a test replaces it.
struct ListsPageCore {
  shim::AppHandle handle;
  // The lists service's settings and client, in the language given.
  std::function<core::Result<core::lists::ListsSession>(int lang)> open_session;
  // The user's mail accounts (for where a list's command address is read).
  std::function<std::vector<core::records::Account>()> accounts;
  // Starts the sender of a resumed newsletter job.
  std::function<void(const std::string& job_id)> start_newsletter;
  // The desktop's open dialog for a CSV file; `chosen` is never called on
  // cancel.
  std::function<void(const QString& title, std::function<void(const QString& path)> chosen)> choose_csv;
  // The desktop's save dialog on a suggested file name.
  std::function<void(const QString& title, const QString& suggested, std::function<void(const QString& path)> chosen)>
      choose_export_path;
  // Runs `fn` on the user-interface thread after `ms` milliseconds.
  std::function<void(int ms, std::function<void()> fn)> after;
  // Whether the main window exists and this is its thread: the page's
  // panel, filter, paging and confirmation callbacks do nothing otherwise.
  // Unset, the window is taken to be there.
  std::function<bool()> main_window_alive;
};

// Registers the page's QML module (once per process); the maker-account
// page that holds it calls this too.
void register_lists_qml_types();

// The program's core: the application handle's database, the desktop's
// dialogs and the user-interface thread's timers.
ListsPageCore lists_page_core_for(shim::AppHandle handle);

// The file name offered for the export of a list: the list's name reduced
// to letters, digits, "-" and "_" (other characters become "-", runs of
// them one), at most 60 characters, "liste" when nothing is left, then
// ".csv".
QString export_file_name(const QString& list_name);

class ListsPage {
 public:
  static std::shared_ptr<ListsPage> install(const std::shared_ptr<settings::SettingsWindow>& window, ListsPageCore core);
  ~ListsPage();
  ListsPage(const ListsPage&) = delete;
  ListsPage& operator=(const ListsPage&) = delete;

  // The handlers, public for the tests that drive them directly.
  void open_page();
  void close_page();
  void back_to_lists();
  void reload_lists();
  void select_list(int index);
  // Shows the page with the list of that id open, once the lists are read
  // again; the overview when the user has no such list any more.
  void open_list(const std::string& id);
  void load_subscribers(int offset);
  void search_edited(const QString& text);
  void filter_subscribers(ui::SubscriberStatusFilter status);
  void show_more();
  void ask_removal(int row, int kind);
  void cancel_removal();
  void confirm_removal();
  void add_subscriber();
  void mailing_control(const QString& id, int action);
  void reload_mailings();
  void export_subscribers();
  // Asks where to write the subscribers read for an export, then writes them.
  void save_export(const QString& suggested, std::shared_ptr<const std::string> bytes);
  void choose_import_file();
  void load_import_file(const QString& path);
  void start_import();

  // Whether a parsed file waits for its import (tests check it goes).
  bool holds_import() const { return pending_import_.has_value(); }

 private:
  ListsPage(std::weak_ptr<settings::SettingsWindow> window, ListsPageCore core);
  void connect_callbacks();
  ui::ListsGlobal* lists() const;
  int language() const;
  std::shared_ptr<core::storage::CacheDb> database() const;
  void lists_apply_loaded(core::Result<nlohmann::json> answer);
  // One page of the selected list's subscribers, from `offset`: appended
  // after the rows shown unless it is the first; dropped when a newer
  // request or another list took over.
  void complete_subscribers_page(std::uint64_t generation, const std::string& list_id, int offset,
                                 core::Result<nlohmann::json> answer);
  // The end of an import: its six counts, or where it stopped.
  void complete_subscriber_import(core::lists::ImportOutcome outcome);
  void close_list_detail();
  void reset_import_preview();
  void clear_preview();
  void show_notice(ui::ListsNoticeKind kind, const QString& text);
  // The ends of the notice shown under `generation` and of the search
  // typed under it.
  void lists_status_reset(std::uint64_t generation);
  void mailing_page_refresh(std::uint64_t generation);
  void refresh_list_page();
  void schedule_mailing_refresh();
  using Post = std::function<void(std::function<void(ListsPage&)>)>;
  Post poster();

  std::weak_ptr<settings::SettingsWindow> window_;
  ListsPageCore core_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::optional<std::string> selected_id_;
  // The list open_list() asked for, opened by the next reading of the lists.
  std::optional<std::string> open_on_load_;
  std::optional<SubscriberImport> pending_import_;
  std::uint64_t subscriber_generation_ = 0;
  std::uint64_t search_generation_ = 0;
  std::uint64_t notice_generation_ = 0;
  std::uint64_t refresh_generation_ = 0;
  std::uint64_t lists_generation_ = 0;
};

}  // namespace kelv::app::lists
