// Saved message files: what is read of them, the size limit, and the
// windows that show them.
#include <QAccessible>
#include <QFont>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <tuple>
#include <fstream>
#include <functional>

#include "app/shell/eml_file.h"
#include "app/shell/message_window.h"
#include "app/texts/status_texts.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"
#include "hostile/window_watch.h"
#include "shell_fixture.h"
#include "support/cpu_time.h"
#include "support/log_capture.h"

namespace kelv::test::shell {
namespace {

namespace fs = std::filesystem;
using app::shell::format_address_list;
using app::shell::read_eml_file;

class EmlFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kelv-eml-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path write(const std::string& name, const std::string& bytes) {
    fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  fs::path dir_;
};

TEST_F(EmlFileTest, DecodesEncodedHeadersAndFormatsAddresses) {
  ::setenv("TZ", "UTC-1", 1);
  ::tzset();
  auto p = write("a.eml",
                 "From: =?UTF-8?B?QW7DqWxpZQ==?= <anelie@example.org>\r\n"
                 "To: bob@example.org, =?ISO-8859-1?Q?J=FCrgen?= <j@example.de>\r\n"
                 "Cc: \"\" <dan@example.org>\r\n"
                 "Subject: =?UTF-8?Q?R=C3=A9union_demain?=\r\n"
                 "Date: Tue, 05 Mar 2024 13:07:00 +0000\r\n"
                 "Content-Type: text/plain; charset=utf-8\r\n\r\n"
                 "Bonjour\r\n");
  auto c = read_eml_file(p);
  ASSERT_TRUE(c.has_value()) << app::texts::file_refusal_word(c.error());
  EXPECT_EQ(c->from, "Anélie <anelie@example.org>");
  EXPECT_EQ(c->to, "bob@example.org, Jürgen <j@example.de>");
  // The parser gives a bare address an empty name, and a name written
  // empty is no name either.
  EXPECT_EQ(c->cc, "dan@example.org");
  EXPECT_EQ(c->subject, "Réunion demain");
  EXPECT_EQ(c->date, "05/03/2024 14:07");
  EXPECT_EQ(c->body.substr(0, 7), "Bonjour");
  ::unsetenv("TZ");
  ::tzset();
}

// Each address of a header keeps its place in the line: name and bracketed
// address when both are there, else the one that is, else an empty text.
TEST_F(EmlFileTest, AddressLinesKeepEveryAddressOfTheHeader) {
  using core::mail::mime::AddressItem;
  const auto item = [](std::optional<std::string> name, std::optional<std::string> addr) {
    AddressItem a;
    a.name = std::move(name);
    a.addr = std::move(addr);
    return a;
  };
  AddressItem group;
  group.group = true;
  group.name = "Team";
  group.members = {item("Eve", "eve@example.org"), item(std::nullopt, "fay@example.org")};
  const struct {
    std::vector<AddressItem> items;
    std::string line;
  } cases[] = {
      {{item("Ann", "ann@example.org"), item(std::nullopt, "bob@example.org")}, "Ann <ann@example.org>, bob@example.org"},
      {{item("Only a name", std::nullopt)}, "Only a name"},
      {{item("Ann", "ann@example.org"), item(std::nullopt, std::nullopt), item("", "c@example.org")},
       "Ann <ann@example.org>, , c@example.org"},
      {{group}, "Eve <eve@example.org>, fay@example.org"},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(format_address_list(c.items), c.line);
}

TEST_F(EmlFileTest, AnHtmlOnlyMessageShowsItsText) {
  auto p = write("h.eml", "Subject: x\r\nContent-Type: text/html\r\n\r\n<p>Hello <b>there</b></p>\r\n");
  auto c = read_eml_file(p);
  ASSERT_TRUE(c.has_value());
  EXPECT_NE(c->body.find("Hello there"), std::string::npos) << c->body;
  EXPECT_EQ(c->date, "");
}

TEST_F(EmlFileTest, SixtyFourMebibytesAreReadOneByteMoreIsRefused) {
  const std::string head = "Subject: big\r\n\r\n";
  fs::path p = dir_ / "big.eml";
  {
    std::ofstream out(p, std::ios::binary);
    out << head;
    std::string line(1023, 'a');
    line += '\n';
    std::size_t left = app::shell::kEmlSizeLimit - head.size();
    while (left >= line.size()) {
      out << line;
      left -= line.size();
    }
    out << std::string(left, 'b');
  }
  ASSERT_EQ(fs::file_size(p), app::shell::kEmlSizeLimit);
  auto ok = read_eml_file(p);
  ASSERT_TRUE(ok.has_value()) << app::texts::file_refusal_word(ok.error());
  EXPECT_EQ(ok->subject, "big");
  std::ofstream(p, std::ios::binary | std::ios::app) << 'c';
  auto refused = read_eml_file(p);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            (app::texts::FileRefusalReason{app::texts::FileRefusal::TooLarge, 67108865, app::shell::kEmlSizeLimit}));
}

TEST_F(EmlFileTest, WhatTheSystemRefusesIsNamed) {
  using app::texts::FileRefusal;
  fs::create_directories(dir_ / "folder.eml");
  struct Case {
    fs::path path;
    FileRefusal kind;
  } cases[] = {
      {dir_ / "none.eml", FileRefusal::NotFound},
      {dir_ / "none" / "a.eml", FileRefusal::NotFound},
      {dir_ / "folder.eml", FileRefusal::IsAFolder},
  };
  for (const Case& c : cases) {
    auto r = read_eml_file(c.path);
    ASSERT_FALSE(r.has_value()) << c.path;
    EXPECT_EQ(r.error().kind, c.kind) << c.path << " " << app::texts::file_refusal_word(r.error());
  }
}

// The file is read and its window shown before the call returns, with no
// turn of the event loop; the same file again gives a second window, and
// closing one hides it: the list keeps it until the next window opens, and
// then lets it go.
TEST_F(EmlFileTest, OpeningShowsAWindowInTheMainWindowsLanguageAndClosingHidesIt) {
  auto& main = process_main_window();
  main.set_language(2);
  main.set_dark_theme(true);
  app::shell::close_all_message_windows();
  auto p = write("w.eml", "From: a@example.org\r\nTo: b@example.org\r\nSubject: \r\n\r\nText\r\n");
  bool done = false, opened = false;
  app::shell::open_eml_file(p, [&](bool ok) {
    done = true;
    opened = ok;
  });
  ASSERT_TRUE(done) << "read and shown at once";
  ASSERT_TRUE(opened);
  EXPECT_EQ(app::shell::open_message_window_count(), 1u);
  app::shell::open_eml_file(p);
  EXPECT_EQ(app::shell::open_message_window_count(), 2u);
  EXPECT_TRUE(app::shell::any_message_window_visible());

  QQuickWindow* win = nullptr;
  for (QWindow* w : QGuiApplication::topLevelWindows()) {
    if (w->objectName() == QStringLiteral("message_window") && w->isVisible()) win = qobject_cast<QQuickWindow*>(w);
  }
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->title(), QStringLiteral("(kein Betreff)"));
  EXPECT_TRUE(win->property("dark").toBool());
  // The handler fills the window through its own property names.
  EXPECT_EQ(win->property("from_text").toString(), QStringLiteral("a@example.org"));
  EXPECT_EQ(win->property("to_text").toString(), QStringLiteral("b@example.org"));
  EXPECT_EQ(win->property("subject").toString(), QString());
  EXPECT_EQ(win->property("body").toString().trimmed(), QStringLiteral("Text"));
  auto* rows = find_item(win, "message_header_rows");
  ASSERT_NE(rows, nullptr);
  auto label_of = [&](const char* row) {
    auto* r = rows->findChild<QQuickItem*>(QString::fromLatin1(row));
    return r ? r->property("row_label").toString() : QString();
  };
  EXPECT_EQ(label_of("row_from"), QStringLiteral("Von:"));
  EXPECT_EQ(label_of("row_to"), QStringLiteral("An:"));
  EXPECT_EQ(label_of("row_cc"), QString());  // no Cc header, no row
  // The window's size does not follow its content, and a value is set in
  // the size of its label.
  EXPECT_EQ(win->minimumSize(), QSize(300, 300));
  EXPECT_EQ(win->size(), QSize(760, 600));
  // Not even content that cannot wrap widens it: a Close label wider than
  // the content is held to the content's width, at the row's left end.
  {
    auto* button = find_item(win, "message_close");
    ASSERT_NE(button, nullptr);
    const QVariant label = button->property("label");
    button->setProperty("label", QString(200, QChar(u'W')));
    ASSERT_GT(button->implicitWidth(), 760);
    EXPECT_EQ(win->width(), 760);
    EXPECT_DOUBLE_EQ(button->width(), 720);
    EXPECT_DOUBLE_EQ(button->x(), 0);
    button->setProperty("label", label);
  }
  auto* to_row = rows->findChild<QQuickItem*>(QStringLiteral("row_to"));
  auto* to_value = to_row->findChild<QQuickItem*>(QStringLiteral("detail_value"));
  ASSERT_NE(to_value, nullptr);
  EXPECT_EQ(to_value->property("font").value<QFont>().pixelSize(), 13);
  // Assistive technology reads the heading and the text as they are shown.
  QAccessible::setActive(true);
  for (const auto& [name, role, shown] : {std::tuple{"message_heading", QAccessible::StaticText, "(kein Betreff)"},
                                          std::tuple{"message_body", QAccessible::StaticText, "Text"}}) {
    auto* node = QAccessible::queryAccessibleInterface(find_item(win, name));
    ASSERT_NE(node, nullptr) << name;
    EXPECT_EQ(node->role(), role) << name;
    EXPECT_EQ(node->text(QAccessible::Name).trimmed(), QString::fromUtf8(shown)) << name;
  }
  // The whole body, however long, not only its beginning.
  {
    const QString shown = win->property("body").toString();
    const QString long_body = QString(70000, QLatin1Char('a')) + QStringLiteral(" end");
    win->setProperty("body", long_body);
    auto* node = QAccessible::queryAccessibleInterface(find_item(win, "message_body"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(QAccessible::Name), long_body);
    win->setProperty("body", shown);
  }
  // Each header row's label and value are read as texts; the Close button
  // tells its label and that it can be pressed.
  auto* from_row = rows->findChild<QQuickItem*>(QStringLiteral("row_from"));
  for (const auto& [part, shown] : {std::pair{"detail_label", "Von:"}, std::pair{"detail_value", "a@example.org"}}) {
    auto* node = QAccessible::queryAccessibleInterface(from_row->findChild<QQuickItem*>(QString::fromLatin1(part)));
    ASSERT_NE(node, nullptr) << part;
    EXPECT_EQ(node->role(), QAccessible::StaticText) << part;
    EXPECT_EQ(node->text(QAccessible::Name), QString::fromUtf8(shown)) << part;
  }
  auto* close = QAccessible::queryAccessibleInterface(find_item(win, "message_close"));
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->role(), QAccessible::Button);
  EXPECT_EQ(close->text(QAccessible::Name), QStringLiteral("Schließen"));
  EXPECT_EQ(close->text(QAccessible::Description), QStringLiteral("true"));
  // Its language is its own: the main window changing later leaves it.
  main.set_language(0);
  EXPECT_EQ(win->title(), QStringLiteral("(kein Betreff)"));

