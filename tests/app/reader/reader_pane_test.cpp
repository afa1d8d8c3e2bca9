// The reader pane against a real cache database: a stored message is
// opened as the list opens it, its body is painted by its render thread,
// and the pane matches its reference pictures in both themes and the three
// languages.
// The core's headers use names that Qt defines as macros: they go first.
#include "core/storage/db/pending_actions.h"
#include "core/storage/features/local_prefs.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QClipboard>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QQuickItem>
#include <QRegularExpression>
#include <QQuickWindow>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>
#include <QTextOption>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include <thread>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "hostile_mail.h"
#include "app/ui/icon_provider.h"
#include "reader_fixture.h"
#include "app/texts/reader_labels.h"
#include "app/texts/status_texts.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/row_model.h"
#include "mailview/quotes/plain_page.h"
#include "app/ui/text_page_item.h"
#include "mailview/render/render_threads.h"
#include "shim/clock.h"
#include "support/env_guard.h"
#include "support/log_capture.h"
#include "support/ui/accessibility_dump.h"
#include "support/ui/canary_listener.h"
#include "support/ui/plain_text_walker.h"
#include "support/ui/screenshot_compare.h"

namespace {

using namespace kelv;
using test::reader::hostile_mail;
using test::reader::sample_message;

using ReaderPane = test::reader::ReaderFixture;

// The first message of a conversation, from Claire, with its snippet.
app::ui::ReaderEntry claire_entry() {
  app::ui::ReaderEntry r;
  r.index = 0;
  r.from_name = QStringLiteral("Claire Martin");
  r.from_detail = QStringLiteral("claire@example.org");
  r.snippet = QStringLiteral("See you on Thursday");
  return r;
}

TEST_F(ReaderPane, OpensAMessageAndPaintsItsBodyAtDeviceResolution) {
  const auto uid = store(sample_message("Plan"));
  open(uid);
  ASSERT_TRUE(wait_for([&] { return !row(0).body_source.isEmpty(); })) << row(0).notice_text.toStdString();
  const auto r = row(0);
  EXPECT_EQ(r.from_name, QStringLiteral("Claire Martin"));
  EXPECT_EQ(r.to_text, QStringLiteral("Me <me@example.org>"));
  EXPECT_GT(r.page_height, 40);
  const auto& e = handlers_->entries().entries()[0];
  const float dpr = static_cast<float>(window_->effectiveDevicePixelRatio());
  // The band is painted in device pixels and covers its logical height.
  EXPECT_EQ(e.page.width(), static_cast<int>(std::lround(e.sent_width * dpr)));
  EXPECT_NEAR(r.band_height * dpr, static_cast<float>(e.page.height()), 1.0F);
  EXPECT_TRUE(test::ui::non_plain_texts(*window_->contentItem()).isEmpty());
}

// A header lists its first 50 recipients, as its header line does, and
// counts the others in the window's language: a list may hold a hundred
// thousand, and each card of the reader is made again at every change. The
// record's line and the details' row say the same.
TEST_F(ReaderPane, ALongListOfRecipientsShowsItsFirstOnesAndCountsTheOthers) {
  set_mark_read("never");
  struct Case {
    int recipients;
    int language;
    const char* tail;  // what ends the Cc line
  };
  const Case cases[] = {
      {1, 1, "p0@example.org"},
      {50, 1, "Personne 49 <p49@example.org>"},
      {51, 1, "Personne 49 <p49@example.org> +1 other"},
      {51, 0, "Personne 49 <p49@example.org> +1 autre"},
      {52, 2, "Personne 49 <p49@example.org> +2 weitere"},
      {100'000, 1, "Personne 49 <p49@example.org> +99950 others"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.recipients);
    fixture_.globals().language().set_language(c.language);
    std::string cc = "Cc: ";
    for (int i = 0; i < c.recipients; ++i) {
      if (i > 0) cc += ",\r\n ";
      cc += c.recipients == 1 ? "p0@example.org" : "Personne " + std::to_string(i) + " <p" + std::to_string(i) + "@example.org>";
    }
    const std::string raw = "From: Claire Martin <claire@example.org>\r\nTo: Me <me@example.org>\r\n" + cc +
                            "\r\nSubject: Liste\r\nMessage-ID: <list" + std::to_string(&c - cases) +
                            "@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nBonjour.\r\n";
    open(store(raw), "Liste");
    ASSERT_TRUE(wait_for([&] { return row_count() == 1 && !row(0).cc_text.isEmpty(); }, 30000));
    const auto r = row(0);
    EXPECT_TRUE(r.cc_text.endsWith(QString::fromUtf8(c.tail))) << r.cc_text.right(80).toStdString();
    EXPECT_LT(r.cc_text.size(), 4096 + 200);
    QString details;
    for (const auto& v : r.detail_rows.toList())
      if (v.toMap()["row_kind"].toInt() == 1) details = v.toMap()["row_text"].toString();
    EXPECT_EQ(details, r.cc_text);
    EXPECT_EQ(r.to_text, QStringLiteral("Me <me@example.org>"));
  }
}

// With no message open the pane invites the choice of one, in the window's
// language, centred, and tells assistive technology the same words; opening
// a message takes its place.
TEST_F(ReaderPane, AnEmptyPaneAsksForAMessageInEachLanguage) {
  QAccessible::setActive(true);
  const struct {
    int language;
    const char* text;
  } cases[] = {
      {0, "Choisissez un mail à lire"},
      {1, "Choose a message to read"},
      {2, "Wählen Sie eine Nachricht aus"},
      {3, "Choisissez un mail à lire"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    fixture_.globals().language().set_language(c.language);
    settle(20);
    auto* text = find_named(QStringLiteral("reader_empty"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("text").toString(), QString::fromUtf8(c.text));
    EXPECT_EQ(text->property("font").value<QFont>().pixelSize(), 15);
    auto* pane = find_named(QStringLiteral("reader_view"));
    ASSERT_NE(pane, nullptr);
    const QPointF at = text->mapToItem(pane, QPointF(0, 0));
    EXPECT_NEAR(at.x() + text->width() / 2, pane->width() / 2, 0.5);
    EXPECT_NEAR(at.y() + text->height() / 2, pane->height() / 2, 0.5);
    auto* a11y = QAccessible::queryAccessibleInterface(text);
    ASSERT_NE(a11y, nullptr);
    EXPECT_EQ(a11y->role(), QAccessible::StaticText);
    EXPECT_EQ(a11y->text(QAccessible::Name), QString::fromUtf8(c.text));
  }
  // The opened message is left unread: a mark-read still on its way to the
  // (absent) server would outlive the test.
  set_mark_read("never");
  open(store(sample_message("Plan")));
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("reader_empty")) == nullptr; }))
      << "the placeholder goes once a message shows";
}

// Every control a screen reader reaches in the reader with a message open
// (the toolbar, the message's card and its body) has a name in each
// language; a control without one is reported by its role, its object's
// name and the items around it. The names follow the language (the three
// walks differ).
TEST_F(ReaderPane, EveryControlIsNamedInEachLanguage) {
  QAccessible::setActive(true);
  set_mark_read("never");
  const std::string raw =
      "From: Claire Martin <claire@example.org>\r\n"
      "To: Me <me@example.org>\r\n"
      "Subject: Plan\r\n"
      "Date: Tue, 01 Dec 2026 09:30:00 +0000\r\n"
      "Message-ID: <named@example.org>\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n\r\nHere is the plan for Thursday.\r\n";
  open(store(raw));
  ASSERT_TRUE(wait_for([&] { return row(0).text_shown; })) << row(0).notice_text.toStdString();
  std::vector<QStringList> walks;
  for (int language : {0, 1, 2}) {
    SCOPED_TRACE(language);
    fixture_.globals().language().set_language(language);
    settle(50);
    const auto seen = test::ui::control_names(*window_);
    EXPECT_EQ(seen.unnamed.join(" | ").toStdString(), "");
    EXPECT_FALSE(seen.named.isEmpty());
    walks.push_back(seen.named);
  }
  EXPECT_NE(walks[0], walks[1]);
  EXPECT_NE(walks[1], walks[2]);
}

// The sender's signature block is read from each loaded message, off the
// window's thread, and kept with its card: from the HTML of one message,
// from the text of the next, which replaces the first in the reader.
TEST_F(ReaderPane, EachLoadedMessageGetsItsSignatureBlock) {
  set_mark_read("never");
  auto block = [&]() -> std::optional<std::string> {
    const auto& entries = handlers_->entries().entries();
    return entries.empty() ? std::nullopt : entries[0].signature_block;
  };
  open(store(sample_message("Plan")));
  ASSERT_TRUE(wait_for([&] { return block() == "Claire"; })) << block().value_or("(none)");
  open(store("From: Bob <bob@example.org>\r\nTo: me@example.org\r\nSubject: Note\r\n"
             "Message-ID: <p2@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
             "Back at 3.\r\n-- \r\nBob\r\nSales\r\n"),
       "Note");
  ASSERT_TRUE(wait_for([&] { return block() == "Bob\nSales"; })) << block().value_or("(none)");
}

