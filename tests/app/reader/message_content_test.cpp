// The lines under an expanded message's action row: the decryption line of
// a message that decrypts by itself (while it runs, one 20-high line with
// the spinner arc and its sentence, in every language and theme; one
// decrypted on request shows its progress on its button instead), and the
// notices of what became of the sender's key, why unsubscribing failed and
// why an operation on the message failed.
#include <QAccessible>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "reader_fixture.h"

namespace {

// A map of QML values from (name, value) pairs.
QVariantMap variant_map(std::initializer_list<std::pair<const char*, QVariant>> fields) {
  QVariantMap m;
  for (const auto& [k, v] : fields) m.insert(QString::fromLatin1(k), v);
  return m;
}

using namespace kelv;

using test::reader::find_in;

class MessageContentTest : public test::reader::ReaderFixture {
 protected:
  void SetUp() override {
    ReaderFixture::SetUp();
    if (HasFatalFailure()) return;
    QObject* object = fixture_.create(QStringLiteral(
        "import Kelvaran.Globals\nimport QtQuick\nimport Kelvaran.Main\n"
        "Window { id: w; property var entry; width: 600; height: 400; visible: true\n"
        "color: Palette.colors.window_background\n"
        "Loader { active: w.entry !== undefined; width: 600\n"
        "sourceComponent: MessagePartsColumn { objectName: \"probe\"; width: 600; message: w.entry } } }"));
    window_ = qobject_cast<QQuickWindow*>(object);
    ASSERT_NE(window_, nullptr);
  }
  void show(bool offered, bool decrypting, bool line) {
    show_with([&](app::ui::ReaderEntry& e) {
      e.decrypt_offered = offered;
      e.decrypting = decrypting;
      e.show_decrypting_line = line;
    });
  }
  void show_with(const std::function<void(app::ui::ReaderEntry&)>& setup) {
    app::ui::ReaderEntry e;
    e.index = 3;
    // A message already fetched, unless a case says otherwise.
    e.load_state = app::ui::MessageLoadState::Loaded;
    e.signature_kind = -1;
    e.encryption_level = -1;
    setup(e);
    window_->setProperty("entry", QVariant::fromValue(e));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    ASSERT_TRUE(test::ui::wait_for_layout(window_));
    content_ = find_in(window_->contentItem(), QStringLiteral("probe"));
    ASSERT_NE(content_, nullptr);
  }
  QQuickItem* part(const char* name) {
    if (content_ == nullptr) return nullptr;
    QQuickItem* item = find_in(content_, QString::fromLatin1(name));
    return item != nullptr && item->isVisible() ? item : nullptr;
  }

