/*
 * Makes sample accounts and folders, and drives the main window with them. The constructor opens a
 * test database and installs the sidebar's handlers over it; show() then hands navigation data to
 * the program's own apply functions and runs the event loop, so that the rows exist before a test
 * looks them up by object name. The window outlives each SidebarWindow: language and theme are set
 * again for every test, while other state a test changes stays until it is put back.
 */
#include "app/sidebar/navigation_store.h"
#include "sidebar_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include "../shell/shell_fixture.h"
#include "../shell/test_database.h"
#include "app/sidebar/navigation_store.h"
#include "app/sidebar/navigation_state.h"
#include "app/sidebar/sidebar_handlers.h"
#include "support/ui/plain_text_walker.h"

namespace kelv::test::sidebar {

using core::records::FolderRole;

core::records::Account account(std::string id, std::string email, std::string name) {
  core::records::Account a;
  a.id = std::move(id);
  a.email = std::move(email);
  // Without a name displayName stays unset, and the sidebar then shows the address.
  if (!name.empty()) a.displayName = std::move(name);
  return a;
}

core::records::Folder folder(std::string name, FolderRole role, std::uint32_t unread, bool selectable) {
  // The name fills the first two fields, and the count after the unread one is 10 higher: 3 unread
  // gives 13.
  return core::records::Folder{name, name, unread, unread + 10, role, selectable};
}

app::sidebar::NavigationData navigation(int accounts, app::common::AccountGroups groups) {
  app::sidebar::NavigationData d;
  const char* names[] = {"ana", "ben", "chloe", "dario"};
  for (int i = 0; i < accounts; ++i) {
    // The four names repeat, so from the fifth account on the index keeps the ids apart: i = 4
    // gives "acc-ana4".
    const std::string n = names[i % 4] + (i >= 4 ? std::to_string(i) : std::string());
    d.accounts.push_back(account("acc-" + n, n + "@example.org", i == 0 ? "Ana Lima" : ""));
    // Inbox counts differ by account, 3, 4, 5 and so on, so that a sum shows which accounts went
    // into it: the first two make 7.
    d.folders["acc-" + n] = {folder("INBOX", FolderRole::Inbox, static_cast<std::uint32_t>(3 + i)),
                             folder("Sent", FolderRole::Sent), folder("Junk", FolderRole::Spam, 1)};
  }
  d.groups = std::move(groups);
  return d;
}

SidebarWindow::SidebarWindow() : cell_(core::state::db_cell_new()) {
  window_ = &shell::process_main_window();
  shell::open_test_database((dir_.path() / "kelv-mails.sqlite").string(), cell_, false);
  // db() dereferences this pointer, so the constructor waits for it, up to 20 s.
  const bool open = shell::wait_until([&] { return cell_->cache_db() != nullptr; }, 20000);
  EXPECT_TRUE(open);
  app::sidebar::install_sidebar_handlers(*window_, cell_);
  window_->set_database_ready(true);
  window_->set_language(1);
  window_->set_dark_theme(false);
  // Shown (offscreen) so that the columns lay their rows out.
  window_->window()->show();
}

SidebarWindow::~SidebarWindow() {
  EXPECT_TRUE(app::sidebar::wait_for_navigation_writes(std::chrono::seconds(10)));
  EXPECT_EQ(ui::non_plain_texts(*window_->window()->contentItem()), QStringList());
  EXPECT_EQ(canary_.connections_after(0), 0);
}

void SidebarWindow::show(app::sidebar::NavigationData data) {
  // Copied first, because the data is moved away on the next line and the lookup below still needs
  // the folders.
  const auto cached = data.folders;
  app::sidebar::apply_navigation(*window_, std::move(data));
  // An account view waits for its folder list; the program's refresh hands
  // over the cached one first, which the test has no core to run.
  const auto waiting = app::sidebar::navigation_state().with(
      [](const app::sidebar::NavigationState& s) -> std::optional<std::string> {
        // Only a single account's view with no folder open is waiting; the bounds check covers an
        // index past the accounts.
        if (s.all_accounts_view || s.current_folder || !s.selected_account || *s.selected_account >= s.accounts.size())
          return std::nullopt;
        return s.accounts[*s.selected_account].id;
      });
  if (waiting) {
    // An account without an entry in the data keeps waiting, which lets a test pass its list
    // later.
    if (auto it = cached.find(*waiting); it != cached.end()) app::sidebar::apply_folder_list(*window_, *waiting, it->second);
  }
  settle();
}

// Repeated rows are children of their column as items only, so the search
// walks the item tree.
QQuickItem* find_in_tree(QQuickItem* at, const QString& name) {
  // Accepting null lets calls be nested, with only the last result checked.
  if (!at) return nullptr;
  if (at->objectName() == name) return at;
  for (QQuickItem* child : at->childItems()) {
    if (QQuickItem* found = find_in_tree(child, name)) return found;
  }
  return nullptr;
}

QQuickItem* named(QQuickItem* under, const char* name) { return find_in_tree(under, QString::fromLatin1(name)); }

QQuickItem* SidebarWindow::item(const char* name) const {
  return find_in_tree(window_->window()->contentItem(), QString::fromLatin1(name));
}

QQuickItem* SidebarWindow::slot(const char* name) const {
  QQuickItem* loader = item(name);
  if (!loader) return nullptr;
  return loader->property("item").value<QQuickItem*>();
}

void SidebarWindow::settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace kelv::test::sidebar