// Plain text without quotes is shown as selectable text, not painted; an
// empty message says so.
TEST_F(ReaderPane, PlainTextIsShownAsText) {
  fixture_.globals().language().set_language(1);
  auto plain = [](const std::string& body) {
    return "From: Claire Martin <claire@example.org>\r\nTo: me@example.org\r\nSubject: Note\r\n"
           "Message-ID: <p1@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body;
  };
  struct Case {
    std::string body;
    QString shown;
  };
  for (const auto& c : {Case{"Back at 3 <pm>.\r\nSee you.\r\n", QStringLiteral("Back at 3 <pm>.\nSee you.")},
                        Case{"", QStringLiteral("(empty message)")}}) {
    open(store(plain(c.body)), "Note");
    ASSERT_TRUE(wait_for([&] { return row(0).text_shown; }));
    QQuickItem* text = find_named(QStringLiteral("reader_plain_text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("text").toString().trimmed(), c.shown);
    EXPECT_TRUE(row(0).body_source.isEmpty());
    EXPECT_TRUE(handlers_->entries().entries()[0].page.isNull());
  }
}

// A painted message takes the text a reply quotes once, at its first
// painting: painting it again does not take it again, and a reply from its
// card hands that text to the composer.
TEST_F(ReaderPane, APaintedMessageTakesItsQuoteTextOnce) {
  int taken = 0;
  handlers_->set_quote_text_hook([&](const core::records::MailDetail&) {
    ++taken;
    return std::string("quoted ") + std::to_string(taken);
  });
  std::vector<std::string> composed;
  handlers_->set_compose_hook([&](const core::records::MailDetail&, const std::string&, const std::string&,
                                  const std::string& quote_text) { composed.push_back(quote_text); });
  open(store(sample_message("Plan")));
  ASSERT_TRUE(wait_for([&] { return !row(0).body_source.isEmpty(); }));
  const auto first = handlers_->entries().entries()[0].request_number;
  handlers_->render_again(0);
  ASSERT_NE(handlers_->entries().entries()[0].request_number, first);
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(handlers_->entries().entries()[0].quote_text, "quoted 1");
  fixture_.globals().reader().invoke_message_action(0, QStringLiteral("reply"));
  ASSERT_TRUE(wait_for([&] { return !composed.empty(); }));
  EXPECT_EQ(composed, std::vector<std::string>{"quoted 1"});
}

// When a painted card is given a message with nothing to paint (plain text
// without quotes), nothing of the page stays: no render counts as started,
// so the width debounce no longer resizes the old page, no picture is
// kept, and the old page's remote-content banner goes with it.
TEST_F(ReaderPane, ACardLeftWithNothingToPaintKeepsNoRender) {
  open(store(sample_message("Plan")));
  ASSERT_TRUE(wait_for([&] { return !row(0).body_source.isEmpty(); }));
  auto& entries = handlers_->mutable_entries();
  ASSERT_TRUE(entries.entries()[0].render_requested);
  entries.entry(0).remote.status = app::common::kRemoteHidden;
  auto plain = *entries.entries()[0].detail;
  plain.bodyHtml.reset();
  plain.bodyText = "Back at three.\r\n";
  entries.store_entry_detail(0, plain);
  handlers_->render_again(0);
  const auto& e = entries.entries()[0];
  EXPECT_TRUE(e.shown_as_text);
  EXPECT_FALSE(e.render_requested);
  EXPECT_EQ(e.request_number, 0U);
  EXPECT_TRUE(e.page.isNull());
  EXPECT_EQ(e.remote.status, app::common::kRemoteNone);
  // A settled width change of the card sends nothing.
  entries.entry(0).view_width = e.sent_width + 80;
  const auto now = shim::clock().now();
  EXPECT_TRUE(entries.collect_settled_view_widths(1.0F, now).empty());
  EXPECT_TRUE(entries.collect_settled_view_widths(1.0F, now + std::chrono::milliseconds(200)).empty());
}

// A mailing-list digest is shown by the digest view, message by message:
// its HTML part is never sent to the render thread, so no page is painted
// behind the digest.
TEST_F(ReaderPane, ADigestIsNotPainted) {
  const std::string sep70(70, '-'), sep30(30, '-');
  const std::string digest = "Today's Topics:\r\n  1. One\r\n\r\n" + sep70 + "\r\n\r\nFrom: ann@example.org\r\n"
                             "Subject: One\r\n\r\nBody one\r\n\r\n" + sep30 + "\r\n\r\nEnd of Test Digest\r\n"
                             "********************************\r\n";
  const std::string raw =
      "From: Test list <list@example.org>\r\nTo: me@example.org\r\nSubject: Test Digest, Vol 1\r\n"
      "Message-ID: <d1@example.org>\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n"
      "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + digest +
      "--b\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>Today's Topics</p><blockquote>One</blockquote>\r\n--b--\r\n";
  open(store(raw), "Test Digest, Vol 1");
  ASSERT_TRUE(wait_for([&] { return row(0).load_state == app::ui::MessageLoadState::Loaded; }));
  settle(300);
  const auto& e = handlers_->entries().entries()[0];
  EXPECT_EQ(e.request_number, 0U);
  EXPECT_FALSE(e.render_requested);
  EXPECT_TRUE(e.page.isNull());
  EXPECT_TRUE(row(0).body_source.isEmpty());
  EXPECT_FALSE(row(0).text_shown);
}

// A 10 MB plain-text message is taken in on the text's own thread: the
// window's thread hands it over and is never held by it. In the pass of
// the event loop that gives the pane its text, nothing of it is measured;
// with the window's thread then held on purpose, the text's thread paints
// its first lines and measures the rest meanwhile, and the next pass takes
// both, the first band before the whole. (How long each step takes is a
// figure of bench_mailview.)
TEST_F(ReaderPane, ATenMegabyteTextOpensWithoutHoldingTheWindow) {
  std::string body;
  body.reserve(10 * 1024 * 1024 + 100);
  for (int i = 0; body.size() < 10 * 1024 * 1024; ++i) {
    body += "Ligne " + std::to_string(i) + " du journal : tout va bien, rien a signaler.\n";
    if (i % 7 == 0) body += "\n";
  }
  const auto uid = store("From: Logs <logs@example.org>\r\nTo: me@example.org\r\nSubject: Journal\r\n"
                         "Message-ID: <big@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body);
  open(uid, "Journal");
  // One pass of the event loop at a time: what the text's thread posts
  // while a pass runs waits for the next one.
  QQuickItem* text = nullptr;
  QElapsedTimer clock;
  clock.start();
  while ((text = find_named(QStringLiteral("reader_plain_text"))) == nullptr ||
         !text->property("text").toString().startsWith(QStringLiteral("Ligne 0 du journal"))) {
    ASSERT_LT(clock.elapsed(), 60000) << "the text never reached the pane";
    QGuiApplication::processEvents();
    QThread::msleep(1);
  }
  EXPECT_FALSE(text->property("complete").toBool()) << "the text was measured on the window's thread";
  auto* page = qobject_cast<app::ui::TextPageItem*>(text);
  ASSERT_NE(page, nullptr);
  std::vector<std::pair<bool, bool>> steps;  // painted, complete
  const auto noted = QObject::connect(page, &app::ui::TextPageItem::pageChanged, [&] {
    steps.emplace_back(text->property("painted").toBool(), text->property("complete").toBool());
  });
  std::this_thread::sleep_for(std::chrono::seconds(3));
  QGuiApplication::processEvents();
  QObject::disconnect(noted);
  EXPECT_TRUE(text->property("painted").toBool());
  EXPECT_TRUE(text->property("complete").toBool()) << "the text was not measured while the window's thread was held";
  ASSERT_FALSE(steps.empty());
  EXPECT_TRUE(steps.front().first && !steps.front().second) << "the first lines came after the whole text";
}

// The text's thread is gone once its item is: a thread still letting go of
// its layouts while the window, or at exit the application's fonts, go away
// crashes inside the font cache.
TEST_F(ReaderPane, ATextsThreadEndsWithItsItem) {
  struct Item : app::ui::TextPageItem {
    using TextPageItem::TextPageItem;
    using TextPageItem::componentComplete;
  };
  // No event is handled from here on: views of earlier tests stay as they are.
  const int before = mailview::textpage::text_page_workers_running();
  QString big;
  for (int i = 0; big.size() < 4 * 1024 * 1024; ++i) big += QStringLiteral("Ligne %1 du journal, rien a signaler.\n").arg(i);
  auto* item = new Item(window_->contentItem());
  item->setWidth(600);
  item->setHeight(400);
  item->componentComplete();
  item->setProperty("text", big);
  ASSERT_EQ(mailview::textpage::text_page_workers_running(), before + 1);
  // Gone while its text is still being measured.
  delete item;
  EXPECT_EQ(mailview::textpage::text_page_workers_running(), before) << "the text's thread outlived its item";
}

// A selection runs over the whole text, however long: a press on the first
// line, the view scrolled down some thousand lines, a Shift+press there and
// Ctrl+C copy every line between, blank lines included.
TEST_F(ReaderPane, ASelectionOfAPlainTextRunsOverScreensAndCopies) {
  QGuiApplication::clipboard()->clear();
  set_mark_read("never");
  std::string body;
  for (int i = 0; i < 3000; ++i) body += "Line " + std::to_string(i) + (i % 10 == 0 ? " of the log\n\n" : " of the log\n");
  open(store("From: Logs <logs@example.org>\r\nTo: me@example.org\r\nSubject: Log\r\n"
             "Message-ID: <sel-text@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body),
       "Log");
  QQuickItem* text = nullptr;
  ASSERT_TRUE(wait_for([&] {
    text = find_named(QStringLiteral("reader_plain_text"));
    return text != nullptr && text->property("painted").toBool() && text->property("complete").toBool();
  }));
  auto* list = find_named(QStringLiteral("reader_list"));
  ASSERT_NE(list, nullptr);
  auto press_at = [&](QPointF in_text, Qt::KeyboardModifiers mods) {
    const QPoint at = text->mapToScene(in_text).toPoint();
    QTest::mousePress(window_, Qt::LeftButton, mods, at);
    QTest::mouseRelease(window_, Qt::LeftButton, mods, at);
  };
  press_at({2, 5}, {});
  // Some 2000 lines further down, well past what one screen holds.
  const qreal line = text->property("page_height").toReal() / 3301;
  const qreal target = 2000 * line;
  list->setProperty("contentY", list->property("contentY").toReal() + target);
  settle(200);
  press_at({text->width() - 4, target + line / 2}, Qt::ShiftModifier);
  settle(100);
  EXPECT_TRUE(text->property("has_selection").toBool());
  QTest::keyClick(window_, Qt::Key_C, Qt::ControlModifier);
  ASSERT_TRUE(wait_for([&] { return QGuiApplication::clipboard()->text().startsWith(QStringLiteral("Line 0 of")); }))
      << QGuiApplication::clipboard()->text().left(80).toStdString();
  const QString copied = QGuiApplication::clipboard()->text();
  const QStringList lines = copied.split(QLatin1Char('\n'));
  EXPECT_GT(lines.size(), 1900);
  EXPECT_TRUE(lines.contains(QStringLiteral("Line 1000 of the log")));
  EXPECT_TRUE(lines.contains(QString())) << "the blank lines are kept";
  EXPECT_FALSE(copied.contains(QLatin1Char('\r')));
}

// A message taller than the pane shows a scroll bar at the pane's right
// edge, whose thumb runs from the list's top at the start to its bottom at
// the end (the list's margins included, and the thumb at its 24-px least
// for a very long one) and scrolls the view in step when dragged; a message
// that fits shows none.
TEST_F(ReaderPane, ALongMessageHasAScrollBarThatDrags) {
  set_mark_read("never");
  struct Case {
    const char* name;
    int lines;
    bool bar;
  } cases[] = {{"a short note", 3, false}, {"a few screens", 80, true}, {"a long log", 1500, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body;
    for (int i = 0; i < c.lines; ++i) body += "Line " + std::to_string(i) + " of the log\n";
    open(store("From: Logs <logs@example.org>\r\nTo: me@example.org\r\nSubject: Log\r\nMessage-ID: <bar-" +
               std::to_string(c.lines) + "@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body),
         "Log");
    ASSERT_TRUE(wait_for([&] {
      QQuickItem* text = find_named(QStringLiteral("reader_plain_text"));
      return text != nullptr && text->property("painted").toBool() && text->property("complete").toBool();
    }));
    settle(100);
    auto* list = find_named(QStringLiteral("reader_list"));
    ASSERT_NE(list, nullptr);
    QQuickItem* bar = find_named(QStringLiteral("reader_scroll_bar"));
    EXPECT_EQ(bar != nullptr && bar->isVisible(), c.bar);
    if (!c.bar || bar == nullptr) continue;
    EXPECT_NEAR(bar->x() + bar->width(), list->width() - 4, 0.5) << "at the pane's right edge";
    EXPECT_NEAR(bar->y(), list->y(), 0.5) << "at the start";
    const qreal before = list->property("contentY").toReal();
    const QPoint at = bar->mapToScene({bar->width() / 2, bar->height() / 2}).toPoint();
    QTest::mousePress(window_, Qt::LeftButton, {}, at);
    QTest::mouseMove(window_, at + QPoint(0, 20));
    QTest::mouseMove(window_, at + QPoint(0, 40));
    QTest::mouseRelease(window_, Qt::LeftButton, {}, at + QPoint(0, 40));
    settle(50);
    // The view's scroll range over the track the thumb leaves free.
    const qreal range = list->property("contentHeight").toReal() + list->property("topMargin").toReal() +
                        list->property("bottomMargin").toReal() - list->height();
    const qreal track = list->height() - bar->height();
    ASSERT_GT(track, 0);
    EXPECT_NEAR(list->property("contentY").toReal() - before, 40 * range / track, 2) << "the drag scrolled the view";
    // The end of the list, bottom margin included.
    list->setProperty("contentY", list->property("originY").toReal() + list->property("contentHeight").toReal() +
                                      list->property("bottomMargin").toReal() - list->height());
    settle(50);
    EXPECT_NEAR(bar->y() + bar->height(), list->y() + list->height(), 0.5) << "at the end";
  }
}

// Another message opens at its top, wherever the previous one was left.
TEST_F(ReaderPane, AnotherMessageOpensAtItsTop) {
  set_mark_read("never");
  auto long_log = [&](const std::string& name) {
    std::string body;
    for (int i = 0; i < 120; ++i) body += "Line " + std::to_string(i) + " of the " + name + " log\n";
    return store("From: Logs <logs@example.org>\r\nTo: me@example.org\r\nSubject: Log\r\nMessage-ID: <" + name +
                 "@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body);
  };
  // Its rows in place and its text painted.
  auto shown = [&](const char* name) {
    return wait_for([&] {
      QQuickItem* text = find_named(QStringLiteral("reader_plain_text"));
      return row_count() == 1 && row(0).plain_text.contains(QString::fromLatin1(name)) && text != nullptr &&
             text->property("painted").toBool() && text->property("complete").toBool();
    });
  };
  const auto first = long_log("first");
  const auto second = long_log("second");
  open(first, "Log");
  ASSERT_TRUE(shown("first"));
  settle(100);
  auto* list = find_named(QStringLiteral("reader_list"));
  ASSERT_NE(list, nullptr);
  const qreal top = list->property("contentY").toReal();
  list->setProperty("contentY", list->property("originY").toReal() + list->property("contentHeight").toReal() +
                                    list->property("bottomMargin").toReal() - list->height());
  settle(50);
  ASSERT_GT(list->property("contentY").toReal(), top + 100) << "scrolled down the first message";
  open(second, "Log");
  ASSERT_TRUE(shown("second"));
  settle(100);
  EXPECT_DOUBLE_EQ(list->property("contentY").toReal(), top);
}

// The scroll position is the logic's as well as the view's: a scroll writes
// it back (0 at the top, negative further down), a value from the logic
// moves the view, and opening a message marks it as the entry the reader
// is on. A request to show the reply scrolls once, 80 ms later, to the end
// (to the top when everything fits) and clears itself.
TEST_F(ReaderPane, TheScrollPositionIsSharedAndAReplyRequestShowsTheEnd) {
  set_mark_read("never");
  auto& reader = fixture_.globals().reader();
  auto& composer = fixture_.globals().composer();
  std::string body;
  for (int i = 0; i < 120; ++i) body += "Line " + std::to_string(i) + " of the log\n";
  const auto uid = store(
      "From: Logs <logs@example.org>\r\nTo: me@example.org\r\nSubject: Log\r\nMessage-ID: <scroll@example.org>\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n\r\n" + body);
  open(uid, "Log");
  ASSERT_TRUE(wait_for([&] {
    QQuickItem* text = find_named(QStringLiteral("reader_plain_text"));
    return row_count() == 1 && text != nullptr && text->property("complete").toBool();
  }));
  settle(100);
  EXPECT_EQ(reader.get_current_entry_key(), 0) << "the opened message is the current entry";
  QQuickItem* entry = find_named(QStringLiteral("reader_entry"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->property("current_entry_length").toReal(), 10);

  auto* list = find_named(QStringLiteral("reader_list"));
  ASSERT_NE(list, nullptr);
  const qreal top = list->property("contentY").toReal();
  EXPECT_EQ(reader.get_reader_scroll_y(), 0);
  list->setProperty("contentY", top + 150);
  settle(20);
  EXPECT_DOUBLE_EQ(reader.get_reader_scroll_y(), -150) << "the view's scroll written back";
  reader.set_reader_scroll_y(-60);
  settle(20);
  EXPECT_DOUBLE_EQ(list->property("contentY").toReal(), top + 60) << "the logic's value moves the view";
  reader.set_reader_scroll_y(0);
  settle(20);
  EXPECT_DOUBLE_EQ(list->property("contentY").toReal(), top);

  composer.set_scroll_to_reply(true);
  EXPECT_DOUBLE_EQ(list->property("contentY").toReal(), top) << "not at once: the reply takes its size first";
  ASSERT_TRUE(wait_for([&] { return !composer.get_scroll_to_reply(); })) << "the request is cleared";
  settle(20);
  const qreal total = list->property("contentHeight").toReal() + list->property("topMargin").toReal() +
                      list->property("bottomMargin").toReal();
  ASSERT_GT(total, list->height()) << "the log is taller than the pane";
  EXPECT_DOUBLE_EQ(reader.get_reader_scroll_y(), list->height() - total);
  EXPECT_TRUE(list->property("atYEnd").toBool());
  settle(200);
  EXPECT_DOUBLE_EQ(reader.get_reader_scroll_y(), list->height() - total) << "one scroll per request";

  // A message shorter than the pane: the end is its top.
  const auto short_uid = store(sample_message("Short", "short-scroll@example.org"));
  open(short_uid, "Short");
  ASSERT_TRUE(wait_for([&] { return row_count() == 1 && row(0).load_state == app::ui::MessageLoadState::Loaded; }));
  settle(100);
  EXPECT_EQ(reader.get_reader_scroll_y(), 0) << "another message opens at its top";
  composer.set_scroll_to_reply(true);
  ASSERT_TRUE(wait_for([&] { return !composer.get_scroll_to_reply(); }));
  settle(20);
  EXPECT_EQ(reader.get_reader_scroll_y(), 0);
}

// Every text wraps to the view's width at 15 px, in the face a text with
// quotes is painted in (so that the messages of a conversation read alike,
// shown as text or painted), also one the sender wrote for a fixed-width
// font (a patch): its long
// line wraps, and a word wider than the view is broken, never drawn past
// the view's edge. Assistive technology reads the whole text, however long.
TEST_F(ReaderPane, AFixedWidthTextWrapsWithinTheViewLikeAnyOther) {
  std::string patch = "diff --git a/src/plan.c b/src/plan.c\n--- a/src/plan.c\n+++ b/src/plan.c\n@@ -1,4 +1,4 @@\n";
  patch += " int plan(void) {\n-  return 1;\n+  return compute_the_whole_plan_for_the_room(four, at, ten, o_clock, "
           "with, every, guest, named, in, the, list, of, the, day);\n }\n";
  patch += std::string(400, 'x') + "\n";
  // Past 64 KiB of text.
  for (int i = 0; i < 2000; ++i) patch += "+ line " + std::to_string(i) + " of a long change to the plan\n";
  open(store("From: Dev <dev@example.org>\r\nTo: me@example.org\r\nSubject: Patch\r\n"
             "Message-ID: <patch@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + patch),
       "Patch");
  QQuickItem* text = nullptr;
  ASSERT_TRUE(wait_for([&] {
    text = find_named(QStringLiteral("reader_plain_text"));
    return text != nullptr && text->property("complete").toBool();
  }));
  EXPECT_TRUE(row(0).text_fixed_width) << "the text is one written for a fixed-width font";
  EXPECT_FALSE(text->property("fixed_width").toBool());
  EXPECT_EQ(text->property("pixel_size").toInt(), 15);
  const std::string painted = mailview::quotes::plain_text_page({{mailview::quotes::QuotePart::Text, "a"}}, false);
  EXPECT_NE(painted.find("font:15px/1.6 " + text->property("font_family").toString().toStdString() + ";"),
            std::string::npos)
      << painted;
  ASSERT_NE(text->parentItem(), nullptr);
  EXPECT_DOUBLE_EQ(text->width(), text->parentItem()->width()) << "no wider than the view";
  EXPECT_LE(text->property("content_width").toReal(), text->width());
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(text);
  ASSERT_NE(node, nullptr);
  EXPECT_GT(patch.size(), 64U * 1024U);
  EXPECT_EQ(node->text(QAccessible::Name).size(), text->property("text").toString().size());
}

// In the dark theme an adapted message offers its original colours, and
// back; in the light theme nothing is offered.
TEST_F(ReaderPane, DarkAdaptationIsOfferedAndSwitchedPerMessage) {
  QAccessible::setActive(true);
  fixture_.globals().language().set_language(1);
  fixture_.globals().theme().set_dark(true);
  open(store(sample_message("Plan")));
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("reader_dark_link")) != nullptr; }));
  EXPECT_TRUE(row(0).dark_applied);
  auto* link = QAccessible::queryAccessibleInterface(find_named(QStringLiteral("reader_dark_link")));
  EXPECT_EQ(link->text(QAccessible::Name), QStringLiteral("Show original"));
  link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(wait_for([&] { return !row(0).dark_applied && !row(0).body_source.isEmpty(); }));
  link = QAccessible::queryAccessibleInterface(find_named(QStringLiteral("reader_dark_link")));
  EXPECT_EQ(link->text(QAccessible::Name), QStringLiteral("Adapt to the dark theme"));
  fixture_.globals().theme().set_dark(false);
  ASSERT_TRUE(wait_for([&] { return !row(0).dark_adaptable; }));
  settle(50);
  EXPECT_EQ(find_named(QStringLiteral("reader_dark_link")), nullptr);
}

// Each painted frame the pane takes says, at debug level, why it was
// painted and what it cost.
TEST_F(ReaderPane, EachAppliedFrameLogsItsReasonAndCost) {
  test::LogCapture logs("reader", spdlog::level::debug, 256);
  open(store(sample_message("Plan")));
  ASSERT_TRUE(wait_for([&] { return !row(0).body_source.isEmpty(); }));
  const QRegularExpression frame_line(
      QStringLiteral("^debug .+ : mise en page [0-9.]+ ms, peinture [0-9.]+ ms, [1-9][0-9]*\u00d7[1-9][0-9]*$"));
  bool found = false;
  for (const auto& l : logs.lines()) found = found || frame_line.match(QString::fromStdString(l)).hasMatch();
  EXPECT_TRUE(found);
}

// The "darkMail" preference: "asis" keeps every message as written in the
// dark theme (nothing to switch back either); any other value, or none,
// lets the theme adapt it.
struct DarkMailCase {
  const char* name;
  std::optional<std::string> dark_mail;
  bool adapted;
};

void PrintTo(const DarkMailCase& c, std::ostream* os) { *os << c.name; }

class ReaderDarkMailPreference : public ReaderPane, public ::testing::WithParamInterface<DarkMailCase> {};

TEST_P(ReaderDarkMailPreference, DecidesWhetherTheDarkThemeAdaptsAMessage) {
  nlohmann::json prefs = nlohmann::json::object();
  if (GetParam().dark_mail) prefs["darkMail"] = *GetParam().dark_mail;
  ASSERT_TRUE(core::storage::save_local_prefs(*db_, prefs));
  fixture_.globals().theme().set_dark(true);
  open(store(sample_message("Plan")));
  ASSERT_TRUE(wait_for([&] { return !row(0).body_source.isEmpty(); }));
  EXPECT_EQ(row(0).dark_adaptable, GetParam().adapted);
  EXPECT_EQ(row(0).dark_applied, GetParam().adapted);
  settle(50);
  EXPECT_EQ(find_named(QStringLiteral("reader_dark_link")) != nullptr, GetParam().adapted);
}

INSTANTIATE_TEST_SUITE_P(Values, ReaderDarkMailPreference,
                         ::testing::Values(DarkMailCase{"asis", "asis", false}, DarkMailCase{"auto", "auto", true},
                                           DarkMailCase{"unset", std::nullopt, true},
                                           DarkMailCase{"other_case", "ASIS", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A part notice shows each of its two actions only while it has a label:
// the accent one first, the plain one after it.
TEST_F(ReaderPane, NoticeCardShowsTheActionsThatHaveALabel) {
  QAccessible::setActive(true);
  auto* card = qobject_cast<QQuickItem*>(fixture_.create(QStringLiteral(
      "import QtQuick\nimport Kelvaran.Main\n"
      "PartNoticeCard { width: 420; text: \"This part could not be read.\"; property int primaries: 0;"
      " property int secondaries: 0; onPrimary_action: primaries += 1; onSecondary_action: secondaries += 1 }")));
  ASSERT_NE(card, nullptr);
  card->setParentItem(window_->contentItem());
  auto named = [&](const char* name) { return card->findChild<QQuickItem*>(QString::fromLatin1(name)); };
  struct Case {
    const char* primary;
    const char* secondary;
  };
  for (const auto& c : {Case{"", ""}, Case{"Try again", ""}, Case{"", "Dismiss"}, Case{"Try again", "Dismiss"}}) {
    SCOPED_TRACE(std::string(c.primary) + "|" + c.secondary);
    card->setProperty("primary_action_label", QString::fromLatin1(c.primary));
    card->setProperty("secondary_action_label", QString::fromLatin1(c.secondary));
    settle(20);
    auto* primary = named("part_notice_primary");
    auto* secondary = named("part_notice_secondary");
    ASSERT_EQ(primary != nullptr, *c.primary != 0);
    ASSERT_EQ(secondary != nullptr, *c.secondary != 0);
    if (primary != nullptr && secondary != nullptr) {
      EXPECT_GT(secondary->mapToItem(card, QPointF()).x(), primary->mapToItem(card, QPointF()).x() + primary->width());
    }
    for (auto* button : {primary, secondary}) {
      if (button == nullptr) continue;
      EXPECT_EQ(button->height(), 32);
      QAccessible::queryAccessibleInterface(button)->actionInterface()->doAction(
          QAccessibleActionInterface::pressAction());
    }
  }
  EXPECT_EQ(card->property("primaries").toInt(), 2);
  EXPECT_EQ(card->property("secondaries").toInt(), 2);
}

// The receipt request's row: icon, sentence, then the buttons that have a
// label, 10 px apart and 6 px from the right edge. A button without a label
// leaves no gap: the sentence takes its room.
TEST_F(ReaderPane, ReceiptRequestCardGivesAnAbsentButtonsRoomToTheSentence) {
  auto* card = qobject_cast<QQuickItem*>(fixture_.create(QStringLiteral(
      "import QtQuick\nimport Kelvaran.Main\n"
      "ReceiptRequestCard { width: 420; text: \"Claire asks for a read receipt.\" }")));
  ASSERT_NE(card, nullptr);
  card->setParentItem(window_->contentItem());
  auto named = [&](const char* name) { return card->findChild<QQuickItem*>(QString::fromLatin1(name)); };
  struct Case {
    const char* primary;
    const char* secondary;
  };
  for (const auto& c : {Case{"", ""}, Case{"Send receipt", ""}, Case{"", "Ignore"}, Case{"Send receipt", "Ignore"}}) {
    SCOPED_TRACE(std::string(c.primary) + "|" + c.secondary);
    card->setProperty("primary_label", QString::fromLatin1(c.primary));
    card->setProperty("secondary_label", QString::fromLatin1(c.secondary));
    settle(20);
    QQuickItem* text = named("receipt_request_text");
    ASSERT_NE(text, nullptr);
    QQuickItem* send = named("receipt_send_button");
    QQuickItem* ignore = named("receipt_ignore_button");
    ASSERT_EQ(send != nullptr, *c.primary != 0);
    ASSERT_EQ(ignore != nullptr, *c.secondary != 0);
    const qreal text_x = text->mapToItem(card, QPointF()).x();
    EXPECT_DOUBLE_EQ(text_x, 14 + 16 + 10);
    // Each present button follows the one before it 10 px on; the last
    // ends 6 px short of the card's right edge.
    qreal next_x = text_x + text->width() + 10;
    for (QQuickItem* button : {send, ignore}) {
      if (button == nullptr) continue;
      EXPECT_DOUBLE_EQ(button->mapToItem(card, QPointF()).x(), next_x);
      EXPECT_DOUBLE_EQ(button->mapToItem(card, QPointF()).y(), 6);
      next_x += button->width() + 10;
    }
    EXPECT_DOUBLE_EQ(next_x - 10, 420 - 6);
  }
}

// The request's icon is an envelope whose lower right corner gives way to a
// check mark: the drawing the card shows, compared pixel by pixel with
// those strokes rendered here.
TEST_F(ReaderPane, ReceiptRequestCardShowsTheEnvelopeWithItsCheck) {
  auto* card = qobject_cast<QQuickItem*>(fixture_.create(QStringLiteral(
      "import QtQuick\nimport Kelvaran.Main\n"
      "ReceiptRequestCard { width: 420; text: \"Claire asks for a read receipt.\" }")));
  ASSERT_NE(card, nullptr);
  card->setParentItem(window_->contentItem());
  const QByteArray wanted_svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" fill=\"none\" "
      "stroke=\"#000000\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"
      "<path d=\"M22 13V6a2 2 0 0 0-2-2H4a2 2 0 0 0-2 2v12c0 1.1.9 2 2 2h8\"/>"
      "<path d=\"m22 7-8.97 5.7a1.94 1.94 0 0 1-2.06 0L2 7\"/><path d=\"m16 19 2 2 4-4\"/></svg>";
  constexpr int kPixels = 48;
  app::ui::IconProvider provider;
  const QImage shown = provider.render(card->property("icon").toString(), Qt::black, kPixels, 1.0)
                           .convertToFormat(QImage::Format_ARGB32);
  QImage wanted(kPixels, kPixels, QImage::Format_ARGB32);
  wanted.fill(Qt::transparent);
  QSvgRenderer drawing(wanted_svg);
  ASSERT_TRUE(drawing.isValid());
  QPainter painter(&wanted);
  drawing.render(&painter, QRectF(0, 0, kPixels, kPixels));
  painter.end();
  ASSERT_EQ(shown.size(), wanted.size());
  int differing = 0;
  for (int y = 0; y < kPixels; ++y)
    for (int x = 0; x < kPixels; ++x)
      if (std::abs(qAlpha(shown.pixel(x, y)) - qAlpha(wanted.pixel(x, y))) > 64) ++differing;
  EXPECT_LT(differing, 8) << differing << " pixels differ";
}

// A message that cannot be fetched says so, under its subject and in its
// card, and offers to try again; once the message is there, the same press
// shows it and the notice goes.
TEST_F(ReaderPane, AMissingMessageShowsItsFailureAndLoadsOnTryAgain) {
  QAccessible::setActive(true);
  fixture_.globals().language().set_language(1);
  open(999);
  ASSERT_TRUE(wait_for([&] { return row(0).load_state == app::ui::MessageLoadState::Failed; }));
  EXPECT_FALSE(row(0).notice_text.isEmpty());
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("reader_unavailable_row")) != nullptr; }));
  EXPECT_EQ(find_named(QStringLiteral("reader_loading_row")), nullptr);
  EXPECT_EQ(reader_notice().kind, 15);
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("reader_notice_line")) != nullptr; }));
  {
    // The notice stands in the pane's column between the subject and the
    // conversation: 14 px under the subject row, and the first entry 14 px
    // under it plus the empty row's 14 px.
    settle(50);
    QQuickItem* subject_row = find_named(QStringLiteral("reader_subject_row"));
    QQuickItem* notice_line = find_named(QStringLiteral("reader_notice_line"));
    QQuickItem* entry = find_named(QStringLiteral("reader_entry"));
    ASSERT_TRUE(subject_row && notice_line && entry);
    const qreal notice_top = notice_line->mapToScene(QPointF(0, 0)).y();
    EXPECT_DOUBLE_EQ(notice_top - subject_row->mapToScene(QPointF(0, subject_row->height())).y(), 14);
    EXPECT_DOUBLE_EQ(entry->mapToScene(QPointF(0, 0)).y() - (notice_top + notice_line->height()), 14 + 14);
  }
  // The sentence of a failed read follows the window's language and says
  // what happened, not the server's words.
  const auto notice = reader_notice();
  for (int language : {1, 2, 0}) {
    fixture_.globals().language().set_language(language);
    settle(20);
    auto* line = QAccessible::queryAccessibleInterface(find_named(QStringLiteral("reader_notice_line")));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->role(), QAccessible::StaticText);
    const auto lang = app::texts::language_of(language);
    EXPECT_EQ(line->text(QAccessible::Name).toStdString(),
              app::texts::status_message_text(lang, 15, notice.text.toStdString(), notice.detail.toStdString()));
    EXPECT_FALSE(line->text(QAccessible::Name).contains(QStringLiteral("IMAP")));
  }
  fixture_.globals().language().set_language(1);
  auto* retry = QAccessible::queryAccessibleInterface(find_named(QStringLiteral("reader_retry")));
  ASSERT_NE(retry, nullptr);
  EXPECT_EQ(retry->role(), QAccessible::Button);
  EXPECT_EQ(retry->text(QAccessible::Name), QStringLiteral("Try again"));
  // It says it can be pressed, and its caption is a text of its own.
  EXPECT_EQ(retry->text(QAccessible::Description), QStringLiteral("true"));
  bool caption = false;
  for (int i = 0; i < retry->childCount(); ++i) {
    QAccessibleInterface* child = retry->child(i);
    if (child && child->role() == QAccessible::StaticText && child->text(QAccessible::Name) == QStringLiteral("Try again"))
      caption = true;
  }
  EXPECT_TRUE(caption);

  cache(999, sample_message("Plan"));
  retry->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(wait_for([&] { return !row(0).body_source.isEmpty(); })) << row(0).notice_text.toStdString();
  EXPECT_EQ(row(0).load_state, app::ui::MessageLoadState::Loaded);
  EXPECT_TRUE(row(0).notice_text.isEmpty());
  settle(50);
  EXPECT_EQ(find_named(QStringLiteral("reader_unavailable_row")), nullptr);
  EXPECT_EQ(find_named(QStringLiteral("reader_notice_line")), nullptr);
  EXPECT_EQ(reader_notice().kind, 0);

  // Another failed open shows the notice again; opening a readable message
  // takes it away at once.
  open(998);
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("reader_notice_line")) != nullptr; }));
  open(store(sample_message("Plan")));
  EXPECT_EQ(reader_notice().kind, 0);
  settle(50);
  EXPECT_EQ(find_named(QStringLiteral("reader_notice_line")), nullptr);
}