  QMetaObject::invokeMethod(win, [win] {
    auto* logic = win->property("logic").value<QObject*>();
    QMetaObject::invokeMethod(logic, "close_clicked");
  });
  ASSERT_TRUE(wait_until([win] { return !win->isVisible(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(app::shell::open_message_window_count(), 2u) << "a closed window is kept, hidden";
  EXPECT_TRUE(app::shell::any_message_window_visible()) << "the other one is still shown";
  // The next window to open lets the closed one go; the one still shown
  // stays.
  QPointer<QQuickWindow> closed(win);
  app::shell::open_eml_file(p);
  EXPECT_EQ(app::shell::open_message_window_count(), 2u) << "the closed window left the list";
  EXPECT_TRUE(closed.isNull()) << "and was released";
  int shown = 0;
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (w->objectName() == QStringLiteral("message_window") && w->isVisible()) ++shown;
  EXPECT_EQ(shown, 2);
  app::shell::close_all_message_windows();
  EXPECT_EQ(app::shell::open_message_window_count(), 0u);
  EXPECT_FALSE(app::shell::any_message_window_visible());
}

TEST_F(EmlFileTest, AnUnreadableFileOpensNoWindow) {
  process_main_window();
  const std::size_t before = app::shell::open_message_window_count();
  bool done = false, opened = true;
  app::shell::open_eml_file(dir_ / "missing.eml", [&](bool ok) {
    done = true;
    opened = ok;
  });
  ASSERT_TRUE(wait_until([&] { return done; }));
  EXPECT_FALSE(opened);
  EXPECT_EQ(app::shell::open_message_window_count(), before);
}

// The log line of a refused file names the failure as the system gave it,
// or the size in bytes for a file past the limit (refused on its size
// alone: the sparse file here is never read).
TEST_F(EmlFileTest, ARefusalIsLoggedWithTheSystemsTextOrTheSize) {
  process_main_window();
  fs::create_directories(dir_ / "folder.eml");
  const fs::path big = dir_ / "sparse.eml";
  std::ofstream(big, std::ios::binary) << "Subject: x\r\n\r\n";
  fs::resize_file(big, app::shell::kEmlSizeLimit + 1);
  struct Case {
    fs::path path;
    std::string reason;
  } cases[] = {
      {dir_ / "missing.eml", "No such file or directory"},
      {dir_ / "none" / "a.eml", "No such file or directory"},
      {dir_ / "folder.eml", "Is a directory"},
      {big, "fichier trop gros (67108865 octets)"},
  };
  for (const Case& c : cases) {
    test::LogCapture logs("app", spdlog::level::warn);
    bool done = false;
    app::shell::open_eml_file(c.path, [&](bool) { done = true; });
    ASSERT_TRUE(wait_until([&] { return done; })) << c.path;
    const std::string line = "warning lecture de " + c.path.string() + " impossible : " + c.reason;
    const auto lines = logs.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
        << c.path << ": " << (lines.empty() ? std::string("(none)") : lines.back());
  }
}

// A refused file (missing, over the limit, not a message) is only logged:
// no window and no notice on screen. A long subject makes a window title of
// sane length.
TEST_F(EmlFileTest, ARefusedFileShowsNothingAndTitlesStayShort) {
  auto& main = process_main_window();
  main.set_language(1);
  main.set_toast_visible(false);
  const fs::path big = dir_ / "sparse-big.eml";
  std::ofstream(big, std::ios::binary) << "Subject: x\r\n\r\n";
  fs::resize_file(big, app::shell::kEmlSizeLimit + 1);
  fs::create_directories(dir_ / "folder.eml");
  for (const fs::path& refused : {dir_ / "missing.eml", big, dir_ / "folder.eml"}) {
    const std::size_t before = app::shell::open_message_window_count();
    bool done = false, opened = true;
    app::shell::open_eml_file(refused, [&](bool ok) {
      done = true;
      opened = ok;
    });
    ASSERT_TRUE(done) << refused;
    EXPECT_FALSE(opened) << refused;
    QCoreApplication::processEvents();
    EXPECT_FALSE(main.property_value("toast_visible").toBool()) << refused << ": nothing shown to the user";
    EXPECT_EQ(app::shell::open_message_window_count(), before) << refused;
  }

  std::string subject = "Subject: ";
  for (int i = 0; i < 20000; ++i) subject += "word\xF0\x9F\x98\x80 \r\n ";
  auto p = write("long.eml", "From: a@example.org\r\n" + subject + "end\r\n\r\nText\r\n");
  bool done = false;
  app::shell::open_eml_file(p, [&](bool) { done = true; });
  ASSERT_TRUE(wait_until([&] { return done; }, 20000));
  QQuickWindow* win = nullptr;
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (w->objectName() == QStringLiteral("message_window") && w->isVisible()) win = qobject_cast<QQuickWindow*>(w);
  ASSERT_NE(win, nullptr);
  EXPECT_LE(win->title().size(), 120);
  EXPECT_TRUE(win->title().startsWith(QStringLiteral("word")));
  EXPECT_FALSE(win->title().at(win->title().size() - 2).isHighSurrogate());
  app::shell::close_all_message_windows();
}

// The five cells of the window stand 12 apart whatever the header block
// holds: a file without any header row keeps the block as an empty cell, so
// the separator sits 24 under the heading and the Close button still ends
// at the bottom of the content.
TEST_F(EmlFileTest, TheCellsKeepTheirSpacingWithOrWithoutHeaderRows) {
  auto& main = process_main_window();
  main.set_language(1);
  struct Case {
    const char* name;
    std::string headers;
    bool rows;
  };
  const Case cases[] = {
      {"bare.eml", "Subject: Only a subject\r\n", false},
      {"from.eml", "From: a@example.org\r\nSubject: With a sender\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool done = false;
    app::shell::open_eml_file(write(c.name, c.headers + "\r\nText\r\n"), [&](bool) { done = true; });
    ASSERT_TRUE(wait_until([&] { return done; }, 10000));
    QQuickWindow* win = nullptr;
    for (QWindow* w : QGuiApplication::topLevelWindows())
      if (w->objectName() == QStringLiteral("message_window") && w->isVisible()) win = qobject_cast<QQuickWindow*>(w);
    ASSERT_NE(win, nullptr);
    auto* heading = find_item(win, "message_heading");
    auto* rows = find_item(win, "message_header_rows");
    auto* separator = find_item(win, "message_separator");
    auto* body = find_item(win, "message_body_area");
    auto* buttons = find_item(win, "message_button_row");
    ASSERT_TRUE(heading && rows && separator && body && buttons);
    // The rows are filled once the window is up.
    EXPECT_TRUE(wait_until([&] { return (rows->height() > 0) == c.rows; }));
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(rows->y(), heading->y() + heading->height() + 12);
    EXPECT_DOUBLE_EQ(separator->y(), rows->y() + rows->height() + 12);
    EXPECT_DOUBLE_EQ(body->y(), separator->y() + 1 + 12);
    EXPECT_DOUBLE_EQ(buttons->y(), body->y() + body->height() + 12);
    // The button row ends where the content ends, 20 above the window's edge.
    EXPECT_DOUBLE_EQ(buttons->mapToScene(QPointF(0, buttons->height())).y(), win->height() - 20);
    app::shell::close_all_message_windows();
  }
}

// The header rows: without a Cc the date row stands 4 px under the To row;
// a long recipient list wraps in the value column while its label stays one
// line at the row's top; the unlabelled date keeps the 64-px label column,
// so every value starts at the same x; a language change relabels at once.
TEST_F(EmlFileTest, HeaderRowsStackWrapAndAlignTheirValues) {
  auto& main = process_main_window();
  main.set_language(0);
  std::string to = "To: ";
  for (int i = 0; i < 30; ++i) to += (i ? ", " : "") + std::string("person") + std::to_string(i) + "@example.org";
  bool done = false;
  app::shell::open_eml_file(write("rows.eml", "From: a@example.org\r\n" + to +
                                                  "\r\nDate: Tue, 05 Mar 2024 13:07:00 +0000\r\nSubject: S\r\n\r\nText\r\n"),
                            [&](bool) { done = true; });
  ASSERT_TRUE(wait_until([&] { return done; }, 10000));
  QQuickWindow* win = nullptr;
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (w->objectName() == QStringLiteral("message_window") && w->isVisible()) win = qobject_cast<QQuickWindow*>(w);
  ASSERT_NE(win, nullptr);
  auto* rows = find_item(win, "message_header_rows");
  ASSERT_NE(rows, nullptr);
  auto row = [&](const char* name) { return rows->findChild<QQuickItem*>(QString::fromLatin1(name)); };
  auto part = [](QQuickItem* r, const char* name) { return r->findChild<QQuickItem*>(QString::fromLatin1(name)); };
  // Where a row stands in the column of rows.
  auto top = [&](const char* name) { return row(name)->mapToItem(rows, QPointF(0, 0)).y(); };
  ASSERT_TRUE(wait_until([&] { return row("row_date") != nullptr && row("row_date")->isVisible(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(row("row_cc"), nullptr) << "no Cc header, no row";
  EXPECT_DOUBLE_EQ(top("row_date"), top("row_to") + row("row_to")->height() + 4);
  EXPECT_DOUBLE_EQ(rows->height(), top("row_date") + row("row_date")->height());

  QQuickItem* to_label = part(row("row_to"), "detail_label");
  QQuickItem* to_value = part(row("row_to"), "detail_value");
  EXPECT_GT(to_value->property("lineCount").toInt(), 1);
  EXPECT_EQ(to_label->property("lineCount").toInt(), 1);
  EXPECT_DOUBLE_EQ(to_label->y(), 0);
  EXPECT_DOUBLE_EQ(to_label->height(), row("row_to")->height());
  EXPECT_DOUBLE_EQ(row("row_to")->height(), to_value->height());
  for (const char* name : {"row_from", "row_to", "row_date"}) {
    EXPECT_DOUBLE_EQ(part(row(name), "detail_value")->x(), 72) << name;
    EXPECT_DOUBLE_EQ(part(row(name), "detail_value")->width(), rows->width() - 72) << name;
  }
  EXPECT_EQ(part(row("row_to"), "detail_label")->property("text").toString(), QStringLiteral("\u00c0 :"));
  EXPECT_EQ(part(row("row_date"), "detail_label")->property("text").toString(), QString());
  // A header of spaces still has a value and its row; an emptied header
  // takes its row away, and the rows under it move up.
  // A row taken away is deleted with the next deferred deletions.
  const auto settled = [&](const std::function<bool()>& done) {
    return wait_until([&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return done();
    });
  };
  win->setProperty("cc_text", QStringLiteral(" "));
  ASSERT_TRUE(settled([&] {
    return row("row_cc") != nullptr && top("row_date") == top("row_cc") + row("row_cc")->height() + 4;
  })) << top("row_date");
  win->setProperty("date_text", QString());
  EXPECT_TRUE(settled([&] {
    return row("row_date") == nullptr && rows->height() == top("row_cc") + row("row_cc")->height();
  })) << rows->height();
  // A value of one word wider than its column still stays inside it, on
  // more lines, and the row grows with it: nothing could scroll to a part
  // past the window's edge.
  win->setProperty("cc_text", QString(300, QLatin1Char('x')) + QStringLiteral("@example.org"));
  ASSERT_TRUE(settled([&] { return part(row("row_cc"), "detail_value")->property("lineCount").toInt() > 1; }));
  QQuickItem* cc_value = part(row("row_cc"), "detail_value");
  EXPECT_LE(cc_value->property("contentWidth").toReal(), cc_value->width());
  EXPECT_TRUE(settled([&] { return row("row_cc")->height() == cc_value->height(); })) << row("row_cc")->height();
  app::shell::close_all_message_windows();
}

// A saved message of tens of megabytes is read as it is asked for (the
// size limit bounds that wait); then its text is laid out on a thread of its
// own while a timer of the window's thread keeps ticking, the first screen
// is painted, and the whole text is measured to its height in the end. The
// bounds are generous, and leave out the time the process's threads waited
// for a processor, so that other work on the machine does not count. The
// window used to lay the whole text out before showing anything.
TEST_F(EmlFileTest, AFileOfTensOfMegabytesOpensWithoutHoldingTheWindow) {
  process_main_window();
  std::string body;
  body.reserve(40u << 20);
  int lines = 0;
  for (; body.size() < (40u << 20); ++lines) body += "Ligne " + std::to_string(lines) + " du journal : tout va bien.\r\n";
  auto p = write("big-text.eml", "From: logs@example.org\r\nSubject: Journal\r\nContent-Type: text/plain\r\n\r\n" + body);
  body.clear();
  body.shrink_to_fit();

  test::WindowWatch watch(5);
  bool done = false;
  app::shell::open_eml_file(p, [&](bool ok) { done = ok; });
  ASSERT_TRUE(done);
  const test::CpuStopwatch clock(test::CpuStopwatch::Process);
  watch.start();
  QQuickWindow* win = nullptr;
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (w->objectName() == QStringLiteral("message_window") && w->isVisible()) win = qobject_cast<QQuickWindow*>(w);
  ASSERT_NE(win, nullptr);
  auto* text = find_item(win, "message_body");
  ASSERT_NE(text, nullptr);
  ASSERT_TRUE(wait_until([&] { return text->property("painted").toBool(); }, 20000));
  const long long first_screen = clock.ms();
  ASSERT_TRUE(wait_until([&] { return text->property("complete").toBool(); }, 30000));
  watch.stop();
  const qint64 longest = watch.longest_ms();
  EXPECT_LT(first_screen, 3000) << "ms of the process's processor time from the window's opening to its first screen";
  EXPECT_LT(longest, 250) << "most processor time of the window's thread between two of its turns, ms";
  RecordProperty("first_screen_ms", static_cast<int>(first_screen));
  RecordProperty("longest_gap_ms", static_cast<int>(longest));
  EXPECT_TRUE(text->property("text").toString().startsWith(QStringLiteral("Ligne 0 du journal")));
  // One line of the page per line of the file (the last break ends the
  // text, then an empty line).
  const qreal pitch = text->property("page_height").toReal() / (lines + 1);
  EXPECT_GT(pitch, 12);
  EXPECT_LT(pitch, 24);
  app::shell::close_all_message_windows();
}

// A saved patch reads like any other body in the message window: in the
// window's font, wrapped at the area's width, never scrolled across, and
// only read: a press and a drag select nothing.
TEST_F(EmlFileTest, ASavedPatchWrapsAndIsOnlyRead) {
  process_main_window();
  auto p = write("patch.eml",
                 "From: dev@example.org\r\nSubject: Patch\r\nContent-Type: text/plain\r\n\r\n"
                 "diff --git a/plan.c b/plan.c\r\n--- a/plan.c\r\n+++ b/plan.c\r\n@@ -1,2 +1,2 @@\r\n-  return 1;\r\n"
                 "+  return compute_the_whole_plan_for_the_room(four, at, ten, o_clock, with, every, guest, named, in, "
                 "the, list, of, the, day, and, then, some, more, words, to, pass, the, edge);\r\n");
  bool done = false;
  app::shell::open_eml_file(p, [&](bool ok) { done = ok; });
  ASSERT_TRUE(wait_until([&] { return done; }, 10000));
  QQuickWindow* win = nullptr;
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (w->objectName() == QStringLiteral("message_window") && w->isVisible()) win = qobject_cast<QQuickWindow*>(w);
  ASSERT_NE(win, nullptr);
  auto* text = find_item(win, "message_body");
  auto* area = find_item(win, "message_body_area");
  ASSERT_NE(text, nullptr);
  ASSERT_NE(area, nullptr);
  ASSERT_TRUE(wait_until([&] { return text->property("complete").toBool(); }, 10000));
  EXPECT_DOUBLE_EQ(text->width(), area->width());
  EXPECT_DOUBLE_EQ(area->property("contentWidth").toReal(), area->width());
  EXPECT_EQ(text->property("font_family").toString(), QStringLiteral("Nunito"));
  // The long line wraps at the area's width: a wider window gives it fewer
  // lines.
  const qreal narrow = text->property("page_height").toReal();
  win->resize(2400, 600);
  ASSERT_TRUE(wait_until([&] { return text->property("page_height").toReal() < narrow; }, 10000));
  EXPECT_DOUBLE_EQ(text->width(), area->width());
  win->resize(760, 600);
  ASSERT_TRUE(wait_until([&] { return text->property("page_height").toReal() == narrow; }, 10000));
  const QPointF from = text->mapToScene(QPointF(4, 4));
  const QPointF to = text->mapToScene(QPointF(text->width() - 4, 30));
  QTest::mousePress(win, Qt::LeftButton, {}, from.toPoint());
  QTest::mouseMove(win, to.toPoint());
  QTest::mouseRelease(win, Qt::LeftButton, {}, to.toPoint());
  EXPECT_FALSE(text->property("has_selection").toBool());
  app::shell::close_all_message_windows();
}

}  // namespace
}  // namespace kelv::test::shell
