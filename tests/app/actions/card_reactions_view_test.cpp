// Reacting over a message card and the card's unfolding info line, against
// the reader's own handlers over a cache database: the card's button, the
// six reactions it opens over the card's top right corner, what a pick
// sends and what closes them; the info line's chevron, detail box, rule
// and colours; and a reference picture of a conversation with both.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQuickItem>
#include <QJSValue>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/reader/reader_fixture.h"
#include "app/ui/globals.h"
#include "app/ui/records.h"
#include "core/mail/imap/detail.h"
#include "core/storage/cache/conversation_queries.h"
#include "core/storage/cache/conversations.h"
#include "core/storage/cache/messages.h"
#include "support/ui/plain_text_walker.h"

namespace {

using namespace kelv;
using test::reader::kAccount;

const QString kHeart = QString::fromUtf8("\xE2\x9D\xA4\xEF\xB8\x8F");  // U+2764 U+FE0F

struct Mail {
  const char* from_name;
  const char* from_addr;
  const char* text;
  bool seen;
  bool auto_reply;
};

// A short conversation: a question, an unread answer, an out-of-office
// reply and the newest message, which the reader opens.
const std::vector<Mail> kThread = {
    {"Claire Martin", "claire@example.org", "Shall we plan the offsite for March?", true, false},
    {"Bob Keller", "bob@example.org", "March works for the whole team.", false, false},
    {"Ana Silva", "ana@example.org", "I am away until 12/03, back on Monday. For the venue, write to Paul.", true, true},
    {"Claire Martin", "claire@example.org", "Here is the final plan for Thursday.", false, false},
};

std::string raw_of(const Mail& m, int n) {
  std::string refs;
  for (int i = 1; i < n; ++i) refs += (refs.empty() ? "" : " ") + std::string("<c") + std::to_string(i) + "@example.org>";
  std::string head = std::string("From: ") + m.from_name + " <" + m.from_addr + ">\r\nTo: Team <team@example.org>\r\n" +
                     "Subject: " + (n > 1 ? "Re: " : "") + "Offsite\r\nDate: Tue, " + std::to_string(n) +
                     " Dec 2026 09:30:00 +0000\r\nMessage-ID: <c" + std::to_string(n) + "@example.org>\r\n";
  if (n > 1) head += "In-Reply-To: <c" + std::to_string(n - 1) + "@example.org>\r\nReferences: " + refs + "\r\n";
  if (m.auto_reply) head += "Auto-Submitted: auto-replied\r\n";
  // The automatic reply's text shows as it came; the others are pages.
  if (m.auto_reply) return head + "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + m.text + "\r\n";
  return head + "MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>" + m.text + "</p>\r\n";
}

class CardReactions : public test::reader::ReaderFixture {
 protected:
  void SetUp() override {
    ReaderFixture::SetUp();
    if (HasFatalFailure()) return;
    window_->resize(760, 640);
    handlers_->add_row_decorator([this](std::size_t, const app::reader::ReaderEntry&, app::ui::ReaderEntry& row, int) {
      row.can_react = can_react_;
    });
    auto& r = fixture_.globals().reader();
    r.on_message_react([this](int index, const QString& emoji) { reactions_.push_back({index, emoji}); });
    QAccessible::setActive(true);
  }
  void TearDown() override {
    if (window_) {
      EXPECT_TRUE(test::ui::non_plain_texts(*window_->contentItem()).isEmpty());
    }
    ReaderFixture::TearDown();
  }

