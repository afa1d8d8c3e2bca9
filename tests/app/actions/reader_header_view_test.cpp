// The reader's header and menus against the real reader handlers over a
// cache database: the header line with its badges, details panel and
// expired-offer row, the message's action menu with its reactions, the
// top bar's reply actions and More menu with its folder page, by their
// flags and in the three languages, pressed by mouse and through
// accessibility, and their reference pictures in both themes.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QQmlProperty>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/actions/reader_menus.h"
#include "app/reader/reader_fixture.h"
#include "app/state/ui_state.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "support/ui/accessibility_dump.h"
#include "support/ui/canary_listener.h"
#include "support/ui/plain_text_walker.h"

namespace {

using namespace kelv;

std::string header_message(const std::string& extra = {}) {
  return "From: Claire Martin <claire@example.org>\r\n"
         "To: Me <me@example.org>, Paul Roux <paul@example.org>\r\n"
         "Cc: team@example.org\r\n"
         "Subject: Spring sale\r\n"
         "Date: Tue, 01 Dec 2026 09:30:00 +0000\r\n"
         "Message-ID: <h1@example.org>\r\n" +
         extra +
         "MIME-Version: 1.0\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n\r\n"
         "Everything at half price until Sunday.\r\n";
}

class ReaderHeader : public test::reader::ReaderFixture {
 protected:
  // The request that opens Claire's stored message from the inbox, read.
  static app::reader::OpenRequest claire_request(std::uint32_t uid) {
    app::reader::OpenRequest r;
    r.item.uid = uid;
    r.item.folder = "INBOX";
    r.item.fromAddr = "claire@example.org";
    r.item.fromName = "Claire Martin";
    r.item.seen = true;
    r.account_id = test::reader::kAccount;
    return r;
  }
  void adjust_environment(app::reader::ReaderEnvironment& env) override {
    env.open_link = [this](const std::string& url) { links_.push_back(url); };
    env.offer_action = [this](const std::string& action) { offers_.push_back(action); };
    env.delete_is_permanent = [this] { return delete_is_permanent_; };
  }
  void SetUp() override {
    ReaderFixture::SetUp();
    handlers_->add_row_decorator([this](std::size_t, const app::reader::ReaderEntry&, app::ui::ReaderEntry& row, int) {
      row.can_react = can_react_;
    });
    auto& r = fixture_.globals().reader();
    r.on_message_react([this](int index, const QString& emoji) { reactions_.push_back({index, emoji}); });
    r.on_show_security_details([this](int index) { calls_.push_back("security " + std::to_string(index)); });
    r.on_prepare_reader_menu([this] { calls_.push_back("prepare"); });
    r.on_reader_menu_action([this](const QString& id) { calls_.push_back("menu " + id.toStdString()); });
    r.on_move_to_folder([this](int index) { calls_.push_back("move " + std::to_string(index)); });
    QAccessible::setActive(true);
  }
  void TearDown() override {
    EXPECT_TRUE(test::ui::non_plain_texts(*window_->contentItem()).isEmpty());
    EXPECT_EQ(canary_.connections_after(0), 0);
    ReaderFixture::TearDown();
  }

  // The sale opened as the list opens it: signed, an offer that ended.
  void open_sale(bool expired = true, bool signed_message = true, bool encrypted = false,
                 const core::records::SignatureCheck& signature = {}, const std::string& expires = {},
                 std::optional<std::int64_t> row_expires = std::nullopt) {
    const auto uid = store(header_message("List-Id: Shop news <news.shop.example>\r\n"
                                          "List-Post: <mailto:news@shop.example>\r\n"
                                          "List-Archive: <https://shop.example/archive>\r\n"
                                          "Importance: high\r\n" +
                                          std::string(expired ? "Expires: Mon, 24 Nov 2025 16:00:00 +0000\r\n" : "") +
                                          (expires.empty() ? std::string() : "Expires: " + expires + "\r\n")),
                           true, [&](core::records::MailDetail& d) {
                             if (signed_message) d.security.signature = signature;
                             if (encrypted) {
                               d.security.encryption = core::records::Encryption{};
                               d.security.encryption->scheme = core::records::Scheme::Openpgp;
                             }
                           });
    app::reader::OpenRequest r;
    r.item.uid = uid;
    r.item.folder = "INBOX";
    r.item.fromAddr = "claire@example.org";
    r.item.fromName = "Claire Martin";
    r.item.subject = "Spring sale";
    r.item.seen = true;
    if (expired) r.item.expires = 1764000000;  // 24 November 2025
    if (row_expires) r.item.expires = row_expires;
    r.account_id = test::reader::kAccount;
    r.own_addresses = {"me@example.org"};
    handlers_->open(r);
    ASSERT_TRUE(wait_for([&] { return row_count() == 1 && row(0).load_state == app::ui::MessageLoadState::Loaded; }));
    settle(100);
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
  QString label(const char* name) {
    auto* n = node(name);
    return n ? n->text(QAccessible::Name) : QStringLiteral("<none: %1>").arg(QLatin1String(name));
  }
  double height_of(const char* name) {
    auto* item = find_named(QString::fromLatin1(name));
    return item ? item->height() : -1;
  }
  void set_menu_flags(bool spam, bool not_spam, bool move, bool similar, bool mute, const QString& list, bool block) {
    auto& r = fixture_.globals().reader();
    r.set_menu_offers_spam(spam);
    r.set_menu_offers_not_spam(not_spam);
    r.set_menu_offers_move(move);
    r.set_menu_offers_similar(similar);
    r.set_menu_offers_mute(mute);
    r.set_reply_list_label(list);
    r.set_menu_offers_block(block);
  }
  void set_folders(int n) {
    std::vector<app::ui::MenuRow> rows;
    rows.push_back({QString(), QColor(), 0, QStringLiteral("inbox")});
    for (int i = 1; i < n; ++i) rows.push_back({QStringLiteral("Projects %1").arg(i), QColor(), 0, QStringLiteral("other")});
    if (n == 0) rows.clear();
    dynamic_cast<app::ui::RowModel<app::ui::MenuRow>*>(fixture_.globals().reader().get_move_folders())->set_rows(rows);
  }

  bool can_react_ = true;
  // What the list answers for the open message: a delete would be for good.
  bool delete_is_permanent_ = false;
  std::vector<std::string> links_, offers_, calls_;
  std::vector<std::pair<int, QString>> reactions_;
  test::ui::CanaryListener canary_;
};

// The header line: the name over the address, the badges, the date, the
// details toggle and the actions button with its tooltip text; the details
// panel opens and closes through the reader; the offer row's buttons.
TEST_F(ReaderHeader, HeaderLineDetailsAndExpiredOffer) {
  struct Case {
    int language;
    const char* details, *hide, *actions, *to, *offer, *archive, *remove, *shield, *list, *importance, *announced;
  } cases[] = {
      {1, "Details", "Hide details", "Actions for the message from Claire Martin", "To:", "Offer expired on ", "Archive",
       "Delete", "Signed by ? \u2014 Signature details", "List Shop news \u00b7 View the list archives",
       "Important", "Message 1 of 1, from Claire Martin, 1 December 2026"},
      {2, "Details", "Details ausblenden", "Aktionen f\u00fcr die Nachricht von Claire Martin", "An:",
       "Angebot abgelaufen am ", "Archivieren", "L\u00f6schen", "Signiert von ? \u2014 Details der Signatur",
       "Liste Shop news \u00b7 Archiv der Liste ansehen", "Wichtig",
       "Nachricht 1 von 1, von Claire Martin, 1. Dezember 2026"},
      {0, "D\u00e9tails", "Masquer les d\u00e9tails", "Actions du message de Claire Martin", "\u00c0\u00a0:",
       "Offre expir\u00e9e le ", "Archiver", "Supprimer", "Sign\u00e9 par ? \u2014 D\u00e9tails de la signature",
       "Liste Shop news \u00b7 Voir les archives de la liste", "Important",
       "Message 1 sur 1, de Claire Martin, 1 d\u00e9cembre 2026"},
  };
  open_sale();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    fixture_.globals().language().set_language(c.language);
    // Publishing again builds the texts the reader makes in that language.
    handlers_->refresh_rows();
    settle(50);
    EXPECT_EQ(label("reader_from"), QStringLiteral("Claire Martin"));
    EXPECT_EQ(label("reader_from_detail"), QStringLiteral("claire@example.org"));
    // A message alone is announced like every other: its place among the
    // messages shown, its sender and its day, without the time.
    EXPECT_EQ(row(0).accessible_label, QString::fromUtf8(c.announced));
    EXPECT_EQ(label("header_shield_badge"), QString::fromUtf8(c.shield));
    EXPECT_EQ(node("header_lock_badge"), nullptr) << "not encrypted";
    EXPECT_EQ(label("header_details_toggle"), QString::fromUtf8(c.details));
    EXPECT_EQ(label("reader_message_actions"), QString::fromUtf8(c.actions));
    EXPECT_EQ(find_named(QStringLiteral("header_details_panel")), nullptr);
    // The toggle tells assistive technology whether the details show.
    ASSERT_NE(node("header_details_toggle"), nullptr);
    EXPECT_TRUE(node("header_details_toggle")->state().checkable);
    EXPECT_FALSE(node("header_details_toggle")->state().checked);
    // The toggle is as wide as its semi-bold label and the chevron with
    // their gaps, in either state.
    const auto expect_toggle_fits = [&](const char* text) {
      QQuickItem* toggle = find_named(QStringLiteral("header_details_toggle"));
      ASSERT_NE(toggle, nullptr);
      QQuickItem* caption = nullptr;
      for (QQuickItem* child : toggle->childItems())
        if (child->property("text").toString() == QString::fromUtf8(text)) caption = child;
      ASSERT_NE(caption, nullptr) << text;
      EXPECT_EQ(caption->property("font").value<QFont>().weight(), QFont::DemiBold);
      EXPECT_DOUBLE_EQ(toggle->width(), caption->implicitWidth() + 14 + 6 + 12);
    };
    expect_toggle_fits(c.details);
    press("header_details_toggle");
    ASSERT_NE(find_named(QStringLiteral("header_details_panel")), nullptr);
    EXPECT_EQ(label("header_details_toggle"), QString::fromUtf8(c.hide));
    EXPECT_TRUE(node("header_details_toggle")->state().checked);
    expect_toggle_fits(c.hide);
    const auto rows = row(0).detail_rows.toList();
    ASSERT_EQ(rows.size(), 5) << "From, To, Cc, List, Importance";
    const QStringList kinds = {rows[0].toMap()["row_kind"].toString(), rows[1].toMap()["row_kind"].toString(),
                               rows[2].toMap()["row_kind"].toString(), rows[3].toMap()["row_kind"].toString(),
                               rows[4].toMap()["row_kind"].toString()};
    EXPECT_EQ(kinds, (QStringList{"2", "0", "1", "4", "5"}));
    // The list line names the list and its archive; the importance is worded.
    EXPECT_EQ(rows[3].toMap()["row_text"].toString(), QString::fromUtf8(c.list));
    EXPECT_EQ(rows[4].toMap()["row_text"].toString(), QString::fromUtf8(c.importance));
    press("header_details_toggle");
    EXPECT_EQ(find_named(QStringLiteral("header_details_panel")), nullptr);

    EXPECT_TRUE(row(0).expiry_text.startsWith(QString::fromUtf8(c.offer)));
    // The date of the expiry with its time.
    EXPECT_TRUE(row(0).expiry_text.contains(QRegularExpression(QStringLiteral("2025, \\d\\d:\\d\\d$"))))
        << row(0).expiry_text.toStdString();
    EXPECT_EQ(label("expired_offer_archive"), QString::fromUtf8(c.archive));
    EXPECT_EQ(label("expired_offer_trash"), QString::fromUtf8(c.remove));
  }
  press("expired_offer_archive");
  press("expired_offer_trash");
  EXPECT_EQ(offers_, (std::vector<std::string>{"archive", "trash"}));
  press("header_shield_badge");
  EXPECT_EQ(calls_, (std::vector<std::string>{"security 0"}));