  QQuickWindow* window_ = nullptr;
  QQuickItem* content_ = nullptr;
};

// The parts' actions hand the reader the message's index; a column whose
// record is gone (its parts being torn down) hands -1, which no handler
// acts on, rather than 0, another message of the conversation.
TEST_F(MessageContentTest, ActionsWithoutTheirMessageActOnNone) {
  show(false, false, false);
  const auto index_of_column = [&] {
    QVariant index;
    EXPECT_TRUE(QMetaObject::invokeMethod(content_, "entry_index", Q_RETURN_ARG(QVariant, index)));
    return index.toInt();
  };
  EXPECT_EQ(index_of_column(), 3);
  test::ui::ToleratedWarnings tolerated;  // the parts' bindings to the gone record
  content_->setProperty("message", QVariant());
  EXPECT_EQ(index_of_column(), -1);
}

TEST_F(MessageContentTest, TheDecryptingLineShowsTheSpinnerAndItsSentence) {
  struct Case {
    int language;
    const char* sentence;
  };
  const std::vector<Case> cases = {
      {0, "Déchiffrement…"}, {1, "Decrypting…"}, {2, "Wird entschlüsselt…"}};
  for (const bool dark : {false, true}) {
    fixture_.globals().theme().set_dark(dark);
    for (const auto& c : cases) {
      SCOPED_TRACE("language " + std::to_string(c.language) + (dark ? " dark" : " light"));
      fixture_.globals().language().set_language(c.language);
      ASSERT_NO_FATAL_FAILURE(show(false, true, true));
      QQuickItem* line = part("reader_decrypting");
      ASSERT_NE(line, nullptr);
      EXPECT_DOUBLE_EQ(line->height(), 20);
      QQuickItem* icon = part("reader_decrypting_icon");
      ASSERT_NE(icon, nullptr);
      EXPECT_EQ(icon->property("source").toString(), QStringLiteral("spinner"));
      EXPECT_DOUBLE_EQ(icon->width(), 12);
      EXPECT_DOUBLE_EQ(icon->y(), 4);
      QQuickItem* text = part("reader_decrypting_text");
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(text->property("text").toString(), QString::fromUtf8(c.sentence));
      EXPECT_EQ(text->property("font").value<QFont>().pixelSize(), 12);
      EXPECT_DOUBLE_EQ(text->x(), 12 + 6);
      EXPECT_EQ(text->property("color").value<QColor>(), icon->property("tint").value<QColor>());
      EXPECT_EQ(text->property("color").value<QColor>(),
                QColor(dark ? QStringLiteral("#b7becd") : QStringLiteral("#46536a")));

      // The line follows its own flag alone: offered and running on
      // request without it shows none, and the flag shows it whether or
      // not a decryption runs.
      for (const bool running : {false, true}) {
        ASSERT_NO_FATAL_FAILURE(show(true, running, false));
        EXPECT_EQ(part("reader_decrypting"), nullptr) << (running ? "running on request" : "offered");
      }
      ASSERT_NO_FATAL_FAILURE(show(false, false, true));
      EXPECT_NE(part("reader_decrypting"), nullptr);
    }
  }
}

// Each notice is one plain text across the column, present exactly while
// its field asks for it (only the empty text hides a text notice), with
// its size, its colour in each theme and its way with a long text: the key
// result and the alert wrap and grow, the unsubscribe reason stays on one
// line and ends with an ellipsis.
TEST_F(MessageContentTest, TheNoticesShowTheirTextsUnderTheActionRow) {
  QAccessible::setActive(true);
  const QString long_text = QStringLiteral(
      "The server refused the change because the message was moved or deleted on another device meanwhile, "
      "so nothing was changed here either and the message keeps its former state.");
  struct Case {
    const char* name;
    std::function<void(app::ui::ReaderEntry&)> setup;
    const char* part;  // nullptr: none of the notices
    QString text;
    double font_px;
    const char* light;
    const char* dark;
    bool wraps;
  };
  const std::vector<Case> cases = {
      {"key result", [](auto& e) { e.key_state = app::ui::SenderKeyState::Done; e.key_result_text = QStringLiteral("Key added."); },
       "reader_key_result", QStringLiteral("Key added."), 12.5, "#46536a", "#b7becd", true},
      {"key result without text", [](auto& e) { e.key_state = app::ui::SenderKeyState::Done; }, "reader_key_result", QString(), 12.5, "#46536a",
       "#b7becd", true},
      {"key still offered", [](auto& e) { e.key_state = app::ui::SenderKeyState::Adding; e.key_result_text = QStringLiteral("Key added."); },
       nullptr, QString(), 0, "", "", false},
      {"unsubscribe reason", [](auto& e) { e.unsubscribe_text = QStringLiteral("HTTP 500"); },
       "reader_unsubscribe_notice", QStringLiteral("HTTP 500"), 13, "#9f1239", "#fecdd3", false},
      {"unsubscribe reason of one space", [](auto& e) { e.unsubscribe_text = QStringLiteral(" "); },
       "reader_unsubscribe_notice", QStringLiteral(" "), 13, "#9f1239", "#fecdd3", false},
      {"long unsubscribe reason", [&](auto& e) { e.unsubscribe_text = long_text; }, "reader_unsubscribe_notice",
       long_text, 13, "#9f1239", "#fecdd3", false},
      {"alert", [](auto& e) { e.alert_text = QStringLiteral("Decryption failed."); }, "reader_alert",
       QStringLiteral("Decryption failed."), 13, "#9f1239", "#fecdd3", true},
      {"long alert", [&](auto& e) { e.alert_text = long_text; }, "reader_alert", long_text, 13, "#9f1239", "#fecdd3",
       true},
      {"nothing", [](auto&) {}, nullptr, QString(), 0, "", "", false},
  };
  const char* notices[] = {"reader_key_result", "reader_unsubscribe_notice", "reader_alert"};
  for (const bool dark : {false, true}) {
    fixture_.globals().theme().set_dark(dark);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (dark ? " dark" : " light"));
      ASSERT_NO_FATAL_FAILURE(show_with(c.setup));
      for (const char* n : notices) EXPECT_EQ(part(n) != nullptr, c.part != nullptr && std::string(n) == c.part) << n;
      if (c.part == nullptr) continue;
      QQuickItem* notice = part(c.part);
      ASSERT_NE(notice, nullptr);
      EXPECT_EQ(notice->property("text").toString(), c.text);
      EXPECT_EQ(notice->property("color").value<QColor>(), QColor(QString::fromLatin1(dark ? c.dark : c.light)));
      const QFont font = notice->property("font").value<QFont>();
      const double px = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() / 0.75;
      EXPECT_NEAR(px, c.font_px, 0.01);
      EXPECT_EQ(notice->x(), 0);
      EXPECT_EQ(notice->width(), 600);
      auto* node = QAccessible::queryAccessibleInterface(notice);
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(node->text(QAccessible::Name), c.text);
      const QFontMetricsF metrics(font);
      const int lines = notice->property("lineCount").toInt();
      if (c.text == long_text) {
        // Longer than the column: all of it over several lines, or one
        // line cut with an ellipsis.
        ASSERT_GT(metrics.horizontalAdvance(long_text), 600);
        if (c.wraps) {
          EXPECT_GE(lines, 2);
          EXPECT_FALSE(notice->property("truncated").toBool());
          EXPECT_GE(notice->height(), 2 * metrics.height() - 1);
        } else {
          EXPECT_EQ(lines, 1);
          EXPECT_TRUE(notice->property("truncated").toBool());
          EXPECT_LT(notice->height(), 2 * metrics.height() - 1);
        }
      } else {
        EXPECT_LE(lines, 1);
      }
    }
  }
}

// All four at once, from the top: the key result, the unsubscribe reason,
// the decryption line and the alert, each below the one before.
TEST_F(MessageContentTest, AllFourLinesStackInTheirOrder) {
  ASSERT_NO_FATAL_FAILURE(show_with([](app::ui::ReaderEntry& e) {
    e.key_state = app::ui::SenderKeyState::Done;
    e.key_result_text = QStringLiteral("Key not added: unreadable key.");
    e.unsubscribe_text = QStringLiteral("HTTP 500");
    e.show_decrypting_line = true;
    e.alert_text = QStringLiteral("Decryption failed.");
  }));
  double bottom = -1;
  for (const char* name : {"reader_key_result", "reader_unsubscribe_notice", "reader_decrypting", "reader_alert"}) {
    SCOPED_TRACE(name);
    QQuickItem* item = part(name);
    ASSERT_NE(item, nullptr);
    const double top = item->mapToItem(content_, QPointF(0, 0)).y();
    EXPECT_GE(top, bottom);
    bottom = top + item->height();
  }
}

