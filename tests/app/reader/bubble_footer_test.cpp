// The footer under the bubble of a message the user sent: its height and
// which of its four parts exist for each status, where they sit against
// the right edge, the pill and the pencil reaching their handlers by click
// and through accessibility, and a conversation over a real cache whose
// stored delivery report and read receipt show under the user's bubble.
#include <QAccessible>
#include <QFile>
#include <QFont>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/receipts/receipt_handlers.h"
#include "app/state/ui_state.h"
#include "core/mail/imap/detail.h"
#include "core/storage/cache/conversation_queries.h"
#include "core/storage/cache/conversations.h"
#include "core/storage/cache/messages.h"
#include "core/storage/features/delivery_reports.h"
#include "core/storage/features/receipts.h"
#include "reader_fixture.h"
#include "support/ui/accessibility_dump.h"
#include "support/ui/plain_text_walker.h"

namespace {

using namespace kelv;
using test::reader::kAccount;

using test::reader::find_in;

QPointF centre_of(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }

class BubbleFooterTest : public test::reader::ReaderFixture {
 protected:
  void SetUp() override {
    ReaderFixture::SetUp();
    if (HasFatalFailure()) return;
    QObject* object = fixture_.create(QStringLiteral(
        "import Kelvaran.Globals\nimport QtQuick\nimport Kelvaran.Main\n"
        "Window { width: 600; height: 240; visible: true; color: Palette.colors.window_background\n"
        "BubbleFooter { objectName: \"probe\"; item_width: 600 } }"));
    probe_window_ = qobject_cast<QQuickWindow*>(object);
    ASSERT_NE(probe_window_, nullptr);
    footer_ = find_in(probe_window_->contentItem(), QStringLiteral("probe"));
    ASSERT_NE(footer_, nullptr);
  }
  void show(const app::ui::BubbleStatus& status, double text_width = 400) {
    footer_->setProperty("text_area_width", text_width);
    footer_->setProperty("status", QVariant::fromValue(status));
    footer_->setProperty("status_index", 7);
    // A part whose condition ended is gone once its deletion ran.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
  QQuickItem* part(const char* name) { return find_in(footer_, QString::fromLatin1(name)); }
  double height() { return footer_->property("footer_height").toDouble(); }

  QQuickWindow* probe_window_ = nullptr;
  QQuickItem* footer_ = nullptr;
};

app::ui::BubbleStatus status_of(int count, const char* mark, bool show_note, bool can_edit) {
  app::ui::BubbleStatus s;
  s.count = count;
  s.mark = QString::fromLatin1(mark);
  s.show_note = show_note;
  s.can_edit = can_edit;
  s.state = 3;
  s.label = QStringLiteral("Delivered");
  s.details = QStringLiteral("Delivered to bob@example.org on 01/12 09:31");
  s.note = s.details;
  return s;
}

// The footer's height and parts for each combination that matters: nothing
// known takes no height whatever the note says, but the pencil alone still
// shows (its 26 px and the footer's 4 px under them); the mark alone is one
// 22-px line; every part stacks with 4 px between.
TEST_F(BubbleFooterTest, HeightAndPartsFollowTheStatus) {
  struct Case {
    const char* what;
    int count;
    const char* mark;
    bool show_note, can_edit;
    bool visible, pill, read_mark, note, edit;
  };
  const std::vector<Case> cases = {
      {"nothing known", 0, "", true, false, false, false, false, false, false},
      {"only the pencil", 0, "", true, true, true, false, false, false, true},
      {"only read", 0, "Read by Bob", false, false, true, false, true, false, false},
      {"read, with the pencil", 0, "Read by Bob", true, true, true, false, true, false, true},
      {"delivered", 1, "", false, false, true, true, false, false, false},
      {"delivered and read", 2, "Read by Bob", false, false, true, true, true, false, false},
      {"everything", 3, "Read by Bob", true, true, true, true, true, true, true},
      {"unfolded, no pencil", 3, "", true, false, true, true, false, true, false},
  };
  for (const int language : {0, 1, 2}) {
    for (const bool dark : {false, true}) {
      fixture_.globals().language().set_language(language);
      fixture_.globals().theme().set_dark(dark);
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " language " + std::to_string(language) + (dark ? " dark" : " light"));
        show(status_of(c.count, c.mark, c.show_note, c.can_edit));
        EXPECT_EQ(footer_->property("footer_visible").toBool(), c.visible);
        EXPECT_EQ(part("bubble_status_pill") != nullptr, c.pill);
        EXPECT_EQ(part("bubble_read_mark") != nullptr, c.read_mark);
        EXPECT_EQ(part("bubble_note_line") != nullptr, c.note);
        EXPECT_EQ(part("bubble_edit_button") != nullptr, c.edit);
        double expected = 0;
        if (c.visible) {
          const bool line = c.pill || c.read_mark;
          expected = 4 + (line ? 22 : 0);
          if (c.note) expected += 4 + part("bubble_note_line")->height();
          if (c.edit) {
            expected += (line ? 4 : 0) + 26;
            EXPECT_TRUE(part("bubble_edit_button")->isVisible());
          }
        }
        EXPECT_DOUBLE_EQ(height(), expected);
        EXPECT_DOUBLE_EQ(footer_->height(), expected);
      }
    }
  }
}