  // The list row links to its archive; another scheme is refused.
  fixture_.globals().reader().invoke_open_header_link(QStringLiteral("https://shop.example/archive"));
  fixture_.globals().reader().invoke_open_header_link(QStringLiteral("mailto:news@shop.example"));
  fixture_.globals().reader().invoke_open_header_link(QStringLiteral("HTTPS://shop.example/"));
  EXPECT_EQ(links_, (std::vector<std::string>{"https://shop.example/archive"}));
  EXPECT_EQ(row(0).detail_rows.toList()[3].toMap()["row_link"].toString(), QStringLiteral("https://shop.example/archive"));
}

// The texts the reader's logic writes into an open message's row (its
// details, the expired offer, the signature line) follow a language switch
// by themselves, as the labels the views bind do.
TEST_F(ReaderHeader, ALanguageSwitchRewritesTheOpenMessagesTexts) {
  const struct {
    int language;
    const char* list;
    const char* importance;
    const char* offer;
    const char* signature;
  } cases[] = {
      {2, "Liste Shop news \u00b7 Archiv der Liste ansehen", "Wichtig", "Angebot abgelaufen am ", "Signiert von ?"},
      {0, "Liste Shop news \u00b7 Voir les archives de la liste", "Important", "Offre expir\u00e9e le ", "Sign\u00e9 par ?"},
      {1, "List Shop news \u00b7 View the list archives", "Important", "Offer expired on ", "Signed by ?"},
  };
  fixture_.globals().language().set_language(1);
  open_sale();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    fixture_.globals().language().set_language(c.language);
    ASSERT_TRUE(wait_for([&] { return row(0).expiry_text.startsWith(QString::fromUtf8(c.offer)); }, 10000))
        << row(0).expiry_text.toStdString();
    const auto rows = row(0).detail_rows.toList();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[3].toMap()["row_text"].toString(), QString::fromUtf8(c.list));
    EXPECT_EQ(rows[4].toMap()["row_text"].toString(), QString::fromUtf8(c.importance));
    EXPECT_EQ(row(0).signature_text, QString::fromUtf8(c.signature));
  }
}

// A message the server files in several folders names them after its
// other details; a message in one folder keeps the details it had.
TEST_F(ReaderHeader, TheDetailsNameTheFoldersOfAMessagesCopies) {
  fixture_.globals().language().set_language(1);
  open_sale();
  const auto kinds = [&] {
    QStringList out;
    for (const auto& v : row(0).detail_rows.toList()) out << v.toMap()["row_kind"].toString();
    return out;
  };
  EXPECT_FALSE(kinds().contains(QStringLiteral("7"))) << "one folder";
  auto& entry = handlers_->mutable_entries().entry(0);
  const auto uid = entry.uid;
  entry.locations = {{"INBOX", {}, uid}, {"Archive", {}, 12}, {"Clients/Acme", {}, 3}};
  handlers_->refresh_row(0);
  const auto rows = row(0).detail_rows.toList();
  ASSERT_EQ(kinds(), (QStringList{"2", "0", "1", "4", "5", "7"}));
  EXPECT_EQ(rows.back().toMap()["row_text"].toString(), QStringLiteral("INBOX, Archive, Clients/Acme"));
  press("header_details_toggle");
  QQuickItem* panel = find_named(QStringLiteral("header_details_panel"));
  ASSERT_NE(panel, nullptr);
  std::function<bool(QQuickItem*)> shows = [&](QQuickItem* item) {
    if (item->isVisible() && item->property("text").toString() == QStringLiteral("Folders")) return true;
    for (QQuickItem* child : item->childItems())
      if (shows(child)) return true;
    return false;
  };
  EXPECT_TRUE(shows(panel)) << "the row is labelled";
}

