// A conversation of the cache opened in the reader: which form each message
// takes (folded run, automatic reply, collapsed messages as summary lines,
// expanded cards with the user's own pushed right), switching forms through
// the real handlers,
// and the reference pictures in both themes and the three languages.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QQuickItem>
#include <QRegularExpression>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/texts/date_texts.h"
#include "app/ui/row_model.h"
#include "core/mail/imap/detail.h"
#include "core/storage/cache/conversation_queries.h"
#include "core/storage/cache/conversations.h"
#include "core/storage/cache/messages.h"
#include "core/storage/features/local_prefs.h"
#include "reader_fixture.h"
#include "shim/clock.h"
#include "support/ui/accessibility_dump.h"
#include "support/ui/plain_text_walker.h"
#include "support/ui/screenshot_compare.h"

namespace {

using namespace kelv;
using test::reader::kAccount;

struct Mail {
  const char* folder;
  const char* from_name;
  const char* from_addr;
  const char* snippet;
  bool seen;
  bool auto_reply = false;
};

// Eleven messages of one conversation, oldest first: a long run of read
// ones (folded but for the first and the last two), the user's own reply
// from Sent, an out-of-office answer, an unread reply and the newest.
const std::vector<Mail> kThread = {
    {"INBOX", "Claire Martin", "claire@example.org", "Shall we plan the offsite for March?", true},
    {"INBOX", "Bob Keller", "bob@example.org", "March works for the whole team.", true},
    {"INBOX", "Ana Silva", "ana@example.org", "I can book the venue by Friday.", true},
    {"INBOX", "Bob Keller", "bob@example.org", "Budget is approved up to 4000.", true},
    {"INBOX", "Claire Martin", "claire@example.org", "Great, two nights then.", true},
    {"INBOX", "Ana Silva", "ana@example.org", "Venue booked, invoice attached.", true},
    {"INBOX", "Bob Keller", "bob@example.org", "Who takes care of the trains?", true},
    {"Sent", "Me", "me@example.org", "I will book the trains tomorrow.", true},
    {"INBOX", "Ana Silva", "ana@example.org", "I am away until 12/03, back on Monday.", true, true},
    {"INBOX", "Bob Keller", "bob@example.org", "Thanks! Seats together if possible.", false},
    {"INBOX", "Claire Martin", "claire@example.org", "Here is the final plan for Thursday.", false},
};

std::string raw_of(const Mail& m, int n) {
  std::string refs;
  for (int i = 1; i < n; ++i) refs += (refs.empty() ? "" : " ") + std::string("<t") + std::to_string(i) + "@example.org>";
  std::string head = std::string("From: ") + m.from_name + " <" + m.from_addr + ">\r\nTo: Team <team@example.org>\r\n" +
                     "Subject: " + (n > 1 ? "Re: " : "") + "Offsite\r\nDate: Tue, " + std::to_string(n) +
                     " Dec 2026 09:30:00 +0000\r\nMessage-ID: <t" + std::to_string(n) + "@example.org>\r\n";
  if (n > 1) head += "In-Reply-To: <t" + std::to_string(n - 1) + "@example.org>\r\nReferences: " + refs + "\r\n";
  if (m.auto_reply) head += "Auto-Submitted: auto-replied\r\n";
  return head + "MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>" + m.snippet +
         "</p><blockquote><p>Earlier message</p></blockquote>\r\n";
}

class ReaderConversation : public test::reader::ReaderFixture {
 protected:
  void adjust_environment(app::reader::ReaderEnvironment& env) override {
    env.toast = [this](std::uint8_t kind, const std::string& text) { toasts_.emplace_back(kind, text); };
    env.delete_is_permanent = [this] { return delete_is_permanent_; };
  }
  std::vector<std::pair<int, std::string>> toasts_;
  bool delete_is_permanent_ = false;

  void SetUp() override {
    ReaderFixture::SetUp();
    if (HasFatalFailure()) return;
    window_->resize(760, 640);
    for (std::size_t i = 0; i < kThread.size(); ++i) {
      const auto& m = kThread[i];
      const int n = static_cast<int>(i) + 1;
      const auto raw = raw_of(m, n);
      auto detail = core::mail::imap::parse_email_detail(static_cast<std::uint32_t>(100 + n), m.folder, raw, m.seen, false);
      ASSERT_TRUE(detail);
      core::records::MailListItem item;
      item.uid = static_cast<std::uint32_t>(100 + n);
      item.folder = m.folder;
      item.messageId = "<t" + std::to_string(n) + "@example.org>";
      item.fromName = m.from_name;
      item.fromAddr = m.from_addr;
      item.subject = detail->subject;
      item.snippet = m.snippet;
      item.receivedAt = 1796000000 + n * 3600;
      item.seen = m.seen;
      if (n > 1) item.inReplyTo = "<t" + std::to_string(n - 1) + "@example.org>";
      for (int k = 1; k < n; ++k) item.references.push_back("<t" + std::to_string(k) + "@example.org>");
      if (m.auto_reply) item.kind = "autoreply";
      adjust_stored(i, item, *detail);
      ASSERT_TRUE(core::storage::envelopes_upsert(*db_, kAccount, m.folder, item));
      ASSERT_TRUE(core::storage::messages_store_full(*db_, kAccount, m.folder, *detail));
      items_.push_back(item);
    }
    ASSERT_TRUE(core::storage::assign_conversations(*db_, kAccount));
    auto sizes = core::storage::thread_sizes(*db_, kAccount, "INBOX", {111});
    ASSERT_TRUE(sizes && sizes->count(111));
    thread_ = sizes->at(111).first;
  }