  // The automatic reply may come with a list preview of its own and
  // without its text in the cache (loading it then reaches for a server
  // that is not there and fails).
  // Its text may be replaced too (`auto_reply_text`).
  void open_conversation(const char* auto_reply_snippet = nullptr, bool auto_reply_stored = true,
                         const std::string* auto_reply_text = nullptr) {
    std::vector<core::records::MailListItem> items;
    for (std::size_t i = 0; i < kThread.size(); ++i) {
      Mail m = kThread[i];
      if (m.auto_reply && auto_reply_text) m.text = auto_reply_text->c_str();
      const int n = static_cast<int>(i) + 1;
      const auto uid = static_cast<std::uint32_t>(200 + n);
      auto detail = core::mail::imap::parse_email_detail(uid, "INBOX", raw_of(m, n), m.seen, false);
      ASSERT_TRUE(detail);
      core::records::MailListItem item;
      item.uid = uid;
      item.folder = "INBOX";
      item.messageId = "<c" + std::to_string(n) + "@example.org>";
      item.fromName = m.from_name;
      item.fromAddr = m.from_addr;
      item.subject = detail->subject;
      item.snippet = m.auto_reply && auto_reply_snippet ? auto_reply_snippet : m.text;
      item.receivedAt = 1796000000 + n * 3600;
      item.seen = m.seen;
      if (n > 1) item.inReplyTo = "<c" + std::to_string(n - 1) + "@example.org>";
      for (int k = 1; k < n; ++k) item.references.push_back("<c" + std::to_string(k) + "@example.org>");
      if (m.auto_reply) item.kind = "autoreply";
      ASSERT_TRUE(core::storage::envelopes_upsert(*db_, kAccount, "INBOX", item));
      if (!m.auto_reply || auto_reply_stored) {
        ASSERT_TRUE(core::storage::messages_store_full(*db_, kAccount, "INBOX", *detail));
      }
      items.push_back(item);
    }
    ASSERT_TRUE(core::storage::assign_conversations(*db_, kAccount));
    auto sizes = core::storage::thread_sizes(*db_, kAccount, "INBOX", {items.back().uid});
    ASSERT_TRUE(sizes && sizes->count(items.back().uid));
    app::reader::OpenRequest r;
    r.item = items.back();
    r.item.threadId = sizes->at(items.back().uid).first;
    r.account_id = kAccount;
    r.own_addresses = {"me@example.org"};
    handlers_->open(r);
    ASSERT_TRUE(wait_for([&] { return row_count() == 4; })) << row_count();
    ASSERT_TRUE(wait_for([&] {
      for (int i = 0; i < row_count(); ++i)
        if (row(i).expanded && row(i).body_source.isEmpty()) return false;
      return true;
    })) << "bodies not painted";
    ASSERT_TRUE(wait_for([&] {
      for (const auto& e : handlers_->entries().entries())
        if (!e.page.isNull() && e.page_width != e.view_width) return false;
      return true;
    })) << "bodies not painted at their final width";
    settle(100);
  }

  // The card of the opened message: the last row.
  QQuickItem* opened_card() {
    QQuickItem* found = nullptr;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* it) {
      if (it->objectName() == QLatin1String("reader_bubble") && it->parentItem() &&
          it->parentItem()->property("full_view").toBool())
        found = it;
      for (QQuickItem* c : it->childItems()) walk(c);
    };
    walk(window_->contentItem());
    return found;
  }
  void hover(QQuickItem* item, QPointF at) {
    QTest::mouseMove(window_, item->mapToScene(at).toPoint());
    settle(50);
  }
  void click(QQuickItem* item, QPointF at) {
    const QPoint p = item->mapToScene(at).toPoint();
    QTest::mouseMove(window_, p);
    QTest::mouseClick(window_, Qt::LeftButton, {}, p);
    settle(50);
  }
  QAccessibleInterface* node(const char* name) {
    auto* item = find_named(QString::fromLatin1(name));
    return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
  }
  void press(const char* name) {
    auto* n = node(name);
    ASSERT_NE(n, nullptr) << name;
    ASSERT_NE(n->actionInterface(), nullptr) << name;
    n->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle(50);
  }
  // Opens the reactions over the opened card with its button.
  void open_picker(QQuickItem* card) {
    hover(card, {card->width() / 2, card->height() / 2});
    auto* button = find_named(QStringLiteral("card_react_button"));
    ASSERT_NE(button, nullptr) << "no react button while over the card";
    click(button, {16, 16});
    ASSERT_NE(find_named(QStringLiteral("card_reaction_pill")), nullptr);
  }