// From the receipt request down, every part at once, in its order and 10 px
// apart: the receipt request and the receipt banner, what became of a sent
// message, the remote-content banner, the invitation, the body with its
// reactions 12 px under it, then the transfer packages, the attachments and
// the online attachments. The 12 px under the body stay without reactions.
TEST_F(MessageContentTest, TheBannersTheBodyAndTheFilesStackInTheirOrder) {
  const auto map = variant_map;
  for (const bool with_reactions : {true, false}) {
    SCOPED_TRACE(with_reactions ? "with reactions" : "without reactions");
    ASSERT_NO_FATAL_FAILURE(show_with([&](app::ui::ReaderEntry& e) {
      e.receipt_request_text = QStringLiteral("Claire asks for a read receipt.");
      e.receipt_status = app::ui::ReceiptState::Sending;
      e.delivery_kind = 1;
      e.delivery_label = QStringLiteral("Delivered");
      e.remote_content = map({{"status", 1}, {"failure_reason", QString()}, {"tracker_count", 0}, {"gmail_via_google", false},
                              {"proxy_quota_reached", false}, {"tracker_services", QString()},
                              {"sender_domain", QString()}, {"details_open", false}});
      e.has_invitation = true;
      e.invitation_title = QStringLiteral("Offsite");
      e.invitation_kind_label = QStringLiteral("Invitation");
      if (with_reactions)
        e.reactions = QVariantList{map({{"label", QStringLiteral("\U0001F44D")}, {"detail", QStringLiteral("Bob")},
                                        {"mine", false}})};
      e.transfer_packages = QVariantList{map({{"file_name", QStringLiteral("plans.kvt")}, {"size_value", QStringLiteral("2")},
                                              {"size_unit", 2}, {"legacy", 0}, {"verifying", false}, {"error", QString()},
                                              {"verdict", QString()}, {"verdict_note", QString()}, {"level", 0},
                                              {"files", QVariantList{}}})};
      e.attachments = QVariantList{map({{"name", QStringLiteral("plan.pdf")}, {"kind", 1}, {"size_text", QStringLiteral("12")},
                                        {"size_unit", 1}, {"previewable", false}, {"busy", false}})};
      e.online_attachments = QVariantList{map({{"name", QStringLiteral("photos.zip")}, {"service", QStringLiteral("Drive")},
                                               {"detail", QStringLiteral("40 MB")},
                                               {"url", QStringLiteral("https://drive.example.org/photos")}})};
    }));
    struct Step {
      const char* part;
      double gap;  // from the bottom of the part before
    } const steps[] = {
        {"receipt_request_card", 0},   {"read_receipt_banner", 10}, {"send_status_panel", 10},
        {"reader_remote_banner", 10},  {"invitation_card", 10},     {"reader_body", 10},
        {"reactions_row", 12},         {"transfer_package_list", 10}, {"attachment_list", 10},
        {"online_attachment_list", 10},
    };
    double bottom = -1;
    for (const auto& step : steps) {
      SCOPED_TRACE(step.part);
      QQuickItem* item = find_in(content_, QString::fromLatin1(step.part));
      ASSERT_NE(item, nullptr);
      const double top = item->mapToItem(content_, QPointF(0, 0)).y();
      if (bottom >= 0) {
        EXPECT_EQ(top - bottom, step.gap);
      }
      EXPECT_EQ(item->height() > 0, std::string(step.part) != "reactions_row" || with_reactions) << item->height();
      bottom = top + item->height();
    }
  }
}

// A message shown alone, without a frame: its content (header, notices,
// body with its reactions' room) and, 12 px under that content, its
// packages and files, still 10 px apart among themselves, all over the
// whole width; without files the panel is empty and the message still
// ends 12 px under its content.
TEST_F(MessageContentTest, AMessageAloneKeepsItsFilesTwelvePixelsUnderItsContent) {
  QObject* object = fixture_.create(QStringLiteral(
      "import Kelvaran.Globals\nimport QtQuick\nimport Kelvaran.Main\n"
      "Window { id: w; property var entry; width: 600; height: 900; visible: true\n"
      "color: Palette.colors.window_background\n"
      "Loader { active: w.entry !== undefined; width: 600\n"
      "sourceComponent: UnframedMessage { width: 600; entry: w.entry } } }"));
  auto* window = qobject_cast<QQuickWindow*>(object);
  ASSERT_NE(window, nullptr);
  const auto map = variant_map;
  for (const bool with_files : {true, false}) {
    SCOPED_TRACE(with_files ? "with files" : "without files");
    app::ui::ReaderEntry e;
    e.index = 3;
    e.load_state = app::ui::MessageLoadState::Loaded;
    e.signature_kind = -1;
    e.encryption_level = -1;
    e.from_name = QStringLiteral("Claire Martin");
    e.warning_title = QStringLiteral("This message may be a trap.");
    if (with_files) {
      e.transfer_packages = QVariantList{map({{"file_name", QStringLiteral("plans.kvt")}, {"size_value", QStringLiteral("2")},
                                              {"size_unit", 2}, {"legacy", 0}, {"verifying", false}, {"error", QString()},
                                              {"verdict", QString()}, {"verdict_note", QString()}, {"level", 0},
                                              {"files", QVariantList{}}})};
      e.attachments = QVariantList{map({{"name", QStringLiteral("plan.pdf")}, {"kind", 1}, {"size_text", QStringLiteral("12")},
                                        {"size_unit", 1}, {"previewable", false}, {"busy", false}})};
    }
    window->setProperty("entry", QVariant::fromValue(e));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    ASSERT_TRUE(test::ui::wait_for_layout(window));
    QQuickItem* card = find_in(window->contentItem(), QStringLiteral("reader_card"));
    QQuickItem* message = find_in(window->contentItem(), QStringLiteral("reader_card_message"));
    QQuickItem* content = find_in(window->contentItem(), QStringLiteral("reader_card_content"));
    QQuickItem* parts = find_in(window->contentItem(), QStringLiteral("reader_card_parts"));
    ASSERT_TRUE(card && message && content && parts);
    auto top = [&](QQuickItem* item) { return item->mapToItem(card, QPointF(0, 0)).y(); };
    auto bottom = [&](QQuickItem* item) { return top(item) + item->height(); };
    EXPECT_DOUBLE_EQ(bottom(message), bottom(content)) << "the body closes the message's content";
    EXPECT_EQ(find_in(content, QStringLiteral("attachment_list")), nullptr) << "the files are not the content's";
    EXPECT_DOUBLE_EQ(top(parts) - bottom(message), 12);
    EXPECT_DOUBLE_EQ(parts->x(), 0);
    EXPECT_DOUBLE_EQ(parts->width(), 600);
    EXPECT_DOUBLE_EQ(card->height(), bottom(parts));
    if (with_files) {
      QQuickItem* packages = find_in(parts, QStringLiteral("transfer_package_list"));
      QQuickItem* files = find_in(parts, QStringLiteral("attachment_list"));
      ASSERT_TRUE(packages && files);
      EXPECT_DOUBLE_EQ(top(files) - bottom(packages), 10);
    } else {
      EXPECT_DOUBLE_EQ(parts->height(), 0);
    }
  }
}