  // Opens the newest message, as the list does, and waits for the
  // conversation around it.
  void open_newest() {
    app::reader::OpenRequest r;
    r.item = items_.back();
    r.item.threadId = thread_;
    r.account_id = kAccount;
    r.own_addresses = {"me@example.org"};
    r.sent_and_drafts = {"Sent", "Drafts"};
    handlers_->open(r);
    ASSERT_TRUE(wait_for([&] { return row_count() > 2; }));
    ASSERT_TRUE(wait_for([&] {
      for (int i = 0; i < row_count(); ++i)
        if (row(i).expanded && row(i).body_source.isEmpty()) return false;
      return true;
    })) << "bodies not painted";
    // Cards that changed width since their first painting are painted again.
    ASSERT_TRUE(wait_for([&] {
      for (const auto& e : handlers_->entries().entries())
        if (!e.page.isNull() && e.page_width != e.view_width) return false;
      return true;
    })) << "bodies not painted at their final width";
    settle(100);
  }

  // What each row of the reader shows, in order.
  std::vector<std::string> forms() {
    std::vector<std::string> out;
    for (int i = 0; i < row_count(); ++i) {
      const auto r = row(i);
      if (r.hidden_count > 0) out.push_back("fold " + std::to_string(r.hidden_count));
      else if (r.collapsed_auto_reply) out.push_back("auto reply");
      else if (r.collapsed) out.push_back(r.accented ? "compact mine" : "compact");
      else if (r.unframed) out.push_back("alone");
      else out.push_back(std::string(r.full_view ? "opened" : "expanded") + (r.accented ? " mine" : ""));
    }
    return out;
  }

  // A test's own change to a message before it is stored.
  virtual void adjust_stored(std::size_t, core::records::MailListItem&, core::records::MailDetail&) {}