// A page its render thread could not paint says why on the red line under
// the message's actions, and its body then takes no room and shows no
// loading row; painting the page again takes the line away.
TEST_F(ReaderPane, APageThatCouldNotBePaintedSaysWhyUnderTheActions) {
  test::EnvGuard env;
  env.set("KELV_ESSAI_PANIQUE", "room 4");
  fixture_.globals().language().set_language(1);
  open(store(sample_message("Plan")));
  ASSERT_TRUE(wait_for([&] { return row_count() == 1 && !row(0).alert_text.isEmpty(); }));
  EXPECT_EQ(row(0).alert_text.toStdString(),
            app::texts::render_failed_text(app::texts::language_of(1), "panique provoquée pour l'essai"));
  EXPECT_TRUE(row(0).body_source.isEmpty());
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("reader_alert")) != nullptr; }));
  EXPECT_EQ(find_named(QStringLiteral("reader_alert"))->property("text").toString(), row(0).alert_text);
  QQuickItem* body = find_named(QStringLiteral("reader_body"));
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->height(), 0);
  EXPECT_EQ(find_named(QStringLiteral("reader_loading_row")), nullptr);

  env.set("KELV_ESSAI_PANIQUE", std::nullopt);
  fixture_.globals().reader().toggle_dark_adaptation(-1);
  ASSERT_TRUE(wait_for([&] { return !row(0).body_source.isEmpty(); }));
  EXPECT_TRUE(row(0).alert_text.isEmpty()) << row(0).alert_text.toStdString();
  settle(50);
  EXPECT_EQ(find_named(QStringLiteral("reader_alert")), nullptr);
  EXPECT_GT(body->height(), 60);
}

// A message that could not be fetched opens its column with the failure
// row; the body follows 10 px below it and takes no room of its own, so no
// blank page stands under "Try again".
TEST_F(ReaderPane, TheFailureRowLeadsTheColumnAndTheBodyTakesNoRoom) {
  open(999);
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("reader_unavailable_row")) != nullptr; }));
  settle(50);
  auto* failure = find_named(QStringLiteral("reader_unavailable_row"));
  auto* body = find_named(QStringLiteral("reader_body_area"));
  ASSERT_NE(body, nullptr);
  const double failure_top = failure->mapToScene(QPointF()).y();
  const double body_top = body->mapToScene(QPointF()).y();
  EXPECT_DOUBLE_EQ(body_top, failure_top + failure->height() + 10);
  // An empty body stack, then the 12 px kept above the reactions.
  EXPECT_DOUBLE_EQ(body->height(), 12);
  EXPECT_EQ(find_named(QStringLiteral("reader_loading_row")), nullptr);
}

// A page whose painting breaks down says so in the window's sentence for
// it, under the header, instead of the render thread's bare words; the
// next message paints on the same pane.
TEST_F(ReaderPane, APageThatCannotBePaintedSaysSo) {
  QAccessible::setActive(true);
  test::EnvGuard env;
  env.set("KELV_ESSAI_PANIQUE", "mot-qui-casse");
  const std::string breaking = "From: Claire Martin <claire@example.org>\r\nTo: me@example.org\r\nSubject: Plan\r\n"
                               "Message-ID: <broken@example.org>\r\nMIME-Version: 1.0\r\n"
                               "Content-Type: text/html; charset=utf-8\r\n\r\n<p>mot-qui-casse</p>\r\n";
  const struct {
    int language;
    std::string expected;
  } cases[] = {
      {1, "Couldn't display the message: panique provoquée pour l'essai"},
      {2, "Anzeige nicht möglich: panique provoquée pour l'essai"},
  };
  for (const auto& [language, expected] : cases) {
    SCOPED_TRACE(language);
    fixture_.globals().language().set_language(language);
    open(store(breaking));
    ASSERT_TRUE(wait_for([&] { return !row(0).notice_text.isEmpty(); }));
    EXPECT_EQ(row(0).notice_text.toStdString(), expected);
    EXPECT_TRUE(row(0).body_source.isEmpty());
    // The sentence is on screen, not only in the row.
    std::function<bool(QQuickItem*)> shows = [&](QQuickItem* item) {
      if (item->isVisible() && item->property("text").toString().toStdString() == expected) return true;
      return std::ranges::any_of(item->childItems(), shows);
    };
    ASSERT_TRUE(wait_for([&] { return shows(window_->contentItem()); }));
  }
  open(store(sample_message("Plan")));
  ASSERT_TRUE(wait_for([&] { return !row(0).body_source.isEmpty(); })) << row(0).notice_text.toStdString();
  EXPECT_TRUE(row(0).notice_text.isEmpty());
}

// A message whose page finds no render thread (none waiting, the system
// refusing another) shows its text under the notice that says so, in each
// language, instead of stopping the program; the next render, once a thread
// can be had, paints the page again.
TEST_F(ReaderPane, APageWithoutARenderThreadShowsItsTextUnderANotice) {
  int n = 0;
  for (int language : {0, 1, 2}) {
    SCOPED_TRACE(language);
    fixture_.globals().language().set_language(language);
    const std::string notice = app::texts::page_without_thread_text(app::texts::language_of(language));
    {
      const mailview::render::RefuseNewRenderThreads refused;
      open(store(sample_message("Plan", "alone" + std::to_string(n++) + "@example.org")));
      ASSERT_TRUE(wait_for([&] { return row_count() == 1 && row(0).text_notice.toStdString() == notice; }))
          << row(0).text_notice.toStdString();
      EXPECT_TRUE(row(0).body_source.isEmpty());
      EXPECT_TRUE(row(0).text_whole.contains(QStringLiteral("Bonjour"))) << row(0).text_whole.toStdString();
      ASSERT_TRUE(wait_for([&] {
        QQuickItem* shown = find_named(QStringLiteral("reader_text_notice"));
        return shown != nullptr && shown->isVisible() && shown->property("text").toString().toStdString() == notice;
      }));
    }
    // The page asked for again (here by its original-look switch).
    fixture_.globals().reader().toggle_dark_adaptation(0);
    ASSERT_TRUE(wait_for([&] { return !row(0).body_source.isEmpty(); }));
    EXPECT_TRUE(row(0).text_notice.isEmpty()) << row(0).text_notice.toStdString();
  }
}

// The window's scale reaches the reader global when a page is sent to its
// render thread, not only with its first picture: a page that never paints
// (here the render thread's test failure) still leaves the scale set.
class ReaderPaneScale : public test::reader::ReaderFixture {
 protected:
  void adjust_environment(app::reader::ReaderEnvironment& env) override {
    env.scale = [] { return 1.75F; };
  }
};