  bool can_react_ = true;
  std::vector<std::pair<int, QString>> reactions_;
};

// The card's button shows while the pointer is over the card and opens
// the reactions 20 px above the card, ending 8 px before its right edge;
// a pick goes out for that message with its variation selector and closes
// them; Escape and a press elsewhere close them without sending.
TEST_F(CardReactions, TheCardsReactionsOpenOverItAndSendForItsMessage) {
  open_conversation();
  QQuickItem* card = opened_card();
  ASSERT_NE(card, nullptr);
  const int opened = row(row_count() - 1).index;
  QTest::mouseMove(window_, QPoint(2, window_->height() - 2));
  settle(50);
  EXPECT_EQ(find_named(QStringLiteral("card_react_button")), nullptr) << "only while the pointer is over the card";

  struct Label {
    int language;
    const char* button;
    const char* third;
  } labels[] = {{1, "React", "React with \U0001F602"},
                {2, "Reagieren", "Mit \U0001F602 reagieren"},
                {0, "R\u00e9agir", "R\u00e9agir avec \U0001F602"}};
  for (const auto& l : labels) {
    SCOPED_TRACE(l.language);
    fixture_.globals().language().set_language(l.language);
    hover(card, {card->width() / 2, card->height() / 2});
    ASSERT_NE(node("card_react_button"), nullptr);
    EXPECT_EQ(node("card_react_button")->text(QAccessible::Name), QString::fromUtf8(l.button));
    EXPECT_EQ(node("card_react_button")->role(), QAccessible::Button);
    press("card_react_button");
    ASSERT_NE(node("reaction_2"), nullptr);
    EXPECT_EQ(node("reaction_2")->text(QAccessible::Name), QString::fromUtf8(l.third));
    QTest::keyClick(window_, Qt::Key_Escape);
    settle(50);
    EXPECT_EQ(find_named(QStringLiteral("card_reaction_pill")), nullptr) << "Escape closes";
  }
  EXPECT_TRUE(reactions_.empty());

  open_picker(card);
  auto* pill = find_named(QStringLiteral("card_reaction_pill"));
  EXPECT_EQ(find_named(QStringLiteral("card_react_button")), nullptr) << "the reactions take the button's place";
  EXPECT_EQ(pill->mapToItem(card, {0, 0}), QPointF(card->width() - 236 - 8, -20));
  EXPECT_EQ(pill->size(), QSizeF(236, 44));
  click(find_named(QStringLiteral("reaction_1")), {18, 18});
  ASSERT_EQ(reactions_.size(), 1u);
  EXPECT_EQ(reactions_[0].first, opened);
  EXPECT_EQ(reactions_[0].second, kHeart);
  EXPECT_EQ(find_named(QStringLiteral("card_reaction_pill")), nullptr) << "a pick closes them";

  // Through accessibility, as by a click.
  open_picker(card);
  press("reaction_5");
  ASSERT_EQ(reactions_.size(), 2u);
  EXPECT_EQ(reactions_[1], (std::pair<int, QString>{opened, QStringLiteral("\U0001F64F")}));
  EXPECT_EQ(find_named(QStringLiteral("card_reaction_pill")), nullptr);

  // A press elsewhere closes them, and still reaches what it pressed: the
  // first message's line unfolds it.
  open_picker(card);
  auto* other = find_named(QStringLiteral("reader_toggle"));
  ASSERT_NE(other, nullptr);
  auto expanded = [&] {
    std::vector<bool> out;
    for (int i = 0; i < row_count(); ++i) out.push_back(row(i).expanded);
    return out;
  };
  const auto before = expanded();
  click(other, {60, 20});
  EXPECT_EQ(find_named(QStringLiteral("card_reaction_pill")), nullptr);
  EXPECT_TRUE(wait_for([&] { return expanded() != before; }, 3000)) << "the press went through";
  EXPECT_EQ(reactions_.size(), 2u);
}

