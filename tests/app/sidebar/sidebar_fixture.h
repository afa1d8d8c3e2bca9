// The main window with the sidebar's handlers installed over a test
// database, and navigation data made of a few accounts, groups and folders.
#pragma once

#include "core/state/db_cell.h"
#include "core/storage/db/cache_db.h"

#include <QQuickItem>
#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/main_window.h"
#include "app/sidebar/navigation_data.h"
#include "support/temp_dir.h"
#include "support/ui/canary_listener.h"

namespace kelv::test::sidebar {

core::records::Account account(std::string id, std::string email, std::string name = {});
core::records::Folder folder(std::string name, core::records::FolderRole role, std::uint32_t unread = 0,
                             bool selectable = true);

// `n` accounts a@…, b@…; every account has an inbox, sent and spam folder.
app::sidebar::NavigationData navigation(int accounts, app::common::AccountGroups groups = {});

// The item of that object name under `under` (itself included), or null.
QQuickItem* named(QQuickItem* under, const char* name);

class SidebarWindow {
 public:
  SidebarWindow();
  // Waits for the store writes the test started, before its database goes;
// checks that every text shown is plain and that nothing went out.
  ~SidebarWindow();
  app::shell::MainWindow& window() { return *window_; }
  core::storage::CacheDb& db() { return *cell_->cache_db(); }
  std::shared_ptr<core::storage::CacheDb> db_ptr() { return cell_->cache_db(); }
  // Applies the data and lets the window settle.
  void show(app::sidebar::NavigationData data);
  QQuickItem* item(const char* name) const;
  // The item a Loader of that name holds, null while inactive.
  QQuickItem* slot(const char* name) const;
  void settle(int ms = 50);

 private:
  TempDir dir_;
  // Nothing the sidebar shows may reach out to the network.
  ui::CanaryListener canary_;
  std::shared_ptr<core::state::DbCell> cell_;
  app::shell::MainWindow* window_;
};

}  // namespace kelv::test::sidebar