// What came of a sent message shows under it unless the footer of its
// bubble already says it: the opened message always has the panel, and so
// has any other message whose footer shows nothing of what is known.
TEST_F(MessageContentTest, TheSentStatusPanelStandsWhereTheFooterDoesNotSayIt) {
  struct Case {
    const char* name;
    bool opened;
    bool mine;
    bool footer;  // the bubble footer has something to show
    bool panel;
  } const cases[] = {
      {"the opened message of the user", true, true, true, true},
      {"another message of the user, in its footer", false, true, true, false},
      {"another message of the user, a read receipt still awaited", false, true, false, true},
      {"a message sent from an address not known as the user's", false, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(show_with([&](app::ui::ReaderEntry& e) {
      e.primary = c.opened;
      e.full_view = c.opened;
      e.accented = c.mine;
      e.delivery_kind = c.footer ? 3 : 0;
      e.delivery_label = QStringLiteral("Delivered");
      e.read_kind = c.footer ? -1 : 1;
      e.read_label = QStringLiteral("Receipt asked");
      e.status.count = c.footer ? 1 : 0;
      e.status.state = c.footer ? 3 : 0;
    }));
    QQuickItem* panel = find_in(content_, QStringLiteral("send_status_panel"));
    EXPECT_EQ(panel != nullptr, c.panel);
  }
}

// The panel spans the width the reader gives its messages, 32 px less in a
// card, the whole of it for the message shown alone; 400 px before the
// reader has given a width. Its sentences are measured from the same width.
// It never runs past the column it sits in: a conversation's bubble is
// narrower than a card.
TEST_F(MessageContentTest, TheSentStatusPanelTakesTheReaderWidth) {
  struct Case {
    double reader_width;
    bool unframed;
    double column;  // the width of the message's own column
    double panel;
    double delivery_text;
    double read_text;
  } const cases[] = {
      {0, false, 600, 400, 136, 232},   {0, true, 600, 400, 136, 232},   {800, false, 768, 768, 504, 600},
      {800, true, 800, 800, 536, 632},  {300, false, 268, 268, 120, 120}, {332, true, 332, 332, 120, 164},
      {800, false, 500, 500, 236, 332},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.reader_width << " " << c.unframed << " " << c.column);
    ASSERT_NO_FATAL_FAILURE(show_with([&](app::ui::ReaderEntry& e) {
      e.primary = true;
      e.full_view = true;
      e.unframed = c.unframed;
      e.accented = true;
      e.delivery_kind = 3;
      e.delivery_label = QStringLiteral("Delivered");
      e.delivery_lines = QStringLiteral("Delivered to claire@example.org");
      e.read_kind = 2;
      e.read_label = QStringLiteral("Waiting");
      e.read_lines = QStringLiteral("No read receipt yet");
    }));
    // Written after the fixture's own reader pane has given its width.
    fixture_.globals().reader().set_reader_width(c.reader_width);
    content_->parentItem()->setWidth(c.column);
    ASSERT_TRUE(test::ui::wait_for_layout(window_));
    QQuickItem* panel = part("send_status_panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_DOUBLE_EQ(panel->width(), c.panel);
    for (const auto& [cell, width] : {std::pair{"delivery_status_cell", c.delivery_text},
                                      std::pair{"read_status_cell", c.read_text}}) {
      QQuickItem* item = find_in(panel, QString::fromLatin1(cell));
      ASSERT_NE(item, nullptr) << cell;
      EXPECT_DOUBLE_EQ(item->width(), width) << cell;
    }
  }
  fixture_.globals().reader().set_reader_width(0);
  content_->parentItem()->setWidth(600);
}

// The security row: the signature and encryption pills, then adding the
// key, unsubscribing and decrypting, each present only while its field asks
// for it, packed from the left 6 px apart along the top of the row; a pill
// is its text plus 39 px wide and takes level 3 for any level past 2.
TEST_F(MessageContentTest, TheSecurityRowPacksItsPresentSlotsSixApart) {
  QAccessible::setActive(true);
  struct Case {
    const char* name;
    std::function<void(app::ui::ReaderEntry&)> setup;
    std::vector<const char*> slots;  // left to right; empty: no row at all
    int signature_level;             // expected pill kind, -1 when absent
    int encryption_level;
  };
  const std::vector<Case> cases = {
      {"nothing", [](auto&) {}, {}, -1, -1},
      {"key being added alone", [](auto& e) { e.key_state = app::ui::SenderKeyState::Adding; }, {"reader_add_key"}, -1, -1},
      {"key result only", [](auto& e) { e.key_state = app::ui::SenderKeyState::Done; }, {}, -1, -1},
      {"encryption alone",
       [](auto& e) {
         e.encryption_level = 2;
         e.encryption_text = QStringLiteral("Encrypted");
       },
       {"reader_encryption"}, -1, 2},
      {"unsubscribe alone", [](auto& e) { e.unsubscribe_state = 1; }, {"reader_unsubscribe"}, -1, -1},
      {"every slot",
       [](auto& e) {
         e.signature_kind = 7;
         e.signature_text = QStringLiteral("Signed");
         e.encryption_level = 0;
         e.encryption_text = QString();
         e.key_state = app::ui::SenderKeyState::Offered;
         e.unsubscribe_state = 3;
         e.decrypt_offered = true;
       },
       {"reader_signature", "reader_encryption", "reader_add_key", "reader_unsubscribe", "reader_decrypt"}, 3, 0},
  };
  fixture_.globals().language().set_language(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(show_with(c.setup));
    QQuickItem* row = part("reader_security_pills");
    ASSERT_EQ(row != nullptr, !c.slots.empty());
    if (row == nullptr) continue;
    double right = -6;
    for (const char* name : c.slots) {
      SCOPED_TRACE(name);
      QQuickItem* slot = part(name);
      ASSERT_NE(slot, nullptr);
      EXPECT_DOUBLE_EQ(slot->mapToItem(row, QPointF(0, 0)).x(), right + 6);
      EXPECT_DOUBLE_EQ(slot->mapToItem(row, QPointF(0, 0)).y(), 0);
      right = slot->mapToItem(row, QPointF(0, 0)).x() + slot->width();
    }
    for (const auto& [name, level] : {std::pair{"reader_signature", c.signature_level},
                                      std::pair{"reader_encryption", c.encryption_level}}) {
      QQuickItem* pill = part(name);
      ASSERT_EQ(pill != nullptr, level >= 0) << name;
      if (pill == nullptr) continue;
      EXPECT_EQ(pill->property("badge_level").toInt(), level) << name;
      EXPECT_DOUBLE_EQ(pill->height(), 26) << name;
      QQuickItem* caption = nullptr;
      for (QQuickItem* child : pill->childItems())
        if (child->property("text").isValid()) caption = child;
      ASSERT_NE(caption, nullptr);
      EXPECT_DOUBLE_EQ(pill->width(), caption->implicitWidth() + 39) << name;
      auto* node = QAccessible::queryAccessibleInterface(pill);
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(node->text(QAccessible::Name),
                pill->property("badge_title").toString() + QStringLiteral(" \u2014 Signature details"));
    }
  }
  // The signature pill keeps its level's own icon; the encryption pill shows
  // a padlock, open once the message is shown in the clear.
  for (const bool clear : {false, true}) {
    SCOPED_TRACE(clear);
    ASSERT_NO_FATAL_FAILURE(show_with([clear](app::ui::ReaderEntry& e) {
      e.signature_kind = 0;
      e.encryption_level = 1;
      e.decrypted = clear;
    }));
    ASSERT_NE(part("reader_signature"), nullptr);
    ASSERT_NE(part("reader_encryption"), nullptr);
    EXPECT_EQ(part("reader_signature")->property("icon").toString(), QStringLiteral("shield_check"));
    EXPECT_EQ(part("reader_encryption")->property("icon").toString(),
              clear ? QStringLiteral("lock_open") : QStringLiteral("lock"));
  }
}

// While a message is fetched, or once it could not be, the row that says
// so comes first, above what the message shows already (a receipt request,
// its delivery status), and the body under them takes no room.
TEST_F(MessageContentTest, TheLoadStateRowComesFirstAndTheBodyWaits) {
  struct Case {
    int load_state;
    const char* row;
    const char* other_row;
  } const cases[] = {
      {0, "reader_loading_row", "reader_unavailable_row"},
      {1, "reader_loading_row", "reader_unavailable_row"},
      {2, "reader_unavailable_row", "reader_loading_row"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.load_state);
    ASSERT_NO_FATAL_FAILURE(show_with([&](app::ui::ReaderEntry& e) {
      e.load_state = static_cast<app::ui::MessageLoadState>(c.load_state);
      e.receipt_request_text = QStringLiteral("Claire asks for a read receipt.");
      e.delivery_kind = 1;
      e.delivery_label = QStringLiteral("Delivered");
    }));
    QQuickItem* row = part(c.row);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(part(c.other_row), nullptr);
    EXPECT_DOUBLE_EQ(row->mapToItem(content_, QPointF(0, 0)).y(), 0);
    QQuickItem* card = part("receipt_request_card");
    ASSERT_NE(card, nullptr);
    EXPECT_DOUBLE_EQ(card->mapToItem(content_, QPointF(0, 0)).y(), row->height() + 10);
    ASSERT_NE(part("send_status_panel"), nullptr);
    QQuickItem* body = part("reader_body_area");
    ASSERT_NE(body, nullptr);
    EXPECT_DOUBLE_EQ(body->height(), 12) << "an empty body stack and the 12 px above the reactions";
  }
  // Once it is there the rows go and the page keeps its place.
  ASSERT_NO_FATAL_FAILURE(show_with([](app::ui::ReaderEntry& e) {
    e.receipt_request_text = QStringLiteral("Claire asks for a read receipt.");
  }));
  EXPECT_EQ(part("reader_unavailable_row"), nullptr);
  EXPECT_DOUBLE_EQ(part("receipt_request_card")->mapToItem(content_, QPointF(0, 0)).y(), 0);
  EXPECT_GT(part("reader_body_area")->height(), 12);
}

// A long warning wraps inside its card: the sentence ends 8 px before the
// "Why?" link, which ends 12 px inside the card's right edge, and the card
// grows with the lines.
TEST_F(MessageContentTest, ALongWarningWrapsInsideItsCard) {
  ASSERT_NO_FATAL_FAILURE(show_with([](app::ui::ReaderEntry& e) { e.warning_title = QStringLiteral("x"); }));
  const double one_line = part("reader_warning")->height();
  ASSERT_NO_FATAL_FAILURE(show_with([](app::ui::ReaderEntry& e) {
    e.warning_title = QStringLiteral("This sender could not be verified and the address it shows differs from the one "
                                     "it was sent from, as a message that pretends to come from your bank would.");
  }));
  QQuickItem* card = part("reader_warning");
  QQuickItem* title = part("reader_warning_title");
  QQuickItem* why = part("reader_warning_why");
  ASSERT_TRUE(card && title && why);
  const double title_right = title->mapToItem(card, QPointF(title->width(), 0)).x();
  const double why_left = why->mapToItem(card, QPointF()).x();
  EXPECT_LE(title_right + 8, why_left + 0.5);
  EXPECT_DOUBLE_EQ(why_left + why->width(), card->width() - 12);
  EXPECT_LE(title->property("contentWidth").toDouble(), title->width() + 0.5);
  EXPECT_GT(card->height(), one_line + 10) << "the sentence takes more than one line";
}

// The warning's title and its link are in the regular weight (only the
// heading and the reason titles it unfolds are bold); the title wraps from the
// text width the message card gives, less the icon, the link and their
// gaps, and each reason from that width less the card's insets, none of
// them under 60 px, while the link keeps its own width.
TEST_F(MessageContentTest, AWarningWrapsFromItsTextWidth) {
  ASSERT_NO_FATAL_FAILURE(show_with([](app::ui::ReaderEntry& e) {
    e.warning_title = QStringLiteral("This sender could not be verified");
    e.warning_reasons = QVariantList{QVariantMap{{"title", QStringLiteral("Unverified sender")},
                                                 {"detail", QStringLiteral("The signature does not match.")}},
                                     QVariantMap{{"title", QStringLiteral("Lookalike address")}, {"detail", QString()}}};
  }));
  QQuickItem* card = part("reader_warning");
  ASSERT_NE(card, nullptr);
  card->setProperty("expanded", true);
  ASSERT_TRUE(test::ui::wait_for_layout(window_));
  QQuickItem* why = part("reader_warning_why");
  ASSERT_NE(why, nullptr);
  const double link = why->width();
  for (const char* name : {"reader_warning_title", "reader_warning_why_text"})
    EXPECT_EQ(part(name)->property("font").value<QFont>().weight(), QFont::Normal) << name;
  struct Case {
    double text_width;
    double title;
    double reason;
  };
  for (const Case& c : {Case{600, 600 - 24 - 15 - 8 - link - 8, 576}, Case{400, 400 - 24 - 15 - 8 - link - 8, 376},
                        Case{90, 60, 66}, Case{20, 60, 60}}) {
    SCOPED_TRACE(c.text_width);
    card->setProperty("text_width", c.text_width);
    ASSERT_TRUE(test::ui::wait_for_layout(window_));
    EXPECT_DOUBLE_EQ(part("reader_warning_title")->width(), c.title);
    EXPECT_DOUBLE_EQ(why->width(), link);
    std::vector<QQuickItem*> reasons;
    const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
      const QString name = item->objectName();
      if (item->isVisible() && (name == QStringLiteral("reader_warning_reason_title") ||
                                name == QStringLiteral("reader_warning_reason_detail")))
        reasons.push_back(item);
      for (auto* child : item->childItems()) collect(child);
    };
    collect(card);
    ASSERT_EQ(reasons.size(), 3u) << "two titles and the one detail that is not empty";
    for (QQuickItem* text : reasons) EXPECT_DOUBLE_EQ(text->width(), c.reason);
  }
}

