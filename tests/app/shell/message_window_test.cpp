// Saved message files: what is read of them, the size limit, and the
// windows that show them.
#include <QGuiApplication>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "app/shell/eml_file.h"
#include "app/shell/message_window.h"
#include "app/texts/status_texts.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"
#include "shell_fixture.h"

namespace kelv::test::shell {
namespace {

namespace fs = std::filesystem;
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
                 "Subject: =?UTF-8?Q?R=C3=A9union_demain?=\r\n"
                 "Date: Tue, 05 Mar 2024 13:07:00 +0000\r\n"
                 "Content-Type: text/plain; charset=utf-8\r\n\r\n"
                 "Bonjour\r\n");
  auto c = read_eml_file(p);
  ASSERT_TRUE(c.has_value()) << app::texts::file_refusal_word(c.error());
  EXPECT_EQ(c->from, "Anélie <anelie@example.org>");
  EXPECT_EQ(c->to, "bob@example.org, Jürgen <j@example.de>");
  EXPECT_EQ(c->cc, "");
  EXPECT_EQ(c->subject, "Réunion demain");
  EXPECT_EQ(c->date, "05/03/2024 14:07");
  EXPECT_EQ(c->body.substr(0, 7), "Bonjour");
  ::unsetenv("TZ");
  ::tzset();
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

TEST_F(EmlFileTest, OpeningShowsAWindowInTheMainWindowsLanguageAndClosingFreesIt) {
  auto& main = process_main_window();
  main.set_language(2);
  main.set_dark_theme(true);
  auto p = write("w.eml", "From: a@example.org\r\nTo: b@example.org\r\nSubject: \r\n\r\nText\r\n");
  bool done = false, opened = false;
  app::shell::open_eml_file(p, [&](bool ok) {
    done = true;
    opened = ok;
  });
  ASSERT_TRUE(wait_until([&] { return done; }, 10000));
  ASSERT_TRUE(opened);
  app::shell::open_eml_file(p);
  ASSERT_TRUE(wait_until([] { return app::shell::open_message_window_count() == 2; }, 10000));
  EXPECT_TRUE(app::shell::any_message_window_visible());

  QQuickWindow* win = nullptr;
  for (QWindow* w : QGuiApplication::topLevelWindows()) {
    if (w->objectName() == QStringLiteral("message_window") && w->isVisible()) win = qobject_cast<QQuickWindow*>(w);
  }
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->title(), QStringLiteral("(kein Betreff)"));
  EXPECT_TRUE(win->property("dark_theme").toBool());
  auto* rows = find_item(win, "message_header_rows");
  ASSERT_NE(rows, nullptr);
  auto label_of = [&](const char* row) {
    auto* r = rows->findChild<QQuickItem*>(QString::fromLatin1(row));
    return r->property("visible").toBool() ? r->property("label").toString() : QString();
  };
  EXPECT_EQ(label_of("row_from"), QStringLiteral("Von:"));
  EXPECT_EQ(label_of("row_to"), QStringLiteral("An:"));
  EXPECT_EQ(label_of("row_cc"), QString());  // no Cc header, no row
  // Its language is its own: the main window changing later leaves it.
  main.set_language(0);
  EXPECT_EQ(win->title(), QStringLiteral("(kein Betreff)"));

  QMetaObject::invokeMethod(win, [win] {
    auto* logic = win->property("logic").value<QObject*>();
    QMetaObject::invokeMethod(logic, "close_clicked");
  });
  ASSERT_TRUE(wait_until([] { return app::shell::open_message_window_count() == 1; }));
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

// A file the user opens and that is refused shows so on screen, with the
// file and the reason; a long subject makes a window title of sane length.
TEST_F(EmlFileTest, ARefusedFileIsShownRefusedAndTitlesStayShort) {
  auto& main = process_main_window();
  main.set_language(1);
  main.set_toast_visible(false);
  bool done = false;
  app::shell::open_eml_file(dir_ / "missing.eml", [&](bool) { done = true; });
  ASSERT_TRUE(wait_until([&] { return done; }));
  EXPECT_TRUE(main.property_value("toast_visible").toBool());
  const auto notice = main.property_value("toast_notice").value<app::ui::Notice>();
  EXPECT_EQ(notice.kind, static_cast<int>(app::texts::NoticeKind::FileRefused));
  EXPECT_TRUE(notice.text.endsWith(QStringLiteral("missing.eml"))) << notice.text.toStdString();
  // The reason is worded in the language the notice is shown in.
  EXPECT_EQ(app::texts::status_message_text(app::texts::Lang::De, notice.kind, "missing.eml", notice.detail.toStdString()),
            "Datei nicht geöffnet: missing.eml: Datei nicht gefunden");

  std::string subject = "Subject: ";
  for (int i = 0; i < 20000; ++i) subject += "word\xF0\x9F\x98\x80 \r\n ";
  auto p = write("long.eml", "From: a@example.org\r\n" + subject + "end\r\n\r\nText\r\n");
  done = false;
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

}  // namespace
}  // namespace kelv::test::shell