  std::vector<core::records::MailListItem> items_;
  std::string thread_;
};

TEST_F(ReaderConversation, EachMessageTakesItsFormAndSwitchesOnAPress) {
  open_newest();
  // The first message and the two before the unread one stay; the six
  // between them fold.
  EXPECT_EQ(forms(), (std::vector<std::string>{"compact", "fold 6", "compact mine", "auto reply", "expanded", "opened"}));
  EXPECT_EQ(row(3).auto_reply_summary.toStdString(), "Ana Silva : absence jusqu'au 12/03");
  // Its line carries the entry's date text, as every entry does.
  EXPECT_FALSE(row(3).aside_text.isEmpty());
  EXPECT_TRUE(row(2).from_me);
  // A collapsed message's line names who wrote it (the user by the word
  // for the user) and when; its box holds the start of its text.
  EXPECT_EQ(row(0).card_title, QStringLiteral("Claire Martin"));
  EXPECT_EQ(row(0).card_meta, row(0).aside_text);
  EXPECT_FALSE(row(0).card_meta.isEmpty());
  EXPECT_EQ(row(0).card_detail, QStringLiteral("Shall we plan the offsite for March?"));
  EXPECT_EQ(row(2).card_title, QStringLiteral("Moi"));
  EXPECT_EQ(row(2).card_detail, QStringLiteral("I will book the trains tomorrow."));
  // Each card is announced by its place in the conversation, the user's
  // own by the word for the user, then the day it was written.
  const struct {
    int language, row;
    std::string position;
  } labels[] = {
      {0, 2, "Message 8 sur 11, de Moi, "},
      {0, 4, "Message 10 sur 11, de Bob Keller, "},
      {1, 2, "Message 8 of 11, from Me, "},
      {2, 4, "Nachricht 10 von 11, von Bob Keller, "},
  };
  for (const auto& l : labels) {
    SCOPED_TRACE(l.position);
    fixture_.globals().language().set_language(l.language);
    handlers_->refresh_rows();
    // The card's date line is the day, a comma and the time.
    const QString date = row(l.row).aside_text;
    ASSERT_GT(date.lastIndexOf(QStringLiteral(", ")), 0) << date.toStdString();
    EXPECT_EQ(row(l.row).accessible_label, QString::fromStdString(l.position) + date.left(date.lastIndexOf(QStringLiteral(", "))));
  }
  // A name of blanks names no one: the address announces the sender.
  handlers_->mutable_entries().entry(9).summary.fromName = "  ";
  fixture_.globals().language().set_language(1);
  handlers_->refresh_rows();
  EXPECT_TRUE(row(4).accessible_label.startsWith(QStringLiteral("Message 10 of 11, from bob@example.org, ")))
      << row(4).accessible_label.toStdString();
  EXPECT_EQ(row(4).from_name, QStringLiteral("bob@example.org"));
  EXPECT_EQ(row(4).card_title, QStringLiteral("bob@example.org"));
  handlers_->mutable_entries().entry(9).summary.fromName = "Bob Keller";
  fixture_.globals().language().set_language(0);
  handlers_->refresh_rows();
  // An unread message of the conversation is read once its card shows.
  EXPECT_TRUE(wait_for([&] { return row(4).seen; }));

  // Expanding a collapsed message loads and paints its body in its bubble.
  const int first = row(0).index;
  fixture_.globals().reader().toggle_entry_expanded(first);
  ASSERT_TRUE(wait_for([&] { return row(0).expanded && !row(0).body_source.isEmpty(); }));
  EXPECT_EQ(forms()[0], "expanded");
  fixture_.globals().reader().toggle_entry_expanded(first);
  EXPECT_EQ(forms()[0], "compact");
  // Collapsed, it keeps no page: the picture goes and its thread holds no
  // document until the card opens again, when it is painted anew.
  const auto& collapsed = handlers_->entries().entries()[static_cast<std::size_t>(first)];
  EXPECT_TRUE(row(0).body_source.isEmpty());
  EXPECT_TRUE(collapsed.page.isNull());
  EXPECT_FALSE(collapsed.render_requested);
  settle(100);
  EXPECT_TRUE(handlers_->entries().entries()[static_cast<std::size_t>(first)].page.isNull());
  fixture_.globals().reader().toggle_entry_expanded(first);
  ASSERT_TRUE(wait_for([&] { return row(0).expanded && !row(0).body_source.isEmpty(); }));
  // Releasing the views empties every painted page at once, the card
  // staying open.
  handlers_->reader_views_release();
  EXPECT_TRUE(row(0).expanded);
  EXPECT_TRUE(row(0).body_source.isEmpty());
  for (const auto& e : handlers_->entries().entries()) {
    EXPECT_FALSE(e.render_requested) << e.entry_id;
    EXPECT_TRUE(e.page.isNull()) << e.entry_id;
  }
  fixture_.globals().reader().toggle_entry_expanded(first);
  EXPECT_EQ(forms()[0], "compact");

  // A press on the opened message records a fold and leaves it open, its
  // page (released above with every other) painted again.
  const int opened = row(5).index;
  ASSERT_TRUE(row(5).body_source.isEmpty());
  fixture_.globals().reader().toggle_entry_expanded(opened);
  EXPECT_EQ(forms()[5], "opened");
  EXPECT_EQ(handlers_->entries().entries()[static_cast<std::size_t>(opened)].expanded_override,
            app::reader::Expansion::Collapsed);
  EXPECT_TRUE(wait_for([&] { return !row(5).body_source.isEmpty(); }));

  // The fold opens the whole conversation.
  fixture_.globals().reader().show_whole_conversation();
  EXPECT_EQ(row_count(), static_cast<int>(kThread.size()));
  EXPECT_TRUE(test::ui::non_plain_texts(*window_->contentItem()).isEmpty());
}

// A view laying out new rows reads the facts about the whole list: they are
// written before the rows, whether the list grows (the conversation comes
// in around the opened message) or empties (the reader closes).
TEST_F(ReaderConversation, TheListsFactsAreSetBeforeItsRows) {
  delete_is_permanent_ = true;
  struct Seen {
    int size;
    bool permanent;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> at_reset;
  auto& reader = fixture_.globals().reader();
  auto* model = reader.get_reader_rows();
  ASSERT_NE(model, nullptr);
  QObject::connect(model, &QAbstractItemModel::modelReset, model, [&] {
    at_reset.push_back({reader.get_conversation_size(), reader.get_delete_is_permanent()});
  });
  open_newest();
  ASSERT_FALSE(at_reset.empty());
  EXPECT_EQ(at_reset.back(), (Seen{static_cast<int>(kThread.size()), true}));
  at_reset.clear();
  handlers_->close();
  EXPECT_EQ(at_reset, (std::vector<Seen>{{0, false}}));
}

// "reply" and "forward" asked of a collapsed card whose body was never read
// read the message for the composer, which opens with it once it is in; the
// card stays as it was shown: no body kept in it, not loading, and an
// unread one neither read nor marked read. With a draft already open, that
// draft is brought forward and nothing is read.
TEST_F(ReaderConversation, AReplyToACardNotReadYetReadsTheMessageForTheComposerAlone) {
  open_newest();
  struct Composed {
    std::string mode, message_id, account;
  };
  std::vector<Composed> composed;
  handlers_->set_compose_hook([&](const core::records::MailDetail& m, const std::string& account, const std::string& mode,
                                  const std::string&) {
    composed.push_back({mode, m.messageId.value_or(""), account});
  });
  int marked_read = 0;
  handlers_->set_marked_read_hook([&](const std::string&, const std::string&, std::uint32_t) { ++marked_read; });
  bool draft_open = false;
  int brought_forward = 0;
  handlers_->set_draft_forward_hook([&] {
    if (draft_open) ++brought_forward;
    return draft_open;
  });
  // The cards of the conversation no one has read yet, by entry index.
  auto unread_cards = [&] {
    std::vector<std::size_t> out;
    const auto& all = handlers_->entries().entries();
    for (std::size_t i = 0; i < all.size(); ++i)
      if (!all[i].detail && all[i].load_state == app::ui::MessageLoadState::NotRequested) out.push_back(i);
    return out;
  };
  const auto cards = unread_cards();
  ASSERT_GE(cards.size(), 3U);
  const struct {
    const char* mode;
    std::size_t card;
  } cases[] = {{"reply", cards[0]}, {"forward", cards[1]}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    composed.clear();
    // Unread here: the read that serves the composer must not mark it.
    handlers_->mutable_entries().entry(c.card).summary.seen = false;
    const auto& entry = handlers_->entries().entries()[c.card];
    const std::string id = entry.summary.messageId.value_or("");
    fixture_.globals().reader().invoke_message_action(static_cast<int>(c.card), QString::fromUtf8(c.mode));
    ASSERT_TRUE(wait_for([&] { return !composed.empty(); })) << "no composer for the card";
    EXPECT_EQ(composed.size(), 1U);
    EXPECT_EQ(composed[0].mode, c.mode);
    EXPECT_EQ(composed[0].message_id, id);
    EXPECT_EQ(composed[0].account, kAccount);
    settle(100);
    const auto& after = handlers_->entries().entries()[c.card];
    EXPECT_FALSE(after.detail.has_value()) << "the message was kept in the card";
    EXPECT_EQ(after.load_state, app::ui::MessageLoadState::NotRequested);
    EXPECT_FALSE(after.summary.seen);
    EXPECT_EQ(marked_read, 0);
    EXPECT_EQ(composed.size(), 1U) << "composed again";
  }
  // An open draft comes forward; the card is not read for a reply.
  draft_open = true;
  composed.clear();
  fixture_.globals().reader().invoke_message_action(static_cast<int>(cards[2]), QStringLiteral("reply"));
  settle(200);
  EXPECT_EQ(brought_forward, 1);
  EXPECT_TRUE(composed.empty());
  EXPECT_EQ(handlers_->entries().entries()[cards[2]].load_state, app::ui::MessageLoadState::NotRequested);
}

// A reply or a forward asked of a card whose message cannot be read opens
// no composer: the user gets the read failure's toast (kind 15) with the
// reason, and the card keeps the state it had. A card whose own read failed
// (quietly: no one was waiting for it) is read again when a reply is asked
// of it, and the second failure is said the same way.
TEST_F(ReaderConversation, AReplyToACardThatCannotBeReadSaysWhy) {
  open_newest();
  int composed = 0;
  handlers_->set_compose_hook(
      [&](const core::records::MailDetail&, const std::string&, const std::string&, const std::string&) { ++composed; });
  handlers_->set_draft_forward_hook([] { return false; });
  std::optional<std::size_t> card;
  const auto& all = handlers_->entries().entries();
  for (std::size_t i = 0; i < all.size() && !card; ++i)
    if (!all[i].is_primary && !all[i].detail && all[i].load_state == app::ui::MessageLoadState::NotRequested) card = i;
  ASSERT_TRUE(card);
  // Nowhere in the cache, and the account's server does not answer.
  handlers_->mutable_entries().entry(*card).uid = 9999;
  auto ask = [&](const char* mode) {
    toasts_.clear();
    fixture_.globals().reader().invoke_message_action(static_cast<int>(*card), QString::fromUtf8(mode));
    ASSERT_TRUE(wait_for([&] { return !toasts_.empty(); })) << "no toast for the failed read";
    settle(100);
    ASSERT_EQ(toasts_.size(), 1U);
    EXPECT_EQ(toasts_[0].first, 15);
    EXPECT_FALSE(toasts_[0].second.empty());
  };
  for (const char* mode : {"reply", "forward"}) {
    SCOPED_TRACE(mode);
    ask(mode);
    EXPECT_EQ(handlers_->entries().entries()[*card].load_state, app::ui::MessageLoadState::NotRequested);
  }
  // Unfolded, the card reads its own body; that failure, with no one
  // waiting for a composer, stays quiet.
  toasts_.clear();
  fixture_.globals().reader().toggle_entry_expanded(static_cast<int>(*card));
  ASSERT_TRUE(wait_for([&] { return handlers_->entries().entries()[*card].load_state == app::ui::MessageLoadState::Failed; }));
  settle(100);
  EXPECT_TRUE(toasts_.empty());
  {
    SCOPED_TRACE("reply after the card's own failure");
    ask("reply");
    EXPECT_EQ(handlers_->entries().entries()[*card].load_state, app::ui::MessageLoadState::Failed);
  }
  EXPECT_EQ(composed, 0);
}

// A message's one-line header, and a collapsed message's summary line, stay
// inside their card however narrow the pane: every text of them ends before
// the card's edge, and one cut short says so with an ellipsis.
TEST_F(ReaderConversation, CollapsedHeadersStayInsideANarrowPane) {
  for (int width : {760, 420, 330}) {
    SCOPED_TRACE(width);
    window_->resize(width, 640);
    open_newest();
    settle(100);
    int toggles = 0;
    std::vector<QQuickItem*> stack{window_->contentItem()};
    while (!stack.empty()) {
      QQuickItem* item = stack.back();
      stack.pop_back();
      for (QQuickItem* c : item->childItems()) stack.push_back(c);
      const bool line = item->objectName() == QStringLiteral("reader_toggle") ||
                        item->objectName() == QStringLiteral("reader_compact");
      if (!line || !item->isVisible()) continue;
      ++toggles;
      const qreal right = item->mapToScene(QPointF(item->width(), 0)).x();
      std::vector<QQuickItem*> inner{item};
      while (!inner.empty()) {
        QQuickItem* t = inner.back();
        inner.pop_back();
        for (QQuickItem* c : t->childItems()) inner.push_back(c);
        if (!t->isVisible() || t->opacity() == 0 || qstrcmp(t->metaObject()->className(), "QQuickText") != 0) continue;
        const QString text = t->property("text").toString();
        if (text.isEmpty()) continue;
        SCOPED_TRACE(text.toStdString());
        // What is painted: the box of an elided text, the whole of another.
        const bool elides = t->property("elide").toInt() != 0;
        const qreal text_right = t->mapToScene(QPointF(elides ? t->width() : std::max(t->width(), t->implicitWidth()), 0)).x();
        EXPECT_LE(text_right, right + 0.5) << "runs past the card's edge";
        if (t->implicitWidth() > t->width() + 0.5) {
          EXPECT_NE(t->property("elide").toInt(), 0) << "cut short without an ellipsis";
        }
      }
    }
    EXPECT_GE(toggles, 2);
  }
}

// With the "delay" preference the opened message is read after its two
// seconds even though an unread card of its conversation was read at once
// in the meantime.
TEST_F(ReaderConversation, AnotherCardReadMeanwhileKeepsTheOpenedMessagesDelayedMark) {
  shim::ScopedManualClock clock;
  set_mark_read("delay");
  app::reader::OpenRequest r;
  r.item = items_.back();
  r.item.threadId = thread_;
  r.account_id = kAccount;
  r.own_addresses = {"me@example.org"};
  r.sent_and_drafts = {"Sent", "Drafts"};
  handlers_->open(r);
  auto seen = [&](bool primary) {
    for (int i = 0; i < row_count(); ++i)
      if (row(i).hidden_count == 0 && row(i).primary == primary && !row(i).seen && row(i).expanded) return false;
    return row_count() > 2;
  };
  auto opened_loaded = [&] {
    for (int i = 0; i < row_count(); ++i)
      if (row(i).primary) return row(i).load_state == app::ui::MessageLoadState::Loaded;
    return false;
  };
  // The other unread card is read as soon as its body is in.
  ASSERT_TRUE(wait_for([&] { return seen(false) && opened_loaded(); }));
  settle(200);
  EXPECT_FALSE(seen(true));
  clock->advance(std::chrono::milliseconds(2100));
  EXPECT_TRUE(wait_for([&] { return seen(true); }, 5000));
}

// A reply being written, kept in the account's drafts folder, is part of
// the conversation in the cache but gets no card of its own.
TEST_F(ReaderConversation, AReplyDraftInTheDraftsFolderGetsNoCard) {
  core::records::MailListItem draft;
  draft.uid = 300;
  draft.folder = "Drafts";
  draft.messageId = "<draft@example.org>";
  draft.fromAddr = "me@example.org";
  draft.subject = "Re: Offsite";
  draft.snippet = "Not finished yet";
  draft.receivedAt = 1796000000 + 12 * 3600;
  draft.seen = true;
  draft.inReplyTo = "<t11@example.org>";
  for (int k = 1; k <= 11; ++k) draft.references.push_back("<t" + std::to_string(k) + "@example.org>");
  ASSERT_TRUE(core::storage::envelopes_upsert(*db_, kAccount, "Drafts", draft));
  ASSERT_TRUE(core::storage::assign_conversations(*db_, kAccount));
  auto sizes = core::storage::thread_sizes(*db_, kAccount, "INBOX", {111});
  ASSERT_TRUE(sizes && sizes->count(111));
  auto cached = core::storage::thread_messages(*db_, kAccount, sizes->at(111).first);
  ASSERT_TRUE(cached);
  ASSERT_EQ(cached->size(), kThread.size() + 1) << "the draft belongs to the conversation in the cache";
  app::reader::OpenRequest r;
  r.item = items_.back();
  r.item.threadId = sizes->at(111).first;
  r.account_id = kAccount;
  r.own_addresses = {"me@example.org"};
  r.sent_and_drafts = {"Sent", "Drafts"};
  r.drafts_folder = "Drafts";
  handlers_->open(r);
  ASSERT_TRUE(wait_for([&] { return handlers_->entries().entries().size() > 2; }));
  settle(100);
  const auto& entries = handlers_->entries().entries();
  EXPECT_EQ(entries.size(), kThread.size());
  for (const auto& e : entries) EXPECT_NE(e.folder, "Drafts") << e.uid;
}

// A card is dated as the list dates its message, at length on its line and
// in the list's short form; a listed message without a date takes the
// Date of the loaded message.
TEST_F(ReaderConversation, ACardIsDatedAsTheListDatesItsMessage) {
  open_newest();
  fixture_.globals().language().set_language(1);
  auto& entries = handlers_->mutable_entries();
  entries.entry(0).summary.receivedAt = 1578218400;
  handlers_->refresh_rows();
  EXPECT_EQ(row(0).aside_text, QStringLiteral("5 January 2020, 10:00"));
  EXPECT_EQ(row(0).short_date_text, QStringLiteral("5 Jan 2020"));
  // The newest listed on 30 November, its loaded Date saying 11 December.
  const int last = row_count() - 1;
  const std::size_t newest = kThread.size() - 1;
  ASSERT_TRUE(entries.entries()[newest].detail.has_value());
  entries.entry(newest).summary.receivedAt = 1796039600;
  handlers_->refresh_rows();
  EXPECT_EQ(row(last).aside_text, QStringLiteral("30 November 2026, 11:53"));
  EXPECT_EQ(row(last).short_date_text, QString::fromStdString(app::texts::format_day_time(1796039600, 1)));
  entries.entry(newest).summary.receivedAt.reset();
  handlers_->refresh_rows();
  EXPECT_EQ(row(last).aside_text, QStringLiteral("11 December 2026, 09:30"));
  EXPECT_EQ(row(last).short_date_text,
            QString::fromStdString(app::texts::format_day_time(entries.entries()[newest].detail->date, 1)));
}

// A folded card whose list row has no preview shows the start of its
// message's text, looked up once; a message whose text is blank leaves the
// card empty rather than showing blanks.
struct PreviewlessCard {
  std::size_t entry;
  const char* html;
  std::optional<std::string> text;
};
const PreviewlessCard kPreviewless[] = {
    {0, "<p>Shall we plan\n   the offsite?</p>", "Shall we plan the offsite?"},
    {7, "<p> \u00a0 </p>", std::nullopt},
};

class ReaderConversationWithoutPreviews : public ReaderConversation {
 protected:
  void adjust_stored(std::size_t i, core::records::MailListItem& item, core::records::MailDetail& detail) override {
    for (const auto& c : kPreviewless) {
      if (c.entry != i) continue;
      item.snippet = "  ";
      detail.bodyText.reset();
      detail.bodyHtml = c.html;
    }
  }
};

TEST_F(ReaderConversationWithoutPreviews, AFoldedCardShowsItsMessagesText) {
  open_newest();
  const auto& entries = handlers_->entries().entries();
  ASSERT_TRUE(wait_for([&] {
    for (const auto& c : kPreviewless)
      if (entries[c.entry].message_text_state != 2) return false;
    return true;
  })) << "the texts looked up";
  for (const auto& c : kPreviewless) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(entries[c.entry].message_text, c.text);
    // The card was folded and stays so: its body was never loaded for it.
    EXPECT_EQ(entries[c.entry].load_state, app::ui::MessageLoadState::NotRequested);
  }
  EXPECT_EQ(row(0).card_detail, QStringLiteral("Shall we plan the offsite?"));
  EXPECT_EQ(row(2).card_detail.trimmed(), QString());
  // A card with its own preview looks nothing up.
  EXPECT_EQ(entries[1].message_text_state, 0);
}

// Claire's and Bob's messages end with their marked signatures: the newest
// (Claire's), Bob's unread answer before it, and an older, read message of
// each of them.
constexpr std::size_t kBobsOlder = 3;
constexpr std::size_t kClairesOlder = 4;
constexpr std::size_t kBobsUnread = 9;
class ReaderConversationSigned : public ReaderConversation {
 protected:
  void adjust_stored(std::size_t i, core::records::MailListItem&, core::records::MailDetail& detail) override {
    const std::string text = std::string("<p>") + kThread[i].snippet + "</p>";
    if (i + 1 == kThread.size() || i == kClairesOlder)
      detail.bodyHtml = text + "<div class=\"moz-signature\">Claire Martin<br>Sales</div>";
    if (i == kBobsUnread || i == kBobsOlder)
      detail.bodyHtml = text + "<div class=\"moz-signature\">Bob Keller<br>Logistics</div>";
  }
  // The row of the entry at `entry`, or -1 while it has none.
  int row_of(std::size_t entry) {
    for (int i = 0; i < row_count(); ++i)
      if (row(i).index == static_cast<int>(entry)) return i;
    return -1;
  }
  bool signature_painted(std::size_t entry, bool shown) {
    const auto& e = handlers_->entries().entries()[entry];
    const int r = row_of(entry);
    return r >= 0 && row(r).has_signature && row(r).signature_shown == shown && !row(r).body_source.isEmpty() &&
           e.sent_signature_folds && e.sent_signature_shown == shown;
  }
};

// A message shown alone keeps its signature in its text, with no pill.
// Once its conversation comes in, its page is painted again with the
// signature set apart behind a pill; as the latest of its kind it stays
// shown. The pill shows what a press does, keeps its spoken name, and
// folds and unfolds the signature on the page, in the reader's language.
TEST_F(ReaderConversationSigned, TheSignatureGetsItsPillOnceTheConversationComesIn) {
  QAccessible::setActive(true);
  fixture_.globals().language().set_language(1);
  app::reader::OpenRequest r;
  r.item = items_.back();
  r.account_id = kAccount;
  r.own_addresses = {"me@example.org"};
  r.sent_and_drafts = {"Sent", "Drafts"};
  handlers_->open(r);
  ASSERT_TRUE(wait_for([&] { return row_count() == 1 && !row(0).body_source.isEmpty(); }));
  ASSERT_TRUE(wait_for([&] { return handlers_->entries().entries()[0].signature_block.has_value(); }));
  settle(100);
  EXPECT_FALSE(row(0).has_signature);
  EXPECT_EQ(find_named(QStringLiteral("reader_signature_fold")), nullptr);

  auto messages = core::storage::thread_messages(*db_, kAccount, thread_);
  ASSERT_TRUE(messages);
  handlers_->show_conversation(handlers_->entries().view_token(), *messages);
  ASSERT_GT(row_count(), 2);
  const int last = row_count() - 1;
  const std::size_t newest = kThread.size() - 1;
  ASSERT_TRUE(wait_for([&] { return signature_painted(newest, true); }))
      << "the opened message is painted again with its signature apart, and shown";

  // The newest card's pill, in the last row of the column.
  auto pill = [&]() -> QQuickItem* {
    QQuickItem* card = nullptr;
    QMetaObject::invokeMethod(find_named(QStringLiteral("reader_list")), "itemAtIndex", Q_RETURN_ARG(QQuickItem*, card),
                              Q_ARG(int, last));
    return card ? test::reader::find_in(card, QStringLiteral("reader_signature_fold")) : nullptr;
  };
  ASSERT_TRUE(wait_for([&] { return pill() != nullptr; }));
  auto labels = [&] {
    return std::pair(pill()->property("text").toString(), QAccessible::queryAccessibleInterface(pill())->text(QAccessible::Name));
  };
  EXPECT_EQ(QAccessible::queryAccessibleInterface(pill())->role(), QAccessible::Button);
  EXPECT_EQ(labels(), std::pair(QStringLiteral("Hide signature"), QStringLiteral("Signature")));
  const float shown = row(last).page_height;
  QAccessible::queryAccessibleInterface(pill())->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(wait_for([&] { return !row(last).signature_shown && row(last).page_height < shown; }))
      << "folded, the signature leaves the page";
  EXPECT_EQ(labels(), std::pair(QStringLiteral("Show signature"), QStringLiteral("Signature")));
  QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, pill()->mapToScene({6, 6}).toPoint());
  ASSERT_TRUE(wait_for([&] { return row(last).signature_shown && row(last).page_height == shown; }));
  fixture_.globals().language().set_language(2);
  ASSERT_TRUE(wait_for([&] { return labels() == std::pair(QStringLiteral("Signatur ausblenden"), QStringLiteral("Signatur")); }));
}