// The mark ends 8 px before the right edge and the pill 12 px before the
// mark; the note is min(text width - 16, 480) wide against the same edge,
// in the muted colour; the pencil is 26 px high at the bottom, with the
// footer's 4 px under it, and the status line at the footer's top.
TEST_F(BubbleFooterTest, PartsSitAgainstTheRightEdge) {
  fixture_.globals().language().set_language(1);
  show(status_of(3, "Read by Bob", true, true));
  auto* mark = part("bubble_read_mark");
  auto* pill = part("bubble_status_pill");
  auto* note = part("bubble_note_line");
  auto* edit = part("bubble_edit_button");
  ASSERT_TRUE(mark && pill && note && edit);
  const auto right = [&](QQuickItem* i) { return footer_->mapFromItem(i, QPointF(i->width(), 0)).x(); };
  const auto top = [&](QQuickItem* i) { return footer_->mapFromItem(i, QPointF(0, 0)).y(); };
  EXPECT_DOUBLE_EQ(right(mark), 600 - 8);
  EXPECT_DOUBLE_EQ(mark->width(), 14);
  EXPECT_DOUBLE_EQ(right(pill), 600 - 8 - 14 - 12);
  EXPECT_DOUBLE_EQ(top(pill), 0);
  EXPECT_DOUBLE_EQ(top(mark), 0);
  EXPECT_DOUBLE_EQ(note->width(), 384);
  EXPECT_DOUBLE_EQ(right(note), 600 - 8);
  EXPECT_DOUBLE_EQ(top(note), 22 + 4);
  EXPECT_EQ(note->property("color").value<QColor>(), QColor(QStringLiteral("#46536a")));
  EXPECT_DOUBLE_EQ(edit->height(), 26);
  EXPECT_DOUBLE_EQ(right(edit), 600 - 8);
  EXPECT_DOUBLE_EQ(top(edit) + 26 + 4, height());

  show(status_of(3, "Read by Bob", true, true), 600);
  EXPECT_DOUBLE_EQ(part("bubble_note_line")->width(), 480) << "never more than 480";
  show(status_of(0, "Read by Bob", false, false));
  EXPECT_DOUBLE_EQ(right(part("bubble_read_mark")), 600 - 8) << "the mark alone keeps its place";
  fixture_.globals().theme().set_dark(true);
  show(status_of(3, "", true, false));
  EXPECT_EQ(part("bubble_note_line")->property("color").value<QColor>(), QColor(QStringLiteral("#b7becd")));

  // The pencil is 32 px wider than its label; in a row too narrow for
  // the whole label it starts at the left edge, its label is cut to what
  // the row leaves (the row's 8-px end margin, 24 px before the label and
  // 8 after it) and it ends 8 px before the row's end. A row narrower than
  // that margin leaves no label at all.
  struct Narrow {
    double row;
    double label;
  };
  QAccessible::setActive(true);
  for (const Narrow& n : {Narrow{120, 80}, Narrow{30, 0}}) {
    SCOPED_TRACE(n.row);
    footer_->setProperty("item_width", n.row);
    show(status_of(0, "", false, true));
    auto* narrow = part("bubble_edit_button");
    auto* label = part("bubble_edit_label");
    ASSERT_TRUE(narrow && label);
    EXPECT_DOUBLE_EQ(footer_->mapFromItem(narrow, QPointF(0, 0)).x(), 0);
    EXPECT_DOUBLE_EQ(label->width(), n.label);
    EXPECT_DOUBLE_EQ(narrow->width(), n.label + 32);
    if (n.label > 0) {
      EXPECT_TRUE(label->property("truncated").toBool());
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(narrow)->text(QAccessible::Name),
              QStringLiteral("Fix the address and resend"));
  }
  footer_->setProperty("item_width", 600);
  show(status_of(0, "", false, true));
  EXPECT_DOUBLE_EQ(part("bubble_edit_label")->width(), part("bubble_edit_label")->implicitWidth())
      << "a wide row keeps the whole label";
}