// Which details a loaded message lists, by what its headers hold: the
// author's address only beside a name, who sent for the author only with
// an author, the list by the first of its name, id and address that says
// something.
TEST_F(ReaderHeader, TheDetailsFollowWhatTheHeadersHold) {
  fixture_.globals().language().set_language(1);
  open_sale();
  using core::records::EmailAddress;
  const struct {
    const char* what;
    std::function<void(core::records::MailDetail&)> change;
    QStringList kinds;
    int list_row;  // -1: none
    const char* list_text;
  } cases[] = {
      {"as sent", [](core::records::MailDetail&) {}, {"2", "0", "1", "4", "5"}, 3, "List Shop news"},
      {"an author without a name",
       [](core::records::MailDetail& d) { d.from = EmailAddress{"   ", "claire@example.org"}; },
       {"0", "1", "4", "5"}, 2, "List Shop news"},
      {"sent by an agent",
       [](core::records::MailDetail& d) { d.meta.sender = EmailAddress{std::nullopt, "agent@relay.example"}; },
       {"2", "0", "1", "3", "4", "5"}, 4, "List Shop news"},
      {"an agent without an author",
       [](core::records::MailDetail& d) {
         d.from.reset();
         d.meta.sender = EmailAddress{std::nullopt, "agent@relay.example"};
       },
       {"0", "1", "4", "5"}, 2, "List Shop news"},
      {"a blank list name",
       [](core::records::MailDetail& d) { d.meta.list->name = "  "; },
       {"2", "0", "1", "4", "5"}, 3, "List news.shop.example"},
  };
  auto& entry = handlers_->mutable_entries().entry(0);
  const core::records::MailDetail original = *entry.detail;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    *entry.detail = original;
    c.change(*entry.detail);
    handlers_->refresh_row(0);
    const auto rows = row(0).detail_rows.toList();
    QStringList kinds;
    for (const auto& v : rows) kinds << v.toMap()["row_kind"].toString();
    EXPECT_EQ(kinds, c.kinds);
    if (c.list_row >= 0 && c.list_row < rows.size()) {
      EXPECT_TRUE(rows[c.list_row].toMap()["row_text"].toString().startsWith(QString::fromUtf8(c.list_text)))
          << rows[c.list_row].toMap()["row_text"].toString().toStdString();
    }
  }
  EXPECT_EQ(row(0).detail_rows.toList()[0].toMap()["row_text"].toString(), QStringLiteral("claire@example.org"));
}

