// Large and hostile mail opened in the reader pane through the path the
// list takes, with the attachment strip's reading of the body and the
// invitation card installed as the program installs them: a timer of the
// window's thread, every 10 ms, never waits more than 100 ms from the
// opening to the shown text, and the process stays under its memory
// ceiling. The files a message carries are among them: calendar files at
// and past the reader's limits, an SVG picture of as many shapes as fit.
#include <QElapsedTimer>
#include <QQuickItem>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/attachments/attachment_handlers.h"
#include "app/attachments/attachment_rows_model.h"
#include "app/invitations/invitation_handlers.h"
#include "app/program/core_hooks.h"
#include "app/reader/reader_fixture.h"
#include "window_watch.h"

namespace {

using namespace kelv;


std::string mail(const std::string& type, const std::string& headers, const std::string& body, int n) {
  return "From: Logs <logs@example.org>\r\nTo: me@example.org\r\nSubject: Journal\r\nMessage-ID: <big" +
         std::to_string(n) + "@example.org>\r\n" + headers + "Content-Type: " + type + "; charset=utf-8\r\n\r\n" + body;
}

// A message of a short text and one more part (its head and body).
std::string mail_with_part(const std::string& multipart, const std::string& first, const std::string& head,
                           const std::string& body, int n) {
  return mail(multipart + "; boundary=\"p\"", "MIME-Version: 1.0\r\n",
              "--p\r\n" + first + "\r\n--p\r\n" + head + "\r\n\r\n" + body + "\r\n--p--\r\n", n);
}

// An invitation's calendar text with `inner` `times` times in its event.
std::string invitation_with(const std::string& inner, std::size_t times) {
  std::string out = "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:u@example.org\r\n"
                    "DTSTART:20270105T100000Z\r\nSUMMARY:Revue\r\nORGANIZER:mailto:o@example.org\r\n";
  out.reserve(out.size() + inner.size() * times + 64);
  for (std::size_t i = 0; i < times; ++i) out += inner;
  return out + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

// Text with what the body scans look for: lower-case h without a capital,
// web addresses, line after line.
std::string ten_megabytes_of_text() {
  std::string body;
  body.reserve(10 * 1024 * 1024 + 200);
  for (int i = 0; body.size() < 10 * 1024 * 1024; ++i)
    body += "ligne " + std::to_string(i) + " : the host https://example.org/h/" + std::to_string(i) + " answered\n";
  return body;
}

// A header field of `count` addresses, folded a few to a line as a
// mailing program writes them.
std::string address_field(const char* name, int count) {
  std::string out = std::string(name) + ": ";
  out.reserve(static_cast<std::size_t>(count) * 40);
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += i % 3 == 0 ? ",\r\n " : ", ";
    out += "Personne " + std::to_string(i) + " <p" + std::to_string(i) + "@example.org>";
  }
  return out + "\r\n";
}

// Two megabytes of letters without a space or a break.
std::string two_megabyte_word() {
  std::string word;
  word.reserve(2u << 20);
  while (word.size() < (2u << 20)) word += "abcdefghijklmnopqrstuvwxyz";
  return word;
}

class HostileReader : public test::reader::ReaderFixture {
 protected:
  void SetUp() override {
    ReaderFixture::SetUp();
    if (HasFatalFailure()) return;
    // As the program installs them: the pictures a message carries are
    // drawn when it is read.
    app::install_core_hooks();
    app::attachments::AttachmentEnvironment env;
    env.handle = handle_;
    env.language = [] { return 1; };
    attachments_ = std::make_unique<app::attachments::AttachmentHandlers>(fixture_.globals().reader(), *handlers_,
                                                                          std::move(env));
    attachments_->install();
    app::invitations::InvitationEnvironment ienv;
    ienv.handle = handle_;
    ienv.language = [] { return 1; };
    invitations_ = std::make_unique<app::invitations::InvitationHandlers>(
        fixture_.globals().reader(), *handlers_, fixture_.globals().composer(), nullptr, std::move(ienv));
    invitations_->install(nullptr);
  }
  void TearDown() override {
    invitations_.reset();
    attachments_.reset();
    ReaderFixture::TearDown();
  }