// A refused or delayed delivery says so in its pill; a delivered or relayed
// one is the paper plane alone, a 23-px pill whose label is clipped away,
// still named by the reports for assistive technology. A long label stops
// the pill at 256 px.
TEST_F(BubbleFooterTest, DeliveredAndRelayedPillsShowTheIconAlone) {
  QAccessible::setActive(true);
  fixture_.globals().language().set_language(1);
  struct Case {
    int state;
    const char* label;
    bool icon_only;
  };
  const std::vector<Case> cases = {
      {1, "Not delivered", false}, {2, "Delayed", false},  {3, "Delivered", true},
      {4, "Relayed", true},        {1, "Not delivered to a very long list of recipients whose names go on and on", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto status = status_of(1, "", false, false);
    status.state = c.state;
    status.label = QString::fromLatin1(c.label);
    show(status);
    auto* pill = part("bubble_status_pill");
    ASSERT_NE(pill, nullptr);
    QQuickItem* caption = nullptr;
    for (auto* child : pill->findChildren<QQuickItem*>())
      if (child->property("text").toString() == status.label) caption = child;
    ASSERT_NE(caption, nullptr);
    if (c.icon_only) {
      EXPECT_DOUBLE_EQ(pill->width(), 23);
      EXPECT_FALSE(caption->isVisible());
    } else {
      EXPECT_DOUBLE_EQ(pill->width(), std::min(256.0, caption->implicitWidth() + 27));
      EXPECT_TRUE(caption->isVisible());
    }
    EXPECT_DOUBLE_EQ(footer_->mapFromItem(pill, QPointF(pill->width(), 0)).x(), 600 - 8) << "against the right edge";
    auto* node = QAccessible::queryAccessibleInterface(pill);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(QAccessible::Name), status.details);
  }
}