// A signature that a later open message repeats folds on the earlier card
// and unfolds again once that later card is closed: each signature is
// shown once, under the latest open message of its kind. A fold the user
// chose stays whatever the conversation holds.
TEST_F(ReaderConversationSigned, ARepeatedSignatureFoldsOnTheEarlierCard) {
  // Every card painted at once: the column is taller than the conversation.
  window_->resize(760, 3000);
  open_newest();
  const std::size_t newest = kThread.size() - 1;
  ASSERT_TRUE(wait_for([&] { return signature_painted(newest, true) && signature_painted(kBobsUnread, true); }));
  auto& reader = fixture_.globals().reader();

  // Bob's older message opened: his signature comes again below it.
  reader.toggle_entry_expanded(static_cast<int>(kBobsOlder));
  ASSERT_TRUE(wait_for([&] { return signature_painted(kBobsOlder, false); }))
      << "the earlier copy of a repeated signature is folded";
  EXPECT_TRUE(signature_painted(kBobsUnread, true)) << "the latest stays shown";
  EXPECT_TRUE(signature_painted(newest, true)) << "another sender's signature is no repetition";

  // Bob's later answer closed: the older card holds the latest copy now.
  reader.toggle_entry_expanded(static_cast<int>(kBobsUnread));
  ASSERT_TRUE(wait_for([&] { return signature_painted(kBobsOlder, true); }));

  // Claire's older message opened folds her signature; the user unfolds it
  // and that choice holds when the conversation decides again.
  reader.toggle_entry_expanded(static_cast<int>(kClairesOlder));
  ASSERT_TRUE(wait_for([&] { return signature_painted(kClairesOlder, false); }));
  reader.toggle_signature(static_cast<int>(kClairesOlder));
  ASSERT_TRUE(wait_for([&] { return signature_painted(kClairesOlder, true); }));
  reader.toggle_entry_expanded(static_cast<int>(kBobsUnread));
  ASSERT_TRUE(wait_for([&] { return signature_painted(kBobsUnread, true) && signature_painted(kBobsOlder, false); }));
  EXPECT_TRUE(signature_painted(kClairesOlder, true));
  EXPECT_TRUE(signature_painted(newest, true));
}