// While the reactions are open they reach over the entries around the
// card: the reader raises that entry above the others, and gives the place
// back when they close, whatever closed them. A message opened or the
// reader closed while they are open raises nothing any more.
TEST_F(CardReactions, OpenReactionsRaiseTheirEntryUntilTheyClose) {
  open_conversation();
  auto& reader = fixture_.globals().reader();
  const int opened = row(row_count() - 1).index;
  auto entry_of = [](QQuickItem* card) {
    QQuickItem* at = card;
    while (at != nullptr && at->objectName() != QLatin1String("reader_entry")) at = at->parentItem();
    return at;
  };
  struct Close {
    const char* how;
    std::function<void()> close;
  } const closes[] = {
      {"Escape", [&] { QTest::keyClick(window_, Qt::Key_Escape); settle(50); }},
      {"a pick", [&] { click(find_named(QStringLiteral("reaction_1")), {18, 18}); }},
      {"another message opened", [&] { open_conversation(); }},
      {"the reader closed", [&] { handlers_->close(); settle(50); }},
  };
  for (const auto& c : closes) {
    SCOPED_TRACE(c.how);
    if (row_count() == 0) open_conversation();
    QQuickItem* card = opened_card();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(reader.get_highlighted_entry(), -1);
    open_picker(card);
    EXPECT_EQ(reader.get_highlighted_entry(), opened);
    ASSERT_NE(entry_of(card), nullptr);
    EXPECT_EQ(entry_of(card)->z(), 10);
    c.close();
    EXPECT_EQ(reader.get_highlighted_entry(), -1);
    if (QQuickItem* again = opened_card()) {
      EXPECT_EQ(entry_of(again)->z(), 0);
    }
  }
  // A raised entry named while no view holds it (its card went first)
  // does not outlive the message either.
  for (const bool reopen : {true, false}) {
    SCOPED_TRACE(reopen ? "reopened" : "closed");
    if (row_count() == 0) open_conversation();
    reader.set_highlighted_entry(opened);
    if (reopen) {
      open_conversation();
    } else {
      handlers_->close();
      settle(50);
    }
    EXPECT_EQ(reader.get_highlighted_entry(), -1);
  }
}

// A message that takes no reactions offers no button, and an open state
// left on shows nothing; one that stops taking them closes them.
TEST_F(CardReactions, NoReactionsWhereTheMessageTakesNone) {
  open_conversation();
  QQuickItem* card = opened_card();
  ASSERT_NE(card, nullptr);
  open_picker(card);
  can_react_ = false;
  handlers_->refresh_rows();
  settle(50);
  EXPECT_EQ(find_named(QStringLiteral("card_reaction_pill")), nullptr);
  // The rows were published again: the card may be a new one.
  card = opened_card();
  ASSERT_NE(card, nullptr);
  hover(card, {card->width() / 2, 40});
  hover(card, {card->width() / 2, card->height() / 2});
  EXPECT_EQ(find_named(QStringLiteral("card_react_button")), nullptr);
  card->parentItem()->setProperty("picker_open", true);
  settle(50);
  EXPECT_EQ(find_named(QStringLiteral("card_reaction_pill")), nullptr);
  EXPECT_TRUE(reactions_.empty());
}