// More reactions than the width holds stay on one 26 px line, each chip as
// wide as its label and 20 px, 4 px apart; those past the edge are cut
// there rather than drawn over the card's border and beyond.
TEST_F(MessageContentTest, ReactionsBeyondTheWidthKeepTheirSizeAndAreCutAtTheEdge) {
  ASSERT_NO_FATAL_FAILURE(show_with([](app::ui::ReaderEntry& e) {
    QVariantList reactions;
    for (int i = 0; i < 40; ++i)
      reactions.push_back(QVariantMap{{"label", QStringLiteral("\U0001F44D %1").arg(i + 1)},
                                      {"detail", QStringLiteral("Bob")},
                                      {"mine", i == 0}});
    e.reactions = reactions;
  }));
  QQuickItem* row = part("reactions_row");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->height(), 26);
  EXPECT_TRUE(row->clip());
  std::vector<QQuickItem*> chips;
  std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
    for (QQuickItem* child : item->childItems()) {
      if (child->objectName() == QStringLiteral("reaction_chip")) chips.push_back(child);
      collect(child);
    }
  };
  collect(row);
  ASSERT_EQ(chips.size(), 40u);
  double x = 0;
  for (QQuickItem* chip : chips) {
    EXPECT_DOUBLE_EQ(chip->mapToItem(row, QPointF()).x(), x);
    EXPECT_DOUBLE_EQ(chip->height(), 26);
    EXPECT_GE(chip->width(), 20 + 10);
    x += chip->width() + 4;
  }
  EXPECT_GT(x, row->width()) << "the chips reach past the row";
  // The user's own reaction in the accent fill, the others on the card's white.
  EXPECT_TRUE(chips[0]->property("mine").toBool());
  EXPECT_FALSE(chips[1]->property("mine").toBool());
  EXPECT_EQ(chips[0]->property("color").value<QColor>().name(), QStringLiteral("#eef4fc"));
  EXPECT_EQ(chips[1]->property("color").value<QColor>().name(), QStringLiteral("#ffffff"));
}