TEST_F(ReaderPaneScale, TheScaleIsSetWhenThePageIsSent) {
  test::EnvGuard env;
  env.set("KELV_ESSAI_PANIQUE", "mot-qui-casse");
  const std::string breaking = "From: Claire Martin <claire@example.org>\r\nTo: me@example.org\r\nSubject: Plan\r\n"
                               "Message-ID: <scale@example.org>\r\nMIME-Version: 1.0\r\n"
                               "Content-Type: text/html; charset=utf-8\r\n\r\n<p>mot-qui-casse</p>\r\n";
  ASSERT_FLOAT_EQ(fixture_.globals().reader().get_scale_factor(), 1.0F);
  open(store(breaking));
  ASSERT_TRUE(wait_for([&] { return !row(0).notice_text.isEmpty(); }));
  EXPECT_TRUE(row(0).body_source.isEmpty());
  EXPECT_FLOAT_EQ(fixture_.globals().reader().get_scale_factor(), 1.75F);
}

// The rows of a message shown as text carry the scale too: no page is sent.
TEST_F(ReaderPaneScale, TheScaleIsSetWithTheRowsOfAPlainMessage) {
  ASSERT_FLOAT_EQ(fixture_.globals().reader().get_scale_factor(), 1.0F);
  open(store("From: Claire Martin <claire@example.org>\r\nTo: me@example.org\r\nSubject: Plan\r\n"
             "Message-ID: <plain-scale@example.org>\r\nMIME-Version: 1.0\r\n"
             "Content-Type: text/plain; charset=utf-8\r\n\r\nRoom 4 at ten.\r\n"));
  ASSERT_TRUE(wait_for([&] { return fixture_.globals().reader().get_conversation_size() == 1; }));
  EXPECT_FLOAT_EQ(fixture_.globals().reader().get_scale_factor(), 1.75F);
}

// An HTML message whose body is `body`, as mail arrives.
std::string folding_message(const std::string& body, const std::string& id) {
  return "From: Claire Martin <claire@example.org>\r\nTo: me@example.org\r\nSubject: Plan\r\n"
         "Date: Tue, 01 Dec 2026 09:30:00 +0000\r\nMessage-ID: <" + id + "@example.org>\r\nMIME-Version: 1.0\r\n"
         "Content-Type: text/html; charset=utf-8\r\n\r\n<html><body>" + body + "</body></html>\r\n";
}
// A cited earlier message and a marked signature: both fold.
constexpr const char* kFoldingBody =
    "<p>Room 4 at ten.</p><blockquote type=\"cite\"><p>Can we meet this week?</p>"
    "<p>Any day but Monday.</p></blockquote><div class=\"moz-signature\">Claire<br>Sales</div>";

// The pills under a painted page follow what the page has to fold. A
// message shown alone keeps its signature in its text: it gets no signature
// pill, and a page with a signature is the taller for it. A press unfolds
// the quoted text and the pill keeps showing its three dots.
TEST_F(ReaderPane, QuotedTextFoldsOnAPressAndASignatureAloneStaysInTheText) {
  QAccessible::setActive(true);
  fixture_.globals().language().set_language(1);
  auto html = folding_message;
  const std::string both = kFoldingBody;
  struct Case {
    const char* name;
    std::string raw;
    bool quote, signature_in_text;
  };
  const Case cases[] = {
      {"neither", html("<p>Room 4 at ten.</p>", "f3"), false, false},
      {"signature only", html("<p>Room 4 at ten.</p><div class=\"moz-signature\">Claire</div>", "f2"), false, true},
      {"both", html(both, "f1"), true, true},
  };
  float plain_height = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(store(c.raw));
    ASSERT_TRUE(wait_for([&] { return !row(0).body_source.isEmpty() && row(0).has_quoted_text == c.quote; }));
    settle(50);
    EXPECT_FALSE(row(0).has_signature);
    EXPECT_FALSE(handlers_->entries().entries()[0].sent_signature_folds);
    auto* quote = find_named(QStringLiteral("reader_quote_fold"));
    EXPECT_EQ(quote != nullptr, c.quote);
    EXPECT_EQ(find_named(QStringLiteral("reader_signature_fold")), nullptr);
    EXPECT_EQ(find_named(QStringLiteral("reader_fold_row")) != nullptr, c.quote);
    if (!c.quote && !c.signature_in_text) plain_height = row(0).page_height;
    if (!c.quote && c.signature_in_text) {
      EXPECT_GT(row(0).page_height, plain_height) << "the signature is on the page";
    }
    if (quote != nullptr) {
      EXPECT_EQ(quote->property("text").toString(), QStringLiteral("\u00b7\u00b7\u00b7"));
      EXPECT_EQ(quote->height(), 20);
      EXPECT_GE(quote->width(), 28);
      // Alone in its row, at the row's start.
      EXPECT_EQ(quote->mapToItem(find_named(QStringLiteral("reader_fold_row")), QPointF()).x(), 0);
    }
  }

  // Unfolding, then folding again, on the message with both. The pill
  // keeps its dots and says what a press does to assistive technology.
  auto* node = QAccessible::queryAccessibleInterface(find_named(QStringLiteral("reader_quote_fold")));
  EXPECT_EQ(node->role(), QAccessible::Button);
  EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Show quoted text"));
  const float folded = row(0).page_height;
  node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  // The unfolded part makes the painted page taller.
  ASSERT_TRUE(wait_for([&] { return row(0).quoted_text_shown && row(0).page_height > folded; }));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(find_named(QStringLiteral("reader_quote_fold")))->text(QAccessible::Name),
            QStringLiteral("Hide quoted text"));
  EXPECT_EQ(find_named(QStringLiteral("reader_quote_fold"))->property("text").toString(),
            QStringLiteral("\u00b7\u00b7\u00b7"));
  QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier,
                    find_named(QStringLiteral("reader_quote_fold"))->mapToScene({6, 6}).toPoint());
  ASSERT_TRUE(wait_for([&] { return !row(0).quoted_text_shown && row(0).page_height == folded; }));

  // The fold survives a new painting of the page.
  node = QAccessible::queryAccessibleInterface(find_named(QStringLiteral("reader_quote_fold")));
  node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(wait_for([&] { return row(0).quoted_text_shown && row(0).page_height > folded; }));
  const float unfolded = row(0).page_height;
  fixture_.globals().reader().toggle_dark_adaptation(-1);
  settle(300);
  EXPECT_TRUE(row(0).quoted_text_shown);
  EXPECT_EQ(row(0).page_height, unfolded);
  EXPECT_TRUE(test::ui::non_plain_texts(*window_->contentItem()).isEmpty());
}

// A fold pressed on a message that has no page being painted (shown as
// text here) is kept all the same: the user's signature choice holds, and
// a press past the last entry changes nothing.
TEST_F(ReaderPane, AFoldChoiceIsKeptWithoutAPage) {
  open(store("From: Claire Martin <claire@example.org>\r\nTo: me@example.org\r\nSubject: Note\r\n"
             "Message-ID: <p2@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n> Earlier\r\nYes.\r\n"),
       "Note");
  ASSERT_TRUE(wait_for([&] { return row(0).text_shown; }));
  ASSERT_FALSE(static_cast<bool>(handlers_->entries().entries()[0].render_worker));
  auto& reader = fixture_.globals().reader();
  reader.toggle_quotes(0);
  reader.toggle_signature(0);
  reader.toggle_signature(5);
  reader.toggle_quotes(-1);
  EXPECT_TRUE(row(0).quoted_text_shown);
  EXPECT_TRUE(row(0).signature_shown);
  EXPECT_TRUE(handlers_->entries().entries()[0].signature_fold_chosen);
  reader.toggle_signature(0);
  EXPECT_FALSE(row(0).signature_shown);
  EXPECT_TRUE(row(0).quoted_text_shown);
  EXPECT_TRUE(handlers_->entries().entries()[0].signature_fold_chosen);
}

// The labels painted around a forwarded message are in the user's
// language: switching it paints the page again. The painted page is
// announced by the message's text, described in the same language.
TEST_F(ReaderPane, ALanguageSwitchPaintsForwardedLabelsAgain) {
  QAccessible::setActive(true);
  fixture_.globals().language().set_language(1);
  const std::string raw =
      "From: Claire Martin <claire@example.org>\r\nTo: me@example.org\r\nSubject: Fwd: Plan\r\n"
      "Message-ID: <fw1@example.org>\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/alternative; boundary=\"b1\"\r\n\r\n"
      "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSee below. Room 4 at ten.\r\n"
      "--b1\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
      "<p>See below.</p><div class=\"moz-forward-container\">-------- Forwarded Message --------<br>"
      "Subject: Plan<br>To: team@example.org<br><p>Room 4 at ten.</p></div>\r\n--b1--\r\n";
  open(store(raw));
  ASSERT_TRUE(wait_for([&] { return !row(0).body_source.isEmpty(); }));
  settle(100);
  auto* page_item = find_named(QStringLiteral("reader_body_page"));
  ASSERT_NE(page_item, nullptr);
  auto* page = QAccessible::queryAccessibleInterface(page_item);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->role(), QAccessible::StaticText);
  EXPECT_TRUE(page->text(QAccessible::Name).startsWith(QStringLiteral("See below."))) << page->text(QAccessible::Name).toStdString();
  EXPECT_EQ(page->text(QAccessible::Description), QStringLiteral("Message content"));

  const auto painted = handlers_->entries().entries()[0].render_counter;
  fixture_.globals().language().set_language(2);
  ASSERT_TRUE(wait_for([&] { return handlers_->entries().entries()[0].render_counter > painted; }));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(find_named(QStringLiteral("reader_body_page")))->text(QAccessible::Description),
            QStringLiteral("Inhalt der Nachricht"));
  // The same language again changes nothing and paints nothing.
  settle(100);
  const auto repainted = handlers_->entries().entries()[0].render_counter;
  fixture_.globals().language().set_language(2);
  settle(200);
  EXPECT_EQ(handlers_->entries().entries()[0].render_counter, repainted);
}

TEST_F(ReaderPane, HostileMailPaintsWithoutReachingOut) {
  test::ui::CanaryListener canary;
  const std::string base = "http://127.0.0.1:" + std::to_string(canary.port());
  set_mark_read("never");
  int painted = 0;
  for (int n = 0; n < 500; ++n) {
    const auto uid = store(hostile_mail(n, base));
    open(uid);
    ASSERT_TRUE(wait_for([&] {
      const auto& e = handlers_->entries().entries()[0];
      return !e.page.isNull() || !e.notice_text.empty();
    })) << n;
    if (!handlers_->entries().entries()[0].page.isNull()) ++painted;
  }
  EXPECT_GT(painted, 400);
  EXPECT_EQ(canary.connections_after(300), 0);
}

TEST_F(ReaderPane, FoldsCollapsedCardsAndAutoRepliesAnswerAPressLikeAClick) {
  QAccessible::setActive(true);
  int whole = 0;
  std::vector<int> toggled;
  std::vector<int> auto_toggled;
  auto& reader = fixture_.globals().reader();
  reader.on_show_whole_conversation([&] { ++whole; });
  reader.on_toggle_entry_expanded([&](int i) { toggled.push_back(i); });
  reader.on_toggle_auto_reply([&](int i) { auto_toggled.push_back(i); });
  app::ui::ReaderEntry first;
  first.index = 0;
  first.collapsed = true;
  first.card_title = QStringLiteral("Claire Martin");
  first.card_meta = QStringLiteral("3. Dez. 2026, 09:30");
  first.card_detail = QStringLiteral("See you");
  app::ui::ReaderEntry fold;
  fold.hidden_count = 4;
  app::ui::ReaderEntry away;
  away.index = 5;
  away.collapsed_auto_reply = true;
  away.auto_reply_summary = QStringLiteral("Ana: abwesend bis 3.4");
  away.aside_text = QStringLiteral("3. Dezember 2026, 09:30");
  auto* model = dynamic_cast<app::ui::RowModel<app::ui::ReaderEntry>*>(reader.get_reader_rows());
  ASSERT_NE(model, nullptr);
  model->set_rows({first, fold, away});
  fixture_.globals().language().set_language(2);
  settle(100);
  QQuickItem* fold_item = find_named(QStringLiteral("reader_fold"));
  QQuickItem* line = find_named(QStringLiteral("reader_compact"));
  QQuickItem* auto_line = find_named(QStringLiteral("reader_auto_reply"));
  ASSERT_NE(fold_item, nullptr);
  ASSERT_NE(line, nullptr);
  ASSERT_NE(auto_line, nullptr);
  auto press = [](QQuickItem* item) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->actionInterface(), nullptr);
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  };
  const auto* fold_node = QAccessible::queryAccessibleInterface(fold_item);
  EXPECT_EQ(fold_node->role(), QAccessible::Button);
  EXPECT_EQ(fold_node->text(QAccessible::Name), QStringLiteral("4 zugeklappte Nachrichten anzeigen"));
  const auto* line_node = QAccessible::queryAccessibleInterface(line);
  EXPECT_EQ(line_node->role(), QAccessible::Button);
  EXPECT_EQ(line_node->text(QAccessible::Name), QStringLiteral("Claire Martin"));
  EXPECT_EQ(line_node->text(QAccessible::Description), QStringLiteral("Nachricht aufklappen"));
  auto* auto_node = QAccessible::queryAccessibleInterface(auto_line);
  EXPECT_EQ(auto_node->text(QAccessible::Name), QStringLiteral("Ana: abwesend bis 3.4"));
  // The reply's line gives the entry's date, its summary in italics.
  QQuickItem* away_date = nullptr;
  QQuickItem* away_summary = nullptr;
  for (auto* child : auto_line->findChildren<QQuickItem*>()) {
    if (child->objectName() == QStringLiteral("info_row_secondary")) away_date = child;
    if (child->objectName() == QStringLiteral("info_row_primary")) away_summary = child;
  }
  ASSERT_NE(away_date, nullptr);
  ASSERT_NE(away_summary, nullptr);
  EXPECT_EQ(away_date->property("text").toString(), QStringLiteral("3. Dezember 2026, 09:30"));
  EXPECT_TRUE(away_summary->property("font").value<QFont>().italic());
  press(fold_item);
  press(line);
  EXPECT_FALSE(auto_node->state().checked);
  press(auto_line);
  EXPECT_EQ(auto_node->text(QAccessible::Description), QStringLiteral("Nachricht zuklappen"));
  EXPECT_TRUE(auto_node->state().checkable);
  EXPECT_TRUE(auto_node->state().checked) << "unfolded";
  QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, line->mapToScene({60, 10}).toPoint());
  QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, fold_item->mapToScene({20, 10}).toPoint());
  QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, auto_line->mapToScene({60, 10}).toPoint());
  EXPECT_EQ(auto_node->text(QAccessible::Description), QStringLiteral("Nachricht aufklappen"));
  EXPECT_FALSE(auto_node->state().checked) << "folded again";
  EXPECT_EQ(whole, 2);
  EXPECT_EQ(toggled, (std::vector<int>{0, 0}));
  EXPECT_EQ(auto_toggled, (std::vector<int>{5, 5}));
}