// The pill hands the footer's index to the details toggle and the pencil
// to the resend, whether clicked or pressed through accessibility.
TEST_F(BubbleFooterTest, PillAndPencilReachTheirHandlers) {
  QAccessible::setActive(true);
  fixture_.globals().language().set_language(2);
  std::vector<int> toggled, fixed;
  fixture_.globals().reader().on_toggle_receipt_details([&](int i) { toggled.push_back(i); });
  fixture_.globals().reader().on_fix_address_and_resend([&](int i) { fixed.push_back(i); });
  show(status_of(1, "", false, true));
  auto* pill = part("bubble_status_pill");
  auto* edit = part("bubble_edit_button");
  ASSERT_TRUE(pill && edit);
  QTest::mouseClick(probe_window_, Qt::LeftButton, {}, centre_of(pill).toPoint());
  QTest::mouseClick(probe_window_, Qt::LeftButton, {}, centre_of(edit).toPoint());
  EXPECT_EQ(toggled, std::vector<int>{7});
  EXPECT_EQ(fixed, std::vector<int>{7});

  auto* pill_a11y = QAccessible::queryAccessibleInterface(pill);
  auto* edit_a11y = QAccessible::queryAccessibleInterface(edit);
  ASSERT_TRUE(pill_a11y && edit_a11y);
  EXPECT_EQ(pill_a11y->role(), QAccessible::Button);
  EXPECT_EQ(pill_a11y->text(QAccessible::Name), QStringLiteral("Delivered to bob@example.org on 01/12 09:31"));
  EXPECT_EQ(edit_a11y->role(), QAccessible::Button);
  EXPECT_EQ(edit_a11y->text(QAccessible::Name), QStringLiteral("Adresse korrigieren und erneut senden"));
  pill_a11y->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  edit_a11y->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(toggled, (std::vector<int>{7, 7}));
  EXPECT_EQ(fixed, (std::vector<int>{7, 7}));
  // The pencil's caption is read out as text too, and the pill tells
  // whether the delivery lines are unfolded (as checked: Qt 6.4 has no
  // expanded state for a declarative item).
  auto* caption_a11y = QAccessible::queryAccessibleInterface(part("bubble_edit_label"));
  ASSERT_NE(caption_a11y, nullptr);
  EXPECT_EQ(caption_a11y->role(), QAccessible::StaticText);
  EXPECT_EQ(caption_a11y->text(QAccessible::Name), QStringLiteral("Adresse korrigieren und erneut senden"));
  for (const bool unfolded : {false, true}) {
    show(status_of(1, "", unfolded, true));
    auto* node = QAccessible::queryAccessibleInterface(part("bubble_status_pill"));
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->state().checkable);
    EXPECT_EQ(bool(node->state().checked), unfolded);
  }
  EXPECT_TRUE(test::ui::non_plain_texts(*probe_window_->contentItem()).isEmpty());
}

// Over the read mark a dark bubble says who read the message, right-aligned
// with the mark and under it, and the mark's entry is drawn above the next
// ones meanwhile. Leaving gives that place back, unless another entry took
// it first (the pointer went straight to another mark and its enter came
// before this leave).
TEST_F(BubbleFooterTest, ReadMarkShowsWhoReadItWhileHovered) {
  auto& reader = fixture_.globals().reader();
  const auto move_to = [&](QPointF p) {
    QTest::mouseMove(probe_window_, p.toPoint());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  };
  const QPointF away(10, 200);
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    fixture_.globals().theme().set_dark(dark);
    show(status_of(1, "Read by Bob on 01/12 10:04", false, false));
    move_to(away);
    reader.set_highlighted_entry(-1);
    auto* mark = part("bubble_read_mark");
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(part("bubble_read_tooltip"), nullptr) << "only while the pointer is over the mark";

    move_to(centre_of(mark));
    auto* tooltip = part("bubble_read_tooltip");
    ASSERT_NE(tooltip, nullptr);
    EXPECT_EQ(reader.get_highlighted_entry(), 7);
    const QPointF corner = mark->mapFromItem(tooltip, QPointF(tooltip->width(), 0));
    EXPECT_DOUBLE_EQ(corner.x(), 14) << "its right edge is the mark's";
    EXPECT_DOUBLE_EQ(corner.y(), 24);
    EXPECT_EQ(tooltip->property("color").value<QColor>(), QColor(QStringLiteral("#0a1f3d")));
    QQuickItem* text = tooltip->childItems().value(0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("Read by Bob on 01/12 10:04"));
    EXPECT_EQ(text->property("color").value<QColor>(), QColor(QStringLiteral("#ffffff")));
    // 4 px between the text and every edge.
    EXPECT_DOUBLE_EQ(tooltip->width(), text->implicitWidth() + 8);
    EXPECT_DOUBLE_EQ(tooltip->height(), text->implicitHeight() + 8);
    EXPECT_DOUBLE_EQ(text->x(), 4);
    EXPECT_DOUBLE_EQ(text->y(), 4);
    EXPECT_EQ(text->property("font").value<QFont>().pixelSize(), 12);
    EXPECT_DOUBLE_EQ(tooltip->property("radius").toDouble(), 4);

    move_to(away);
    EXPECT_EQ(part("bubble_read_tooltip"), nullptr);
    EXPECT_EQ(reader.get_highlighted_entry(), -1);

    move_to(centre_of(mark));
    reader.set_highlighted_entry(9);
    move_to(away);
    EXPECT_EQ(reader.get_highlighted_entry(), 9) << "another entry's place is left alone";
  }
}

