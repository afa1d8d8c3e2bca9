// The 700 ms step of the navigation with 50 accounts, 20 inbox groups and
// 300 folders, in the main window with the sidebar shown: the unread
// total, the group rows and the remembered view, when nothing changed
// (the usual case) and when one account's unread count moved. Goal: at
// most 1 ms per step.
#include "support/qt_events.h"
#include "app/sidebar/navigation_data.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/runtime/ui_post.h"
#include "app/shell/main_window.h"
#include "app/sidebar/sidebar_handlers.h"

// Loads a generated navigation into a real main window and calls the 700 ms step directly, so no
// timer delay enters the figures. Setting-up order matters: the platform is chosen before the
// application object exists, and the QML types are registered before the window is created. One
// untimed step and a settling pause absorb the first fill. The unchanged steps then run before the
// loop that alters an account.
void qml_register_types_Kelvaran_Globals();

namespace {

using Clock = std::chrono::steady_clock;
using kelv::core::records::Folder;
using kelv::core::records::FolderRole;

kelv::app::sidebar::NavigationData large_navigation() {
  kelv::app::sidebar::NavigationData d;
  for (int i = 0; i < 50; ++i) {
    kelv::core::records::Account a;
    a.id = "acc-" + std::to_string(i);
    a.email = "user" + std::to_string(i) + "@example.org";
    d.accounts.push_back(a);
    // Inbox i starts with the count i, so the inboxes alone add up to 1,225.
    std::vector<Folder> folders{{"INBOX", "INBOX", static_cast<std::uint32_t>(i), 100, FolderRole::Inbox, true}};
    if (i == 0) {
      // The selected account holds the 300 folders the sidebar lists.
      for (int f = 1; f < 300; ++f) {
        // Puts ten folders under each parent: folder 57 becomes "Projects/5/57". With the inbox,
        // the 299 names make 300.
        const std::string name = "Projects/" + std::to_string(f / 10) + "/" + std::to_string(f);
        folders.push_back({name, name, static_cast<std::uint32_t>(f % 3), 10, FolderRole::Other, true});
      }
    }
    d.folders[a.id] = std::move(folders);
  }
  for (int g = 0; g < 20; ++g) {
    kelv::app::common::AccountGroup group{"g" + std::to_string(g), "Group " + std::to_string(g), {}};
    // Groups start three accounts apart and hold five, so neighbours share two. The remainder
    // wraps the late ones: group 16 holds accounts 48, 49, 0, 1 and 2.
    for (int m = 0; m < 5; ++m) group.account_ids.push_back("acc-" + std::to_string((g * 3 + m) % 50));
    d.groups.push_back(group);
  }
  d.view = kelv::app::common::ListView{kelv::app::common::ListView::Kind::Account, "acc-0"};
  return d;
}

// Sorts its own copy, leaving the caller's samples in order. The list must not be empty; for an
// even count the upper middle value is taken, index 100 of 200.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

using kelv::bench::settle;

}  // namespace

int main(int argc, char** argv) {
  // Falls back to offscreen only when neither a platform nor a display is given, so an explicit
  // choice stands.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  kelv::app::runtime::install_ui_pump();
  qml_register_types_Kelvaran_Globals();
  auto made = kelv::app::shell::MainWindow::create();
  if (!made) {
    std::fprintf(stderr, "main window: %s\n", made.error().c_str());
    return 1;
  }
  // A reference into the object held by made, which therefore has to outlive every use below.
  auto& w = **made;
  kelv::app::shell::main_window_cell().set(*made);
  kelv::app::sidebar::install_sidebar_handlers(w, nullptr);
  w.set_database_ready(true);
  (void)w.show();
  kelv::app::sidebar::apply_navigation(w, large_navigation());
  kelv::app::sidebar::ui_tick_700ms(w);
  settle(300);

  std::vector<double> idle;
  for (int i = 0; i < 200; ++i) {
    const auto t = Clock::now();
    kelv::app::sidebar::ui_tick_700ms(w);
    idle.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
  }
  std::vector<double> moved;
  for (int i = 0; i < 50; ++i) {
    // The count differs from the previous one in every round: acc-7 starts at 7, the first round
    // sets 0, and each later round adds one. The account sits in groups 1, 2, 18 and 19, so
    // several group rows are affected. Applying the folders stays outside the timed span.
    kelv::app::sidebar::apply_account_folders(
        w, "acc-7", {Folder{"INBOX", "INBOX", static_cast<std::uint32_t>(i), 100, FolderRole::Inbox, true}});
    const auto t = Clock::now();
    kelv::app::sidebar::ui_tick_700ms(w);
    moved.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
  }
  std::printf("sidebar_tick_unchanged_median %.4f ms\n", median(idle));
  // The maximum shows a single slow step that the median would hide.
  std::printf("sidebar_tick_unchanged_max %.4f ms\n", *std::max_element(idle.begin(), idle.end()));
  std::printf("sidebar_tick_one_count_moved_median %.4f ms\n", median(moved));
  (void)w.hide();
  return 0;
}