// The picker alone: placed by the card's width, shown only while open for
// a message that takes reactions, one call per pick as long as it stays.
TEST_F(CardReactions, ThePickerFollowsItsInputs) {
  QObject* object = fixture_.create(QStringLiteral(
      "import QtQuick\nimport Kelvaran.Main\n"
      "Window { width: 400; height: 200; visible: true\n"
      "property alias picker: picker\n"
      "CardReactionPicker { id: picker; objectName: \"lone_picker\"; y: 60\n"
      "entry: ({ can_react: true, index: 4 }); picker_open: true; card_width: 300 } }"));
  auto* window = qobject_cast<QQuickWindow*>(object);
  ASSERT_NE(window, nullptr);
  auto* picker = qvariant_cast<QQuickItem*>(window->property("picker"));
  ASSERT_NE(picker, nullptr);
  auto pill = [&]() -> QQuickItem* {
    for (QQuickItem* c : picker->childItems())
      for (QQuickItem* g : c->childItems())
        if (g->objectName() == QLatin1String("card_reaction_pill")) return g;
    return nullptr;
  };
  struct Case {
    bool can_react, open;
    double width;
    bool shown;
    double x;
  } cases[] = {
      {true, true, 300, true, 56},  {true, true, 720, true, 476}, {false, true, 300, false, 0},
      {true, false, 300, false, 0}, {false, false, 300, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.can_react) + std::to_string(c.open) + " " + std::to_string(c.width));
    QJSValue entry = fixture_.engine().newObject();
    entry.setProperty(QStringLiteral("can_react"), c.can_react);
    entry.setProperty(QStringLiteral("index"), 4);
    picker->setProperty("entry", QVariant::fromValue(entry));
    picker->setProperty("picker_open", c.open);
    picker->setProperty("card_width", c.width);
    settle(30);
    ASSERT_EQ(pill() != nullptr, c.shown);
    if (c.shown) {
      EXPECT_EQ(pill()->mapToItem(picker, {0, 0}), QPointF(c.x, -20));
    }
  }
  // Two picks before anyone closes it: two calls, the same message.
  picker->setProperty("entry", QVariant::fromValue(QJSValue()));
  QJSValue entry = fixture_.engine().newObject();
  entry.setProperty(QStringLiteral("can_react"), true);
  entry.setProperty(QStringLiteral("index"), 4);
  picker->setProperty("entry", QVariant::fromValue(entry));
  picker->setProperty("picker_open", true);
  settle(30);
  ASSERT_NE(pill(), nullptr);
  for (const char* cell : {"reaction_0", "reaction_1"}) {
    QQuickItem* it = nullptr;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
      if (i->objectName() == QLatin1String(cell)) it = i;
      for (QQuickItem* c : i->childItems()) walk(c);
    };
    walk(pill());
    ASSERT_NE(it, nullptr) << cell;
    QAccessible::queryAccessibleInterface(it)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  }
  EXPECT_EQ(reactions_, (std::vector<std::pair<int, QString>>{{4, QStringLiteral("\U0001F44D")}, {4, kHeart}}));
}