// Three messages of one conversation, the middle one the user's own reply
// from Sent, delivered to Claire and read by her.
struct Mail {
  const char* folder;
  const char* from_name;
  const char* from_addr;
  const char* text;
};
const std::vector<Mail> kThread = {
    {"INBOX", "Claire Martin", "claire@example.org", "Could you send me the slides before Thursday?"},
    {"Sent", "Me", "me@example.org", "Here they are, with the budget on the last page."},
    {"INBOX", "Claire Martin", "claire@example.org", "Thank you, see you on Thursday."},
};

class BubbleFooterConversation : public test::reader::ReaderFixture {
 protected:
  void SetUp() override {
    ReaderFixture::SetUp();
    if (HasFatalFailure()) return;
    window_->resize(760, 640);
    {
      auto ui = app::state::ui_state().borrow_mut();
      ui->accounts = {{kAccount, "me@example.org"}};
    }
    app::receipts::ReceiptEnvironment env;
    env.core.handle = handle_;
    env.language = [this] { return static_cast<int>(fixture_.globals().language().get_language()); };
    receipts_ = std::make_unique<app::receipts::ReceiptHandlers>(fixture_.globals().reader(), *handlers_, env);
    receipts_->install();
    for (std::size_t i = 0; i < kThread.size(); ++i) {
      const auto& m = kThread[i];
      const int n = static_cast<int>(i) + 1;
      const std::string id = "<f" + std::to_string(n) + "@example.org>";
      std::string raw = std::string("From: ") + m.from_name + " <" + m.from_addr + ">\r\n" +
                        (n == 2 ? "To: Claire Martin <claire@example.org>\r\n" : "To: Me <me@example.org>\r\n") +
                        "Subject: " + (n > 1 ? "Re: " : "") + "Slides\r\nDate: Tue, 0" + std::to_string(n) +
                        " Dec 2026 09:30:00 +0000\r\nMessage-ID: " + id + "\r\n";
      if (n > 1) raw += "In-Reply-To: <f" + std::to_string(n - 1) + "@example.org>\r\n";
      raw += std::string("MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>") + m.text +
             "</p>\r\n";
      auto detail = core::mail::imap::parse_email_detail(static_cast<std::uint32_t>(200 + n), m.folder, raw, true, false);
      ASSERT_TRUE(detail);
      core::records::MailListItem item;
      item.uid = static_cast<std::uint32_t>(200 + n);
      item.folder = m.folder;
      item.messageId = id;
      item.fromName = m.from_name;
      item.fromAddr = m.from_addr;
      item.subject = detail->subject;
      item.snippet = m.text;
      item.receivedAt = 1796000000 + n * 86400;
      item.seen = true;
      if (n > 1) item.inReplyTo = "<f" + std::to_string(n - 1) + "@example.org>";
      for (int k = 1; k < n; ++k) item.references.push_back("<f" + std::to_string(k) + "@example.org>");
      ASSERT_TRUE(core::storage::envelopes_upsert(*db_, kAccount, m.folder, item));
      ASSERT_TRUE(core::storage::messages_store_full(*db_, kAccount, m.folder, *detail));
      items_.push_back(item);
    }
    ASSERT_TRUE(core::storage::assign_conversations(*db_, kAccount));
    auto sizes = core::storage::thread_sizes(*db_, kAccount, "INBOX", {203});
    ASSERT_TRUE(sizes && sizes->count(203));
    thread_ = sizes->at(203).first;
    const std::string sent = "<f2@example.org>";
    ASSERT_TRUE(core::storage::receipts_requested_save(*db_, kAccount, sent, {"claire@example.org"}, 1796203800));
    ASSERT_TRUE(core::storage::delivery_report_upsert(*db_, kAccount, sent, "claire@example.org", "delivered",
                                                      "2.0.0", std::nullopt, 1796203860));
    ASSERT_TRUE(
        core::storage::read_receipt_insert(*db_, kAccount, sent, "claire@example.org", "displayed", 1796205840));
  }
  void TearDown() override {
    receipts_.reset();
    ReaderFixture::TearDown();
  }

