// Renders the main window in its start-up states, both themes and the three
// languages, and a message window, to PNG files for a person to look at:
//   shell_screenshots OUTPUT_DIR
// Run it under an X server (xvfb-run) or offscreen. With --screen FILE it
// instead saves what the X server's screen shows (the running program).
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QScreen>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/runtime/ui_post.h"
#include "app/shell/main_window.h"
#include "app/shell/message_window.h"
#include "app/shell/toast.h"
#include "app/ui/fonts.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"

// Declared by hand, and outside any namespace, so that main can register the QML types itself.
void qml_register_types_Kelvaran_Globals();

namespace {

using kelv::app::shell::MainWindow;

// Keeps the event loop turning for a fixed time, so that the window can load and draw before it is
// captured.
void settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool save(QQuickWindow* w, const std::filesystem::path& file) {
  settle(150);
  QImage image = w->grabWindow();
  bool ok = image.save(QString::fromStdString(file.string()));
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", file.c_str());
  return ok;
}

// Builds a list model of n rows from QML text; 2 gives rows numbered 0 and 1, and 0 gives an empty
// model. The window becomes its parent and frees it. The result is null if the text fails to load.
QObject* rows(MainWindow& w, int n) {
  QString qml = QStringLiteral("import QtQml.Models\nListModel {");
  for (int i = 0; i < n; ++i) qml += QStringLiteral(" ListElement { n: %1 }").arg(i);
  qml += QStringLiteral(" }");
  QQmlComponent c(&w.engine());
  c.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/tools/Rows.qml")));
  QObject* m = c.create();
  if (m) m->setParent(w.window());
  return m;
}

}  // namespace

// Exit status 0 means every picture was written, 1 that one failed or a window could not be made,
// 2 wrong arguments.
int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--screen") {
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    // Window id 0 asks for the whole screen. A missing screen, an empty capture or a failed write
    // all end in the same failure.
    bool ok = screen && screen->grabWindow(0).save(QString::fromLocal8Bit(argv[2]));
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", argv[2]);
    return ok ? 0 : 1;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: shell_screenshots OUTPUT_DIR\n");
    return 2;
  }
  std::filesystem::path out(argv[1]);
  std::filesystem::create_directories(out);
  QGuiApplication app(argc, argv);
  // The pump, the QML types and the font are set up after the application object and before the
  // first window, which relies on them.
  kelv::app::runtime::install_ui_pump();
  qml_register_types_Kelvaran_Globals();
  kelv::app::ui::set_application_font();

  const char* langs[] = {"fr", "en", "de"};
  // One start-up situation; the name also becomes part of the file name.
  struct State {
    const char* name;
    int phase, percent;
    bool failed, key, ready;
    int accounts;
    bool cache_unreadable = false;
  };
  // A percentage of -1 stands for progress that is not known. Ready with 0 accounts shows the
  // welcome page, ready with 1 the mailbox.
  const State states[] = {
      {"preparing", 0, -1, false, false, false, 0}, {"migrating", 1, 43, false, false, false, 0},
      {"migrating_unknown", 1, -1, false, false, false, 0}, {"busy", 3, -1, false, false, false, 0},
      {"failed", 0, -1, true, false, false, 0},     {"key_unreadable", 1, 40, true, true, false, 0},
      {"cache_unreadable", 0, -1, true, false, false, 0, true},
      {"welcome", 0, -1, false, false, true, 0},    {"mailbox", 0, -1, false, false, true, 1},
  };
  int failures = 0;
  // Two themes, three languages and nine states give 54 pictures; a narrow and a message window
  // for each theme and language add 12, so 66 in all.
  for (bool dark : {false, true}) {
    for (int lang = 0; lang < 3; ++lang) {
      for (const State& s : states) {
        // A new window for each state, so no flag or error text is left over from the state
        // before.
        auto made = MainWindow::create();
        if (!made) {
          std::fprintf(stderr, "%s\n", made.error().c_str());
          return 1;
        }
        auto w = *made;
        w->set_language(lang);
        w->set_dark_theme(dark);
        w->set_startup_phase(s.phase);
        w->set_startup_progress(s.percent);
        w->set_startup_failed(s.failed);
        w->set_startup_key_unreadable(s.key);
        w->set_startup_cache_unreadable(s.cache_unreadable);
        // Sample error text, set only for the failed states.
        if (s.failed) w->set_startup_error(QStringLiteral("file is not a database"));
        w->set_accounts(rows(*w, s.accounts));
        w->set_database_ready(s.ready);
        // Only the mailbox state has an account, so the toast with its action button appears in
        // that picture alone.
        if (s.accounts > 0) {
          kelv::app::ui::Notice n;
          n.kind = 3;  // a message deleted
          w->set_toast_notice(n);
          w->set_toast_has_action(true);
          w->set_toast_visible(true);
        }
        (void)w->show();
        // For example light_fr_migrating.png.
        std::string file = std::string(dark ? "dark" : "light") + "_" + langs[lang] + "_" + s.name + ".png";
        // A picture that cannot be written is counted and the run goes on, so one bad file does
        // not cost the others.
        if (!save(w->window(), out / file)) ++failures;
        (void)w->hide();
      }
      // The narrow layout on the list pane, and a message window.
      auto w = *MainWindow::create();
      w->set_language(lang);
      w->set_dark_theme(dark);
      w->set_accounts(rows(*w, 1));
      w->set_database_ready(true);
      // Set explicitly beside the resize below, so the picture shows the narrow layout at a
      // matching width.
      w->set_narrow_layout(true);
      w->set_property("list_header_text_1", QStringLiteral("Inbox"));
      w->window()->resize(420, 640);
      (void)w->show();
      if (!save(w->window(), out / (std::string(dark ? "dark" : "light") + "_" + langs[lang] + "_narrow.png"))) ++failures;
      auto m = *kelv::app::shell::MessageWindow::create();
      m->set_language(lang);
      m->set_dark(dark);
      // Accented letters in the sample message show whether the font covers them.
      m->set_subject(QStringLiteral("Réunion de jeudi"));
      m->set_from(QStringLiteral("Anélie Martin <anelie@example.org>"));
      m->set_to(QStringLiteral("bob@example.org, Jürgen <j@example.de>"));
      m->set_date(QStringLiteral("05/03/2024 14:07"));
      m->set_body(QStringLiteral("Bonjour,\n\nLa réunion est déplacée à 15 h.\n\nAnélie"));
      (void)m->show();
      if (!save(m->window(), out / (std::string(dark ? "dark" : "light") + "_" + langs[lang] + "_message.png"))) ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