// A link value is centred in its row when the label beside it wraps to a
// second line; a plain value stays at the top, level with the label.
TEST_F(ReaderHeader, ALinkValueIsCentredBesideAWrappedLabel) {
  fixture_.globals().language().set_language(2);
  open_sale();
  press("header_details_toggle");
  auto* panel = find_named(QStringLiteral("header_details_panel"));
  ASSERT_NE(panel, nullptr);
  const auto detail_row = [](const char* link) {
    QVariantMap m;
    m["row_kind"] = 6;  // "Zeit beim Absender": two lines in 104 px
    m["row_text"] = QStringLiteral("9:00 Uhr");
    m["row_link"] = QString::fromLatin1(link);
    return m;
  };
  panel->setProperty("rows", QVariantList{detail_row(""), detail_row("https://shop.example/")});
  settle(50);
  const struct {
    int row;
    bool centred;
  } cases[] = {{0, false}, {1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    auto* row = find_named(QStringLiteral("header_detail_row_%1").arg(c.row));
    auto* label = find_named(QStringLiteral("header_detail_label_%1").arg(c.row));
    auto* value = find_named(QStringLiteral("header_detail_value_%1").arg(c.row));
    ASSERT_TRUE(row && label && value);
    // A link value is a button holding its text.
    if (c.centred) {
      EXPECT_EQ(value->height(), row->height());
      value = find_named(QStringLiteral("header_detail_value_%1_text").arg(c.row));
      ASSERT_NE(value, nullptr);
    }
    ASSERT_GE(label->property("lineCount").toInt(), 2);
    const double below = value->y() + value->baselineOffset() - (label->y() + label->baselineOffset());
    const double expected = c.centred ? (row->height() - value->property("contentHeight").toDouble()) / 2 : 0;
    EXPECT_GT(row->height(), value->property("contentHeight").toDouble());
    EXPECT_NEAR(below, expected, 0.5);
  }
  // The panel reports its rows' fixed width and its paddings, never under
  // 204 with rows; without rows it is the paddings alone, 24 by 20.
  const struct {
    double row_width;
    bool rows;
    double width, height;
  } sizes[] = {{500, true, 500, -1}, {150, true, 204, -1}, {500, false, 24, 20}};
  for (const auto& z : sizes) {
    SCOPED_TRACE(z.row_width);
    panel->setProperty("row_width", z.row_width);
    if (!z.rows) panel->setProperty("rows", QVariantList{});
    settle(20);
    EXPECT_DOUBLE_EQ(panel->implicitWidth(), z.width);
    if (z.height >= 0) {
      EXPECT_DOUBLE_EQ(panel->height(), z.height);
    }
  }
}

// The details' values are as wide as the reader's content column allows
// (32 px less beside the actions button), whichever form the message takes:
// the card of an opened message in a conversation is narrower than the
// column, and its values must not lose those pixels twice.
TEST_F(ReaderHeader, DetailValuesAreSizedFromTheReadersContentColumn) {
  fixture_.globals().language().set_language(1);
  open_sale();
  const struct {
    const char* form;
    bool unframed;
    bool hide_actions;
    double room;  // taken from the column's width besides label and gap
  } cases[] = {
      {"alone", true, false, 32 + 144},
      {"alone, no actions", true, true, 144},
      {"in a conversation", false, false, 32 + 144},
      {"in a conversation, no actions", false, true, 144},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    const int form = handlers_->add_row_decorator([c](std::size_t, const app::reader::ReaderEntry&,
                                                      app::ui::ReaderEntry& row, int) {
      row.unframed = c.unframed;
      row.full_view = !c.unframed;
      row.expanded = true;
      row.hide_actions = c.hide_actions;
      row.details_shown = true;
    });
    handlers_->refresh_rows();
    settle(50);
    auto* value = find_named(QStringLiteral("header_detail_value_0"));
    ASSERT_NE(value, nullptr);
    const double column = fixture_.globals().reader().get_reader_content_width();
    ASSERT_GT(column - c.room, 60) << "a window wide enough to tell the widths apart";
    EXPECT_DOUBLE_EQ(value->width(), column - c.room);
    handlers_->remove_row_decorator(form);
  }
}

// The expired offer's archive button only where archiving means
// something: not for an account that receives by POP3, not in the archive.
// Its delete button only where deleting moves the message to the trash:
// not where the message is already there or its account has none.
TEST_F(ReaderHeader, AnExpiredOfferOffersArchivingAndDeletingOnlyWhereTheyMeanSomething) {
  using core::records::Folder;
  using core::records::FolderRole;
  const struct {
    const char* what;
    bool pop3;
    FolderRole inbox_role;
    bool delete_is_permanent;
    bool archive_offered;
    bool trash_offered;
  } cases[] = {
      {"an IMAP account's inbox", false, FolderRole::Inbox, false, true, true},
      {"a POP3 account", true, FolderRole::Inbox, true, false, false},
      {"the archive", false, FolderRole::Archive, false, false, true},
      {"the trash", false, FolderRole::Trash, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    app::state::ui_state().with_mut([&](app::state::UiState& u) {
      u.accounts = {{test::reader::kAccount, "me@example.org", c.pop3}};
      u.folders_by_account[test::reader::kAccount] = {Folder{"INBOX", "Inbox", 0, 0, c.inbox_role, true}};
    });
    delete_is_permanent_ = c.delete_is_permanent;
    open_sale();
    EXPECT_EQ(row(0).offer_archive, c.archive_offered);
    EXPECT_EQ(row(0).offer_trash, c.trash_offered);
    for (const auto& [name, offered] : {std::pair{"expired_offer_archive", c.archive_offered},
                                        std::pair{"expired_offer_trash", c.trash_offered}}) {
      SCOPED_TRACE(name);
      auto* button = find_named(QString::fromLatin1(name));
      EXPECT_EQ(button != nullptr && button->isVisible(), offered);
    }
  }
  delete_is_permanent_ = false;
  app::state::ui_state().with_mut([](app::state::UiState& u) {
    u.accounts.clear();
    u.folders_by_account.clear();
  });
}

// An offer has expired when the message's own end date has passed: not
// before it, not for an end of 0 or before 1970, and not by the list row's
// word alone.
TEST_F(ReaderHeader, AnOfferExpiresByTheMessagesOwnEndDate) {
  fixture_.globals().language().set_language(1);
  const struct {
    const char* what;
    const char* header;
    std::optional<std::int64_t> row_expires;
    bool shown;
  } cases[] = {
      {"an end that passed", "Mon, 24 Nov 2025 16:00:00 +0000", std::nullopt, true},
      {"an end to come", "Fri, 01 Jan 2100 00:00:00 +0000", std::nullopt, false},
      {"an end of 0", "Thu, 01 Jan 1970 00:00:00 +0000", std::nullopt, false},
      {"an end before 1970", "Wed, 31 Dec 1969 23:00:00 +0000", std::nullopt, false},
      {"no end, though the row has one", "", 1764000000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    open_sale(false, true, false, {}, c.header, c.row_expires);
    EXPECT_EQ(row(0).expiry_text.startsWith(QStringLiteral("Offer expired on ")), c.shown)
        << row(0).expiry_text.toStdString();
    if (!c.shown) {
      EXPECT_TRUE(row(0).expiry_text.isEmpty());
    }
    EXPECT_EQ(find_named(QStringLiteral("expired_offer_row")) != nullptr &&
                  find_named(QStringLiteral("expired_offer_row"))->isVisible(),
              c.shown);
  }
}

// The reply-to-the-list row is labelled by the list's name, else by its
// posting address, and is not offered without a posting address.
TEST(ReplyListLabel, NameElsePostingAddress) {
  using core::records::ListInfo;
  const struct {
    const char* what;
    std::optional<ListInfo> list;
    std::string expected;
  } cases[] = {
      {"no list", std::nullopt, ""},
      {"a list without posting address", ListInfo{"news.shop", "Shop news", std::nullopt, std::nullopt}, ""},
      {"a posting address of blanks", ListInfo{"news.shop", "Shop news", " \t", std::nullopt}, ""},
      {"a named list", ListInfo{"news.shop", "Shop news", "news@shop.example", std::nullopt}, "Shop news"},
      {"a name of blanks", ListInfo{"news.shop", "  ", "news@shop.example", std::nullopt}, "news@shop.example"},
      {"no name", ListInfo{"news.shop", std::nullopt, "news@shop.example", std::nullopt}, "news@shop.example"},
  };
  for (const auto& c : cases) {
    core::records::MailDetail d;
    d.meta.list = c.list;
    EXPECT_EQ(app::actions::reply_list_label(d), c.expected) << c.what;
  }
}

// The user's own message opened alone is announced by the word for the
// user, not by the name it was sent under.
TEST_F(ReaderHeader, TheUsersOwnMessageAloneIsAnnouncedAsTheirs) {
  const auto uid = store(header_message(""), true);
  app::reader::OpenRequest r = claire_request(uid);
  r.own_addresses = {"claire@example.org"};
  handlers_->open(r);
  ASSERT_TRUE(wait_for([&] { return row_count() == 1 && row(0).load_state == app::ui::MessageLoadState::Loaded; }));
  const struct {
    int language;
    const char* announced;
  } cases[] = {
      {1, "Message 1 of 1, from Me, 1 December 2026"},
      {2, "Nachricht 1 von 1, von Ich, 1. Dezember 2026"},
      {0, "Message 1 sur 1, de Moi, 1 d\u00e9cembre 2026"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    fixture_.globals().language().set_language(c.language);
    handlers_->refresh_rows();
    EXPECT_TRUE(row(0).from_me);
    EXPECT_EQ(row(0).accessible_label, QString::fromUtf8(c.announced));
  }
}

// A message sent by someone else on its author's behalf, written where the
// clock differs from ours: the details say who sent it for whom, by their
// addresses whatever names they give, and the time it was for the sender,
// the hour without a leading zero.
TEST_F(ReaderHeader, TheDetailsSayWhoSentItAndTheSendersTime) {
  const auto uid = store(header_message(""), true, [](core::records::MailDetail& d) {
    d.meta.sender = core::records::EmailAddress{std::string("Claire Martin"), "bot@relay.example"};
    d.date = 1764000000;   // 16:00 UTC
    d.meta.tzOffset = -420;  // 9:00 for the sender
  });
  app::reader::OpenRequest r = claire_request(uid);
  handlers_->open(r);
  ASSERT_TRUE(wait_for([&] { return row_count() == 1 && row(0).load_state == app::ui::MessageLoadState::Loaded; }));
  const struct {
    int language;
    const char* on_behalf, *time;
  } cases[] = {
      {1, "Sent by bot@relay.example on behalf of claire@example.org",
       "9:00 for the sender (UTC\u22127)"},
      {2, "Gesendet von bot@relay.example im Auftrag von claire@example.org",
       "9:00 Uhr beim Absender (UTC\u22127)"},
      {0, "Envoy\u00e9 par bot@relay.example de la part de claire@example.org",
       "9 h 00 chez l'exp\u00e9diteur (UTC\u22127)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    fixture_.globals().language().set_language(c.language);
    handlers_->refresh_rows();
    settle(20);
    QStringList texts;
    for (const auto& v : row(0).detail_rows.toList()) {
      const auto m = v.toMap();
      if (m["row_kind"].toInt() == 3 || m["row_kind"].toInt() == 6) texts << m["row_text"].toString();
    }
    EXPECT_EQ(texts, (QStringList{QString::fromUtf8(c.on_behalf), QString::fromUtf8(c.time)}));
  }
}

// The list line offers the list's archive, trimmed, as a web page only: an
// archive at another kind of address (mail, a file, a program's scheme)
// names the list without a link the reader would refuse to open.
TEST_F(ReaderHeader, TheListLineLinksOnlyToAWebArchive) {
  const struct {
    const char* archive;
    const char* text;
    const char* link;
  } cases[] = {
      {"  https://lists.example/dev/ ", "List dev \u00b7 View the list archives", "https://lists.example/dev/"},
      {"http://lists.example/dev", "List dev \u00b7 View the list archives", "http://lists.example/dev"},
      {"mailto:dev-archive@lists.example", "List dev", ""},
      {"file:///etc/passwd", "List dev", ""},
      {"   ", "List dev", ""},
  };
  fixture_.globals().language().set_language(1);
  QString shown;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    const auto uid = store(header_message(""), true, [&](core::records::MailDetail& d) {
      d.meta.list = core::records::ListInfo{"dev.lists.example", "dev", std::nullopt, std::string(c.archive)};
    });
    app::reader::OpenRequest r;
    r.item.uid = uid;
    r.item.folder = "INBOX";
    r.item.fromAddr = "claire@example.org";
    r.item.seen = true;
    r.account_id = test::reader::kAccount;
    handlers_->open(r);
    ASSERT_TRUE(wait_for([&] { return row_count() == 1 && row(0).load_state == app::ui::MessageLoadState::Loaded && row(0).entry_id != shown; }));
    shown = row(0).entry_id;
    QVariantMap line;
    for (const auto& v : row(0).detail_rows.toList())
      if (v.toMap()["row_kind"].toInt() == 4) line = v.toMap();
    EXPECT_EQ(line["row_text"].toString(), QString::fromUtf8(c.text));
    EXPECT_EQ(line["row_link"].toString(), QString::fromUtf8(c.link));
  }
}

// The importance of bulk mail (promotions, newsletters, notifications) is
// the sender's marketing, not the user's: only other mail says it. A
// message without To still says whom it went to: nobody listed.
TEST_F(ReaderHeader, TheDetailsLeaveOutTheImportanceOfBulkMailAndAlwaysSayTo) {
  const struct {
    const char* what;
    std::optional<std::string> category;
    bool without_to;
    QStringList kinds;
  } cases[] = {
      {"no category", std::nullopt, false, {"2", "0", "1", "5"}},
      {"primary", "primary", false, {"2", "0", "1", "5"}},
      {"promotions", "promotions", false, {"2", "0", "1"}},
      {"newsletters", "newsletters", false, {"2", "0", "1"}},
      {"notifications", "notifications", false, {"2", "0", "1"}},
      {"without To", std::nullopt, true, {"2", "0", "1", "5"}},
  };
  fixture_.globals().language().set_language(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto uid = store(header_message("Importance: high\r\n"), true, [&](core::records::MailDetail& d) {
      if (c.without_to) d.to.clear();
    });
    app::reader::OpenRequest r;
    r.item.uid = uid;
    r.item.folder = "INBOX";
    r.item.fromAddr = "claire@example.org";
    r.item.fromName = "Claire Martin";
    r.item.category = c.category;
    r.item.seen = true;
    r.account_id = test::reader::kAccount;
    handlers_->close();
    ASSERT_TRUE(wait_for([&] { return row_count() == 0; }));
    handlers_->open(r);
    ASSERT_TRUE(wait_for([&] { return row_count() == 1 && row(0).load_state == app::ui::MessageLoadState::Loaded; }));
    QStringList kinds;
    const auto rows = row(0).detail_rows.toList();
    for (const auto& v : rows) kinds << v.toMap()["row_kind"].toString();
    EXPECT_EQ(kinds.join(QLatin1Char(',')).toStdString(), c.kinds.join(QLatin1Char(',')).toStdString());
    ASSERT_GE(rows.size(), 2);
    EXPECT_EQ(rows[0].toMap()["row_text"].toString().toStdString(), "claire@example.org") << "the author's address";
    EXPECT_EQ(rows[1].toMap()["row_text"].toString().toStdString(),
              c.without_to ? "\u2014" : "Me <me@example.org>, Paul Roux <paul@example.org>");
  }
}

// The header's badges announce what the message's own check found, as its
// pills do: a signature that could not be traced to a trusted signer is
// not announced as verified.
TEST_F(ReaderHeader, BadgesAnnounceTheMessagesOwnSecuritySummaries) {
  using core::records::SignatureReason;
  const struct {
    SignatureReason reason;
    const char* signer;
    bool encrypted;
    const char* shield;  // nullptr: no signature badge
    const char* lock;    // nullptr: no encryption badge
  } cases[] = {
      {SignatureReason::Trusted, "claire@example.org", false, "Signed by claire@example.org \u2014 Signature details",
       nullptr},
      {SignatureReason::UnknownIssuer, "claire@example.org", false,
       "Signed by claire@example.org (cannot be verified) \u2014 Signature details", nullptr},
      {SignatureReason::Trusted, "claire@example.org", true, "Signed by claire@example.org \u2014 Signature details",
       "Encrypted (OpenPGP) \u2014 Signature details"},
  };
  fixture_.globals().language().set_language(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shield);
    core::records::SignatureCheck check;
    check.reason = c.reason;
    check.signerEmail = c.signer;
    open_sale(true, true, c.encrypted, check);
    EXPECT_EQ(row(0).signature_text + QStringLiteral(" \u2014 Signature details"), QString::fromUtf8(c.shield))
        << "the pill's own text";
    EXPECT_EQ(label("header_shield_badge"), QString::fromUtf8(c.shield));
    if (c.lock) EXPECT_EQ(label("header_lock_badge"), QString::fromUtf8(c.lock));
    else EXPECT_EQ(node("header_lock_badge"), nullptr);
  }
}

// The expired offer's pills: 24 px high, their label's width plus 34, the
// icon at 8 and the label at 23 in the link colour, the soft fill at rest
// and the hover fill under the pointer, in both themes.
TEST_F(ReaderHeader, TheOfferPillsLookAndHover) {
  fixture_.globals().language().set_language(1);
  open_sale();
  const struct {
    bool dark;
    const char *rest, *hover, *link;
  } themes[] = {{false, "#f1eee7", "#f7f5f0", "#1157a8"}, {true, "#1a2438", "#172133", "#8db6ea"}};
  for (const auto& t : themes) {
    SCOPED_TRACE(t.dark);
    fixture_.globals().theme().set_dark(t.dark);
    settle(50);
    QQuickItem* pill = find_named(QStringLiteral("expired_offer_archive"));
    ASSERT_NE(pill, nullptr);
    // The fill, the icon, the caption, the touch area, then the slot of the
    // ring it wears while it holds the keyboard.
    const auto children = pill->childItems();
    ASSERT_EQ(children.size(), 5);
    QQuickItem* fill = children[0];
    QQuickItem* icon = children[1];
    QQuickItem* caption = children[2];
    EXPECT_DOUBLE_EQ(pill->height(), 24);
    EXPECT_DOUBLE_EQ(pill->width(), caption->implicitWidth() + 34);
    EXPECT_DOUBLE_EQ(fill->property("radius").toDouble(), 12);
    EXPECT_EQ(QPointF(icon->x(), icon->y()), QPointF(8, 6.5));
    EXPECT_DOUBLE_EQ(icon->width(), 11);
    EXPECT_DOUBLE_EQ(caption->x(), 23);
    EXPECT_DOUBLE_EQ(caption->width(), caption->implicitWidth() + 3) << "the rest of the row after 8 px";
    EXPECT_EQ(caption->property("color").value<QColor>().name().toStdString(), t.link);
    EXPECT_EQ(icon->property("tint").value<QColor>().name().toStdString(), t.link);
    QTest::mouseMove(window_, QPoint(5, 5));
    settle(30);
    EXPECT_EQ(fill->property("color").value<QColor>().name().toStdString(), t.rest);
    QTest::mouseMove(window_, pill->mapToScene(QPointF(12, 12)).toPoint());
    settle(30);
    EXPECT_EQ(fill->property("color").value<QColor>().name().toStdString(), t.hover);
    QTest::mouseMove(window_, QPoint(5, 5));
    settle(30);
    EXPECT_EQ(fill->property("color").value<QColor>().name().toStdString(), t.rest) << "left again";
  }
  fixture_.globals().theme().set_dark(false);
}

// A message that cannot be decrypted here shows the closed padlock; the
// name falls back to "Unknown sender" in the tooltip text.
// The actions button answers the pointer only while enabled: disabled it
// is drawn at half opacity, shows neither the hover fill nor its tooltip,
// and a click raises nothing.
TEST_F(ReaderHeader, TheActionsButtonAnswersOnlyWhileEnabled) {
  auto* button = qobject_cast<QQuickItem*>(fixture_.create(QStringLiteral(
      "import QtQuick\nimport Kelvaran.Main\n"
      "TooltipIconButton { x: 100; y: 100; icon: \"more_horizontal\"; tooltip: \"Actions\";"
      " property int clicks: 0; onClicked: clicks += 1 }")));
  ASSERT_NE(button, nullptr);
  button->setParentItem(window_->contentItem());
  struct Case {
    bool enabled;
    double opacity;
    const char* fill;
    bool tooltip;
    int clicks;
  };
  for (const Case& c : {Case{false, 0.5, "#00000000", false, 0}, Case{true, 1, "#fff7f5f0", true, 1}}) {
    SCOPED_TRACE(c.enabled);
    button->setProperty("clicks", 0);
    button->setEnabled(c.enabled);
    const QPoint centre = button->mapToScene(QPointF(16, 16)).toPoint();
    QTest::mouseMove(window_, QPoint(5, 5));
    QTest::mouseMove(window_, centre);
    settle(50);
    EXPECT_DOUBLE_EQ(button->opacity(), c.opacity);
    QQuickItem* fill = button->childItems().at(0);
    EXPECT_EQ(fill->property("color").value<QColor>().name(QColor::HexArgb), QString::fromLatin1(c.fill));
    EXPECT_EQ(button->findChild<QQuickItem*>(QStringLiteral("actions_tooltip")) != nullptr, c.tooltip);
    QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, centre);
    settle(20);
    EXPECT_EQ(button->property("clicks").toInt(), c.clicks);
    QTest::mouseMove(window_, QPoint(5, 5));
    settle(20);
  }
}

TEST_F(ReaderHeader, PadlockAndUnknownSender) {
  fixture_.globals().language().set_language(1);
  open_sale(false, false, true);
  EXPECT_EQ(node("header_shield_badge"), nullptr) << "no signature";
  EXPECT_EQ(label("header_lock_badge"), QStringLiteral("Encrypted (OpenPGP) \u2014 Signature details"));
  EXPECT_EQ(find_named(QStringLiteral("header_lock_badge"))->property("icon").toString(), QStringLiteral("lock"));
  EXPECT_EQ(find_named(QStringLiteral("expired_offer_row")), nullptr) << "not an expired offer";
  handlers_->add_row_decorator([](std::size_t, const app::reader::ReaderEntry&, app::ui::ReaderEntry& row, int) {
    row.from_name.clear();
    row.decrypted = true;
  });
  handlers_->refresh_rows();
  settle(50);
  // Opened, the padlock badge draws the open padlock, still blue.
  auto* lock = find_named(QStringLiteral("header_lock_badge"));
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(lock->property("icon").toString(), QStringLiteral("lock_open"));
  EXPECT_EQ(lock->property("kind").toInt(), 3);
  EXPECT_EQ(label("reader_message_actions"), QStringLiteral("Actions for the message from Unknown sender"));
  EXPECT_EQ(label("reader_from"), QStringLiteral("Unknown sender"));
}

// The name line shows the entry's name as it is, even for the user's own
// message; only an empty one becomes "Unknown sender". The detail line is
// hidden (its place kept, the name not moving) exactly when it equals the
// raw name, so an empty name hides an empty detail.
TEST_F(ReaderHeader, TheNameLineAndWhenTheDetailLineHides) {
  fixture_.globals().language().set_language(1);
  open_sale();
  struct Case {
    const char* name;
    const char* detail;
    bool mine;
    const char* shown;
    bool detail_shown;
  } cases[] = {
      {"Claire Martin", "claire@example.org", false, "Claire Martin", true},
      {"claire@example.org", "claire@example.org", false, "claire@example.org", false},
      {"Claire Martin", "Claire Martin ", false, "Claire Martin", true},
      {"", "claire@example.org", false, "Unknown sender", true},
      {"", "", false, "Unknown sender", false},
      {"Me Myself", "me@example.org", true, "Me Myself", true},
  };
  auto* name = find_named(QStringLiteral("reader_from"));
  ASSERT_NE(name, nullptr);
  const double name_y = name->mapToScene({0, 0}).y();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + std::string(" / ") + c.detail);
    handlers_->add_row_decorator([c](std::size_t, const app::reader::ReaderEntry&, app::ui::ReaderEntry& row, int) {
      row.from_name = QString::fromUtf8(c.name);
      row.from_detail = QString::fromUtf8(c.detail);
      row.from_me = c.mine;
    });
    handlers_->refresh_rows();
    settle(50);
    name = find_named(QStringLiteral("reader_from"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->property("text").toString(), QString::fromUtf8(c.shown));
    EXPECT_DOUBLE_EQ(name->mapToScene({0, 0}).y(), name_y) << "the name keeps its place";
    auto* detail = find_named(QStringLiteral("reader_from_detail"));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->opacity() > 0, c.detail_shown);
  }
}