  int own_row() {
    for (int i = 0; i < row_count(); ++i)
      if (row(i).from_me) return i;
    return -1;
  }

  // Opens the newest message, expands the user's reply and waits for its
  // body and its footer.
  void open_with_own_reply_expanded() {
    app::reader::OpenRequest r;
    r.item = items_.back();
    r.item.threadId = thread_;
    r.account_id = kAccount;
    r.own_addresses = {"me@example.org"};
    r.sent_and_drafts = {"Sent", "Drafts"};
    handlers_->open(r);
    ASSERT_TRUE(wait_for([&] { return own_row() >= 0 && row(own_row()).status.count > 0; })) << "no status";
    if (!row(own_row()).expanded) fixture_.globals().reader().toggle_entry_expanded(row(own_row()).index);
    ASSERT_TRUE(wait_for([&] {
      for (int i = 0; i < row_count(); ++i)
        if (row(i).expanded && row(i).body_source.isEmpty()) return false;
      return row(own_row()).expanded;
    })) << "bodies not painted";
    ASSERT_TRUE(wait_for([&] {
      for (const auto& e : handlers_->entries().entries())
        if (!e.page.isNull() && e.page_width != e.view_width) return false;
      return true;
    }));
    settle(100);
  }

  std::unique_ptr<app::receipts::ReceiptHandlers> receipts_;
  std::vector<core::records::MailListItem> items_;
  std::string thread_;
};

// Opening or closing one message of the conversation in place replaces
// that message's row alone: the other rows are not rebuilt, so their parts
// (here the reply's read mark, with whatever it holds) live on.
TEST_F(BubbleFooterConversation, OpeningAnotherMessageLeavesTheOtherRowsAlone) {
  open_with_own_reply_expanded();
  auto* model = fixture_.globals().reader().get_reader_rows();
  ASSERT_NE(model, nullptr);
  const int mine = own_row();
  QPointer<QQuickItem> mark = find_named(QStringLiteral("bubble_read_mark"));
  ASSERT_FALSE(mark.isNull());

  int resets = 0;
  QList<int> changed;
  QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });
  QObject::connect(model, &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& from, const QModelIndex& to) {
                     for (int r = from.row(); r <= to.row(); ++r) changed.push_back(r);
                   });
  int other = -1;
  for (int i = 0; i < row_count(); ++i)
    if (i != mine && !row(i).primary) other = i;
  ASSERT_GE(other, 0);
  const int rows_before = row_count();
  const bool was_expanded = row(other).expanded;
  fixture_.globals().reader().toggle_entry_expanded(row(other).index);
  ASSERT_TRUE(wait_for([&] { return row(other).expanded != was_expanded; }));
  settle(50);
  EXPECT_EQ(row_count(), rows_before);
  EXPECT_EQ(resets, 0);
  EXPECT_FALSE(changed.contains(mine)) << "the reply's row was not touched";
  EXPECT_TRUE(changed.contains(other));
  EXPECT_FALSE(mark.isNull()) << "the reply's parts were not rebuilt";
  EXPECT_EQ(find_named(QStringLiteral("bubble_read_mark")), mark.data());
}