// A conversation the user muted says so above its messages, by the notice
// from the left and the "Muted" chip at the right of one row, in the
// reader's language and theme; a message shown alone does not.
TEST_F(ReaderConversation, AMutedConversationSaysSoAboveItsMessages) {
  ASSERT_TRUE(core::storage::save_local_prefs(*db_, nlohmann::json{{"mutedThreads", nlohmann::json::array({"t1@example.org"})}}));
  fixture_.globals().language().set_language(2);
  open_newest();
  EXPECT_TRUE(fixture_.globals().reader().get_conversation_muted());
  auto* text = find_named(QStringLiteral("reader_muted_text"));
  ASSERT_NE(text, nullptr);
  const struct {
    int language;
    const char* text;
  } languages[] = {{2, "Stummgeschaltete Unterhaltung"}, {1, "Muted conversation"}, {0, "Conversation en sourdine"}};
  for (const auto& l : languages) {
    fixture_.globals().language().set_language(l.language);
    EXPECT_EQ(text->property("text").toString(), QString::fromUtf8(l.text));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(text)->text(QAccessible::Name), text->property("text").toString());
  }
  // A 32-px row as wide as the column, 32 px in from both sides of the
  // pane; its top 20 px hold the bell, centred, and 4 px after it the text,
  // which takes the rest of the width.
  auto* notice = find_named(QStringLiteral("reader_muted_notice"));
  ASSERT_NE(notice, nullptr);
  auto* pane = find_named(QStringLiteral("reader_view"));
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(notice->height(), 32);
  EXPECT_EQ(notice->mapToItem(pane, QPointF(0, 0)).x(), 32);
  EXPECT_EQ(notice->width(), pane->width() - 64);
  EXPECT_EQ(text->mapToItem(notice, QPointF(0, 0)).y(), 0);
  EXPECT_EQ(text->height(), 20);
  EXPECT_EQ(text->property("font").value<QFont>().pixelSize(), 12);
  QQuickItem* bell = nullptr;
  for (QQuickItem* child : text->parentItem()->childItems())
    if (child != text) bell = child;
  ASSERT_NE(bell, nullptr);
  EXPECT_EQ(bell->width(), 13);
  EXPECT_EQ(bell->mapToItem(notice, QPointF(0, 0)), QPointF(0, 3.5));
  EXPECT_EQ(text->mapToItem(notice, QPointF(0, 0)).x(), 17);
  EXPECT_EQ(text->mapToItem(notice, QPointF(text->width(), 0)).x(), notice->width());
  for (const bool dark : {false, true}) {
    fixture_.globals().theme().set_dark(dark);
    EXPECT_EQ(text->property("color").value<QColor>(), QColor(QString::fromLatin1(dark ? "#b7becd" : "#46536a")));
    EXPECT_EQ(bell->property("tint").value<QColor>(), QColor(QString::fromLatin1(dark ? "#b7becd" : "#46536a")));
  }
  fixture_.globals().theme().set_dark(false);

  // The same row carries the "Muted" chip: as wide and as high as the
  // row, its badge (the bell, 4 px, then the word, 20 px high) ending 8 px
  // from the row's right edge and growing to the left with a longer word.
  auto* chip = find_named(QStringLiteral("reader_muted_chip"));
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->mapToItem(notice, QPointF(0, 0)), QPointF(0, 0));
  EXPECT_EQ(chip->width(), notice->width());
  EXPECT_EQ(chip->height(), 32);
  auto* badge = find_named(QStringLiteral("muted_badge"));
  auto* word = find_named(QStringLiteral("muted_badge_text"));
  ASSERT_TRUE(badge && word);
  QQuickItem* badge_bell = nullptr;
  for (QQuickItem* child : badge->childItems())
    if (child != word) badge_bell = child;
  ASSERT_NE(badge_bell, nullptr);
  const struct {
    int language;
    const char* word;
  } chip_words[] = {{0, "En sourdine"}, {1, "Muted"}, {2, "Stummgeschaltet"}};
  qreal english_width = 0, german_width = 0;
  for (const auto& w : chip_words) {
    fixture_.globals().language().set_language(w.language);
    settle(20);
    EXPECT_EQ(word->property("text").toString(), QString::fromUtf8(w.word));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(word)->text(QAccessible::Name), QString::fromUtf8(w.word));
    EXPECT_EQ(badge->mapToItem(chip, QPointF(badge->width(), 0)), QPointF(chip->width() - 8, 0)) << w.word;
    EXPECT_EQ(badge->height(), 20);
    EXPECT_EQ(badge_bell->width(), 13);
    EXPECT_EQ(badge_bell->mapToItem(badge, QPointF(0, 0)), QPointF(0, 3.5));
    EXPECT_EQ(word->mapToItem(badge, QPointF(0, 0)), QPointF(17, 0));
    EXPECT_EQ(badge->width(), 17 + word->width());
    EXPECT_EQ(word->height(), 20);
    EXPECT_EQ(word->property("font").value<QFont>().pixelSize(), 12);
    (w.language == 1 ? english_width : german_width) = badge->width();
  }
  EXPECT_GT(german_width, english_width);
  for (const bool dark : {false, true}) {
    fixture_.globals().theme().set_dark(dark);
    EXPECT_EQ(word->property("color").value<QColor>(), QColor(QString::fromLatin1(dark ? "#b7becd" : "#46536a")));
    EXPECT_EQ(badge_bell->property("tint").value<QColor>(), QColor(QString::fromLatin1(dark ? "#b7becd" : "#46536a")));
  }
  fixture_.globals().theme().set_dark(false);
  // In a narrow reader the notice's words stop 8 px short of the chip,
  // cut if need be, and never run under it.
  fixture_.globals().language().set_language(2);
  window_->resize(330, 640);
  settle(50);
  EXPECT_EQ(text->mapToItem(notice, QPointF(text->width(), 0)).x(), notice->width()) << "the text keeps its cell";
  EXPECT_LE(text->mapToItem(notice, QPointF(0, 0)).x() + text->property("contentWidth").toReal(),
            badge->mapToItem(notice, QPointF(0, 0)).x() - 8);
  EXPECT_TRUE(text->property("truncated").toBool()) << "German does not fit beside the chip at this width";
  window_->resize(760, 640);
  settle(50);
  EXPECT_FALSE(text->property("truncated").toBool());

  // The first message alone: the same conversation, but one message.
  app::reader::OpenRequest r;
  r.item = items_.front();
  r.account_id = kAccount;
  r.own_addresses = {"me@example.org"};
  handlers_->open(r);
  ASSERT_TRUE(wait_for([&] { return row_count() == 1 && row(0).load_state == app::ui::MessageLoadState::Loaded; }));
  settle(50);
  EXPECT_EQ(find_named(QStringLiteral("reader_muted_notice")), nullptr);
  EXPECT_EQ(find_named(QStringLiteral("reader_muted_chip")), nullptr);

  // Not muted: no notice and no chip even in a conversation.
  ASSERT_TRUE(core::storage::save_local_prefs(*db_, nlohmann::json::object()));
  open_newest();
  EXPECT_FALSE(fixture_.globals().reader().get_conversation_muted());
  EXPECT_EQ(find_named(QStringLiteral("reader_muted_notice")), nullptr);
  EXPECT_EQ(find_named(QStringLiteral("reader_muted_chip")), nullptr);
}