// The info line of an automatic reply: two clicks report true then false,
// turn the chevron down and back, create and remove the detail box and
// tell assistive technology the line is unfolded, then no longer; a
// long detail wraps and the box, its rule and the line grow with it; an
// empty detail still gives its box; colours follow the theme.
TEST_F(CardReactions, TheInfoLineUnfoldsItsDetail) {
  QObject* object = fixture_.create(QStringLiteral(
      "import QtQuick\nimport Kelvaran.Main\n"
      "Window { width: 420; height: 300; visible: true\n"
      "property string log: \"\"\n"
      "property alias row: row\n"
      "AutoReplyLine { id: row; width: 400; height: implicitHeight\n"
      "summary: \"Ana Silva: away until 12/03\"; summary_extra: \"9 December\"\n"
      "onToggled: (v) => log += (v ? \"1\" : \"0\") } }"));
  auto* window = qobject_cast<QQuickWindow*>(object);
  ASSERT_NE(window, nullptr);
  auto* row = qvariant_cast<QQuickItem*>(window->property("row"));
  ASSERT_NE(row, nullptr);
  auto named = [&](const char* name) -> QQuickItem* {
    QQuickItem* it = nullptr;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
      if (i->objectName() == QLatin1String(name)) it = i;
      for (QQuickItem* c : i->childItems()) walk(c);
    };
    walk(row);
    return it;
  };
  auto click_row = [&] {
    QTest::mouseClick(window, Qt::LeftButton, {}, row->mapToScene({200, 14}).toPoint());
    settle(30);
  };
  // One button named by the summary, which tells whether it is unfolded.
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(row);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role(), QAccessible::Button);
  EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Ana Silva: away until 12/03"));
  EXPECT_TRUE(node->state().checkable);
  const auto unfolded = [&] { return bool(node->state().checked); };
  EXPECT_FALSE(unfolded());
  EXPECT_EQ(row->height(), 28);
  EXPECT_EQ(named("info_row_detail"), nullptr);
  click_row();
  EXPECT_TRUE(unfolded());
  ASSERT_NE(named("info_row_detail"), nullptr) << "empty detail text: the box all the same";
  EXPECT_EQ(named("info_row_chevron")->rotation(), 90);
  const double empty_box = named("info_row_detail")->implicitHeight();
  EXPECT_GT(empty_box, 6);
  EXPECT_EQ(row->height(), 28 + empty_box);
  EXPECT_EQ(named("info_row_rule")->height(), empty_box - 6);
  // The box is exactly its text's height (one empty line here), the rule
  // and the text start at its top.
  EXPECT_EQ(empty_box, named("info_row_detail_text")->implicitHeight());
  EXPECT_EQ(named("info_row_rule")->y(), 0);
  EXPECT_EQ(named("info_row_detail_text")->y(), 0);

  row->setProperty("detail", QStringLiteral("I am away until 12/03 and read no mail until then. For the venue, "
                                                 "the trains and the budget please write to Paul, who has the files."));
  settle(30);
  auto* box = named("info_row_detail");
  auto* text = named("info_row_detail_text");
  EXPECT_GE(box->implicitHeight(), 2 * empty_box - 6) << "wrapped on several lines";
  EXPECT_LE(text->width(), 400 - 41 - 2 - 8 - 12);
  EXPECT_EQ(named("info_row_rule")->height(), box->implicitHeight() - 6);
  EXPECT_EQ(box->implicitHeight(), text->implicitHeight());
  EXPECT_EQ(row->height(), 28 + box->implicitHeight());

  struct Colours {
    bool dark;
    const char* rule, *detail, *primary, *hover;
  } colours[] = {{false, "#e6e3dc", "#46536a", "#61697a", "#f7f5f0"}, {true, "#212c41", "#b7becd", "#8a93a6", "#172133"}};
  QTest::mouseMove(window, row->mapToScene({200, 14}).toPoint());
  settle(30);
  for (const auto& c : colours) {
    SCOPED_TRACE(c.dark);
    fixture_.globals().theme().set_dark(c.dark);
    settle(20);
    EXPECT_EQ(named("info_row_rule")->property("color").value<QColor>(), QColor(QString::fromLatin1(c.rule)));
    EXPECT_EQ(named("info_row_detail_text")->property("color").value<QColor>(), QColor(QString::fromLatin1(c.detail)));
    EXPECT_EQ(named("info_row_primary")->property("color").value<QColor>(), QColor(QString::fromLatin1(c.primary)));
    EXPECT_EQ(named("info_row_background")->property("color").value<QColor>(), QColor(QString::fromLatin1(c.hover)));
  }
  fixture_.globals().theme().set_dark(false);

  click_row();
  EXPECT_EQ(named("info_row_detail"), nullptr);
  EXPECT_EQ(named("info_row_chevron")->rotation(), 0);
  EXPECT_EQ(row->height(), 28);
  EXPECT_FALSE(unfolded());
  // Through accessibility, as by a click.
  node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  settle(30);
  EXPECT_NE(named("info_row_detail"), nullptr);
  EXPECT_TRUE(unfolded());
  EXPECT_EQ(window->property("log").toString(), QStringLiteral("101"));
  EXPECT_EQ(named("info_row_primary")->property("text").toString(), QStringLiteral("Ana Silva: away until 12/03"));
  EXPECT_EQ(named("info_row_secondary")->property("text").toString(), QStringLiteral("9 December"));
}