// The bar of folded messages is a pill 48 px wider than its count text,
// centred in the row, the chevron 13 px from its left edge and the text 8 px
// after it, whole, in 12.5-px semibold, in each language and for one or many.
TEST_F(ReaderPane, TheFoldBarIsAPillAroundItsCount) {
  auto& reader = fixture_.globals().reader();
  auto* model = dynamic_cast<app::ui::RowModel<app::ui::ReaderEntry>*>(reader.get_reader_rows());
  ASSERT_NE(model, nullptr);
  struct Case {
    int language;
    int count;
    const char* text;
  };
  const Case cases[] = {
      {0, 1, "1 message replié"},        {0, 12, "12 messages repliés"},
      {1, 1, "1 collapsed message"},     {1, 12, "12 collapsed messages"},
      {2, 1, "1 zugeklappte Nachricht"}, {2, 12, "12 zugeklappte Nachrichten"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    fixture_.globals().language().set_language(c.language);
    app::ui::ReaderEntry fold;
    fold.hidden_count = c.count;
    model->set_rows({fold});
    settle(50);
    QQuickItem* pill = find_named(QStringLiteral("reader_fold"));
    ASSERT_NE(pill, nullptr);
    QQuickItem* label = nullptr;
    QQuickItem* icon = nullptr;
    for (auto* child : pill->findChildren<QQuickItem*>()) {
      if (child->property("text").toString() == QString::fromUtf8(c.text)) label = child;
      if (child->property("source").toString() == QStringLiteral("chevron_down")) icon = child;
    }
    ASSERT_NE(label, nullptr);
    ASSERT_NE(icon, nullptr);
    const QFont font = label->property("font").value<QFont>();
    const double px = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() / 0.75;
    EXPECT_DOUBLE_EQ(px, 12.5);
    EXPECT_EQ(font.weight(), QFont::DemiBold);
    EXPECT_DOUBLE_EQ(pill->width(), label->implicitWidth() + 48);
    EXPECT_FALSE(label->property("truncated").toBool()) << "the whole count text shows";
    EXPECT_DOUBLE_EQ(pill->mapFromItem(icon, QPointF(0, 0)).x(), 13);
    EXPECT_DOUBLE_EQ(pill->mapFromItem(label, QPointF(0, 0)).x(), 35);
    const QQuickItem* row = pill->parentItem();
    EXPECT_DOUBLE_EQ(pill->x(), std::max(0.0, (row->width() - pill->width()) * 0.5));
    EXPECT_DOUBLE_EQ(row->implicitWidth(), label->implicitWidth() + 48) << "the bar asks for its whole pill";
    EXPECT_DOUBLE_EQ(row->implicitHeight(), 44);
  }
}

// In a row narrower than the pill, the pill keeps its whole count text: it
// starts at the row's left edge and reaches past its right one, never left
// of the row.
TEST_F(ReaderPane, TheFoldPillKeepsItsTextInANarrowRow) {
  auto& reader = fixture_.globals().reader();
  auto* model = dynamic_cast<app::ui::RowModel<app::ui::ReaderEntry>*>(reader.get_reader_rows());
  ASSERT_NE(model, nullptr);
  fixture_.globals().language().set_language(1);
  app::ui::ReaderEntry fold;
  fold.hidden_count = 12;
  model->set_rows({fold});
  settle(50);
  QQuickItem* pill = find_named(QStringLiteral("reader_fold"));
  ASSERT_NE(pill, nullptr);
  QQuickItem* row = pill->parentItem();
  QQuickItem* label = nullptr;
  for (auto* child : pill->findChildren<QQuickItem*>())
    if (child->property("text").toString() == QStringLiteral("12 collapsed messages")) label = child;
  ASSERT_NE(label, nullptr);
  const double whole = label->implicitWidth() + 48;
  for (const double width : {whole - 1, whole / 2}) {
    SCOPED_TRACE(width);
    row->setWidth(width);
    settle(20);
    EXPECT_DOUBLE_EQ(pill->x(), 0);
    EXPECT_DOUBLE_EQ(pill->width(), whole);
    EXPECT_DOUBLE_EQ(label->width(), label->implicitWidth());
    EXPECT_DOUBLE_EQ(pill->mapFromItem(label, QPointF(label->width(), 0)).x(), whole - 13);
  }
  // Wide enough again, the whole text shows in a centred pill.
  row->setWidth(whole + 100);
  settle(20);
  EXPECT_DOUBLE_EQ(pill->width(), whole);
  EXPECT_DOUBLE_EQ(pill->x(), 50);
  EXPECT_FALSE(label->property("truncated").toBool());
}

// A message's header line tells assistive technology whether the message is
// open: it is checkable, and checked exactly while the message is expanded.
TEST_F(ReaderPane, TheHeaderLineReportsWhetherItsMessageIsOpen) {
  QAccessible::setActive(true);
  auto& reader = fixture_.globals().reader();
  auto* model = dynamic_cast<app::ui::RowModel<app::ui::ReaderEntry>*>(reader.get_reader_rows());
  ASSERT_NE(model, nullptr);
  for (bool expanded : {true, false, true}) {
    SCOPED_TRACE(expanded);
    app::ui::ReaderEntry r;
    r.index = 0;
    r.from_name = QStringLiteral("Claire Martin");
    r.snippet = QStringLiteral("See you on Thursday");
    r.expanded = expanded;
    model->set_rows({r});
    settle(50);
    QQuickItem* toggle = find_named(QStringLiteral("reader_toggle"));
    ASSERT_NE(toggle, nullptr);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Button);
    EXPECT_TRUE(node->state().checkable);
    EXPECT_EQ(bool(node->state().checked), expanded);
  }
}

// The header line is named after the sender as the line shows it, then the
// start of the text: "Me" for the user's own message, "Unknown sender" when
// the message names nobody, in the window's language.
TEST_F(ReaderPane, TheHeaderLineIsNamedAfterTheShownSender) {
  QAccessible::setActive(true);
  auto& reader = fixture_.globals().reader();
  auto* model = dynamic_cast<app::ui::RowModel<app::ui::ReaderEntry>*>(reader.get_reader_rows());
  ASSERT_NE(model, nullptr);
  struct Case {
    int language;
    const char* from_name;
    bool from_me;
    const char* name;
  };
  const Case cases[] = {
      {1, "Claire Martin", false, "Claire Martin See you on Thursday"},
      {1, "Claire Martin", true, "Me See you on Thursday"},
      {2, "Claire Martin", true, "Ich See you on Thursday"},
      {1, "", false, "Unknown sender See you on Thursday"},
      {0, "", false, "Exp\u00e9diteur inconnu See you on Thursday"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixture_.globals().language().set_language(c.language);
    app::ui::ReaderEntry r;
    r.index = 0;
    r.from_name = QString::fromUtf8(c.from_name);
    r.from_me = c.from_me;
    r.snippet = QStringLiteral("See you on Thursday");
    model->set_rows({r});
    settle(50);
    QQuickItem* toggle = find_named(QStringLiteral("reader_toggle"));
    ASSERT_NE(toggle, nullptr);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(QAccessible::Name), QString::fromUtf8(c.name));
  }
}