// A reply opened in place under a long conversation read from its top: the
// pane scrolls to its end, where the reply box is; closing the box leaves
// the position alone.
TEST_F(ReaderConversation, AReplyOpenedInPlaceBringsThePaneToItsEnd) {
  open_newest();
  auto* list = find_named(QStringLiteral("reader_list"));
  ASSERT_NE(list, nullptr);
  auto& composer = fixture_.globals().composer();
  composer.set_reply_target_known(true);
  settle(50);
  QMetaObject::invokeMethod(list, "positionViewAtBeginning");
  settle(50);
  ASSERT_FALSE(list->property("atYEnd").toBool()) << "the conversation fits the pane: nothing to scroll";
  const qreal top = list->property("contentY").toReal();

  // As the logic opens a reply in place: the box, and the request to show it.
  composer.set_inline_reply_mode(true);
  composer.set_scroll_to_reply(true);
  // Not at once: the box takes its height first.
  EXPECT_EQ(list->property("contentY").toReal(), top);
  ASSERT_TRUE(wait_for([&] { return list->property("atYEnd").toBool(); })) << "the reply box stays out of sight";
  EXPECT_FALSE(composer.get_scroll_to_reply()) << "the pane clears the request once it has scrolled";
  ASSERT_NE(find_named(QStringLiteral("inline_reply_slot")), nullptr);

  composer.set_inline_reply_mode(false);
  QMetaObject::invokeMethod(list, "positionViewAtBeginning");
  settle(200);
  EXPECT_EQ(list->property("contentY").toReal(), top) << "closing the reply scrolled the pane";
}