// The action menu: "React" turns into the six reactions (the menu grows
// from 187 to 205 px), a reaction closes the menu and goes out with its
// variation selector; without reactions the menu is 153 px high.
TEST_F(ReaderHeader, ActionMenuAndItsReactions) {
  fixture_.globals().language().set_language(2);
  open_sale();
  press("reader_message_actions");
  EXPECT_DOUBLE_EQ(height_of("reader_message_menu_panel"), 187);
  EXPECT_EQ(label("menu_react"), QStringLiteral("Reagieren"));
  EXPECT_EQ(label("menu_reply"), QStringLiteral("Auf diese Nachricht antworten"));
  EXPECT_EQ(label("menu_read_state"), QStringLiteral("Als ungelesen markieren"));
  press("menu_react");
  EXPECT_EQ(node("menu_react"), nullptr);
  EXPECT_DOUBLE_EQ(height_of("reader_message_menu_panel"), 205);
  EXPECT_DOUBLE_EQ(find_named(QStringLiteral("reaction_picker"))->width(), 236);
  EXPECT_EQ(label("reaction_picker"), QStringLiteral("Reagieren"));
  EXPECT_EQ(label("reaction_2"), QStringLiteral("Mit \U0001F602 reagieren"));
  fixture_.globals().language().set_language(1);
  EXPECT_EQ(label("reaction_1"), QStringLiteral("React with \u2764\uFE0F"));
  // A click on the heart.
  auto* heart = find_named(QStringLiteral("reaction_1"));
  QTest::mouseClick(window_, Qt::LeftButton, {}, heart->mapToScene({18, 18}).toPoint());
  settle(50);
  ASSERT_EQ(reactions_.size(), 1u);
  EXPECT_EQ(reactions_[0].first, 0);
  EXPECT_EQ(reactions_[0].second, QString::fromUtf8("\xE2\x9D\xA4\xEF\xB8\x8F")) << "U+2764 U+FE0F";
  EXPECT_EQ(find_named(QStringLiteral("reader_message_menu")), nullptr) << "a reaction closes the menu";

  // Opened again: the React entry first, not the reactions.
  press("reader_message_actions");
  EXPECT_NE(node("menu_react"), nullptr);
  // Escape closes it; so does a click outside.
  QTest::keyClick(window_, Qt::Key_Escape);
  settle(50);
  EXPECT_EQ(find_named(QStringLiteral("reader_message_menu")), nullptr);
  can_react_ = false;
  handlers_->refresh_rows();
  settle(50);
  press("reader_message_actions");
  EXPECT_DOUBLE_EQ(height_of("reader_message_menu_panel"), 153);
  EXPECT_EQ(node("menu_react"), nullptr);
  // The open menu follows its message's record when the card is published
  // again: reacting becomes possible.
  can_react_ = true;
  handlers_->republish(0);
  settle(50);
  ASSERT_NE(find_named(QStringLiteral("reader_message_menu")), nullptr);
  EXPECT_DOUBLE_EQ(height_of("reader_message_menu_panel"), 187);
  EXPECT_EQ(label("menu_react"), QStringLiteral("React"));
  QTest::mouseClick(window_, Qt::LeftButton, {}, QPoint(5, window_->height() - 5));
  settle(50);
  EXPECT_EQ(find_named(QStringLiteral("reader_message_menu")), nullptr);
}

