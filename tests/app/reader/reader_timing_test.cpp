// The reader pane keeps its promises of time on the mail that tries to
// break them, through the same path a message opened from the list takes:
// a page whose layout would run for minutes shows within a second (laid out
// flattened, or given up for its text with the notice), and a 10 MB
// plain-text message shows its first screen at once while the window's
// thread keeps answering. The bounds are the product's; how far below them
// it stays is a figure of bench_mailview.
#include <QGuiApplication>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "hostile/window_watch.h"
#include "mailview/render/bombs.h"
#include "reader_fixture.h"
#include "app/texts/reader_labels.h"
#include "support/cpu_time.h"

namespace {

using namespace kelv;
using test::reader::sample_message;

using ReaderTiming = test::reader::ReaderFixture;

std::string html_message(const std::string& html, const std::string& id) {
  return "From: Claire Martin <claire@example.org>\r\nTo: me@example.org\r\nSubject: Plan\r\n"
         "Message-ID: <" + id + "@example.org>\r\nMIME-Version: 1.0\r\n"
         "Content-Type: text/html; charset=utf-8\r\n\r\n" + html + "\r\n";
}

// Nested CSS tables on blocks, inline elements and `font`, by style and by
// class, and nested tables around a long text: each opens to its first
// pixels, the page or its text under the notice, within a second (the time
// the process's threads waited for a processor left out).
TEST_F(ReaderTiming, LayoutBombsShowWithinASecond) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the bound is one of the normal build";
#endif
  using mailview::render::test::css_table_bomb;
  using mailview::render::test::nested_table_bomb;
  fixture_.globals().language().set_language(1);
  set_mark_read("never");
  // The pane's first card and its render thread are made once per window,
  // not per message: a message opened first takes that cost.
  open(store(sample_message("Plan", "warm@example.org")));
  ASSERT_TRUE(wait_for([&] { return !row(0).body_source.isEmpty(); }));

  struct Case {
    const char* what;
    std::string html;
  };
  const Case cases[] = {
      {"div cells at 16", css_table_bomb("div", 16, false)},
      {"div cells at 18 by class", css_table_bomb("div", 18, true)},
      {"div cells at 20", css_table_bomb("div", 20, false)},
      {"span cells at 16 by class", css_table_bomb("span", 16, true)},
      {"span cells at 18", css_table_bomb("span", 18, false)},
      {"span cells at 20 by class", css_table_bomb("span", 20, true)},
      {"font cells at 16", css_table_bomb("font", 16, false)},
      {"font cells at 18 by class", css_table_bomb("font", 18, true)},
      {"font cells at 20", css_table_bomb("font", 20, false)},
      {"eight tables around 100 KB", nested_table_bomb(8, 100 * 1024)},
  };
  const std::string notice = app::texts::page_given_up_text(app::texts::Lang::En);
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto uid = store(html_message(c.html, "bomb" + std::to_string(n++)));
    const test::CpuStopwatch clock(test::CpuStopwatch::Process);
    open(uid);
    const auto shown = [&] {
      const auto& e = handlers_->entries().entries()[0];
      if (!e.page_given_up) return !e.page.isNull();
      QQuickItem* text = find_named(QStringLiteral("reader_plain_text"));
      return text != nullptr && text->property("painted").toBool() && row(0).text_notice.toStdString() == notice;
    };
    ASSERT_TRUE(wait_for(shown, 60000)) << "nothing shown after a minute";
    EXPECT_LT(clock.ms(), 1000) << "to first pixels";
    if (handlers_->entries().entries()[0].page_given_up) {
      QQuickItem* shown_notice = find_named(QStringLiteral("reader_text_notice"));
      ASSERT_NE(shown_notice, nullptr);
      EXPECT_TRUE(shown_notice->isVisible());
    }
  }
  // The render thread serves the next message as usual.
  open(store(sample_message("Plan", "after@example.org")));
  ASSERT_TRUE(wait_for([&] { return !row(0).body_source.isEmpty(); }));
  EXPECT_TRUE(row(0).text_notice.isEmpty());
}

// A 10 MB plain-text message: its first screen within 100 ms of the window
// thread's processor time from the opening, and that thread never works
// more than 50 ms between two turns of its timer, from the opening until
// the whole text is measured.
// What the window's thread still does for such a text, and that keeps the
// figures near the bounds: the opening itself, choosing how to show the
// body and copying it for the signature thread when it arrives.
TEST_F(ReaderTiming, ATenMegabyteTextShowsAtOnceAndTheWindowKeepsAnswering) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the bound is one of the normal build";
#endif
  std::string body;
  body.reserve(10 * 1024 * 1024 + 100);
  for (int i = 0; body.size() < 10 * 1024 * 1024; ++i) {
    body += "Ligne " + std::to_string(i) + " du journal : tout va bien, rien a signaler.\n";
    if (i % 7 == 0) body += "\n";
  }
  const auto big = store("From: Logs <logs@example.org>\r\nTo: me@example.org\r\nSubject: Journal\r\n"
                         "Message-ID: <big@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body);
  const auto small = store("From: Logs <logs@example.org>\r\nTo: me@example.org\r\nSubject: Note\r\n"
                           "Message-ID: <small@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nBonjour.\r\n");
  set_mark_read("never");
  // The text view is made once per card: a short text opened first.
  open(small, "Note");
  ASSERT_TRUE(wait_for([&] { return row(0).text_shown; }));

  test::WindowWatch watch(5);
  const auto first_screen = [&] {
    QQuickItem* text = find_named(QStringLiteral("reader_plain_text"));
    return text != nullptr && text->property("painted").toBool() &&
           text->property("text").toString().startsWith(QStringLiteral("Ligne 0 du journal"));
  };
  const auto complete = [&] {
    QQuickItem* text = find_named(QStringLiteral("reader_plain_text"));
    return first_screen() && text->property("complete").toBool();
  };
  // Both bounds count the window thread's processor time (to the first
  // screen, and between two of its turns), which other work on the machine
  // does not stretch much; its memory bus and caches still can, now and
  // then: one of five openings is held to both. The time to the first
  // screen across the threads is bench_mailview's text_first_band_ms_10mb.
  std::string figures;
  bool held = false;
  for (int attempt = 0; attempt < 5 && !held; ++attempt) {
    open(small, "Note");
    ASSERT_TRUE(wait_for([&] { return row(0).text_shown && !first_screen(); }));
    watch.start();
    const test::CpuStopwatch clock;
    open(big, "Journal");
    ASSERT_TRUE(wait_for(first_screen, 60000)) << "the first screen never came";
    const long long first = clock.ms();
    ASSERT_TRUE(wait_for(complete, 120000)) << "the text was never measured whole";
    watch.stop();
    const qint64 longest_gap = watch.longest_ms();
    held = first <= 100 && longest_gap <= 50;
    figures += " first screen " + std::to_string(first) + " ms, longest wait " + std::to_string(longest_gap) + " ms;";
  }
  EXPECT_TRUE(held) << figures;
}

}  // namespace