// What assistive technology finds in the conversation: the bar with its
// count, the rows and bubbles as buttons with their summaries, the
// automatic reply's line, the cards as list items, the bar's actions.
TEST_F(ReaderConversation, AccessibilityTreeMatchesTheExpectedDump) {
  QAccessible::setActive(true);
  fixture_.globals().language().set_language(1);
  open_newest();
  const QString dump = test::ui::accessibility_dump(*window_);
  if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty()) {
    QFile out(dir + QStringLiteral("/conversation_a11y_en.txt"));
    if (out.open(QIODevice::WriteOnly)) out.write(dump.toUtf8());
  }
  QFile expected(QString::fromLocal8Bit(std::getenv("KELV_TEST_DATA")) +
                 QStringLiteral("/app/reader/conversation_a11y_en.txt"));
  ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
  EXPECT_EQ(dump.toStdString(), QString::fromUtf8(expected.readAll()).toStdString());
}

class ReaderConversationShots : public ReaderConversation, public ::testing::WithParamInterface<test::reader::ShotCase> {};

TEST_P(ReaderConversationShots, MatchesTheReference) {
  fixture_.globals().theme().set_dark(GetParam().dark);
  fixture_.globals().language().set_language(GetParam().language);
  open_newest();
  expect_reference_picture(QStringLiteral("conversation"), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, ReaderConversationShots,
                         test::reader::shot_cases(), test::reader::shot_name);

}  // namespace