// The More menu's rows by the reader's flags: heights 34 a row and 9 a
// divider plus 8, "Print" always; a row closes the menu, then acts.
TEST_F(ReaderHeader, MoreMenuRowsByTheirFlags) {
  fixture_.globals().language().set_language(1);
  open_sale();
  struct Case {
    bool spam, not_spam, move, similar, mute;
    const char* list;
    bool block;
    double height;
    std::vector<const char*> present;
  } cases[] = {
      {false, false, false, false, false, "", false, 34 + 8, {"more_print"}},
      {false, false, false, false, true, "", false, 34 + 9 + 34 + 8, {"more_mute", "more_print"}},
      {false, false, false, true, false, "", false, 34 + 9 + 34 + 8, {"more_similar", "more_print"}},
      {true, false, true, true, true, " ", true, 34 * 7 + 9 * 2 + 8,
       {"more_spam", "more_move", "more_similar", "more_mute", "more_reply_list", "more_block", "more_print"}},
      {false, true, false, false, false, "dev", false, 34 * 3 + 9 + 8, {"more_not_spam", "more_reply_list", "more_print"}},
  };
  const char* all[] = {"more_spam", "more_not_spam", "more_move", "more_similar", "more_mute", "more_reply_list",
                       "more_block", "more_print"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    set_menu_flags(c.spam, c.not_spam, c.move, c.similar, c.mute, QString::fromUtf8(c.list), c.block);
    press("reader_more");
    ASSERT_NE(find_named(QStringLiteral("reader_menu_panel")), nullptr);
    EXPECT_DOUBLE_EQ(height_of("reader_menu_panel"), c.height);
    EXPECT_DOUBLE_EQ(find_named(QStringLiteral("reader_menu_panel"))->width(), 288);
    for (const char* name : all) {
      const bool wanted = std::find_if(c.present.begin(), c.present.end(),
                                       [&](const char* p) { return std::string(p) == name; }) != c.present.end();
      EXPECT_EQ(node(name) != nullptr, wanted) << name;
    }
    QTest::keyClick(window_, Qt::Key_Escape);
    settle(50);
    EXPECT_EQ(find_named(QStringLiteral("reader_menu_panel")), nullptr);
  }
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "prepare"), 5) << "filled before every opening";

  // Labels, and what a row sends.
  set_menu_flags(true, false, true, true, true, QStringLiteral("dev"), true);
  fixture_.globals().reader().set_conversation_muted(false);
  press("reader_more");
  EXPECT_EQ(label("more_spam"), QStringLiteral("Report as spam"));
  EXPECT_EQ(label("more_mute"), QStringLiteral("Mute"));
  fixture_.globals().reader().set_conversation_muted(true);
  EXPECT_EQ(label("more_mute"), QStringLiteral("Unmute notifications")) << "follows while open";
  EXPECT_EQ(label("more_reply_list"), QStringLiteral("Reply to the list dev"));
  fixture_.globals().language().set_language(2);
  EXPECT_EQ(label("more_reply_list"), QStringLiteral("An die Liste dev antworten"));
  EXPECT_EQ(label("more_print"), QStringLiteral("Drucken"));
  fixture_.globals().language().set_language(0);
  EXPECT_EQ(label("more_reply_list"), QStringLiteral("R\u00e9pondre \u00e0 la liste dev"));
  EXPECT_EQ(label("more_block"), QStringLiteral("Bloquer l'exp\u00e9diteur"));
  // Every row keeps the normal colours, "Block sender" too: blocking asks
  // for confirmation before it acts.
  for (const char* name : {"more_spam", "more_move", "more_similar", "more_mute", "more_reply_list", "more_block",
                           "more_print"})
    EXPECT_FALSE(find_named(QString::fromLatin1(name))->property("danger").toBool()) << name;
  calls_.clear();
  press("more_block");
  EXPECT_EQ(find_named(QStringLiteral("reader_menu_panel")), nullptr) << "closed before it acts";
  for (const char* name : {"more_spam", "more_mute", "more_print"}) {
    press("reader_more");
    press(name);
  }
  auto* more = find_named(QStringLiteral("reader_more"));
  QTest::mouseClick(window_, Qt::LeftButton, {}, more->mapToScene({18, 18}).toPoint());
  settle(50);
  auto* print = find_named(QStringLiteral("more_print"));
  ASSERT_NE(print, nullptr);
  QTest::mouseClick(window_, Qt::LeftButton, {}, print->mapToScene({40, 17}).toPoint());
  settle(50);
  EXPECT_EQ(calls_, (std::vector<std::string>{"menu block", "prepare", "menu spam", "prepare", "menu mute",
                                              "prepare", "menu print", "prepare", "menu print"}));
  // Right-aligned with its button, under it.
  press("reader_more");
  const QPointF b = more->mapToScene({0, 0});
  const QPointF p = find_named(QStringLiteral("reader_menu_panel"))->mapToScene({0, 0});
  EXPECT_DOUBLE_EQ(p.x() + 288, b.x() + 36);
  EXPECT_DOUBLE_EQ(p.y(), b.y() + 36);
}