// A body shown as text reads "(empty message)" when it has none, except
// under a message that is still encrypted: there the body stays empty
// until it is decrypted. While the message is being fetched, or when its
// fetch failed, no text shows at all (its load rows say so).
TEST_F(MessageContentTest, AnEmptyTextSaysSoUnlessTheMessageIsStillEncrypted) {
  struct Case {
    int encryption_level;
    bool decrypted;
    const char* text;
    const char* shown;  // nullptr: no text element
    int load_state = 3;
  } const cases[] = {
      {-1, false, "", "(empty message)"},
      {1, true, "", "(empty message)"},
      {3, true, "", "(empty message)"},
      {3, false, "", nullptr},
      {3, false, "Sealed, but readable.", "Sealed, but readable."},
      {-1, false, "Hello.", "Hello."},
      {-1, false, "Hello.", nullptr, 1},
      {-1, false, "", nullptr, 2},
  };
  fixture_.globals().language().set_language(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.encryption_level << " " << c.decrypted << " " << c.text << " " << c.load_state);
    ASSERT_NO_FATAL_FAILURE(show_with([&](app::ui::ReaderEntry& e) {
      e.text_shown = true;
      e.load_state = static_cast<app::ui::MessageLoadState>(c.load_state);
      e.encryption_level = c.encryption_level;
      e.encryption_text = QStringLiteral("Encrypted");
      e.decrypted = c.decrypted;
      e.text_whole = QString::fromUtf8(c.text);
    }));
    QQuickItem* text = part("reader_plain_text");
    if (c.shown == nullptr) {
      EXPECT_EQ(text, nullptr);
      EXPECT_DOUBLE_EQ(part("reader_body")->height(), 0);
      continue;
    }
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("text").toString(), QString::fromUtf8(c.shown));
    // Assistive technology finds a read-only text field holding that text.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(text);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::EditableText);
    EXPECT_TRUE(node->state().readOnly);
    EXPECT_FALSE(node->state().disabled);
    EXPECT_EQ(node->text(QAccessible::Value), QString::fromUtf8(c.shown));
  }
}