// The user's reply shows its delivery and reading under its bubble; a
// click on the pill unfolds the reports' line through the real handler and
// a second folds it; the others' messages and the opened one have none.
TEST_F(BubbleFooterConversation, TheOwnBubbleShowsWhatCameBack) {
  QAccessible::setActive(true);
  fixture_.globals().language().set_language(1);
  open_with_own_reply_expanded();
  const auto mine = row(own_row());
  EXPECT_EQ(mine.status_index, mine.index);
  EXPECT_EQ(mine.status.state, 3);
  EXPECT_EQ(mine.status.count, 1);
  EXPECT_EQ(mine.status.label, QStringLiteral("Delivered"));
  EXPECT_FALSE(mine.status.mark.isEmpty());
  EXPECT_FALSE(mine.status.show_note);
  EXPECT_FALSE(mine.status.can_edit);
  for (int i = 0; i < row_count(); ++i) {
    if (i != own_row()) {
      EXPECT_EQ(row(i).status.count, 0) << i;
    }
  }
  EXPECT_GT(fixture_.globals().reader().get_bubble_text_width(), 0.0F);

  auto* pill = find_named(QStringLiteral("bubble_status_pill"));
  ASSERT_NE(pill, nullptr);
  EXPECT_NE(find_named(QStringLiteral("bubble_read_mark")), nullptr);
  EXPECT_EQ(find_named(QStringLiteral("bubble_note_line")), nullptr);
  QTest::mouseClick(window_, Qt::LeftButton, {}, centre_of(pill).toPoint());
  ASSERT_TRUE(wait_for([&] { return row(own_row()).status.show_note; }));
  settle(50);
  auto* note = find_named(QStringLiteral("bubble_note_line"));
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->property("text").toString(), row(own_row()).status.details);
  // What assistive technology finds under the bubble: the pill as a button
  // named by the reports, the mark by who read it, the unfolded note.
  const QString dump = test::ui::accessibility_dump(*window_);
  if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty()) {
    QFile out(dir + QStringLiteral("/bubble_footer_a11y_en.txt"));
    if (out.open(QIODevice::WriteOnly)) out.write(dump.toUtf8());
  }
  QFile expected(QString::fromLocal8Bit(std::getenv("KELV_TEST_DATA")) +
                 QStringLiteral("/app/reader/bubble_footer_a11y_en.txt"));
  ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
  EXPECT_EQ(dump.toStdString(), QString::fromUtf8(expected.readAll()).toStdString());
  QTest::mouseClick(window_, Qt::LeftButton, {}, centre_of(find_named(QStringLiteral("bubble_status_pill"))).toPoint());
  ASSERT_TRUE(wait_for([&] { return !row(own_row()).status.show_note; }));
}

class BubbleFooterShots : public BubbleFooterConversation,
                          public ::testing::WithParamInterface<test::reader::ShotCase> {};

// The conversation with the user's reply unfolded, in both themes and the
// three languages.
TEST_P(BubbleFooterShots, MatchesTheReference) {
  fixture_.globals().theme().set_dark(GetParam().dark);
  fixture_.globals().language().set_language(GetParam().language);
  open_with_own_reply_expanded();
  fixture_.globals().reader().toggle_receipt_details(row(own_row()).index);
  ASSERT_TRUE(wait_for([&] { return row(own_row()).status.show_note; }));
  settle(150);
  expect_reference_picture(QStringLiteral("bubble_footer"), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, BubbleFooterShots, test::reader::shot_cases(), test::reader::shot_name);

}  // namespace