// The folder page: min(34 n + 8, 320) high, scrolling beyond nine
// folders; the back row keeps the menu open, a folder closes it and sends
// its row.
TEST_F(ReaderHeader, MoveToFolderPage) {
  fixture_.globals().language().set_language(2);
  open_sale();
  set_menu_flags(false, false, true, false, false, QString(), false);
  for (auto [n, list] : {std::pair{0, 8.0}, std::pair{3, 110.0}, std::pair{9, 314.0}, std::pair{12, 320.0}}) {
    SCOPED_TRACE(n);
    set_folders(n);
    press("reader_more");
    press("more_move");
    ASSERT_NE(find_named(QStringLiteral("move_to_folder_page")), nullptr);
    EXPECT_EQ(label("move_back"), QStringLiteral("Verschieben nach\u2026"));
    EXPECT_DOUBLE_EQ(height_of("move_folder_list"), list);
    EXPECT_DOUBLE_EQ(height_of("reader_menu_panel"), 34 + 9 + list + 8);
    if (n > 0) {
      EXPECT_EQ(label("move_folder_0"), QStringLiteral("Posteingang")) << "a role shows its translated name";
    }
    if (n > 1) {
      EXPECT_EQ(label("move_folder_1"), QStringLiteral("Projects 1"));
    }
    press("move_back");
    EXPECT_NE(node("more_move"), nullptr) << "back on the action list, still open";
    QTest::keyClick(window_, Qt::Key_Escape);
    settle(50);
  }
  calls_.clear();
  press("reader_more");
  press("more_move");
  press("move_folder_2");
  EXPECT_EQ(find_named(QStringLiteral("reader_menu_panel")), nullptr);
  EXPECT_EQ(calls_, (std::vector<std::string>{"prepare", "move 2"}));
  // Every opening starts on the action list.
  press("reader_more");
  EXPECT_NE(node("more_move"), nullptr);
  QTest::keyClick(window_, Qt::Key_Escape);
  settle(50);

  // Twelve folders: the bar beside the list is dragged to its end, and the
  // last folder, then in view, is chosen by the mouse.
  set_folders(12);
  press("reader_more");
  press("more_move");
  auto* bar = find_named(QStringLiteral("move_folder_scroll_bar"));
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->isVisible());
  auto* list = find_named(QStringLiteral("move_folder_list"));
  const QPoint grip = bar->mapToScene({bar->width() / 2, bar->height() / 2}).toPoint();
  QTest::mousePress(window_, Qt::LeftButton, {}, grip);
  for (int dy = 10; dy <= 200; dy += 10) QTest::mouseMove(window_, grip + QPoint(0, dy));
  QTest::mouseRelease(window_, Qt::LeftButton, {}, grip + QPoint(0, 200));
  settle(50);
  EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), 34 * 12 - 320.0);
  auto* last = find_named(QStringLiteral("move_folder_11"));
  ASSERT_NE(last, nullptr);
  calls_.clear();
  QTest::mouseClick(window_, Qt::LeftButton, {}, last->mapToScene({40, 17}).toPoint());
  settle(50);
  EXPECT_EQ(calls_, (std::vector<std::string>{"move 11"}));
  // Nine fit: no bar.
  set_folders(9);
  press("reader_more");
  press("more_move");
  bar = find_named(QStringLiteral("move_folder_scroll_bar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->isVisible());
}

// However the More menu closes, the reader says it is closed and the
// keyboard is not left nowhere: Escape or a click outside give it back to
// the control it came from (the More button, pressed by the keyboard), and
// the pane asks the window to take it back only when there is none; a row
// that acts always asks the window once, the popup that held the keyboard
// being gone with the message it acted on.
TEST_F(ReaderHeader, EveryWayOutOfTheMoreMenuHandsTheKeyboardBack) {
  fixture_.globals().language().set_language(1);
  open_sale();
  set_menu_flags(true, false, true, false, false, QString(), false);
  set_folders(3);
  auto& r = fixture_.globals().reader();
  QQuickItem* pane = find_named(QStringLiteral("reader_view"));
  ASSERT_NE(pane, nullptr);
  QQuickItem* more = find_named(QStringLiteral("reader_more"));
  ASSERT_NE(more, nullptr);
  QSignalSpy handed_back(pane, SIGNAL(reader_menu_closed()));
  auto escape = [&] { QTest::keyClick(window_, Qt::Key_Escape); };
  auto click_outside = [&] { QTest::mouseClick(window_, Qt::LeftButton, {}, QPoint(10, window_->height() - 10)); };
  const struct Case {
    const char* name;
    bool from_more;  // the More button had the keyboard as the menu opened
    std::function<void()> close;
    int handed_back;
    bool back_on_more;
  } cases[] = {
      {"Escape", true, escape, 0, true},
      {"a click outside", true, click_outside, 0, true},
      {"Escape, the keyboard nowhere before", false, escape, 1, false},
      {"a click outside, the keyboard nowhere before", false, click_outside, 1, false},
      {"a row that acts", true, [&] { press("more_spam"); }, 1, false},
      {"a folder of the move page", true, [&] {
         press("more_move");
         press("move_folder_1");
       }, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    handed_back.clear();
    if (c.from_more) {
      more->forceActiveFocus();
    } else {
      for (int n = 0; n < 20 && window_->activeFocusItem() && window_->activeFocusItem() != window_->contentItem(); ++n)
        window_->activeFocusItem()->setFocus(false);
    }
    press("reader_more");
    ASSERT_NE(find_named(QStringLiteral("reader_menu_panel")), nullptr);
    EXPECT_TRUE(r.get_reader_menu_open());
    c.close();
    settle(50);
    EXPECT_EQ(find_named(QStringLiteral("reader_menu_panel")), nullptr);
    EXPECT_FALSE(r.get_reader_menu_open());
    EXPECT_EQ(handed_back.count(), c.handed_back);
    if (c.back_on_more) {
      EXPECT_EQ(window_->activeFocusItem(), more);
    }
  }
  // The back row of the move page keeps the menu open and the keyboard in it.
  handed_back.clear();
  more->forceActiveFocus();
  press("reader_more");
  press("more_move");
  press("move_back");
  EXPECT_TRUE(r.get_reader_menu_open());
  EXPECT_EQ(handed_back.count(), 0);
  QTest::keyClick(window_, Qt::Key_Escape);
  settle(50);
  EXPECT_FALSE(r.get_reader_menu_open());
  EXPECT_EQ(window_->activeFocusItem(), more);
}

// The More menu lies over the whole window: beside a reader pane that
// leaves room for the list, a press on that room closes the menu (and hands
// the keyboard back once) without reaching what lies under it; a press on
// the panel itself keeps it open.
TEST_F(ReaderHeader, APressOutsideTheReaderPaneClosesTheMoreMenu) {
  fixture_.globals().language().set_language(1);
  open_sale();
  set_menu_flags(true, false, true, false, false, QString(), false);
  QQuickItem* pane = find_named(QStringLiteral("reader_view"));
  ASSERT_NE(pane, nullptr);
  QQmlProperty(pane, QStringLiteral("anchors.fill")).write(QVariant::fromValue<QQuickItem*>(nullptr));
  pane->setX(240);
  pane->setWidth(window_->width() - 240);
  settle(100);
  QSignalSpy handed_back(pane, SIGNAL(reader_menu_closed()));
  // Nothing had the keyboard as the menu opened: the pane hands it on.
  for (int n = 0; n < 20 && window_->activeFocusItem() && window_->activeFocusItem() != window_->contentItem(); ++n)
    window_->activeFocusItem()->setFocus(false);
  press("reader_more");
  QQuickItem* panel = find_named(QStringLiteral("reader_menu_panel"));
  ASSERT_NE(panel, nullptr);
  const QRectF shape = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
  EXPECT_GE(shape.left(), 240) << "still under its button in the pane";
  QTest::mouseClick(window_, Qt::LeftButton, {}, shape.topLeft().toPoint() + QPoint(20, 2));
  settle(50);
  EXPECT_NE(find_named(QStringLiteral("reader_menu_panel")), nullptr) << "a press on the panel keeps it";
  QTest::mouseClick(window_, Qt::LeftButton, {}, QPoint(100, window_->height() / 2));
  settle(50);
  EXPECT_EQ(find_named(QStringLiteral("reader_menu_panel")), nullptr);
  EXPECT_FALSE(fixture_.globals().reader().get_reader_menu_open());
  EXPECT_EQ(handed_back.count(), 1);
}

// The top bar's reply actions: three buttons, or "Resume" alone.
TEST_F(ReaderHeader, ToolbarFaces) {
  fixture_.globals().language().set_language(1);
  open_sale();
  auto* bar = find_named(QStringLiteral("reader_toolbar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_DOUBLE_EQ(bar->width(), 112);
  // The top bar's full height; its 36-px buttons stand centred in it.
  EXPECT_DOUBLE_EQ(bar->height(), 52);
  EXPECT_DOUBLE_EQ(find_named(QStringLiteral("reader_reply"))->mapToItem(bar, QPointF(0, 0)).y(), 8);
  EXPECT_EQ(label("reader_forward"), QStringLiteral("Forward (f)"));
  // The word follows the language, the shortcut letter stays.
  const struct {
    int lang;
    const char *reply, *reply_all, *forward;
  } texts_by_language[] = {
      {1, "Reply (r)", "Reply all (a)", "Forward (f)"},
      {2, "Antworten (r)", "Allen antworten (a)", "Weiterleiten (f)"},
      {0, "Répondre (r)", "Répondre à tous (a)", "Transférer (f)"},
      {3, "Répondre (r)", "Répondre à tous (a)", "Transférer (f)"},
  };
  for (const auto& t : texts_by_language) {
    fixture_.globals().language().set_language(t.lang);
    settle(20);
    EXPECT_EQ(label("reader_reply"), QString::fromUtf8(t.reply)) << t.lang;
    EXPECT_EQ(label("reader_reply_all"), QString::fromUtf8(t.reply_all)) << t.lang;
    EXPECT_EQ(label("reader_forward"), QString::fromUtf8(t.forward)) << t.lang;
  }
  fixture_.globals().language().set_language(1);
  settle(20);
  fixture_.globals().composer().set_has_draft_to_resume(true);
  settle(50);
  EXPECT_EQ(node("reader_reply"), nullptr);
  EXPECT_EQ(label("reader_resume"), QStringLiteral("Resume"));
  // Its caption is announced as the text it shows.
  auto* resume = node("reader_resume");
  QStringList texts;
  for (int i = 0; i < resume->childCount(); ++i)
    if (resume->child(i)->role() == QAccessible::StaticText) texts << resume->child(i)->text(QAccessible::Name);
  EXPECT_EQ(texts, QStringList{QStringLiteral("Resume")});
  EXPECT_DOUBLE_EQ(find_named(QStringLiteral("reader_resume"))->height(), 32);
  EXPECT_NEAR(bar->width(), find_named(QStringLiteral("reader_resume"))->implicitWidth(), 1.0);
  // The top bar's full height, the button centred in it.
  EXPECT_DOUBLE_EQ(bar->height(), 52);
  EXPECT_DOUBLE_EQ(find_named(QStringLiteral("reader_resume"))->mapToScene({0, 16}).y(),
                   find_named(QStringLiteral("reader_top_bar"))->mapToScene({0, 0}).y() +
                       find_named(QStringLiteral("reader_top_bar"))->height() / 2);
  fixture_.globals().composer().set_has_draft_to_resume(false);
  settle(50);
  EXPECT_NE(node("reader_reply_all"), nullptr);
  // A reply to the open message in progress gives the same single face;
  // either state alone is enough, and the three come back once neither holds.
  const struct {
    bool reply_in_progress, draft_message, resume;
  } faces[] = {{true, false, true}, {true, true, true}, {false, true, true}, {false, false, false}};
  for (const auto& f : faces) {
    SCOPED_TRACE(testing::Message() << f.reply_in_progress << f.draft_message);
    fixture_.globals().composer().set_has_reply_draft(f.reply_in_progress);
    fixture_.globals().composer().set_has_draft_to_resume(f.draft_message);
    settle(50);
    EXPECT_EQ(node("reader_resume") != nullptr, f.resume);
    EXPECT_EQ(node("reader_reply") != nullptr, !f.resume);
    EXPECT_EQ(node("reader_forward") != nullptr, !f.resume);
  }
}

// What assistive technology finds with the details and the menu open.
TEST_F(ReaderHeader, AccessibilityTreeMatchesTheExpectedDump) {
  fixture_.globals().language().set_language(1);
  open_sale();
  press("header_details_toggle");
  press("reader_message_actions");
  const QString dump = test::ui::accessibility_dump(*window_);
  if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty()) {
    QFile out(dir + QStringLiteral("/header_a11y_en.txt"));
    if (out.open(QIODevice::WriteOnly)) out.write(dump.toUtf8());
  }
  QFile expected(QString::fromLocal8Bit(std::getenv("KELV_TEST_DATA")) + QStringLiteral("/app/actions/header_a11y_en.txt"));
  ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
  EXPECT_EQ(dump.toStdString(), QString::fromUtf8(expected.readAll()).toStdString());
}

class ReaderHeaderShots : public ReaderHeader, public ::testing::WithParamInterface<test::reader::ShotCase> {};

// The details open, the expired offer's row, the action menu with its
// reactions.
TEST_P(ReaderHeaderShots, HeaderAndActionMenu) {
  fixture_.globals().theme().set_dark(GetParam().dark);
  fixture_.globals().language().set_language(GetParam().language);
  open_sale();
  press("header_details_toggle");
  press("reader_message_actions");
  press("menu_react");
  settle(300);
  expect_reference_picture(QStringLiteral("header_menu"), GetParam().name);
}

// The More menu with every row.
TEST_P(ReaderHeaderShots, MoreMenu) {
  fixture_.globals().theme().set_dark(GetParam().dark);
  fixture_.globals().language().set_language(GetParam().language);
  open_sale();
  set_menu_flags(true, false, true, true, true, QStringLiteral("Shop news"), true);
  press("reader_more");
  settle(300);
  expect_reference_picture(QStringLiteral("more_menu"), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, ReaderHeaderShots, test::reader::shot_cases(), test::reader::shot_name);

}  // namespace