// A part that goes leaves no room behind: once the warning and the
// security row are gone the receipt request is back at the top.
TEST_F(MessageContentTest, APartThatGoesGivesBackItsRoom) {
  auto receipt_only = [](app::ui::ReaderEntry& e) { e.receipt_request_text = QStringLiteral("Claire asks for a read receipt."); };
  ASSERT_NO_FATAL_FAILURE(show_with(receipt_only));
  QQuickItem* card = part("receipt_request_card");
  ASSERT_NE(card, nullptr);
  const double alone = card->mapToItem(content_, QPointF(0, 0)).y();
  EXPECT_DOUBLE_EQ(alone, 0);
  ASSERT_NO_FATAL_FAILURE(show_with([&](app::ui::ReaderEntry& e) {
    receipt_only(e);
    e.warning_title = QStringLiteral("This message may be a trap.");
    e.signature_kind = 0;
    e.signature_text = QStringLiteral("Signed");
  }));
  card = part("receipt_request_card");
  ASSERT_NE(card, nullptr);
  EXPECT_GT(card->mapToItem(content_, QPointF(0, 0)).y(), alone + 2 * 10);
  ASSERT_NO_FATAL_FAILURE(show_with(receipt_only));
  EXPECT_EQ(part("reader_warning"), nullptr);
  EXPECT_EQ(part("reader_security_pills"), nullptr);
  card = part("receipt_request_card");
  ASSERT_NE(card, nullptr);
  EXPECT_DOUBLE_EQ(card->mapToItem(content_, QPointF(0, 0)).y(), alone);
  EXPECT_DOUBLE_EQ(content_->implicitHeight(), card->height() + 10 + part("reader_body_area")->height());
}

// The files of message 7: each button reaches the reader with the message
// and its row; a file being saved shows the arc on Save and leaves all its
// buttons deaf; a file without preview has two buttons and its name takes
// the room the third one left (32 + 10).
TEST_F(MessageContentTest, TheFileButtonsReachTheReaderWithTheirRowUnlessTheFileIsBeingSaved) {
  auto file = [](const char* name, bool previewable, bool busy) {
    return QVariantMap{{QStringLiteral("name"), QString::fromLatin1(name)}, {QStringLiteral("kind"), 1},
                       {QStringLiteral("size_text"), QStringLiteral("12")}, {QStringLiteral("size_unit"), 1},
                       {QStringLiteral("previewable"), previewable}, {QStringLiteral("busy"), busy}};
  };
  ASSERT_NO_FATAL_FAILURE(show_with([&](app::ui::ReaderEntry& e) {
    e.index = 7;
    e.attachments = QVariantList{file("plan.pdf", true, false), file("devis.pdf", true, true),
                                 file("notes.txt", false, false)};
  }));
  std::vector<std::string> calls;
  auto& reader = fixture_.globals().reader();
  reader.on_open_attachment([&](int m, int r) { calls.push_back("open " + std::to_string(m) + " " + std::to_string(r)); });
  reader.on_save_attachment([&](int m, int r) { calls.push_back("save " + std::to_string(m) + " " + std::to_string(r)); });
  reader.on_preview_attachment(
      [&](int m, int r) { calls.push_back("preview " + std::to_string(m) + " " + std::to_string(r)); });

  QQuickItem* list = part("attachment_list");
  ASSERT_NE(list, nullptr);
  auto all = [&](const char* name) {
    QList<QQuickItem*> out;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (item->objectName() == QLatin1String(name) && item->isVisible()) out.push_back(item);
      for (QQuickItem* c : item->childItems()) walk(c);
    };
    walk(list);
    return out;
  };
  const auto previews = all("attachment_preview");
  const auto opens = all("attachment_open");
  const auto saves = all("attachment_save");
  ASSERT_EQ(previews.size(), 2);
  ASSERT_EQ(opens.size(), 3);
  ASSERT_EQ(saves.size(), 3);
  auto click = [&](QQuickItem* button) {
    QTest::mouseClick(window_, Qt::LeftButton, {}, button->mapToScene(QPointF(16, 16)).toPoint());
  };

  // The file being saved: the arc, and nothing reaches the reader.
  EXPECT_EQ(saves[1]->property("icon").toString(), QStringLiteral("spinner"));
  EXPECT_EQ(saves[0]->property("icon").toString(), QStringLiteral("download"));
  for (QQuickItem* button : {previews[1], opens[1], saves[1]}) {
    EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    click(button);
  }
  EXPECT_TRUE(calls.empty());

  click(opens[2]);
  click(previews[0]);
  click(saves[0]);
  EXPECT_EQ(calls, (std::vector<std::string>{"open 7 2", "preview 7 0", "save 7 0"}));

  // The name of the file without preview is 42 wider than its neighbour's.
  const auto names = all("attachment_name");
  ASSERT_EQ(names.size(), 3);
  EXPECT_DOUBLE_EQ(names[2]->width() - names[0]->width(), 42.0);
}