// In the conversation the automatic reply's line unfolds its text, loaded
// the first time, and the card grows.
TEST_F(CardReactions, AnAutomaticReplyUnfoldsInTheConversation) {
  fixture_.globals().language().set_language(1);
  open_conversation();
  auto* line = find_named(QStringLiteral("reader_auto_reply"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->height(), 28);
  click(line, {100, 14});
  ASSERT_TRUE(wait_for([&] {
    auto* t = find_named(QStringLiteral("info_row_detail_text"));
    return t && t->property("text").toString().startsWith(QStringLiteral("I am away until 12/03"));
  })) << "the reply's text";
  EXPECT_GT(line->height(), 28);
  click(line, {100, 14});
  EXPECT_EQ(find_named(QStringLiteral("info_row_detail_text")), nullptr);
  EXPECT_EQ(line->height(), 28);
}

// Before its text is loaded the automatic reply's line unfolds its list
// preview, then the text; a reply whose text cannot be loaded unfolds an
// empty text and is not loaded again on the next unfolding.
struct AutoReplyLoadCase {
  const char* name;
  bool text_stored;
  const char* after;
  app::ui::MessageLoadState settled;
};

class AutoReplyLoads : public CardReactions, public ::testing::WithParamInterface<AutoReplyLoadCase> {};

TEST_P(AutoReplyLoads, ThePreviewShowsUntilTheTextAndTheTextIsLoadedOnce) {
  const auto& c = GetParam();
  const char* preview = "I am away until 12/03";
  open_conversation(preview, c.text_stored);
  int at = -1;
  for (int i = 0; i < row_count(); ++i)
    if (row(i).collapsed_auto_reply) at = i;
  ASSERT_GE(at, 0);
  const int index = row(at).index;
  auto state = [&] { return handlers_->entries().entries()[static_cast<std::size_t>(index)].load_state; };
  ASSERT_EQ(state(), app::ui::MessageLoadState::NotRequested);
  EXPECT_EQ(row(at).auto_reply_text.toStdString(), preview);
  fixture_.globals().reader().toggle_auto_reply(index);
  EXPECT_EQ(row(at).auto_reply_text.toStdString(), preview) << "the preview while the text loads";
  ASSERT_TRUE(wait_for([&] { return state() == c.settled; }));
  EXPECT_EQ(row(at).auto_reply_text.toStdString(), c.after);
  // Folded and unfolded again: nothing more is loaded.
  fixture_.globals().reader().toggle_auto_reply(index);
  fixture_.globals().reader().toggle_auto_reply(index);
  EXPECT_EQ(state(), c.settled);
  EXPECT_EQ(row(at).auto_reply_text.toStdString(), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    TextInReachOrNot, AutoReplyLoads,
    ::testing::Values(AutoReplyLoadCase{"cached", true,
                                        "I am away until 12/03, back on Monday. For the venue, write to Paul.",
                                        app::ui::MessageLoadState::Loaded},
                      AutoReplyLoadCase{"out_of_reach", false, "", app::ui::MessageLoadState::Failed}),
    [](const ::testing::TestParamInfo<AutoReplyLoadCase>& info) { return std::string(info.param.name); });

// The unfolded text of an automatic reply is its whole plain text without
// the white space around it, up to 4000 characters; a longer one (a reply
// that carries a whole document) is cut there, on a character and not a
// byte, and ends with "…", so that one line of text cannot hold the window
// up while it is laid out.
std::string repeated(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

struct LongAutoReplyCase {
  const char* name;
  std::string text;
  std::string shown;
};

void PrintTo(const LongAutoReplyCase& c, std::ostream* os) { *os << c.name; }

class LongAutoReplies : public CardReactions, public ::testing::WithParamInterface<LongAutoReplyCase> {};

TEST_P(LongAutoReplies, TheUnfoldedTextStopsAt4000Characters) {
  const auto& c = GetParam();
  open_conversation("I am away until 12/03", true, &c.text);
  int at = -1;
  for (int i = 0; i < row_count(); ++i)
    if (row(i).collapsed_auto_reply) at = i;
  ASSERT_GE(at, 0);
  const int index = row(at).index;
  fixture_.globals().reader().toggle_auto_reply(index);
  ASSERT_TRUE(wait_for([&] {
    return handlers_->entries().entries()[static_cast<std::size_t>(index)].load_state ==
           app::ui::MessageLoadState::Loaded;
  }));
  const std::string shown = row(at).auto_reply_text.toStdString();
  EXPECT_EQ(shown.size(), c.shown.size());
  EXPECT_TRUE(shown == c.shown) << shown.substr(0, 40) << " ... " << shown.substr(shown.size() - std::min<std::size_t>(40, shown.size()));
}

const std::string kEAcute = "\u00e9";
const std::string kPalm = "\U0001F334";

INSTANTIATE_TEST_SUITE_P(
    WholeOrCut, LongAutoReplies,
    ::testing::Values(
        LongAutoReplyCase{"exactly_4000_inside_white_space", "  \r\n" + repeated(kEAcute, 4000) + "\r\n\t ",
                          repeated(kEAcute, 4000)},
        LongAutoReplyCase{"one_more", repeated(kEAcute, 4001), repeated(kEAcute, 4000) + "\u2026"},
        // 10 + 1995 × 2 characters: the cut falls right after a four-byte one.
        LongAutoReplyCase{"cut_after_a_picture", "I am away:" + repeated(kEAcute + kPalm, 2000),
                          "I am away:" + repeated(kEAcute + kPalm, 1995) + "\u2026"}),
    [](const ::testing::TestParamInfo<LongAutoReplyCase>& info) { return std::string(info.param.name); });

class CardReactionsShots : public CardReactions, public ::testing::WithParamInterface<test::reader::ShotCase> {};

// The conversation with the automatic reply unfolded and the reactions
// open over the opened message.
TEST_P(CardReactionsShots, ConversationWithReactionsOpen) {
  fixture_.globals().theme().set_dark(GetParam().dark);
  fixture_.globals().language().set_language(GetParam().language);
  open_conversation();
  auto* line = find_named(QStringLiteral("reader_auto_reply"));
  ASSERT_NE(line, nullptr);
  click(line, {100, 14});
  ASSERT_TRUE(wait_for([&] {
    auto* t = find_named(QStringLiteral("info_row_detail_text"));
    return t && !t->property("text").toString().isEmpty();
  }));
  QQuickItem* card = opened_card();
  ASSERT_NE(card, nullptr);
  open_picker(card);
  // Away from the cells, so that none is drawn hovered.
  QTest::mouseMove(window_, card->mapToScene({40, card->height() - 10}).toPoint());
  settle(300);
  ASSERT_NE(find_named(QStringLiteral("card_reaction_pill")), nullptr);
  expect_reference_picture(QStringLiteral("card_reactions"), GetParam().name);
}

// A message shown alone, its reactions open over its top right corner.
TEST_P(CardReactionsShots, MessageAloneWithReactionsOpen) {
  fixture_.globals().theme().set_dark(GetParam().dark);
  fixture_.globals().language().set_language(GetParam().language);
  const auto uid = store(test::reader::sample_message("Plan"), true);
  open(uid);
  ASSERT_TRUE(wait_for([&] { return row_count() == 1 && !row(0).body_source.isEmpty(); }));
  settle(200);
  auto* card = find_named(QStringLiteral("reader_card"));
  ASSERT_NE(card, nullptr);
  open_picker(card);
  QTest::mouseMove(window_, card->mapToScene({40, card->height() - 10}).toPoint());
  settle(300);
  ASSERT_NE(find_named(QStringLiteral("card_reaction_pill")), nullptr);
  expect_reference_picture(QStringLiteral("card_reactions_alone"), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, CardReactionsShots, test::reader::shot_cases(), test::reader::shot_name);

}  // namespace