// The small icons of a message's header line say what its chips say: the
// green shield only for a signature the chip calls verified (a partly signed
// or unverifiable one shows none), the padlock only for an encryption that
// protects the content (one decrypted without tamper protection shows none).
// Present together they stand paperclip, shield, padlock.
TEST_F(ReaderPane, TheHeaderLineIconsFollowTheChipsLevels) {
  auto& reader = fixture_.globals().reader();
  auto* model = dynamic_cast<app::ui::RowModel<app::ui::ReaderEntry>*>(reader.get_reader_rows());
  ASSERT_NE(model, nullptr);
  struct Case {
    const char* name;
    bool attachments;
    int signature_state;
    int signature_kind;
    int encryption_state;
    int encryption_level;
    bool clip, shield, lock;
  };
  const Case cases[] = {
      {"verified and encrypted", true, 0, 0, 3, 3, true, true, true},
      {"checked but only partly signed", false, 0, 1, -1, -1, false, false, false},
      {"invalid signature", false, 2, 2, -1, -1, false, false, false},
      {"decrypted without tamper protection", false, -1, -1, 3, 1, false, false, false},
      {"nothing to tell", false, -1, -1, -1, -1, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app::ui::ReaderEntry r;
    r.index = 0;
    r.from_name = QStringLiteral("Claire Martin");
    r.snippet = QStringLiteral("See you on Thursday");
    r.has_attachments = c.attachments;
    r.shield_code = c.signature_state;
    r.signature_kind = c.signature_kind;
    r.lock_code = c.encryption_state;
    r.encryption_level = c.encryption_level;
    model->set_rows({r});
    settle(50);
    auto* clip = find_named(QStringLiteral("reader_toggle_clip"));
    auto* shield = find_named(QStringLiteral("reader_toggle_shield"));
    auto* lock = find_named(QStringLiteral("reader_toggle_lock"));
    ASSERT_TRUE(clip && shield && lock);
    EXPECT_EQ(clip->isVisible(), c.clip);
    EXPECT_EQ(shield->isVisible(), c.shield);
    EXPECT_EQ(lock->isVisible(), c.lock);
    if (c.clip && c.shield && c.lock) {
      EXPECT_LT(clip->x(), shield->x());
      EXPECT_LT(shield->x(), lock->x());
    }
  }
}

// The sender's address of a collapsed header line shows only when the line
// leaves it more than 40 px, cut with an ellipsis when it does not fit; an
// expanded message always shows it.
TEST_F(ReaderPane, TheHeaderLineShowsTheAddressOnlyWhereItHasRoom) {
  auto& reader = fixture_.globals().reader();
  auto* model = dynamic_cast<app::ui::RowModel<app::ui::ReaderEntry>*>(reader.get_reader_rows());
  ASSERT_NE(model, nullptr);
  struct Case {
    bool expanded;
    double room;
    bool drawn;
  };
  for (const Case& c : {Case{false, 40, false}, Case{false, 41, true}, Case{true, 40, true}}) {
    SCOPED_TRACE(testing::Message() << (c.expanded ? "expanded" : "collapsed") << " " << c.room);
    app::ui::ReaderEntry r;
    r.index = 0;
    r.from_name = QStringLiteral("Claire Martin");
    r.from_detail = QStringLiteral("claire.martin@example.org");
    r.snippet = QStringLiteral("See you on Thursday");
    r.aside_text = QStringLiteral("10:04");
    r.expanded = c.expanded;
    model->set_rows({r});
    settle(50);
    QQuickItem* toggle = find_named(QStringLiteral("reader_toggle"));
    QQuickItem* address = find_named(QStringLiteral("reader_toggle_address"));
    ASSERT_TRUE(toggle && address);
    // A line wide enough for everything gives the sender and the date
    // their whole texts; the address gets what is left of a line made
    // narrower: the 12-px margins, the 14-px chevron, the 24-px avatar
    // and the five 8-px gaps between the six shown items come first.
    toggle->setWidth(2000);
    settle(20);
    const double fixed = toggle->property("sender_width").toDouble() + toggle->property("date_width").toDouble();
    toggle->setWidth(24 + 14 + 24 + 5 * 8 + fixed + c.room);
    settle(20);
    EXPECT_DOUBLE_EQ(address->width(), c.room);
    EXPECT_EQ(address->opacity() > 0, c.drawn);
    if (c.drawn) {
      EXPECT_TRUE(address->property("truncated").toBool());
    }
  }
}

// Inside an expanded card of a conversation the message's content starts
// 6 px under what stands above it, with nothing drawn between: under the
// full header of the opened message (16 px in from the card's sides), under
// the one-line header of any other message (12 px in).
TEST_F(ReaderPane, AnExpandedCardsContentStartsRightUnderItsHeader) {
  auto& reader = fixture_.globals().reader();
  auto* model = dynamic_cast<app::ui::RowModel<app::ui::ReaderEntry>*>(reader.get_reader_rows());
  ASSERT_NE(model, nullptr);
  struct Case {
    const char* name;
    bool primary;
    const char* header;
    double pad;
  };
  const Case cases[] = {{"opened", true, "reader_bubble_header", 16}, {"another", false, "reader_toggle", 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app::ui::ReaderEntry r = claire_entry();
    r.expanded = true;
    r.primary = c.primary;
    r.full_view = c.primary;
    model->set_rows({r});
    settle(50);
    QQuickItem* bubble = find_named(QStringLiteral("reader_bubble"));
    QQuickItem* header = find_named(QString::fromLatin1(c.header));
    QQuickItem* content = find_named(QStringLiteral("reader_bubble_content"));
    ASSERT_TRUE(bubble && header && content);
    const double header_end = header->mapToItem(bubble, QPointF(0, header->height())).y();
    const QPointF content_at = content->mapToItem(bubble, QPointF(0, 0));
    EXPECT_DOUBLE_EQ(content_at.y() - header_end, 6);
    EXPECT_DOUBLE_EQ(content_at.x(), c.pad);
    EXPECT_DOUBLE_EQ(content->width(), bubble->width() - 2 * c.pad);
    // Nothing is drawn in the gap, across the card.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* it) {
      if (it != bubble && it->isVisible() && it->height() > 0 && it->height() <= 2 &&
          std::string(it->metaObject()->className()).find("Rectangle") != std::string::npos) {
        const double y = it->mapToItem(bubble, QPointF(0, 0)).y();
        EXPECT_FALSE(y >= header_end && y < content_at.y()) << "a line at " << y;
      }
      for (auto* child : it->childItems()) walk(child);
    };
    walk(bubble);
    EXPECT_DOUBLE_EQ(bubble->height(), content->mapToItem(bubble, QPointF(0, content->height())).y() + 12);
  }
}

// An expanded card is as wide as its row allows (less the bubble's 48 px)
// within what its sections can take: open details rows stand at their own
// fixed width, which the card then keeps whatever the row's width, and the
// card reports these limits (with the bubble's 48 px) to its row. Open
// details without rows (a message whose facts are not read yet) are their
// 24 px of padding: a least width, never a most that would squeeze the card.
TEST_F(ReaderPane, AnExpandedCardKeepsWithinTheWidthsItsSectionsAllow) {
  auto& reader = fixture_.globals().reader();
  auto* model = dynamic_cast<app::ui::RowModel<app::ui::ReaderEntry>*>(reader.get_reader_rows());
  ASSERT_NE(model, nullptr);
  struct Case {
    const char* name;
    bool full_view;
    bool details;
    bool rows;
  };
  const Case cases[] = {{"opened, details open", true, true, true},
                        {"opened, details open without rows", true, true, false},
                        {"opened", true, false, false},
                        {"another message", false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app::ui::ReaderEntry r = claire_entry();
    r.expanded = true;
    r.primary = c.full_view;
    r.full_view = c.full_view;
    r.details_shown = c.details;
    if (c.rows)
      r.detail_rows = QVariantList{QVariantMap{{QStringLiteral("row_kind"), 0},
                                               {QStringLiteral("row_text"), QStringLiteral("claire@example.org")},
                                               {QStringLiteral("row_link"), QString()}}};
    model->set_rows({r});
    settle(50);
    QQuickItem* bubble = find_named(QStringLiteral("reader_bubble"));
    ASSERT_NE(bubble, nullptr);
    QQuickItem* entry = bubble->parentItem();
    ASSERT_NE(entry, nullptr);
    const double row_width = entry->width();
    const double offset = c.full_view ? 0 : 48;
    // The details' rows are sized from the reader's column: wider than
    // the row here, so the card goes past the row rather than cut them.
    reader.set_reader_content_width(static_cast<float>(row_width + 100));
    settle(50);
    if (c.details && !c.rows) {
      QQuickItem* details = find_named(QStringLiteral("header_details_panel"));
      ASSERT_NE(details, nullptr);
      EXPECT_DOUBLE_EQ(details->implicitWidth(), 24);
      EXPECT_DOUBLE_EQ(bubble->width(), row_width);
      EXPECT_DOUBLE_EQ(details->width(), row_width - 32);
      EXPECT_DOUBLE_EQ(entry->property("minimum_width").toReal(), 24 + 32);
      EXPECT_TRUE(std::isinf(entry->property("maximum_width").toReal()));
    } else if (c.details) {
      QQuickItem* details = find_named(QStringLiteral("header_details_panel"));
      ASSERT_NE(details, nullptr);
      const double fixed = details->implicitWidth() + 32;
      EXPECT_GT(fixed, row_width);
      EXPECT_DOUBLE_EQ(bubble->width(), fixed);
      EXPECT_DOUBLE_EQ(entry->property("minimum_width").toReal(), fixed);
      EXPECT_DOUBLE_EQ(entry->property("maximum_width").toReal(), fixed);
    } else {
      EXPECT_DOUBLE_EQ(bubble->width(), row_width - offset);
      EXPECT_TRUE(std::isinf(entry->property("maximum_width").toReal()));
      EXPECT_DOUBLE_EQ(entry->property("minimum_width").toReal(), (c.full_view ? 32 : 24) + offset);
    }
    reader.set_reader_content_width(static_cast<float>(row_width));
    settle(20);
  }
}

// Each row takes exactly one form, and a replaced row switches form: the
// bar of folded messages, an automatic reply's line, a collapsed message's
// summary line,
// the message alone without a frame, and the expanded card, as a full-width
// card for the opened message or a 48 px narrower bubble, pushed right for
// the user's own.
TEST_F(ReaderPane, EachRowTakesTheFormItAsksFor) {
  auto& reader = fixture_.globals().reader();
  auto* model = dynamic_cast<app::ui::RowModel<app::ui::ReaderEntry>*>(reader.get_reader_rows());
  ASSERT_NE(model, nullptr);
  struct Case {
    const char* name;
    std::function<void(app::ui::ReaderEntry&)> setup;
    const char* form;
    double height;
    double bubble_x;       // -1: no bubble
    double bubble_narrower;
    double content_gap;    // header to content of a message alone; -1: not one
  };
  const Case cases[] = {
      {"fold", [](auto& r) { r.hidden_count = 3; r.expanded = true; }, "reader_fold", 44, -1, 0, -1},
      {"auto reply", [](auto& r) { r.collapsed_auto_reply = true; r.collapsed = true; }, "reader_auto_reply", 28, -1, 0, -1},
      {"collapsed", [](auto& r) { r.collapsed = true; }, "reader_compact", 28, -1, 0, -1},
      {"collapsed, mine", [](auto& r) { r.collapsed = true; r.accented = true; }, "reader_compact", 28, -1, 0, -1},
      {"alone", [](auto& r) { r.single = true; r.unframed = true; r.primary = true; r.expanded = true; r.full_view = true; },
       "reader_card", -1, -1, 0, 12},
      {"opened in a conversation", [](auto& r) { r.primary = true; r.expanded = true; r.full_view = true; r.accented = true; },
       "reader_card", -1, 0, 0, -1},
      {"expanded, someone else", [](auto& r) { r.expanded = true; }, "reader_card", -1, 0, 48, -1},
      {"expanded, mine", [](auto& r) { r.expanded = true; r.accented = true; }, "reader_card", -1, 48, 48, -1},
  };
  const char* forms[] = {"reader_fold", "reader_auto_reply", "reader_compact", "reader_card"};
  model->set_rows({app::ui::ReaderEntry{}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app::ui::ReaderEntry r = claire_entry();
    c.setup(r);
    // Replacing the row in place, as the reader does when one message changes.
    model->set_row(0, r);
    settle(50);
    for (const char* f : forms) {
      EXPECT_EQ(find_named(QString::fromLatin1(f)) != nullptr, std::string(f) == c.form) << f;
    }
    QQuickItem* item = find_named(QString::fromLatin1(c.form));
    ASSERT_NE(item, nullptr);
    if (c.height > 0) {
      EXPECT_EQ(item->height(), c.height);
    }
    QQuickItem* bubble = find_named(QStringLiteral("reader_bubble"));
    EXPECT_EQ(bubble != nullptr, c.bubble_x >= 0);
    if (bubble != nullptr && c.bubble_x >= 0) {
      const QQuickItem* entry_item = bubble->parentItem();
      EXPECT_EQ(bubble->x(), c.bubble_x);
      EXPECT_EQ(entry_item->width() - bubble->width(), c.bubble_narrower);
    }
    // A message alone has its content right under its header, 12 px down,
    // with nothing drawn between them, and ends 12 px under it (its empty
    // panel of files).
    QQuickItem* header = find_named(QStringLiteral("reader_card_header"));
    QQuickItem* content = find_named(QStringLiteral("reader_card_content"));
    EXPECT_EQ(header != nullptr && content != nullptr, c.content_gap >= 0);
    if (header != nullptr && content != nullptr && c.content_gap >= 0) {
      const double header_end = header->mapToItem(item, QPointF(0, header->height())).y();
      EXPECT_EQ(content->mapToItem(item, QPointF(0, 0)).y() - header_end, c.content_gap);
      EXPECT_EQ(item->height(), content->mapToItem(item, QPointF(0, content->height())).y() + 12);
    }
  }
}

// A collapsed message shows the reactions it received under its line in
// the small form (22 px, chips 20 px high); without any the line keeps its
// 28 px alone, and an expanded message shows them in its content instead.
TEST_F(ReaderPane, ACollapsedMessageKeepsItsReactionsSmallUnderItsLine) {
  auto* model = dynamic_cast<app::ui::RowModel<app::ui::ReaderEntry>*>(fixture_.globals().reader().get_reader_rows());
  ASSERT_NE(model, nullptr);
  const QVariantList two{QVariantMap{{"text", QStringLiteral("\U0001F44D 2")}, {"description", QStringLiteral("Bob, Eve")},
                                     {"highlighted", false}},
                         QVariantMap{{"text", QStringLiteral("\u2764\uFE0F")}, {"description", QStringLiteral("You")},
                                     {"highlighted", true}}};
  struct Case {
    const char* name;
    bool collapsed;
    QVariantList reactions;
    double reactions_height;  // -1: no small row
    double entry_height;      // -1: not checked
  };
  const Case cases[] = {
      {"collapsed with reactions", true, two, 22, 28 + 22},
      {"collapsed without", true, {}, 0, 28},
      {"expanded", false, two, -1, -1},
  };
  model->set_rows({app::ui::ReaderEntry{}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app::ui::ReaderEntry r;
    r.index = 0;
    r.from_name = QStringLiteral("Claire Martin");
    r.snippet = QStringLiteral("See you on Thursday");
    r.collapsed = c.collapsed;
    r.expanded = !c.collapsed;
    r.reactions = c.reactions;
    model->set_row(0, r);
    settle(50);
    QQuickItem* small = find_named(QStringLiteral("reader_compact_reactions"));
    EXPECT_EQ(small != nullptr, c.reactions_height >= 0);
    if (small == nullptr) continue;
    EXPECT_EQ(small->height(), c.reactions_height);
    EXPECT_EQ(small->property("compact").toBool(), true);
    QQuickItem* line = find_named(QStringLiteral("reader_compact"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(small->mapToItem(line, QPointF()).y(), line->height()) << "right under the line";
    EXPECT_EQ(find_named(QStringLiteral("reader_entry"))->height(), c.entry_height);
    int chips = 0;
    for (QQuickItem* child : small->childItems().value(0)->childItems()) {
      if (child->objectName() != QStringLiteral("reaction_chip")) continue;
      ++chips;
      EXPECT_EQ(child->height(), 20);
    }
    EXPECT_EQ(chips, c.reactions.size());
  }
}

// The reader sets one entry off: only the row whose index it names is
// drawn above the others (what it opened reaches over its neighbours); the
// bar of folded messages, which has no index, never is.
TEST_F(ReaderPane, OnlyTheHighlightedEntryIsDrawnAboveTheOthers) {
  auto& reader = fixture_.globals().reader();
  auto* model = dynamic_cast<app::ui::RowModel<app::ui::ReaderEntry>*>(reader.get_reader_rows());
  ASSERT_NE(model, nullptr);
  std::vector<app::ui::ReaderEntry> rows(4);
  rows[0].hidden_count = 2;
  for (int i = 1; i < 4; ++i) {
    rows[static_cast<std::size_t>(i)].index = i + 1;
    rows[static_cast<std::size_t>(i)].collapsed = true;
    rows[static_cast<std::size_t>(i)].card_title = QStringLiteral("Claire Martin");
  }
  model->set_rows(rows);
  settle(50);
  std::vector<QQuickItem*> items;
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
    if (at->objectName() == QLatin1String("reader_entry")) items.push_back(at);
    for (QQuickItem* c : at->childItems()) walk(c);
  };
  walk(window_->contentItem());
  ASSERT_EQ(items.size(), rows.size());
  std::sort(items.begin(), items.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
  struct Case {
    int highlighted;
    int raised_row;  // -1: none
  } const cases[] = {{-1, -1}, {3, 2}, {2, 1}, {4, 3}, {0, -1}, {9, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.highlighted);
    reader.set_highlighted_entry(c.highlighted);
    settle(20);
    for (std::size_t i = 0; i < items.size(); ++i)
      EXPECT_EQ(items[i]->z(), static_cast<int>(i) == c.raised_row ? 10 : 0) << "row " << i;
  }
  reader.set_highlighted_entry(-1);
}

// The column of entries: 22 px above the first, 8 between two messages,
// the 14-px gap before the reply that stays while the reply is hidden and
// 32 px under it. The pane tells the logic its content width (the pane less
// its two 32-px margins), its visible height and where it starts in the
// window, again after a resize; the entry the reader is on, and every entry
// sharing its key, carries the 10-px current-entry length.
TEST_F(ReaderPane, TheColumnSpacesItsEntriesAndPublishesItsGeometry) {
  auto& reader = fixture_.globals().reader();
  auto* model = dynamic_cast<app::ui::RowModel<app::ui::ReaderEntry>*>(reader.get_reader_rows());
  ASSERT_NE(model, nullptr);
  std::vector<app::ui::ReaderEntry> rows(4);
  for (int i = 0; i < 4; ++i) {
    rows[static_cast<std::size_t>(i)].index = i == 3 ? 2 : i;  // the last two share a key
    rows[static_cast<std::size_t>(i)].collapsed = true;
    rows[static_cast<std::size_t>(i)].card_title = QStringLiteral("Claire Martin");
  }
  model->set_rows(rows);
  settle(50);
  auto* list = find_named(QStringLiteral("reader_list"));
  ASSERT_NE(list, nullptr);
  std::vector<QQuickItem*> items;
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
    if (at->objectName() == QLatin1String("reader_entry")) items.push_back(at);
    for (QQuickItem* c : at->childItems()) walk(c);
  };
  walk(window_->contentItem());
  ASSERT_EQ(items.size(), rows.size());
  std::sort(items.begin(), items.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });

  const QPointF list_top = list->mapToScene(QPointF(0, 0));
  // Above the entries: the subject row, then with no notice only the empty
  // row, which adds its own 14-px gap.
  QQuickItem* subject_row = find_named(QStringLiteral("reader_subject_row"));
  ASSERT_NE(subject_row, nullptr);
  EXPECT_DOUBLE_EQ(subject_row->mapToScene(QPointF(0, 0)).y() - list_top.y(), 22) << "the column's top padding";
  EXPECT_DOUBLE_EQ(subject_row->mapToScene(QPointF(0, 0)).x() - list_top.x(), 32);
  EXPECT_GT(subject_row->height(), 0);
  EXPECT_DOUBLE_EQ(items[0]->mapToScene(QPointF(0, 0)).y() - list_top.y(), 22 + subject_row->height() + 14 + 14)
      << "the subject, its gap and the empty row's extra gap";
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_DOUBLE_EQ(items[i]->mapToScene(QPointF(0, 0)).x() - list_top.x(), 32) << "row " << i;
    EXPECT_DOUBLE_EQ(items[i]->width(), list->width() - 64) << "row " << i;
    if (i > 0) {
      EXPECT_DOUBLE_EQ(items[i]->y() - (items[i - 1]->y() + items[i - 1]->height()), 8) << "row " << i;
    }
  }
  const qreal end = list->property("originY").toReal() + list->property("contentHeight").toReal() +
                    list->property("bottomMargin").toReal();
  EXPECT_DOUBLE_EQ(end - (items.back()->y() + items.back()->height()), 14 + 32)
      << "the gap before the hidden reply and the column's bottom padding";
  // A shown reply area keeps 4 px above its prompt; hidden again (the
  // composer window took the reply), it takes no height but its gap stays.
  auto& composer = fixture_.globals().composer();
  const auto column_end = [&] {
    return list->property("originY").toReal() + list->property("contentHeight").toReal() +
           list->property("bottomMargin").toReal() - (items.back()->y() + items.back()->height());
  };
  composer.set_reply_target_known(true);
  settle(50);
  QQuickItem* prompt = find_named(QStringLiteral("reply_prompt"));
  ASSERT_NE(prompt, nullptr);
  EXPECT_DOUBLE_EQ(prompt->mapToScene(QPointF(0, 0)).y() - items.back()->mapToScene(QPointF(0, items.back()->height())).y(),
                   14 + 4)
      << "the gap, then the reply area's top padding";
  EXPECT_DOUBLE_EQ(prompt->mapToScene(QPointF(0, 0)).x() - list_top.x(), 32);
  EXPECT_DOUBLE_EQ(column_end(), 14 + 4 + prompt->height() + 32);
  composer.set_composer_window_visible(true);
  settle(50);
  EXPECT_EQ(find_named(QStringLiteral("reply_prompt")), nullptr);
  EXPECT_DOUBLE_EQ(column_end(), 14 + 32) << "hidden: no padding, the gap alone";
  composer.set_composer_window_visible(false);
  composer.set_reply_target_known(false);
  settle(20);

  auto geometry_published = [&] {
    // The reader's width is the width it gives its messages, not the pane's.
    return reader.get_reader_content_width() == list->width() - 64 &&
           reader.get_reader_width() == list->width() - 64 &&
           reader.get_viewport_height() == list->height() &&
           reader.get_viewport_top() == list->mapToScene(QPointF(0, 0)).y();
  };
  EXPECT_TRUE(geometry_published()) << reader.get_reader_content_width() << " " << reader.get_viewport_height()
                                    << " " << reader.get_viewport_top();
  EXPECT_GT(reader.get_viewport_top(), 0) << "the scrolling area starts under the action bar";
  const QSize before = window_->size();
  window_->resize(before.width() - 120, before.height() - 80);
  settle(50);
  EXPECT_EQ(reader.get_reader_content_width(), before.width() - 120 - 64);
  EXPECT_TRUE(geometry_published()) << "after a resize";
  for (auto* item : items) EXPECT_DOUBLE_EQ(item->width(), list->width() - 64) << "a narrower window narrows rows";
  window_->resize(before);
  settle(20);

  struct Case {
    int key;
    std::vector<qreal> lengths;
  } const cases[] = {{-1, {0, 0, 0, 0}}, {0, {10, 0, 0, 0}}, {2, {0, 0, 10, 10}}, {1, {0, 10, 0, 0}}, {7, {0, 0, 0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    reader.set_current_entry_key(c.key);
    settle(10);
    for (std::size_t i = 0; i < items.size(); ++i)
      EXPECT_EQ(items[i]->property("current_entry_length").toReal(), c.lengths[i]) << "row " << i;
  }
  reader.set_current_entry_key(-1);
}

// A collapsed message of a conversation is its summary line: the row's
// title and meta on one 28-px line, the detail in a box that opens in place
// under it. Every activation, click or assistive press, asks the reader to
// expand that message once, with the row's index, whatever the line's own
// open state.
TEST_F(ReaderPane, ACollapsedMessageIsASummaryLineThatAsksToExpand) {
  QAccessible::setActive(true);
  std::vector<int> toggled;
  auto& reader = fixture_.globals().reader();
  reader.on_toggle_entry_expanded([&](int i) { toggled.push_back(i); });
  app::ui::ReaderEntry r;
  r.index = 7;
  r.collapsed = true;
  r.accented = true;
  r.from_name = QStringLiteral("Someone else");
  r.snippet = QStringLiteral("not what the card shows");
  r.card_title = QStringLiteral("Claire Martin");
  r.card_meta = QStringLiteral("Dec 3, 2026, 9:30 AM");
  r.card_detail = QStringLiteral("Here is the final plan for Thursday, with the trains and the rooms booked.");
  auto* model = dynamic_cast<app::ui::RowModel<app::ui::ReaderEntry>*>(reader.get_reader_rows());
  ASSERT_NE(model, nullptr);
  model->set_rows({r});
  settle(50);
  QQuickItem* card = find_named(QStringLiteral("reader_compact"));
  ASSERT_NE(card, nullptr);
  auto named = [&](const char* name) { return test::reader::find_in(card, QString::fromLatin1(name)); };
  // The card is the whole item: no bubble, no shift for the user's own.
  EXPECT_EQ(card->x(), 0);
  EXPECT_EQ(card->width(), card->parentItem()->width());
  EXPECT_EQ(card->height(), 28);
  EXPECT_EQ(find_named(QStringLiteral("reader_bubble")), nullptr);
  EXPECT_EQ(find_named(QStringLiteral("reader_toggle")), nullptr);
  ASSERT_NE(named("info_row_primary"), nullptr);
  EXPECT_EQ(named("info_row_primary")->property("text").toString(), r.card_title);
  EXPECT_EQ(named("info_row_secondary")->property("text").toString(), r.card_meta);
  EXPECT_EQ(named("info_row_icon")->property("source").toString(), QStringLiteral("mail"));
  EXPECT_EQ(named("info_row_chevron")->rotation(), 0);
  EXPECT_EQ(named("info_row_detail"), nullptr);
  auto* node = QAccessible::queryAccessibleInterface(card);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role(), QAccessible::Button);
  EXPECT_EQ(node->text(QAccessible::Name), r.card_title);

  // A click opens the box with the detail at once and asks once.
  QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, card->mapToScene({80, 14}).toPoint());
  EXPECT_EQ(toggled, (std::vector<int>{7}));
  EXPECT_EQ(card->property("open").toBool(), true);
  EXPECT_EQ(named("info_row_chevron")->rotation(), 90);
  QQuickItem* box = named("info_row_detail");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->mapToItem(card, QPointF(0, 0)).y(), 28);
  EXPECT_EQ(named("info_row_detail_text")->property("text").toString(), r.card_detail);
  EXPECT_EQ(card->height(), 28 + box->implicitHeight());

  // The press of an assistive technology does the same, and the line
  // closes again; the reader is asked again with the same index.
  node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(toggled, (std::vector<int>{7, 7}));
  EXPECT_EQ(card->property("open").toBool(), false);
  EXPECT_EQ(named("info_row_detail"), nullptr);
  EXPECT_EQ(card->height(), 28);
}

// The buttons under a message's header show the state its row carries:
// present, enabled, with the icon and the caption of that state; a button
// whose work runs stays in place, disabled, and says so.
TEST_F(ReaderPane, TheActionButtonsShowTheStateTheRowCarries) {
  QAccessible::setActive(true);
  fixture_.globals().language().set_language(1);
  auto* model = dynamic_cast<app::ui::RowModel<app::ui::ReaderEntry>*>(fixture_.globals().reader().get_reader_rows());
  ASSERT_NE(model, nullptr);
  struct Button {
    const char* name;
    bool present;
    bool enabled;
    const char* icon;
    const char* label;
  };
  struct Case {
    const char* name;
    std::function<void(app::ui::ReaderEntry&)> setup;
    Button button;
  };
  const Case cases[] = {
      {"key offered", [](auto& r) { r.key_state = app::ui::SenderKeyState::Offered; }, {"reader_add_key", true, true, "key", "Add the key"}},
      {"key being added", [](auto& r) { r.key_state = app::ui::SenderKeyState::Adding; }, {"reader_add_key", true, false, "spinner", "Add the key"}},
      {"key added", [](auto& r) { r.key_state = app::ui::SenderKeyState::Done; }, {"reader_add_key", false, false, "", ""}},
      {"key state out of range", [](auto& r) { r.key_state = static_cast<app::ui::SenderKeyState>(4); }, {"reader_add_key", false, false, "", ""}},
      {"unsubscribe offered", [](auto& r) { r.unsubscribe_state = 1; },
       {"reader_unsubscribe", true, true, "bell_off", "Unsubscribe"}},
      {"unsubscribing", [](auto& r) { r.unsubscribe_state = 2; },
       {"reader_unsubscribe", true, false, "spinner", "Unsubscribe"}},
      {"unsubscribed", [](auto& r) { r.unsubscribe_state = 3; },
       {"reader_unsubscribe", true, false, "bell_off", "Unsubscribed"}},
      {"unsubscribe state 4", [](auto& r) { r.unsubscribe_state = 4; },
       {"reader_unsubscribe", true, false, "bell_off", "Unsubscribe"}},
      {"unsubscribe state out of range", [](auto& r) { r.unsubscribe_state = 5; },
       {"reader_unsubscribe", true, false, "bell_off", "Unsubscribe"}},
      {"decryption offered", [](auto& r) { r.decrypt_offered = true; },
       {"reader_decrypt", true, true, "lock_open", "Decrypt"}},
      {"decrypting on request", [](auto& r) { r.decrypt_offered = true; r.decrypting = true; },
       {"reader_decrypt", true, false, "spinner", "Decrypting\u2026"}},
      {"decrypting by itself", [](auto& r) { r.decrypting = true; }, {"reader_decrypt", false, false, "", ""}},
  };
  // The one message of the reader, open in full.
  auto shown_alone = [] {
    app::ui::ReaderEntry r;
    r.index = 0;
    r.single = true;
    r.unframed = true;
    r.primary = true;
    r.expanded = true;
    r.full_view = true;
    return r;
  };
  model->set_rows({app::ui::ReaderEntry{}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app::ui::ReaderEntry r = shown_alone();
    r.from_name = QStringLiteral("Claire Martin");
    c.setup(r);
    model->set_row(0, r);
    settle(50);
    QQuickItem* button = find_named(QString::fromLatin1(c.button.name));
    ASSERT_EQ(button != nullptr, c.button.present);
    if (button == nullptr) continue;
    EXPECT_EQ(button->isEnabled(), c.button.enabled);
    EXPECT_EQ(button->property("icon").toString(), QString::fromLatin1(c.button.icon));
    EXPECT_EQ(button->property("label").toString(), QString::fromUtf8(c.button.label));
    EXPECT_EQ(button->height(), 32);
    // Beside the button nothing else tells of the same decryption.
    EXPECT_EQ(find_named(QStringLiteral("reader_decrypting")), nullptr);
  }
  // A message decrypted without asking shows its progress as a line.
  app::ui::ReaderEntry r = shown_alone();
  r.decrypting = true;
  r.show_decrypting_line = true;
  model->set_row(0, r);
  settle(50);
  QQuickItem* line = find_named(QStringLiteral("reader_decrypting"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->height(), 20);
  // Only the text speaks: the line and its icon are not exposed.
  auto* text = QAccessible::queryAccessibleInterface(find_named(QStringLiteral("reader_decrypting_text")));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->role(), QAccessible::StaticText);
  EXPECT_EQ(text->text(QAccessible::Name), QStringLiteral("Decrypting\u2026"));
  auto* row = QAccessible::queryAccessibleInterface(line);
  EXPECT_TRUE(row == nullptr || row->role() != QAccessible::StaticText);
}

// The bar's reply actions hand over to the composer, or offer to resume
// the draft already being written; the menu's choices reach the reader's
// callback with the card's index.
TEST_F(ReaderPane, BarAndMenuHandOverTheirActions) {
  QAccessible::setActive(true);
  auto& composer = fixture_.globals().composer();
  std::vector<std::string> calls;
  composer.on_reply_clicked([&] { calls.push_back("reply"); });
  composer.on_reply_all_clicked([&] { calls.push_back("reply all"); });
  composer.on_forward_clicked([&] { calls.push_back("forward"); });
  composer.on_resume_draft_clicked([&] { calls.push_back("resume"); });
  fixture_.globals().reader().on_message_action(
      [&](int index, const QString& action) { calls.push_back(std::to_string(index) + " " + action.toStdString()); });
  app::ui::ReaderEntry r;
  r.index = 3;
  r.primary = true;
  r.expanded = true;
  r.full_view = true;
  r.single = true;
  r.unframed = true;
  r.seen = true;
  r.from_name = QStringLiteral("Claire Martin");
  auto* model = dynamic_cast<app::ui::RowModel<app::ui::ReaderEntry>*>(fixture_.globals().reader().get_reader_rows());
  model->set_rows({r});
  fixture_.globals().language().set_language(1);
  settle(50);
  auto node = [&](const char* name) {
    QQuickItem* item = find_named(QString::fromLatin1(name));
    return item != nullptr && item->isVisible() ? QAccessible::queryAccessibleInterface(item) : nullptr;
  };
  auto press = [&](const char* name) {
    auto* n = node(name);
    ASSERT_NE(n, nullptr) << name;
    n->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  };
  ASSERT_NE(node("reader_reply_all"), nullptr);
  EXPECT_EQ(node("reader_reply")->text(QAccessible::Name), QStringLiteral("Reply (r)"));
  EXPECT_EQ(node("reader_reply_all")->text(QAccessible::Name), QStringLiteral("Reply all (a)"));
  press("reader_reply");
  press("reader_reply_all");
  press("reader_forward");
  composer.set_has_draft_to_resume(true);
  settle(50);
  EXPECT_EQ(node("reader_reply"), nullptr);
  press("reader_resume");

  press("reader_message_actions");
  settle(50);
  EXPECT_EQ(node("menu_read_state")->text(QAccessible::Name), QStringLiteral("Mark as unread"));
  press("menu_read_state");
  settle(50);
  EXPECT_EQ(node("menu_read_state"), nullptr) << "a choice closes the menu";
  press("reader_message_actions");
  settle(50);
  press("menu_delete_copy");
  press("reader_message_actions");
  settle(50);
  press("menu_forward");
  EXPECT_EQ(calls, (std::vector<std::string>{"reply", "reply all", "forward", "resume", "3 unread", "3 delete-copy",
                                             "3 forward"}));
}

// The composer follows the reader: a message of the account's drafts folder
// is offered for editing (the edit button in place of the reply buttons and
// of the chevron), any other message or an empty reader for replying.
class ReaderPaneDrafts : public test::reader::ReaderFixture {
 protected:
  void adjust_environment(app::reader::ReaderEnvironment& env) override {
    env.composer = &fixture_.globals().composer();
  }
};

TEST_F(ReaderPaneDrafts, AMessageOfTheDraftsFolderIsOfferedForEditing) {
  const auto uid = store(sample_message("Plan"));
  auto& composer = fixture_.globals().composer();
  auto shown = [&](const char* name) {
    QQuickItem* item = find_named(QString::fromLatin1(name));
    return item != nullptr && item->isVisible();
  };
  struct Case {
    const char* name;
    const char* folder;
    const char* drafts_folder;
    bool draft;
  } cases[] = {
      {"a message of the inbox", "INBOX", "Drafts", false},
      {"a message of the drafts folder", "Drafts", "Drafts", true},
      {"a folder named like drafts that is not the account's", "Drafts", "Brouillons", false},
      {"the account's drafts folder under its own name", "Brouillons", "Brouillons", true},
      {"an account without a drafts folder", "Drafts", "", false},
      {"the drafts folder again", "Drafts", "Drafts", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app::reader::OpenRequest r;
    r.item.uid = uid;
    r.item.folder = c.folder;
    r.item.fromAddr = "claire@example.org";
    r.item.subject = "Plan";
    r.account_id = test::reader::kAccount;
    r.own_addresses = {"me@example.org"};
    r.drafts_folder = c.drafts_folder;
    handlers_->open(r);
    settle(50);
    EXPECT_EQ(composer.get_has_draft_to_resume(), c.draft);
    EXPECT_EQ(shown("reader_resume"), c.draft);
    EXPECT_EQ(shown("reader_reply"), !c.draft);
    EXPECT_EQ(shown("reader_more_ways_to_reply"), !c.draft);
  }
  // An empty reader offers no draft.
  handlers_->close();
  settle(50);
  EXPECT_FALSE(composer.get_has_draft_to_resume());
}

// The account's folder list can come after the message was opened: the
// edit button then takes the reply buttons' place, and gives it back when
// the drafts folder changes; a list of another account changes nothing.
TEST_F(ReaderPaneDrafts, AFolderListThatComesLaterDecidesWhetherTheMessageIsADraft) {
  const auto uid = store(sample_message("Plan"));
  auto& composer = fixture_.globals().composer();
  auto shown = [&](const char* name) {
    QQuickItem* item = find_named(QString::fromLatin1(name));
    return item != nullptr && item->isVisible();
  };
  app::reader::OpenRequest r;
  r.item.uid = uid;
  r.item.folder = "Drafts";
  r.item.fromAddr = "claire@example.org";
  r.item.subject = "Plan";
  r.account_id = test::reader::kAccount;
  r.own_addresses = {"me@example.org"};
  handlers_->open(r);
  settle(50);
  ASSERT_FALSE(composer.get_has_draft_to_resume());
  struct Case {
    const char* name;
    const char* account;
    const char* drafts_folder;
    bool draft;
  } cases[] = {
      {"another account's list", "acc-2", "Drafts", false},
      {"the account's list", test::reader::kAccount, "Drafts", true},
      {"its drafts folder under another name", test::reader::kAccount, "Brouillons", false},
      {"the drafts folder back", test::reader::kAccount, "Drafts", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    handlers_->account_folders_changed(c.account, {"Sent", c.drafts_folder}, c.drafts_folder);
    settle(50);
    EXPECT_EQ(composer.get_has_draft_to_resume(), c.draft);
    EXPECT_EQ(shown("reader_resume"), c.draft);
    EXPECT_EQ(shown("reader_reply"), !c.draft);
  }
  // An empty reader takes no folder list.
  handlers_->close();
  handlers_->account_folders_changed(test::reader::kAccount, {"Drafts"}, "Drafts");
  settle(50);
  EXPECT_FALSE(composer.get_has_draft_to_resume());
}

// The action bar keeps 12 px at both of its ends: the reply actions follow
// the star and the reply chevron follows them, each with only the bar's
// 2 px between, and the More button stands alone at the right end, also
// while the chevron is hidden; the subject is set in the reading family at
// 24 px.
TEST_F(ReaderPane, TheActionBarsEndsAndTheSubjectsType) {
  open(store(sample_message("Plan")));
  ASSERT_TRUE(wait_for([&] { return row(0).load_state == app::ui::MessageLoadState::Loaded && find_named(QStringLiteral("reader_subject")); }));
  struct Case {
    bool resuming;        // a reply is being written: the chevron gives way
    const char* last;     // the last button of the reply group
  };
  for (const auto& c : {Case{false, "reader_more_ways_to_reply"}, Case{true, "reader_toolbar"}}) {
    SCOPED_TRACE(c.last);
    fixture_.globals().composer().set_has_draft_to_resume(c.resuming);
    settle(50);
    QQuickItem* bar = find_named(QStringLiteral("reader_top_bar"));
    QQuickItem* archive = find_named(QStringLiteral("reader_archive"));
    QQuickItem* star = find_named(QStringLiteral("reader_star"));
    QQuickItem* toolbar = find_named(QStringLiteral("reader_toolbar"));
    QQuickItem* more = find_named(QStringLiteral("reader_more"));
    QQuickItem* last = find_named(QString::fromLatin1(c.last));
    ASSERT_TRUE(bar && archive && star && toolbar && more && last);
    ASSERT_TRUE(last->isVisible());
    EXPECT_EQ(find_named(QStringLiteral("reader_more_ways_to_reply")) != nullptr, !c.resuming)
        << "the chevron exists only while the message can be answered";
    const auto left = [bar](QQuickItem* i) { return i->mapToItem(bar, QPointF(0, 0)).x(); };
    const auto right = [bar](QQuickItem* i) { return i->mapToItem(bar, QPointF(i->width(), 0)).x(); };
    EXPECT_DOUBLE_EQ(left(archive), 12);
    EXPECT_DOUBLE_EQ(left(toolbar), right(star) + 2);
    if (!c.resuming) {
      EXPECT_DOUBLE_EQ(left(last), right(toolbar) + 2);
    }
    EXPECT_DOUBLE_EQ(right(more), bar->width() - 12);
    // The reply actions take the bar's whole height; the square buttons
    // stand 8 px down in it.
    EXPECT_DOUBLE_EQ(toolbar->mapToItem(bar, QPointF(0, 0)).y(), 0);
    EXPECT_DOUBLE_EQ(toolbar->height(), 52);
    EXPECT_DOUBLE_EQ(more->mapToItem(bar, QPointF(0, 0)).y(), 8);
    EXPECT_DOUBLE_EQ(archive->mapToItem(bar, QPointF(0, 0)).y(), 8);
    // The stretching gap stands between the reply group and More.
    EXPECT_GT(left(more), right(last) + 4);
  }
  fixture_.globals().composer().set_has_draft_to_resume(false);
  const QFont font = find_named(QStringLiteral("reader_subject"))->property("font").value<QFont>();
  EXPECT_EQ(font.family().toStdString(), "Newsreader");
  EXPECT_EQ(font.pixelSize(), 24);
  EXPECT_EQ(font.weight(), QFont::DemiBold);
}
// The bar's icons are drawn in the text colour of the theme; a starred
// message's star turns gold, the same in both themes.
TEST_F(ReaderPane, TheBarsIconsTakeTheTextColourAndASetStarItsGold) {
  open(store(sample_message("Plan")));
  ASSERT_TRUE(wait_for([&] { return row(0).load_state == app::ui::MessageLoadState::Loaded && find_named(QStringLiteral("reader_star")); }));
  struct Case {
    bool dark, starred;
    const char* icons;
    const char* star;
  } cases[] = {
      {false, false, "#0a1f3d", "#0a1f3d"},
      {false, true, "#0a1f3d", "#d99a1a"},
      {true, false, "#f4f1ea", "#f4f1ea"},
      {true, true, "#f4f1ea", "#d99a1a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.dark ? "dark" : "light") + (c.starred ? ", starred" : ""));
    fixture_.globals().theme().set_dark(c.dark);
    set_open_message_starred(c.starred);
    settle(20);
    for (const char* name : {"reader_archive", "reader_delete", "reader_read_state", "reader_more_ways_to_reply",
                             "reader_more"}) {
      EXPECT_EQ(find_named(QString::fromLatin1(name))->property("icon_color").value<QColor>().name().toStdString(),
                c.icons)
          << name;
    }
    EXPECT_EQ(find_named(QStringLiteral("reader_star"))->property("icon_color").value<QColor>().name().toStdString(),
              c.star);
  }
  fixture_.globals().theme().set_dark(false);
}


// A drag over the painted page selects its text on the render thread and
// Ctrl+C puts it on the clipboard; over a link the pointer is a hand.
TEST_F(ReaderPane, DraggingOverThePageSelectsAndCtrlCCopies) {
  QGuiApplication::clipboard()->clear();
  set_mark_read("never");
  open(store(folding_message("<p>Room four at ten.</p><p><a href=\"https://example.org/plan\" "
                             "style=\"display:block;font-size:40px\">The whole plan</a></p>", "sel")));
  ASSERT_TRUE(wait_for([&] { return !row(0).body_source.isEmpty(); }));
  settle(100);
  auto* area = find_named(QStringLiteral("reader_body_pointer"));
  ASSERT_NE(area, nullptr);
  const QPointF origin = area->mapToScene({0, 0});
  const QPointF end = area->mapToScene({area->width() - 2, area->height() - 2});
  QTest::mousePress(window_, Qt::LeftButton, {}, (origin + QPointF(1, 1)).toPoint());
  for (int i = 1; i <= 10; ++i)
    QTest::mouseMove(window_, (origin + (end - origin) * (i / 10.0)).toPoint());
  QTest::mouseRelease(window_, Qt::LeftButton, {}, end.toPoint());
  settle(100);
  QTest::keyClick(window_, Qt::Key_C, Qt::ControlModifier);
  ASSERT_TRUE(wait_for([&] { return QGuiApplication::clipboard()->text().contains(QStringLiteral("Room four")); }))
      << QGuiApplication::clipboard()->text().toStdString();
  EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("The whole plan")));

  // Down the page: a text beam over the first line, then a hand over the
  // 40 px link.
  bool beam = false, hand = false;
  for (int y = 2; y < area->height() && !hand; y += 6) {
    QTest::mouseMove(window_, (origin + QPointF(40, y)).toPoint());
    hand = wait_for([&] { return row(0).body_cursor == 1; }, 60);
    beam = beam || row(0).body_cursor == 2;
    if (row(0).body_cursor == 2) {
      EXPECT_EQ(area->cursor().shape(), Qt::IBeamCursor);
    }
  }
  EXPECT_TRUE(beam);
  ASSERT_TRUE(hand);
  EXPECT_EQ(area->cursor().shape(), Qt::PointingHandCursor);
}

// The subject over the opened message loses its "Re:" or "Fwd:" and is
// read as the text it shows; an arrow in front says which it was, in the
// reader's language, level with the subject's first line.
TEST_F(ReaderPane, TheSubjectLosesItsPrefixAndAnArrowSaysWhichItWas) {
  QAccessible::setActive(true);
  struct Case {
    const char* subject;
    int language;
    const char* shown;
    const char* tag;  // accessible label of the arrow, none when absent
    const char* icon;
  };
  const Case cases[] = {
      {"Re: Plan", 1, "Plan", "reply", "subject_reply"},
      {"Fwd: Plan", 1, "Plan", "forward", "subject_forward"},
      {"RE: Plan", 0, "Plan", "réponse", "subject_reply"},
      {"TR: Plan", 0, "Plan", "transfert", "subject_forward"},
      {"AW: Plan", 2, "Plan", "Antwort", "subject_reply"},
      {"WG: Plan", 2, "Plan", "Weiterleitung", "subject_forward"},
      {"Plan", 1, "Plan", nullptr, nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subject);
    fixture_.globals().language().set_language(c.language);
    open(store(sample_message(c.subject, "s" + std::to_string(++n) + "@example.org")), c.subject);
    ASSERT_TRUE(wait_for([&] { return row(0).load_state == app::ui::MessageLoadState::Loaded && find_named(QStringLiteral("reader_subject")); }));
    settle(50);
    auto* subject = find_named(QStringLiteral("reader_subject"));
    EXPECT_EQ(subject->property("text").toString().toStdString(), c.shown);
    // Read as a plain text of what it shows.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(subject);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::StaticText);
    EXPECT_EQ(read->text(QAccessible::Name).toStdString(), c.shown);
    auto* tag = find_named(QStringLiteral("reader_subject_kind"));
    if (c.tag == nullptr) {
      EXPECT_EQ(tag, nullptr);
      continue;
    }
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(tag)->text(QAccessible::Name).toStdString(), c.tag);
    EXPECT_EQ(tag->property("source").toString().toStdString(), c.icon);
    // The subject starts after the arrow and its 8 px; the 22-px arrow
    // stands 5 px below the row's top, level with the subject's first line.
    EXPECT_EQ(subject->mapToScene({0, 0}).x(), tag->mapToScene({0, 0}).x() + 22 + 8);
    EXPECT_EQ(tag->mapToItem(subject->parentItem(), QPointF(0, 0)).y(), 5);
    EXPECT_EQ(tag->width(), 22);
  }
  // No message: no subject, no arrow.
  handlers_->close();
  EXPECT_EQ(fixture_.globals().reader().get_open_message_reply_kind(), app::ui::SubjectReplyKind::None);
  EXPECT_TRUE(fixture_.globals().reader().get_open_subject().isEmpty());
}

// The opened message is read as the preference says from the moment it
// opens, not once its body is in: here the server is out of reach, the body
// never comes, and the message is read all the same.
class ReaderPaneMarks : public test::reader::ReaderFixture {
 protected:
  void adjust_environment(app::reader::ReaderEnvironment& env) override {
    env.marked_read = [this](const std::string&, const std::string&, std::uint32_t uid) { marked_.push_back(uid); };
  }
  std::vector<std::uint32_t> marked_;
};

TEST_F(ReaderPaneMarks, TheOpenedMessageIsReadFromItsOpeningWhateverBecomesOfItsBody) {
  struct Case {
    const char* mode;
    bool at_once;
    bool after_delay;
  };
  std::uint32_t uid = 900;
  for (const auto& c : {Case{"open", true, true}, Case{"delay", false, true}, Case{"never", false, false}}) {
    SCOPED_TRACE(c.mode);
    shim::ScopedManualClock clock;
    set_mark_read(c.mode);
    marked_.clear();
    open(++uid);
    // Shown read (and told to the list) before any answer about the body.
    EXPECT_EQ(row(0).seen, c.at_once);
    EXPECT_EQ(marked_.size(), c.at_once ? 1U : 0U);
    ASSERT_TRUE(wait_for([&] { return row(0).load_state == app::ui::MessageLoadState::Failed; }));
    EXPECT_EQ(row(0).seen, c.at_once);
    clock->advance(std::chrono::milliseconds(2100));
    wait_for([&] { return row(0).seen == c.after_delay && marked_.size() == (c.after_delay ? 1U : 0U); }, 2000);
    EXPECT_EQ(row(0).seen, c.after_delay);
    EXPECT_EQ(marked_, c.after_delay ? std::vector<std::uint32_t>{uid} : std::vector<std::uint32_t>{});
  }
}

// The bar's buttons name their shortcut; a star that cannot reach the
// server stays and waits for it in the queue of actions.
class ReaderPaneToasts : public test::reader::ReaderFixture {
 protected:
  void adjust_environment(app::reader::ReaderEnvironment& env) override {
    env.toast = [this](std::uint8_t kind, const std::string& text) { toasts_.emplace_back(kind, text); };
  }
  std::vector<std::pair<int, std::string>> toasts_;
};

TEST_F(ReaderPaneToasts, AStarTheServerCannotTakeNowWaitsForIt) {
  QAccessible::setActive(true);
  fixture_.globals().language().set_language(1);
  set_mark_read("never");
  open(store(sample_message("Plan")));
  ASSERT_TRUE(wait_for([&] { return row(0).load_state == app::ui::MessageLoadState::Loaded; }));
  auto label = [&](const char* name) {
    return QAccessible::queryAccessibleInterface(find_named(QString::fromLatin1(name)))->text(QAccessible::Name).toStdString();
  };
  EXPECT_EQ(label("reader_archive"), "Archive (e)");
  EXPECT_EQ(label("reader_delete"), "Delete (#)");
  EXPECT_EQ(label("reader_read_state"), "Mark as read (u)");
  EXPECT_EQ(label("reader_star"), "Add star (s)");
  for (const auto& [language, more] : {std::pair{0, "Plus"}, std::pair{2, "Mehr"}, std::pair{1, "More"}}) {
    fixture_.globals().language().set_language(language);
    settle(10);
    EXPECT_EQ(label("reader_more"), more) << "the More button names itself in a word, with no key";
  }
  EXPECT_EQ(QAccessible::queryAccessibleInterface(find_named(QStringLiteral("reader_list")))->text(QAccessible::Name).toStdString(),
            "Conversation, 1 message");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(find_named(QStringLiteral("reader_list")))->role(), QAccessible::List);

  // Nobody listens on the account's server port: the star is kept for
  // when it answers again, never taken back nor dropped.
  QAccessible::queryAccessibleInterface(find_named(QStringLiteral("reader_star")))
      ->actionInterface()
      ->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(open_message_starred());
  EXPECT_EQ(label("reader_star"), "Remove star (s)");
  auto waiting = [&] {
    auto q = core::storage::pending_actions_list(*db_, test::reader::kAccount);
    return q ? q->size() : 0;
  };
  ASSERT_TRUE(wait_for([&] { return waiting() == 1; }, 20000));
  const auto queued = core::storage::pending_actions_list(*db_, test::reader::kAccount);
  EXPECT_EQ(queued->front().kind, "flagged");
  EXPECT_TRUE(queued->front().value);
  EXPECT_TRUE(toasts_.empty());
  EXPECT_TRUE(open_message_starred());
  EXPECT_FALSE(row(0).seen);
}

// A change the server could not take (archiving with no archive folder
// known and the server out of reach) keeps the message and says why on
// its card, in a rose line under its action row, besides the toast; the
// next change of the message takes the reason away.
TEST_F(ReaderPaneToasts, ARefusedChangeSaysWhyOnTheMessage) {
  QAccessible::setActive(true);
  fixture_.globals().language().set_language(1);
  set_mark_read("never");
  open(store(sample_message("Plan")));
  ASSERT_TRUE(wait_for([&] { return row(0).load_state == app::ui::MessageLoadState::Loaded; }));
  EXPECT_TRUE(row(0).alert_text.isEmpty());
  EXPECT_EQ(find_named(QStringLiteral("reader_alert")), nullptr);
  fixture_.globals().reader().message_action(0, QStringLiteral("archive"));
  ASSERT_TRUE(wait_for([&] { return !row(0).alert_text.isEmpty(); }, 20000));
  ASSERT_EQ(toasts_.size(), 1u);
  EXPECT_EQ(toasts_[0].first, 6) << "the message couldn't be archived";
  EXPECT_EQ(row_count(), 1) << "the message stays";
  EXPECT_FALSE(row(0).decrypt_offered);
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("reader_alert")) != nullptr; }));
  auto* alert = find_named(QStringLiteral("reader_alert"));
  EXPECT_EQ(alert->property("text").toString(), row(0).alert_text);
  EXPECT_EQ(alert->property("color").value<QColor>(), QColor(QStringLiteral("#9f1239")));
  EXPECT_EQ(alert->property("wrapMode").toInt(), static_cast<int>(QTextOption::WordWrap));

  // Changing its read state (kept for the server in the queue of actions)
  // is a new change: the old reason goes at once.
  fixture_.globals().reader().message_action(0, QStringLiteral("unread"));
  EXPECT_TRUE(row(0).alert_text.isEmpty());
  settle(50);
  EXPECT_EQ(find_named(QStringLiteral("reader_alert")), nullptr);
}