  // The text or the page of the open message is on the screen.
  bool shown() {
    const auto& all = handlers_->entries().entries();
    if (all.empty()) return false;
    const auto& e = all[0];
    if (e.detail && !e.page_given_up && !e.shown_as_text) return !e.page.isNull();
    QQuickItem* text = find_named(QStringLiteral("reader_plain_text"));
    return text != nullptr && text->property("painted").toBool() && text->property("complete").toBool() &&
           !text->property("text").toString().isEmpty();
  }

  // The pixels of the open page in the fill of a picture's notice.
  int notice_pixels() {
    const auto& all = handlers_->entries().entries();
    if (all.empty() || all[0].page.isNull()) return 0;
    const QImage page = all[0].page.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) n += page.pixel(x, y) == qRgb(245, 245, 245) ? 1 : 0;
    return n;
  }

  std::unique_ptr<app::attachments::AttachmentHandlers> attachments_;
  std::unique_ptr<app::invitations::InvitationHandlers> invitations_;
};

TEST_F(HostileReader, LargeMailOpensWhileTheWindowKeepsAnswering) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the bound is one of the normal build";
#endif
  // Each message is made, stored and dropped before it is opened: the
  // test's own copies are not the reader's.
  struct Case {
    const char* what;
    std::function<std::string()> raw;
    // The invitation card, or the notice in its place, is waited for too;
    // the message is then one of the server's, cached (the invitation of a
    // message stored on this machine alone is not read).
    bool card = false;
    // A picture that runs out of time shows its notice in its place.
    bool picture_notice = false;
  };
  const Case cases[] = {
      {"ten megabytes of plain text", [] { return mail("text/plain", "", ten_megabytes_of_text(), 1); }},
      {"ten megabytes of HTML",
       [] {
         const std::string text = ten_megabytes_of_text();
         std::string html = "<html><body>";
         for (std::size_t at = 0; at < text.size(); at += 400) html += "<p>" + text.substr(at, 400) + "</p>";
         return mail("text/html", "", html + "</body></html>", 2);
       }},
      {"one colspan of a million and 200 rows of 65534",
       [] {
         std::string rows;
         for (int i = 0; i < 200; ++i) rows += "<tr><td colspan=65534>b</td></tr>";
         return mail("text/html", "", "<table><tr><td colspan=1000000>a</td></tr>" + rows + "</table>", 5);
       }},
      {"one rowspan of a million and 200 cells of 65534",
       [] {
         std::string cells, rows;
         for (int i = 0; i < 200; ++i) cells += "<td rowspan=65534>b</td>";
         for (int i = 0; i < 200; ++i) rows += "<tr><td>c</td></tr>";
         return mail("text/html", "", "<table><tr><td rowspan=1000000>a</td>" + cells + "</tr>" + rows + "</table>", 6);
       }},
      {"a megabyte on one line", [] { return mail("text/plain", "", std::string(1024 * 1024, 'h') + "\r\n", 3); }},
      {"an invitation of attendees up to the calendar file's byte limit",
       [] {
         const std::string attendee = "ATTENDEE;CN=A;PARTSTAT=NEEDS-ACTION:mailto:a@example.org\r\n";
         return mail_with_part("multipart/alternative", "Content-Type: text/plain\r\n\r\nInvitation.",
                               "Content-Type: text/calendar; charset=utf-8; method=REQUEST",
                               invitation_with(attendee, (8u << 20) / attendee.size() - 8), 7);
       },
       true},
      {"an invitation past the calendar file's line limit",
       [] {
         return mail_with_part("multipart/alternative", "Content-Type: text/plain\r\n\r\nInvitation.",
                               "Content-Type: text/calendar; charset=utf-8; method=REQUEST",
                               invitation_with("X:1\r\n", 200'000), 8);
       },
       true},
      {"an SVG picture of 40,000 shapes in the page",
       [] {
         std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='2000' height='2000'>";
         for (int i = 0; i < 40'000; ++i) svg += "<rect x='1' y='1' width='1999' height='1999'/>";
         return mail_with_part("multipart/related",
                               "Content-Type: text/html; charset=utf-8\r\n\r\n<p>Plan</p><img src=\"cid:plan\">",
                               "Content-Type: image/svg+xml\r\nContent-ID: <plan>", svg + "</svg>", 9);
       },
       false, true},
      {"eleven megabytes of HTML around a data: image, with a picture by its content id",
       [] {
         std::string data;
         data.reserve(11u << 20);
         for (std::size_t i = 0; data.size() < (11u << 20); ++i) data += "QUJDRA" + std::to_string(i % 10) + "xyz";
         return mail_with_part("multipart/related",
                               "Content-Type: text/html; charset=utf-8\r\n\r\n<p>Plan</p><img src=\"data:image/png;base64," +
                                   data + "\"><img src=\"cid:plan\">",
                               "Content-Type: image/png\r\nContent-ID: <plan>", "iVBORw0KGgo=", 10);
       }},
      {"a Cc of 100,000 addresses",
       [] { return mail("text/plain", address_field("Cc", 100'000), "Bonjour.\r\n", 11); }},
      {"a word of two megabytes in plain text", [] { return mail("text/plain", "", two_megabyte_word() + "\r\n", 14); }},
      {"a word of two megabytes in HTML",
       [] { return mail("text/html", "", "<html><body><p>" + two_megabyte_word() + "</p></body></html>", 15); }},
      {"a million header lines",
       [] {
         std::string headers;
         for (int i = 0; i < 1'000'000; ++i) headers += "X-Trace: " + std::to_string(i) + "\r\n";
         return mail("text/plain", headers, "Bonjour.\r\n", 4);
       }},
  };
  set_mark_read("never");
  const auto small = store(mail("text/plain", "", "Bonjour.\r\n", 0));
  open(small, "Note");
  ASSERT_TRUE(wait_for([&] { return shown(); }));

  test::WindowWatch watch;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint32_t uid = 0;
    if (c.card) {
      uid = 5000 + static_cast<std::uint32_t>(&c - cases);
      cache(uid, c.raw());
    } else {
      uid = store(c.raw());
    }
    open(small, "Note");
    ASSERT_TRUE(wait_for([&] { return shown(); }));
    watch.start();
    open(uid, "Journal");
    const bool came = wait_for(
        [&] {
          return shown() && (!c.card || (row_count() > 0 && (row(0).has_invitation ||
                                                             !row(0).calendar_refused_text.isEmpty())));
        },
        60000);
    // The strip's reading of the body on its worker, and the card's update
    // when it is done, are within the watch too.
    if (came) settle(500);
    watch.stop();
    ASSERT_TRUE(came) << "nothing shown after a minute";
    if (c.picture_notice) {
      EXPECT_GT(notice_pixels(), 2000) << "no notice where the picture would be";
    }
    watch.expect_within_budgets(c.what);
  }
}

// A message to 100,000 recipients, in its To and its Cc, opens and shows
// its details within both budgets: the header names the first ones and
// counts the others (the whole list, joined at every update of the card and
// wrapped in the details, held the window 132-163 ms).
TEST_F(HostileReader, AHundredThousandRecipientsShowWithinTheBudgets) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the bound is one of the normal build";
#endif
  fixture_.globals().language().set_language(1);
  set_mark_read("never");
  const auto small = store(mail("text/plain", "", "Bonjour.\r\n", 0));
  std::string raw = mail("text/plain", address_field("Cc", 100'000), "Bonjour.\r\n", 16);
  // Its To as long as its Cc, in place of the one recipient.
  const std::string one_to = "To: me@example.org\r\n";
  raw.replace(raw.find(one_to), one_to.size(), address_field("To", 100'000));
  const auto uid = store(raw);
  raw.clear();
  open(small, "Note");
  ASSERT_TRUE(wait_for([&] { return shown(); }));

  test::WindowWatch watch;
  watch.start();
  open(uid, "Journal");
  const bool came = wait_for([&] { return shown() && row_count() > 0 && !row(0).cc_text.isEmpty(); }, 60000);
  if (came) settle(500);
  watch.stop();
  ASSERT_TRUE(came) << "nothing shown after a minute";
  watch.expect_within_budgets("100,000 recipients in To and Cc, opened");

  watch.start();
  fixture_.globals().reader().invoke_toggle_message_details(0);
  const bool details = wait_for([&] { return find_named(QStringLiteral("header_details_panel")) != nullptr; }, 60000);
  if (details) settle(500);
  watch.stop();
  ASSERT_TRUE(details) << "the details never showed";
  watch.expect_within_budgets("100,000 recipients in To and Cc, details shown");
  const auto r = row(0);
  for (const auto& text : {r.to_text, r.cc_text}) {
    EXPECT_TRUE(text.endsWith(QStringLiteral(" +99950 others"))) << text.right(60).toStdString();
  }
}

// A message of 20,000 files (the MIME reader keeps its first 10,000 parts)
// is opened, its list of files scrolled from end to end and the message
// left for another, within both budgets and with the rows in sight alone
// made: a row for each held the window's thread for over five minutes and
// took the process to 1.3 GB (56.7 s and 1,254 MiB for 9,998), and a copy of
// every row for the script at each update of the card held it 103-148 ms.
TEST_F(HostileReader, TwentyThousandFilesAreListedWithinTheBudgets) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the bound is one of the normal build";
#endif
  std::string parts = "--p\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>Les fichiers.</p>\r\n";
  for (int i = 0; i < 20'000; ++i) {
    const std::string name = "f" + std::to_string(i) + ".pdf";
    parts += "--p\r\nContent-Type: application/pdf; name=" + name +
             "\r\nContent-Disposition: attachment; filename=" + name + "\r\n\r\n%PDF\r\n";
  }
  const auto uid = store(mail("multipart/mixed; boundary=\"p\"", "MIME-Version: 1.0\r\n", parts + "--p--\r\n", 12));
  parts.clear();
  set_mark_read("never");
  const auto small = store(mail("text/plain", "", "Bonjour.\r\n", 0));
  open(small, "Note");
  ASSERT_TRUE(wait_for([&] { return shown(); }));
  const auto listed = [&] {
    const auto* model = app::attachments::AttachmentRowsModel::of(row(0).attachments);
    return model != nullptr ? model->count() : 0;
  };
  // The rows in the list's area, or all it made (it keeps a few aside, out
  // of sight, for reuse).
  const auto rows_made = [&](bool shown_only = true) {
    int rows = 0;
    QQuickItem* area = find_named(QStringLiteral("attachment_rows"));
    const auto in_sight = [&](QQuickItem* name) {
      if (area == nullptr) return true;
      const double y = name->mapToItem(area, QPointF(0, 0)).y();
      return y > -name->height() && y < area->height();
    };
    const std::function<void(QQuickItem*)> count = [&](QQuickItem* at) {
      for (QQuickItem* child : at->childItems()) {
        if (child->objectName() == QStringLiteral("attachment_name") && (!shown_only || in_sight(child))) ++rows;
        count(child);
      }
    };
    count(window_->contentItem());
    return rows;
  };

  test::WindowWatch watch;
  watch.start();
  open(uid, "Journal");
  const bool came = wait_for([&] { return shown() && row_count() > 0 && listed() > 9000; }, 60000) &&
                    wait_for([&] { return find_named(QStringLiteral("attachment_rows")) != nullptr; }, 60000);
  if (came) settle(500);
  watch.stop();
  ASSERT_TRUE(came) << "the files were never listed";
  const int files = listed();
  const int made = rows_made();
  EXPECT_GT(made, 0);
  EXPECT_LT(made, 60) << "rows made for files out of sight";
  watch.expect_within_budgets("20,000 attached files, opened");

  // Down the list a screen at a time, then to its end and back.
  QQuickItem* list = find_named(QStringLiteral("attachment_rows"));
  ASSERT_NE(list, nullptr);
  watch.start();
  for (int step = 0; step < 40; ++step) {
    list->setProperty("contentY", list->property("contentY").toReal() + 37 * 40);
    settle(20);
  }
  QMetaObject::invokeMethod(list, "positionViewAtEnd");
  settle(200);
  const int made_at_end = rows_made();
  const int kept = rows_made(false);
  QMetaObject::invokeMethod(list, "positionViewAtBeginning");
  settle(200);
  watch.stop();
  EXPECT_LT(made_at_end, 60) << "rows made for files out of sight";
  EXPECT_LT(kept, 150) << "rows kept for files out of sight";
  watch.expect_within_budgets("20,000 attached files, scrolled");

  watch.start();
  open(small, "Note");
  const bool left = wait_for([&] { return shown() && find_named(QStringLiteral("attachment_rows")) == nullptr; }, 60000);
  if (left) settle(500);
  watch.stop();
  ASSERT_TRUE(left) << "the list of files stayed";
  watch.expect_within_budgets("20,000 attached files, left");
  std::printf("20,000 attached files: %d listed, %d rows made\n", files, made);
}

}  // namespace