// The security row of message 12: both chips open its security details and
// each offered button asks for its action with the message's number; a
// button whose action runs or ended calls nothing.
TEST_F(MessageContentTest, TheSecurityRowsClicksReachTheReaderWithTheMessage) {
  std::vector<std::string> calls;
  auto& reader = fixture_.globals().reader();
  auto record = [&](const char* what) { return [&calls, what](int m) { calls.push_back(what + std::to_string(m)); }; };
  reader.on_show_security_details(record("details "));
  reader.on_security_key_pressed(record("key "));
  reader.on_unsubscribe(record("unsubscribe "));
  reader.on_decrypt_message(record("decrypt "));
  auto row_with = [&](int key_state, int unsubscribe_state, bool decrypting) {
    show_with([&](app::ui::ReaderEntry& e) {
      e.index = 12;
      e.signature_kind = 1;
      e.signature_text = QStringLiteral("Signed");
      e.encryption_level = 2;
      e.encryption_text = QStringLiteral("Encrypted");
      e.key_state = static_cast<app::ui::SenderKeyState>(key_state);
      e.unsubscribe_state = unsubscribe_state;
      e.decrypt_offered = true;
      e.decrypting = decrypting;
    });
  };
  auto click = [&](const char* name) {
    QQuickItem* item = part(name);
    ASSERT_NE(item, nullptr) << name;
    QTest::mouseClick(window_, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
  };
  const char* const everything[] = {"reader_signature", "reader_encryption", "reader_add_key", "reader_unsubscribe",
                                    "reader_decrypt"};
  ASSERT_NO_FATAL_FAILURE(row_with(1, 1, false));
  for (const char* name : everything) click(name);
  EXPECT_EQ(calls, (std::vector<std::string>{"details 12", "details 12", "key 12", "unsubscribe 12", "decrypt 12"}));
  calls.clear();
  for (const auto& [key, unsubscribe, decrypting] : {std::tuple{2, 2, true}, std::tuple{2, 3, true}}) {
    ASSERT_NO_FATAL_FAILURE(row_with(key, unsubscribe, decrypting));
    for (const char* name : {"reader_add_key", "reader_unsubscribe", "reader_decrypt"}) click(name);
  }
  EXPECT_TRUE(calls.empty());
}

// The read-receipt request of message 5: "Send receipt" answers true and
// "Ignore" false, each with the message's number.
TEST_F(MessageContentTest, TheReceiptRequestsButtonsAnswerForTheirMessage) {
  std::vector<std::string> calls;
  fixture_.globals().reader().on_receipt_request_answered(
      [&](int m, bool send) { calls.push_back(std::to_string(m) + (send ? " send" : " ignore")); });
  ASSERT_NO_FATAL_FAILURE(show_with([](app::ui::ReaderEntry& e) {
    e.index = 5;
    e.receipt_request_text = QStringLiteral("Claire asks for a read receipt.");
  }));
  for (const char* name : {"receipt_send_button", "receipt_ignore_button"}) {
    QQuickItem* item = part(name);
    ASSERT_NE(item, nullptr) << name;
    QTest::mouseClick(window_, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"5 send", "5 ignore"}));
}

// The remote-content banner of a message reports its actions, and the
// message's content passes each on to the reader with the message's own
// entry index: the banner itself knows no index.
TEST_F(MessageContentTest, TheRemoteBannersActionsReachTheReaderWithTheEntrysIndex) {
  std::vector<std::string> calls;
  auto& r = fixture_.globals().reader();
  r.on_show_remote_images([&](int i) { calls.push_back("show " + std::to_string(i)); });
  r.on_load_remote_directly([&](int i) { calls.push_back("direct " + std::to_string(i)); });
  r.on_trust_remote_domain([&](int i) { calls.push_back("always " + std::to_string(i)); });
  r.on_toggle_remote_details([&](int i) { calls.push_back("details " + std::to_string(i)); });
  auto remote = [](int state) {
    return QVariantMap{{"status", state},              {"failure_reason", QString()},
                       {"tracker_services", QString()}, {"tracker_count", 0},
                       {"gmail_via_google", false},     {"details_open", true},
                       {"proxy_quota_reached", false},  {"sender_domain", QStringLiteral("news.example")}};
  };
  const struct {
    int state;
    std::vector<const char*> presses;
    std::vector<std::string> expected;
  } cases[] = {
      {1, {"remote_show_images", "remote_always_for_domain", "remote_status_text"}, {"show 3", "always 3", "details 3"}},
      {5, {"remote_load_directly", "remote_status_text"}, {"direct 3", "details 3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    calls.clear();
    ASSERT_NO_FATAL_FAILURE(show_with([&](app::ui::ReaderEntry& e) { e.remote_content = remote(c.state); }));
    for (const char* name : c.presses) {
      QQuickItem* target = part(name);
      ASSERT_NE(target, nullptr) << name;
      QTest::mouseClick(window_, Qt::LeftButton, {},
                        target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    EXPECT_EQ(calls, c.expected);
  }
}

}  // namespace