// The reader's callbacks act only on the interface's thread: a call from
// another thread changes nothing.
TEST_F(ReaderPaneToasts, CallbacksFromAnotherThreadChangeNothing) {
  set_mark_read("never");
  open(store(sample_message("Plan")));
  ASSERT_TRUE(wait_for([&] { return row(0).load_state == app::ui::MessageLoadState::Loaded; }));
  const bool seen = row(0).seen;
  const bool details = row(0).details_shown;
  EXPECT_EQ(fixture_.globals().reader().get_reader_item_index(), 0);
  EXPECT_EQ(fixture_.globals().reader().get_header_flag_a(), seen);
  std::thread([&] {
    fixture_.globals().reader().message_action(0, QStringLiteral("unread"));
    fixture_.globals().reader().toggle_message_details(0);
  }).join();
  settle(100);
  EXPECT_EQ(row(0).seen, seen);
  EXPECT_EQ(row(0).details_shown, details);
  fixture_.globals().reader().message_action(0, QStringLiteral("unread"));
  EXPECT_NE(row(0).seen, seen) << "the same call on the interface's thread acts";
}

// A message whose sender failed authentication and whose signature does
// not match: a red card names both, and "Why?" unfolds the reasons.
std::string warned_message() {
  return "From: Bank <alerts@bank.example>\r\n"
         "To: Me <me@example.org>\r\n"
         "Subject: Your account\r\n"
         "Date: Tue, 01 Dec 2026 09:30:00 +0000\r\n"
         "Message-ID: <w1@bank.example>\r\n"
         "Authentication-Results: mx.example.org; spf=fail smtp.mailfrom=bank.example; dmarc=fail header.from=bank.example\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: text/html; charset=utf-8\r\n\r\n"
         "<p>Please confirm your details within 24 hours.</p>\r\n";
}

TEST_F(ReaderPane, AWarningShowsItsReasonsOnAsking) {
  QAccessible::setActive(true);
  fixture_.globals().language().set_language(1);
  open(store(warned_message()), "Your account");
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("reader_warning")) != nullptr; }));
  EXPECT_TRUE(row(0).warning_danger);
  auto* title = find_named(QStringLiteral("reader_warning_title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->property("text").toString(), QStringLiteral("This sender could not be verified"));
  auto* card = find_named(QStringLiteral("reader_warning"));
  const double folded = card->height();
  // The reasons, headed "Why this warning?", exist only while unfolded.
  const std::function<int(QQuickItem*)> headings = [&](QQuickItem* item) {
    int n = item->property("text").toString() == QStringLiteral("Why this warning?") ? 1 : 0;
    for (auto* child : item->childItems()) n += headings(child);
    return n;
  };
  EXPECT_EQ(headings(card), 0) << "folded: no reasons section";
  auto* why = find_named(QStringLiteral("reader_warning_why"));
  auto* node = QAccessible::queryAccessibleInterface(why);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role(), QAccessible::Button);
  EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Why?"));
  node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  settle(50);
  EXPECT_GT(card->height(), folded + 40);
  EXPECT_EQ(headings(card), 1);
  EXPECT_TRUE(test::ui::non_plain_texts(*window_->contentItem()).isEmpty());
  QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, why->mapToScene({4, 4}).toPoint());
  settle(50);
  EXPECT_EQ(card->height(), folded);
  EXPECT_EQ(headings(card), 0) << "folded again: the section is gone";
}

class ReaderPaneShots : public ReaderPane, public ::testing::WithParamInterface<test::reader::ShotCase> {};

TEST_P(ReaderPaneShots, MatchesTheReference) {
  fixture_.globals().theme().set_dark(GetParam().dark);
  fixture_.globals().language().set_language(GetParam().language);
  const auto uid = store(sample_message("Plan for Thursday"));
  open(uid);
  ASSERT_TRUE(wait_for([&] { return !row(0).body_source.isEmpty(); }));
  wait_for([] { return false; }, 400);
  expect_reference_picture(QStringLiteral("reader"), GetParam().name);
}

// The warning card unfolded, in both themes and the three languages.
class ReaderWarningShots : public ReaderPaneShots {};

TEST_P(ReaderWarningShots, MatchesTheReference) {
  fixture_.globals().theme().set_dark(GetParam().dark);
  fixture_.globals().language().set_language(GetParam().language);
  open(store(warned_message()), "Your account");
  ASSERT_TRUE(wait_for([&] { return !row(0).body_source.isEmpty() && find_named(QStringLiteral("reader_warning")); }));
  find_named(QStringLiteral("reader_warning"))->setProperty("expanded", true);
  settle(400);
  expect_reference_picture(QStringLiteral("warning"), GetParam().name);
}

// A message shown alone with its quoted text folded, the pill under it,
// and its signature in its text.
class ReaderFoldShots : public ReaderPaneShots {};

TEST_P(ReaderFoldShots, MatchesTheReference) {
  fixture_.globals().theme().set_dark(GetParam().dark);
  fixture_.globals().language().set_language(GetParam().language);
  open(store(folding_message(kFoldingBody, "shot")));
  ASSERT_TRUE(wait_for([&] { return !row(0).body_source.isEmpty() && row(0).has_quoted_text; }));
  settle(400);
  expect_reference_picture(QStringLiteral("folds"), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Folds, ReaderFoldShots, test::reader::shot_cases(), test::reader::shot_name);

// A message that could not be read: the notice under its subject and the
// card that offers to try again.
class ReaderUnavailableShots : public ReaderPaneShots {
 protected:
  // A fixed port nobody listens on, so that the failure's text is the same
  // in every run.
  test::reader::ServerAccount server_account() override { return {"127.0.0.1", 1, "me@example.org"}; }
};

TEST_P(ReaderUnavailableShots, MatchesTheReference) {
  fixture_.globals().theme().set_dark(GetParam().dark);
  fixture_.globals().language().set_language(GetParam().language);
  open(999, "Plan for Thursday");
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("reader_notice_line")) != nullptr; }));
  settle(400);
  expect_reference_picture(QStringLiteral("unavailable"), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Unavailable, ReaderUnavailableShots, test::reader::shot_cases(), test::reader::shot_name);

INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, ReaderWarningShots,
                         test::reader::shot_cases(), test::reader::shot_name);

INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, ReaderPaneShots,
                         test::reader::shot_cases(), test::reader::shot_name);

}  // namespace

// What the render thread says of a page reaches the entry that asked for
// it; the user's click on a link is carried out even when its message left
// the reader before the click came through.
class ReaderPaneLinks : public test::reader::ReaderFixture {
 protected:
  void adjust_environment(app::reader::ReaderEnvironment& env) override {
    env.link_activated = [this](std::size_t index, const std::string& url, const std::string&) {
      links_.emplace_back(index, url);
    };
  }
  std::vector<std::pair<std::size_t, std::string>> links_;
};

TEST_F(ReaderPaneLinks, ALinkOfAMessageThatLeftTheReaderStillOpens) {
  namespace rr = mailview::render;
  set_mark_read("never");
  open(store(sample_message("Plan")));
  ASSERT_TRUE(wait_for([&] { return row(0).load_state == app::ui::MessageLoadState::Loaded; }));
  const std::uint64_t first = handlers_->entries().entries().at(0).entry_id;
  handlers_->apply_rendered_body(rr::MailViewEvent{first, rr::result::OpenLink{"https://example.org/a", "a"}});
  ASSERT_EQ(links_.size(), 1U);
  EXPECT_EQ(links_[0], (std::pair<std::size_t, std::string>{0, "https://example.org/a"}));

  open(store(sample_message("Menu", "r2@example.org")), "Menu");
  ASSERT_TRUE(wait_for([&] { return row(0).load_state == app::ui::MessageLoadState::Loaded; }));
  ASSERT_FALSE(handlers_->entries().find_by_entry_id(first));
  handlers_->apply_rendered_body(rr::MailViewEvent{first, rr::result::OpenLink{"https://example.org/b", "b"}});
  ASSERT_EQ(links_.size(), 2U);
  EXPECT_EQ(links_[1].second, "https://example.org/b");
  EXPECT_GE(links_[1].first, handlers_->entries().entries().size()) << "no entry of the reader is named";
  // A cursor for the gone entry changes nothing of the one shown.
  const auto cursor = handlers_->entries().entries().at(0).body_cursor;
  handlers_->apply_rendered_body(rr::MailViewEvent{first, rr::result::Cursor{1}});
  EXPECT_EQ(handlers_->entries().entries().at(0).body_cursor, cursor);
}
