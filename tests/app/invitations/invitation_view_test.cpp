// The invitation card and the receipt parts of a message, with recording
// handlers on the globals: which rows each kind of calendar message shows,
// the answer buttons and what they send (also through accessibility), the
// own answer and its change, the replies list, the read-receipt request,
// the status of a sent message and its reactions, in the three languages
// and both themes, against reference pictures and the accessibility tree.
#include <QAccessibleActionInterface>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QVariantMap>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <utility>


#include <gtest/gtest.h>

#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "support/ui/accessibility_dump.h"
#include "support/ui/canary_listener.h"
#include "support/ui/plain_text_walker.h"
#include "support/ui/qml_engine_fixture.h"
#include "support/ui/recording_handlers.h"
#include "support/ui/screenshot_compare.h"

void qml_register_types_Kelvaran_Main();

namespace kelv::test::invitations {
namespace {

const char* const kWindow = R"(
import QtQuick
import QtQuick.Window
import Kelvaran.Globals as K
import Kelvaran.Main
Window {
    id: window
    width: 720
    height: 1480
    visible: true
    color: K.Palette.colors.window_background
    property var request: ({})
    property var answered: ({})
    property var cancelled: ({})
    property var updated: ({})
    property var sent: ({})
    Column {
        x: 24
        y: 16
        width: 720 - 48
        spacing: 12
        Loader {
            active: window.request.index !== undefined
            width: parent.width
            sourceComponent: InvitationPart { objectName: "request_card"; entry: window.request }
        }
        Loader {
            active: window.answered.index !== undefined
            width: parent.width
            sourceComponent: InvitationPart { objectName: "answered_card"; entry: window.answered }
        }
        Loader {
            active: window.cancelled.index !== undefined
            width: parent.width
            sourceComponent: InvitationPart { objectName: "cancelled_card"; entry: window.cancelled }
        }
        Loader {
            active: window.updated.index !== undefined
            width: parent.width
            sourceComponent: InvitationPart { objectName: "updated_card"; entry: window.updated }
        }
        Loader {
            active: window.sent.index !== undefined
            width: parent.width
            sourceComponent: Column {
                spacing: 12
                ReceiptRequestCard {
                    objectName: "receipt_request_card"
                    width: parent.width
                    text: window.sent.receipt_request_text
                    primary_label: K.ReceiptTexts.send_receipt_label(K.Language.language)
                    secondary_label: K.ReceiptTexts.ignore_receipt_label(K.Language.language)
                    onPrimary_clicked: K.Reader.receipt_request_answered(window.sent.index, true)
                    onSecondary_clicked: K.Reader.receipt_request_answered(window.sent.index, false)
                }
                ReadReceiptBanner { objectName: "read_receipt_banner"; status: window.sent.receipt_status }
                SendStatusPanel { objectName: "send_status_panel"; width: parent.width; reference_width: width; entry: window.sent }
                ReactionsRow { objectName: "reactions_row"; width: parent.width; reactions: window.sent.reactions }
            }
        }
    }
}
)";

QVariantMap base_entry(int index) {
  return {{"index", index},
          {"has_invitation", true},
          {"invitation_cancelled", false},
          {"invitation_kind_label", "Invitation"},
          {"invitation_title", "Revue de projet trimestrielle"},
          {"invitation_time_text", "Monday, 10 March 2025, 09:00 \u2013 10:00"},
          {"invitation_previous_time_text", ""},
          {"invitation_recurring", false},
          {"invitation_location", "Salle Belledonne, 3e étage"},
          {"invitation_video_link", "https://meet.example.org/revue"},
          {"invitation_video_host", "meet.example.org"},
          {"invitation_organizer_text", "Organized by Alice Martin"},
          {"invitation_reply_tallies", QVariantList{QVariantMap{{"status", 0}, {"text", "2 accepted"}},
                                                    QVariantMap{{"status", 2}, {"text", "1 declined"}},
                                                    QVariantMap{{"status", 3}, {"text", "1 no reply"}}}},
          {"invitation_reply_lines", QVariantList{"Bob accepted", "Carol accepted", "Dan declined",
                                                  "You haven't replied yet."}},
          {"invitation_replies_expanded", false},
          {"invitation_can_answer", true},
          {"invitation_answer_kind", -1},
          {"invitation_changing_answer", false},
          {"invitation_own_answer_text", ""},
          {"invitation_busy", false},
          {"invitation_status_text", ""},
          {"invitation_status_failed", false}};
}

QVariantMap sent_entry() {
  return {{"index", 7},
          {"receipt_request_text", "The sender is asking for a read receipt"},
          {"receipt_status", 2},
          {"delivery_kind", 1},
          {"delivery_label", "Not delivered to dan@example.org"},
          {"delivery_lines", "dan@example.org: address does not exist\nDelivered to bob@example.org on 10 Mar, 09:02"},
          {"delivery_failed", true},
          {"delivery_acknowledged", false},
          {"can_fix_address", true},
          {"read_kind", 0},
          {"read_label", "Read 1/2"},
          {"read_lines", "Read by bob@example.org on 10 Mar, 09:15"},
          {"receipt_lines", "Read by Bob Durand on 10 Mar, 09:15"},
          {"receipt_details_open", false},
          {"reactions", QVariantList{QVariantMap{{"label", "\U0001F44D You, Bob"}, {"detail", "\U0001F44D You, Bob"}, {"mine", true}},
                                     QVariantMap{{"label", "\U0001F389 Carol"}, {"detail", "\U0001F389 Carol"}, {"mine", false}}}}};
}

QString data_path(const QString& name) {
  return qEnvironmentVariable("KELV_TEST_DATA") + QStringLiteral("/ui/invitations/") + name;
}

// One window of cards over the globals, with recording handlers: what the
// tests of each window share (finding, clicking, pressing through
// accessibility, the reference pictures and the accessibility dump).
class CardWindow : public ::testing::Test {
 protected:
  struct Shot {
    const char* name;
    int language;
    bool dark;
  };

  void SetUp() override {
    static const bool registered = [] {
      ui::ensure_application();
      qml_register_types_Kelvaran_Main();
      return true;
    }();
    (void)registered;
    ui::install_recording_handlers(engine_.globals(), recorder_);
    QAccessible::setActive(true);
    engine_.globals().language().set_language(1);
  }
  void TearDown() override {
    if (window_ != nullptr) {
      const QStringList rich = ui::non_plain_texts(*window_->contentItem());
      EXPECT_TRUE(rich.isEmpty()) << rich.join(QStringLiteral(", ")).toStdString();
      window_->close();
    }
  }
  void open_window(const char* qml) {
    window_ = qobject_cast<QQuickWindow*>(engine_.create(QString::fromLatin1(qml)));
    ASSERT_NE(window_, nullptr);
  }

  void set(const char* name, const QVariantMap& entry) {
    window_->setProperty(name, entry);
    entries_[QString::fromLatin1(name)] = entry;
  }
  void change(const char* name, const char* field, const QVariant& value) {
    auto entry = entries_[QString::fromLatin1(name)];
    entry[QString::fromLatin1(field)] = value;
    set(name, entry);
    settle();
  }
  QStringList take_calls() {
    QStringList out = recorder_.calls;
    recorder_.calls.clear();
    return out;
  }
  void settle(int ms = 60) {
    QElapsedTimer timer;
    timer.start();
    do {
      QGuiApplication::processEvents(QEventLoop::AllEvents, 10);
      QTest::qWait(5);
    } while (timer.elapsed() < ms);
  }
  QQuickItem* item(const char* name, QQuickItem* within = nullptr) {
    return ui::find_named(within != nullptr ? within : window_->contentItem(), QString::fromLatin1(name));
  }
  QQuickItem* in_card(const char* card, const char* name) {
    QQuickItem* c = item(card);
    return c != nullptr ? item(name, c) : nullptr;
  }
  void click(QQuickItem* target) {
    ASSERT_NE(target, nullptr);
    const QPoint p = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QTest::mouseMove(window_, p);
    QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, p);
    settle();
  }
  static QString name_of(QQuickItem* target) {
    auto* node = target ? QAccessible::queryAccessibleInterface(target) : nullptr;
    return node ? node->text(QAccessible::Name) : QString();
  }
  static bool press(QQuickItem* target) {
    auto* node = target ? QAccessible::queryAccessibleInterface(target) : nullptr;
    if (node == nullptr || node->actionInterface() == nullptr) return false;
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QGuiApplication::processEvents();
    return true;
  }

  // The window in each language and theme against its reference picture
  // (the OpenGL and scale-2 runs keep pictures of their own); no request
  // leaves while it is painted.
  void expect_pictures(std::initializer_list<Shot> shots) {
    ui::CanaryListener canary;
    const QString variant = qEnvironmentVariable("KELV_GALLERY_VARIANT");
    for (const Shot& c : shots) {
      engine_.globals().language().set_language(c.language);
      engine_.globals().theme().set_dark(c.dark);
      settle(300);
      const QImage shot = window_->grabWindow().convertToFormat(QImage::Format_RGB32);
      if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty())
        shot.save(dir + QStringLiteral("/%1.png").arg(QString::fromLatin1(c.name)));
      const QString name = QString::fromLatin1(c.name) + (variant.isEmpty() ? QString() : QLatin1Char('_') + variant);
      const auto result = ui::compare_with_reference(shot, data_path(name + QStringLiteral(".png")), 16, 0.005);
      EXPECT_TRUE(result.same) << c.name << ": " << result.detail.toStdString();
    }
    EXPECT_EQ(canary.connections_after(50), 0);
  }
  // The window's accessibility tree against the expected dump.
  void expect_accessibility(const char* file_name) {
    const QString dump = ui::accessibility_dump(*window_);
    const QString path = data_path(QString::fromLatin1(file_name));
    QFile file(path);
    if (!file.exists() && qEnvironmentVariableIntValue("KELV_UPDATE_SCREENSHOTS") == 1) {
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(dump.toUtf8());
      file.close();
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(dump.toStdString(), QString::fromUtf8(file.readAll()).toStdString());
  }

  ui::QmlEngineFixture engine_;
  ui::CallRecorder recorder_;
  QQuickWindow* window_ = nullptr;
  QMap<QString, QVariantMap> entries_;
};

// The received invitation in its four kinds and the receipt parts of a
// sent message.
class InvitationView : public CardWindow {
 protected:
  void SetUp() override {
    CardWindow::SetUp();
    open_window(kWindow);
    if (HasFatalFailure()) return;
    set("request", base_entry(0));
    auto answered = base_entry(1);
    answered["invitation_answer_kind"] = 0;
    answered["invitation_own_answer_text"] = "You accepted.";
    answered["invitation_replies_expanded"] = true;
    answered["invitation_status_text"] = "Answer sent to alice@example.org.";
    set("answered", answered);
    auto cancelled = base_entry(2);
    cancelled["invitation_cancelled"] = true;
    cancelled["invitation_kind_label"] = "Cancelled";
    cancelled["invitation_can_answer"] = false;
    cancelled["invitation_reply_tallies"] = QVariantList{};
    set("cancelled", cancelled);
    auto updated = base_entry(3);
    updated["invitation_kind_label"] = "Updated invitation";
    updated["invitation_previous_time_text"] = "Monday, 10 March 2025, 08:00 \u2013 09:00";
    updated["invitation_recurring"] = true;
    updated["invitation_video_link"] = "";
    updated["invitation_video_host"] = "";
    updated["invitation_reply_tallies"] = QVariantList{QVariantMap{{"status", 3}, {"text", "4 attendees"}}};
    set("updated", updated);
    set("sent", sent_entry());
    settle(100);
  }
};

// Each kind of calendar message shows its own rows; none carries a note on
// the time, which the application leaves empty.
TEST_F(InvitationView, EachKindShowsItsRows) {
  struct Case {
    const char* card;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  };
  const std::vector<Case> cases = {
      {"request_card",
       {"invitation_time", "invitation_location", "invitation_video_call", "invitation_note",
        "invitation_replies_toggle", "invitation_answer_buttons"},
       {"invitation_cancelled_notice", "invitation_changed_time", "invitation_reply_lines", "change_answer_button",
        "invitation_time_note"}},
      {"answered_card",
       {"invitation_reply_lines", "change_answer_button", "own_answer_text", "invitation_status"},
       {"invitation_answer_buttons", "invitation_time_note"}},
      {"cancelled_card",
       {"invitation_cancelled_notice", "invitation_time"},
       {"invitation_video_call", "invitation_answer_buttons", "change_answer_button", "invitation_replies_toggle",
        "invitation_time_note"}},
      {"updated_card",
       {"invitation_changed_time", "invitation_previous_time", "invitation_recurrence"},
       {"invitation_time", "invitation_video_call", "invitation_time_note"}},
  };
  for (const auto& c : cases) {
    for (const char* name : c.present) EXPECT_NE(in_card(c.card, name), nullptr) << c.card << " lacks " << name;
    for (const char* name : c.absent) EXPECT_EQ(in_card(c.card, name), nullptr) << c.card << " shows " << name;
  }
  EXPECT_EQ(qobject_cast<QQuickItem*>(in_card("cancelled_card", "invitation_title"))->opacity(), 0.7);
  EXPECT_EQ(name_of(item("request_card")), QStringLiteral("Invitation: Revue de projet trimestrielle"));
}

// A note on the time is one small muted line between the times and the
// recurrence, cut at the card's column without an ellipsis.
TEST_F(InvitationView, ATimeNoteIsOneMutedLineUnderTheTimes) {
  QQuickItem* card = item("updated_card");
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(in_card("updated_card", "invitation_time_note"), nullptr) << "no note, no line";
  ASSERT_TRUE(card->setProperty("detail_text", QStringLiteral("All times are given in Central European Time, ").repeated(4)));
  settle();
  QQuickItem* note = in_card("updated_card", "invitation_time_note");
  QQuickItem* former = in_card("updated_card", "invitation_previous_time");
  QQuickItem* recurrence = in_card("updated_card", "invitation_recurrence");
  ASSERT_TRUE(note && former && recurrence);
  const auto top = [card](QQuickItem* i) { return i->mapToItem(card, QPointF()).y(); };
  EXPECT_GE(top(note), top(former) + former->height());
  EXPECT_GE(top(recurrence), top(note) + note->height());
  EXPECT_EQ(note->property("lineCount").toInt(), 1);
  EXPECT_EQ(note->property("elide").toInt(), int(Qt::ElideNone)) << "cut, not elided";
  EXPECT_TRUE(note->clip());
  EXPECT_GT(note->implicitWidth(), note->width());
  EXPECT_EQ(note->width(), in_card("updated_card", "invitation_title")->width()) << "as wide as the column";
  EXPECT_EQ(note->property("font").value<QFont>().pixelSize(), 12);
  EXPECT_EQ(note->property("color").value<QColor>().name(), QStringLiteral("#61697a"));
  EXPECT_EQ(name_of(note), card->property("detail_text").toString());
  card->setProperty("detail_text", QString());
  settle();
  EXPECT_EQ(in_card("updated_card", "invitation_time_note"), nullptr);
}

// The new-time box of a moved event is its inner row (8 px at either side,
// 4 px above and below, 6 px between the texts) and 16 px more each way,
// 4 px under the row's top; the texts start 8 px in.
TEST_F(InvitationView, TheNewTimeBoxHasEvenMargins) {
  QQuickItem* row = in_card("updated_card", "invitation_changed_time");
  QQuickItem* box = in_card("updated_card", "invitation_new_time_box");
  QQuickItem* caption = in_card("updated_card", "invitation_new_time_label");
  QQuickItem* time = in_card("updated_card", "invitation_new_time");
  ASSERT_TRUE(row && box && caption && time);
  const auto in_box = [box](QQuickItem* i) { return i->mapRectToItem(box, QRectF(0, 0, i->width(), i->height())); };
  EXPECT_EQ(box->mapToItem(row, QPointF()).y(), 4);
  EXPECT_EQ(row->height(), box->height() + 4);
  EXPECT_EQ(in_box(caption).left(), 8);
  EXPECT_EQ(box->width() - in_box(time).right(), 8 + 16);
  EXPECT_EQ(in_box(time).left() - in_box(caption).right(), 6);
  const double tallest = std::max(caption->implicitHeight(), time->implicitHeight());
  EXPECT_EQ(box->height(), tallest + 8 + 8);
}

// A moved event: the new time and its caption stand out in the 600 weight
// inside the amber box; the former time is a plain muted line. Each text is
// announced as it is shown, the caption in capitals too.
TEST_F(InvitationView, TheNewTimeStandsOutAndTheFormerOneIsPlain) {
  const struct {
    const char* name;
    QFont::Weight weight;
  } cases[] = {{"invitation_new_time_label", QFont::DemiBold},
               {"invitation_new_time", QFont::DemiBold},
               {"invitation_former_time", QFont::Normal}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QQuickItem* text = in_card("updated_card", c.name);
    ASSERT_NE(text, nullptr);
    const QFont font = text->property("font").value<QFont>();
    EXPECT_EQ(font.weight(), c.weight);
    EXPECT_FALSE(font.strikeOut());
    auto* node = QAccessible::queryAccessibleInterface(text);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::StaticText);
    EXPECT_EQ(node->text(QAccessible::Name), text->property("text").toString());
  }
  QQuickItem* caption = in_card("updated_card", "invitation_new_time_label");
  ASSERT_NE(caption, nullptr);
  const QString shown = caption->property("text").toString();
  EXPECT_EQ(shown, shown.toUpper());
  EXPECT_FALSE(shown.isEmpty());
}

// The highlight of a moved event's new time: its inner row (8 px on either
// side, 6 px between the texts, 4 px above and below) and 16 px more each
// way, the texts centred in its height, 4 px under the row's top, in every
// language.
TEST_F(InvitationView, TheNewTimeHighlightHugsItsTexts) {
  for (const int language : {1, 2, 3}) {
    SCOPED_TRACE(language);
    engine_.globals().language().set_language(language);
    settle();
    QQuickItem* row = in_card("updated_card", "invitation_changed_time");
    QQuickItem* caption = in_card("updated_card", "invitation_new_time_label");
    QQuickItem* time = in_card("updated_card", "invitation_new_time");
    ASSERT_TRUE(row && caption && time);
    QQuickItem* pill = caption->parentItem()->parentItem();
    ASSERT_NE(pill, nullptr);
    const qreal tallest = std::max(caption->implicitHeight(), time->implicitHeight());
    EXPECT_EQ(pill->y(), 4);
    EXPECT_EQ(pill->width(), 8 + caption->width() + 6 + time->width() + 8 + 16);
    EXPECT_EQ(pill->height(), 4 + tallest + 4 + 8);
    EXPECT_EQ(row->height(), 4 + pill->height());
    EXPECT_EQ(row->height(), tallest + 8 + 12);
    EXPECT_EQ(caption->mapToItem(pill, QPointF()).x(), 8);
    EXPECT_EQ(time->mapToItem(pill, QPointF()).x(), 8 + caption->width() + 6);
    for (QQuickItem* text : {caption, time}) {
      const qreal middle = text->mapToItem(pill, QPointF(0, text->height() / 2)).y();
      EXPECT_NEAR(middle, pill->height() / 2, 0.5);
    }
  }
  engine_.globals().language().set_language(1);
}

TEST_F(InvitationView, AnswerButtonsSendTheirNumberAndWaitWhileBusy) {
  click(in_card("request_card", "accept_button"));
  click(in_card("request_card", "maybe_button"));
  click(in_card("request_card", "decline_button"));
  ASSERT_TRUE(press(in_card("request_card", "decline_button")));
  EXPECT_EQ(take_calls(), (QStringList{"Reader.calendar_reply(0, 0)", "Reader.calendar_reply(0, 1)",
                                       "Reader.calendar_reply(0, 2)", "Reader.calendar_reply(0, 2)"}));
  change("request", "invitation_busy", true);
  click(in_card("request_card", "accept_button"));
  press(in_card("request_card", "accept_button"));
  EXPECT_TRUE(take_calls().isEmpty()) << "no second answer while one is under way";
  EXPECT_EQ(qobject_cast<QQuickItem*>(in_card("request_card", "invitation_status"))->property("text").toString(),
            QStringLiteral("Sending the answer\u2026"));
  // Whatever the outcome, the buttons come back.
  change("request", "invitation_busy", false);
  change("request", "invitation_status_text", QStringLiteral("Answer not sent: connexion refusée"));
  change("request", "invitation_status_failed", true);
  click(in_card("request_card", "accept_button"));
  EXPECT_EQ(take_calls(), (QStringList{"Reader.calendar_reply(0, 0)"}));
}

TEST_F(InvitationView, OwnAnswerRepliesAndVideoCallReachTheReader) {
  click(in_card("answered_card", "change_answer_button"));
  // The change-answer link offers assistive technology no action of its own.
  press(in_card("answered_card", "change_answer_button"));
  click(in_card("request_card", "invitation_replies_touch"));
  ASSERT_TRUE(press(in_card("request_card", "invitation_replies_touch")));
  click(in_card("request_card", "invitation_video_call"));
  EXPECT_EQ(take_calls(), (QStringList{"Reader.calendar_change_answer(1)",
                                       "Reader.calendar_toggle_replies(0)", "Reader.calendar_toggle_replies(0)",
                                       "Reader.calendar_join_call(0)"}));
  EXPECT_EQ(name_of(in_card("request_card", "invitation_replies_touch")), QStringLiteral("Show replies"));
  EXPECT_EQ(name_of(in_card("answered_card", "invitation_replies_touch")), QStringLiteral("Hide replies"));
  change("answered", "invitation_changing_answer", true);
  EXPECT_NE(in_card("answered_card", "invitation_answer_buttons"), nullptr);
  EXPECT_EQ(in_card("answered_card", "change_answer_button"), nullptr);
}

// The own answer's row takes no insets of its own: it starts at the action
// bar's padding, 10 px under the bar's top, as high as the 32-px link,
// which has neither fill nor outline and sits at the row's top right; the
// link's label reads as a text named like the link.
TEST_F(InvitationView, TheOwnAnswerRowFillsTheBarsSlotWithAnUnframedLink) {
  QQuickItem* card = item("answered_card");
  QQuickItem* button = in_card("answered_card", "change_answer_button");
  QQuickItem* label = in_card("answered_card", "change_answer_label");
  QQuickItem* sentence = in_card("answered_card", "own_answer_text");
  ASSERT_TRUE(card && button && label && sentence);
  QQuickItem* row = button->parentItem();
  ASSERT_NE(row, nullptr);
  EXPECT_DOUBLE_EQ(row->height(), 32);
  EXPECT_DOUBLE_EQ(button->y(), 0);
  EXPECT_DOUBLE_EQ(button->height(), 32);
  EXPECT_DOUBLE_EQ(button->x() + button->width(), row->width());
  EXPECT_DOUBLE_EQ(button->width(), label->implicitWidth() + 24);
  EXPECT_EQ(button->property("border").value<QObject*>()->property("width").toReal(), 0);
  EXPECT_EQ(button->property("color").value<QColor>().alpha(), 0);
  EXPECT_DOUBLE_EQ(sentence->height(), row->height());
  EXPECT_DOUBLE_EQ(sentence->x() + sentence->width() + 12, button->x());
  // The bar's padding places the row; the dot starts at its left edge.
  const QPointF at = row->mapToItem(card, QPointF(0, 0));
  EXPECT_DOUBLE_EQ(at.x(), 16);
  auto* node = QAccessible::queryAccessibleInterface(label);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role(), QAccessible::StaticText);
  EXPECT_EQ(node->text(QAccessible::Name), name_of(button));
}

// A card that has lost its message (its parts being torn down) hands the
// reader -1, which no handler acts on, never the first message's index.
TEST_F(InvitationView, ACardWithoutItsMessageActsOnNone) {
  QQuickItem* card = item("request_card");
  ASSERT_NE(card, nullptr);
  // The card's bindings to the gone entry fail as they would during the
  // teardown itself.
  ui::ToleratedWarnings tolerated;
  card->setProperty("entry", QVariant());
  QMetaObject::invokeMethod(card, "add_to_calendar");
  QMetaObject::invokeMethod(card, "reply_chosen", Q_ARG(int, 0));
  QMetaObject::invokeMethod(card, "event_action", Q_ARG(int, 2));
  EXPECT_EQ(take_calls(), (QStringList{"Reader.calendar_add(-1)", "Reader.calendar_reply(-1, 0)",
                                       "Reader.calendar_event_action(-1, 2)"}));
}

// The video call is a filled button, white on the accent colour, followed
// by the host of a web link. Any other meeting link still shows the button,
// alone and in the same place, and a click reaches the reader (which opens
// only an https link); without a link there is no call to offer.
TEST_F(InvitationView, TheVideoCallButtonShowsItsHostBesideIt) {
  auto* button = in_card("request_card", "invitation_video_button");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->height(), 32);
  EXPECT_EQ(button->property("color").value<QColor>(), QColor(QStringLiteral("#1668c9")));
  const QPointF at = button->mapToScene(QPointF(0, 0));
  const qreal width = button->width();
  for (const char* host : {"meet.example.org", "visio.example.fr"}) {
    change("request", "invitation_video_host", QString::fromUtf8(host));
    auto* detail = in_card("request_card", "invitation_video_detail");
    ASSERT_NE(detail, nullptr) << host;
    EXPECT_EQ(detail->property("text").toString(), QString::fromUtf8(host));
    ASSERT_NE(in_card("request_card", "invitation_video_button"), nullptr) << host;
    EXPECT_GE(detail->x(), in_card("request_card", "invitation_video_button")->width() + 8) << host;
  }
  for (const char* link : {"Salle visio du 3e", "tel:+33123456789", "http://meet.example.org/revue"}) {
    SCOPED_TRACE(link);
    change("request", "invitation_video_link", QString::fromUtf8(link));
    change("request", "invitation_video_host", QString());
    auto* shown = in_card("request_card", "invitation_video_button");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->mapToScene(QPointF(0, 0)), at) << "the button does not move";
    EXPECT_EQ(shown->width(), width);
    auto* detail = in_card("request_card", "invitation_video_detail");
    EXPECT_TRUE(detail == nullptr || detail->property("text").toString().isEmpty());
    take_calls();
    click(in_card("request_card", "invitation_video_call"));
    EXPECT_EQ(take_calls(), QStringList{"Reader.calendar_join_call(0)"});
  }
  for (const char* blank : {"", "meet.example.org"}) {
    SCOPED_TRACE(blank);
    change("request", "invitation_video_link", QString());
    change("request", "invitation_video_host", QString::fromUtf8(blank));
    EXPECT_EQ(in_card("request_card", "invitation_video_button"), nullptr) << "no link, no call";
  }
}

// Only the area after the chevron toggles the replies: a click on a chip,
// on the chevron or in the gap after it does nothing.
// The replies toggle is as tall as its tallest chip plus the 6 px above
// the chips, so the card gives the row no blank band below them.
TEST_F(InvitationView, TheRepliesToggleFitsItsChips) {
  for (const char* card : {"request_card", "updated_card"}) {
    QQuickItem* toggle = in_card(card, "invitation_replies_toggle");
    QQuickItem* chevron = in_card(card, "invitation_replies_chevron");
    ASSERT_TRUE(toggle && chevron) << card;
    qreal tallest = 0;
    for (QQuickItem* cell : chevron->parentItem()->childItems()) tallest = std::max(tallest, cell->height());
    EXPECT_DOUBLE_EQ(toggle->height(), tallest + 6) << card;
  }
}

TEST_F(InvitationView, OnlyTheAreaAfterTheChevronTogglesTheReplies) {
  QQuickItem* chevron = in_card("request_card", "invitation_replies_chevron");
  QQuickItem* chip = in_card("request_card", "invitation_replies_toggle");
  ASSERT_NE(chevron, nullptr);
  ASSERT_NE(chip, nullptr);
  const QPointF chevron_mid(chevron->width() / 2, chevron->height() / 2);
  const struct {
    const char* where;
    QPoint at;
    bool toggles;
  } cases[] = {
      {"first chip", chip->mapToScene(QPointF(4, 14)).toPoint(), false},
      {"chevron", chevron->mapToScene(chevron_mid).toPoint(), false},
      {"gap after the chevron", chevron->mapToScene(QPointF(chevron->width() + 6, 7)).toPoint(), false},
      {"after the gap", chevron->mapToScene(QPointF(chevron->width() + 20, 7)).toPoint(), true},
  };
  take_calls();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    QTest::mouseMove(window_, c.at);
    QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, c.at);
    settle();
    EXPECT_EQ(take_calls(), c.toggles ? QStringList{"Reader.calendar_toggle_replies(0)"} : QStringList{});
  }
}

// Each reply group's glyph and colour by its status (anything but 0, 1 and
// 2 is the grey clock, a negative value too), in both themes; the chevron
// turns over while the list is open; the toggle's name follows the
// language at once while the list is open.
TEST_F(InvitationView, ReplyChipsShowTheirStatusAndTheToggleItsState) {
  change("request", "invitation_reply_tallies",
         QVariantList{QVariantMap{{"status", 0}, {"text", "2 accepted"}}, QVariantMap{{"status", 1}, {"text", "1 maybe"}},
                      QVariantMap{{"status", 2}, {"text", "1 declined"}}, QVariantMap{{"status", 3}, {"text", "1 no reply"}},
                      QVariantMap{{"status", -4}, {"text", "1 unknown"}}});
  const struct {
    const char* icon;
    const char *light, *dark;
  } expected[] = {{"check", "#059669", "#34d399"},
                  {"help_circle", "#d97706", "#fbbf24"},
                  {"close", "#dc2626", "#f87171"},
                  {"clock", "#61697a", "#8a93a6"},
                  {"clock", "#61697a", "#8a93a6"}};
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark);
    engine_.globals().theme().set_dark(dark);
    settle();
    QQuickItem* chevron = in_card("request_card", "invitation_replies_chevron");
    ASSERT_NE(chevron, nullptr);
    std::vector<QQuickItem*> chips;
    for (QQuickItem* cell : chevron->parentItem()->childItems())
      if (cell != chevron && cell->childItems().size() == 2) chips.push_back(cell);
    ASSERT_EQ(chips.size(), std::size(expected));
    for (std::size_t i = 0; i < chips.size(); ++i) {
      QQuickItem* icon = chips[i]->childItems().at(0);
      QQuickItem* text = chips[i]->childItems().at(1);
      EXPECT_EQ(icon->property("source").toString(), QString::fromLatin1(expected[i].icon)) << i;
      EXPECT_EQ(icon->property("tint").value<QColor>().name(), QString::fromLatin1(dark ? expected[i].dark : expected[i].light))
          << i;
      EXPECT_EQ(text->property("color").value<QColor>().name(), QString::fromLatin1(dark ? "#b7becd" : "#46536a")) << i;
      EXPECT_DOUBLE_EQ(icon->width(), 13);
    }
    EXPECT_EQ(chevron->childItems().at(0)->property("tint").value<QColor>().name(),
              QString::fromLatin1(dark ? "#b7becd" : "#46536a"));
  }
  engine_.globals().theme().set_dark(false);
  QQuickItem* chevron = in_card("request_card", "invitation_replies_chevron");
  EXPECT_DOUBLE_EQ(chevron->rotation(), 0);
  change("request", "invitation_replies_expanded", true);
  EXPECT_DOUBLE_EQ(in_card("request_card", "invitation_replies_chevron")->rotation(), 180);
  const struct {
    int language;
    const char* name;
  } names[] = {{1, "Hide replies"}, {2, "Antworten ausblenden"}, {0, "Masquer les réponses"}};
  for (const auto& n : names) {
    engine_.globals().language().set_language(n.language);
    settle();
    EXPECT_EQ(name_of(in_card("request_card", "invitation_replies_touch")), QString::fromUtf8(n.name));
  }
  engine_.globals().language().set_language(1);
  change("request", "invitation_replies_expanded", false);
  change("request", "invitation_reply_tallies", QVariantList{});
  EXPECT_EQ(in_card("request_card", "invitation_replies_toggle"), nullptr) << "nothing to summarise";
  change("request", "invitation_reply_tallies", QVariantList{QVariantMap{{"status", 3}, {"text", "0 attendees"}}});
  change("request", "invitation_reply_lines", QVariantList{});
  EXPECT_NE(in_card("request_card", "invitation_replies_toggle"), nullptr) << "a summary without lines keeps its toggle";
}

// The open list of replies: one line each, 2 px apart under 6 px of room,
// a long one cut with an ellipsis, recoloured with the theme; an empty open
// list keeps its 6 px; closed, it is gone.
TEST_F(InvitationView, TheReplyListLinesAndItsPadding) {
  change("answered", "invitation_reply_lines",
         QVariantList{"Bob accepted", QString("Carol accepted, and adds a very long remark that goes on ").repeated(4)});
  QQuickItem* list = in_card("answered_card", "invitation_reply_lines");
  ASSERT_NE(list, nullptr);
  std::vector<QQuickItem*> lines;
  for (QQuickItem* c : list->childItems())
    if (c->property("elide").isValid()) lines.push_back(c);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_DOUBLE_EQ(lines[0]->y(), 6);
  EXPECT_DOUBLE_EQ(lines[1]->y(), 6 + lines[0]->height() + 2);
  EXPECT_DOUBLE_EQ(list->height(), 6 + lines[0]->height() + 2 + lines[1]->height());
  EXPECT_TRUE(lines[1]->property("truncated").toBool()) << "cut, not wrapped";
  EXPECT_EQ(lines[1]->property("lineCount").toInt(), 1);
  EXPECT_DOUBLE_EQ(lines[1]->width(), list->width());
  for (bool dark : {true, false}) {
    engine_.globals().theme().set_dark(dark);
    settle();
    for (QQuickItem* line : lines)
      EXPECT_EQ(line->property("color").value<QColor>().name(), QString::fromLatin1(dark ? "#b7becd" : "#46536a"));
  }
  change("answered", "invitation_reply_lines", QVariantList{});
  list = in_card("answered_card", "invitation_reply_lines");
  ASSERT_NE(list, nullptr);
  EXPECT_DOUBLE_EQ(list->height(), 6);
  change("answered", "invitation_replies_expanded", false);
  EXPECT_EQ(in_card("answered_card", "invitation_reply_lines"), nullptr);
}

// The join button darkens under the pointer, in both themes alike; the row
// goes with a cancelled event or without a call, while the organiser's note
// stays, also for a cancelled event.
TEST_F(InvitationView, TheJoinRowHoversAndGoesWithTheCall) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark);
    engine_.globals().theme().set_dark(dark);
    settle();
    QQuickItem* button = in_card("request_card", "invitation_video_button");
    ASSERT_NE(button, nullptr);
    QTest::mouseMove(window_, QPoint(2, 2));
    settle();
    EXPECT_EQ(button->property("color").value<QColor>().name(), QStringLiteral("#1668c9"));
    QTest::mouseMove(window_, button->mapToScene(QPointF(10, 16)).toPoint());
    settle();
    EXPECT_EQ(button->property("color").value<QColor>().name(), QStringLiteral("#1157a8"));
    QTest::mouseMove(window_, QPoint(2, 2));
    settle();
    QQuickItem* hint = in_card("request_card", "invitation_video_detail");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->property("color").value<QColor>().name(), QString::fromLatin1(dark ? "#8a93a6" : "#61697a"));
    QQuickItem* note = in_card("request_card", "invitation_note");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->property("color").value<QColor>().name(), QString::fromLatin1(dark ? "#8a93a6" : "#61697a"));
  }
  engine_.globals().theme().set_dark(false);
  EXPECT_EQ(in_card("cancelled_card", "invitation_video_button"), nullptr) << "no call for a cancelled event";
  EXPECT_NE(in_card("cancelled_card", "invitation_note"), nullptr) << "its organiser is still named";
  change("request", "invitation_video_link", QString());
  change("request", "invitation_video_host", QString());
  EXPECT_EQ(in_card("request_card", "invitation_video_button"), nullptr);
  EXPECT_EQ(in_card("request_card", "invitation_video_detail"), nullptr);
  change("request", "invitation_organizer_text", QString());
  EXPECT_EQ(in_card("request_card", "invitation_note"), nullptr);
}

// The note stands on one line whatever it holds: a line break or a text
// longer than the column ends the line in an ellipsis, and the row keeps
// the height of one line.
TEST_F(InvitationView, TheNoteLineIsOneLine) {
  QQuickItem* note = in_card("request_card", "invitation_note");
  ASSERT_NE(note, nullptr);
  const double one_line = note->height();
  EXPECT_DOUBLE_EQ(note->property("font").value<QFont>().pointSizeF() / 0.75, 12.5);
  for (const QString& text : {QStringLiteral("Organized by Alice Martin\nand the whole project office"),
                              QStringLiteral("Organized by Alice Martin, ").repeated(10)}) {
    change("request", "invitation_organizer_text", text);
    note = in_card("request_card", "invitation_note");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->property("lineCount").toInt(), 1) << text.toStdString();
    EXPECT_TRUE(note->property("truncated").toBool()) << text.toStdString();
    EXPECT_DOUBLE_EQ(note->height(), one_line) << text.toStdString();
  }
}

// The reactions row: chips 4 px apart from the left, the user's own in the
// accent look, each colour switching with the theme; compact, smaller chips
// in a 22-px row; a chip without text keeps its padding and border; the
// row is named in the window's language.
TEST_F(InvitationView, ReactionChipsFollowTheThemeTheCompactFormAndTheLanguage) {
  change("sent", "reactions",
         QVariantList{QVariantMap{{"label", QStringLiteral("\U0001F44D 2")}, {"detail", "You, Bob"}, {"mine", true}},
                      QVariantMap{{"label", QString()}, {"detail", "Carol"}, {"mine", false}}});
  QQuickItem* row = item("reactions_row");
  ASSERT_NE(row, nullptr);
  const auto chips = [&] {
    std::vector<QQuickItem*> out;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
      for (QQuickItem* c : i->childItems()) {
        if (c->objectName() == QStringLiteral("reaction_chip")) out.push_back(c);
        walk(c);
      }
    };
    walk(row);
    return out;
  };
  struct Look {
    bool dark;
    const char *own_fill, *own_border, *own_text, *fill, *border, *text;  // fills as #aarrggbb
  } looks[] = {{false, "#ffeef4fc", "#8db6ea", "#0e4686", "#ffffffff", "#e6e3dc", "#46536a"},
               {true, "#990a2f5c", "#0e4686", "#b9d2f2", "#ff131c2e", "#212c41", "#b7becd"}};
  for (const auto& l : looks) {
    SCOPED_TRACE(l.dark);
    engine_.globals().theme().set_dark(l.dark);
    settle();
    const auto c = chips();
    ASSERT_EQ(c.size(), 2u);
    const auto label = [](QQuickItem* chip) { return chip->childItems().at(0); };
    EXPECT_EQ(c[0]->property("color").value<QColor>().name(QColor::HexArgb), QString::fromLatin1(l.own_fill));
    EXPECT_EQ(c[0]->property("border").value<QObject*>()->property("color").value<QColor>().name(),
              QString::fromLatin1(l.own_border));
    EXPECT_EQ(label(c[0])->property("color").value<QColor>().name(), QString::fromLatin1(l.own_text));
    EXPECT_EQ(c[1]->property("color").value<QColor>().name(QColor::HexArgb), QString::fromLatin1(l.fill));
    EXPECT_EQ(c[1]->property("border").value<QObject*>()->property("color").value<QColor>().name(),
              QString::fromLatin1(l.border));
    EXPECT_EQ(label(c[1])->property("color").value<QColor>().name(), QString::fromLatin1(l.text));
  }
  engine_.globals().theme().set_dark(false);
  const struct {
    bool compact;
    double row, chip, padding, radius;
  } forms[] = {{false, 26, 26, 20, 13}, {true, 22, 20, 12, 10}};
  for (const auto& f : forms) {
    SCOPED_TRACE(f.compact);
    row->setProperty("compact", f.compact);
    settle();
    const auto c = chips();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_DOUBLE_EQ(row->height(), f.row);
    EXPECT_DOUBLE_EQ(c[0]->mapToItem(row, QPointF()).x(), 0);
    EXPECT_DOUBLE_EQ(c[1]->mapToItem(row, QPointF()).x(), c[0]->width() + 4);
    for (QQuickItem* chip : c) {
      EXPECT_DOUBLE_EQ(chip->height(), f.chip);
      EXPECT_DOUBLE_EQ(chip->property("radius").toDouble(), f.radius);
      EXPECT_DOUBLE_EQ(chip->width(), chip->childItems().at(0)->implicitWidth() + f.padding);
    }
    EXPECT_DOUBLE_EQ(c[1]->width(), f.padding) << "no text: the padding alone";
    EXPECT_EQ(c[1]->property("border").value<QObject*>()->property("width").toInt(), 1);
  }
  row->setProperty("compact", false);
  const struct {
    int language;
    const char* name;
  } names[] = {{1, "Reactions"}, {2, "Reaktionen"}, {0, "Réactions"}, {5, "Réactions"}};
  for (const auto& n : names) {
    engine_.globals().language().set_language(n.language);
    settle();
    EXPECT_EQ(name_of(row), QString::fromUtf8(n.name)) << n.language;
  }
  engine_.globals().language().set_language(1);
  EXPECT_EQ(name_of(chips().at(1)), QStringLiteral("Carol"));
}

TEST_F(InvitationView, OnlyTheAnswerBeingChangedIsSelected) {
  struct Case {
    int answer;
    bool changing;
    std::vector<bool> selected;
  };
  const std::vector<Case> cases = {{-1, false, {false, false, false}}, {1, true, {false, true, false}},
                                   {0, true, {true, false, false}}, {3, true, {false, false, false}},
                                   {7, true, {false, false, false}}};
  for (const auto& c : cases) {
    change("request", "invitation_answer_kind", c.answer);
    change("request", "invitation_changing_answer", c.changing);
    const char* names[] = {"accept_button", "maybe_button", "decline_button"};
    for (int i = 0; i < 3; ++i) {
      QQuickItem* b = in_card("request_card", names[i]);
      ASSERT_NE(b, nullptr) << c.answer << " " << names[i];
      EXPECT_EQ(b->property("selected").toBool(), c.selected[static_cast<std::size_t>(i)]) << c.answer << " " << names[i];
    }
  }
  // A click on the selected one still answers.
  change("request", "invitation_answer_kind", 1);
  click(in_card("request_card", "maybe_button"));
  EXPECT_EQ(take_calls(), (QStringList{"Reader.calendar_reply(0, 1)"}));
}

TEST_F(InvitationView, LabelsFollowTheLanguage) {
  struct Case {
    int language;
    const char* accept;
    const char* caption;
    const char* send_receipt;
  };
  for (const auto& c : {Case{0, "Accepter", "Rejoindre la visio", "Envoyer l'accusé"},
                        Case{1, "Accept", "Join the video call", "Send receipt"},
                        Case{2, "Zusagen", "Videokonferenz beitreten", "Bestätigung senden"}}) {
    engine_.globals().language().set_language(c.language);
    settle();
    EXPECT_EQ(name_of(in_card("request_card", "accept_button")), QString::fromUtf8(c.accept));
    EXPECT_EQ(name_of(in_card("request_card", "invitation_video_call")), QString::fromUtf8(c.caption));
    EXPECT_EQ(name_of(item("receipt_send_button")), QString::fromUtf8(c.send_receipt));
  }
}

TEST_F(InvitationView, ReceiptPartsAnswerTheReader) {
  // Both answers are the filled accent button: white caption on #1668c9,
  // #1157a8 while the pointer is over it, in either theme.
  for (const bool dark : {false, true}) {
    engine_.globals().theme().set_dark(dark);
    settle();
    for (const char* name : {"receipt_send_button", "receipt_ignore_button"}) {
      SCOPED_TRACE(std::string(name) + (dark ? " dark" : " light"));
      QQuickItem* button = item(name);
      ASSERT_NE(button, nullptr);
      auto fill = [&] { return item("push_button_background", button)->property("color").value<QColor>().name(); };
      QTest::mouseMove(window_, QPoint(2, 2));
      settle();
      EXPECT_EQ(fill(), QStringLiteral("#1668c9"));
      EXPECT_EQ(button->property("caption_color").value<QColor>().name(), QStringLiteral("#ffffff"));
      EXPECT_EQ(button->height(), 32);
      QTest::mouseMove(window_, button->mapToScene(QPointF(button->width() / 2, 16)).toPoint());
      settle();
      EXPECT_EQ(fill(), QStringLiteral("#1157a8"));
    }
  }
  engine_.globals().theme().set_dark(false);
  QTest::mouseMove(window_, QPoint(2, 2));
  settle();
  click(item("receipt_send_button"));
  click(item("receipt_ignore_button"));
  ASSERT_TRUE(press(item("receipt_send_button")));
  click(item("delivery_acknowledge"));
  click(item("fix_address_button"));
  ASSERT_TRUE(press(item("fix_address_button")));
  EXPECT_EQ(take_calls(), (QStringList{"Reader.receipt_request_answered(7, true)", "Reader.receipt_request_answered(7, false)",
                                       "Reader.receipt_request_answered(7, true)", "Reader.acknowledge_delivery_status(7)",
                                       "Reader.fix_address_and_resend(7)", "Reader.fix_address_and_resend(7)"}));
  EXPECT_EQ(name_of(item("fix_address_button")), QStringLiteral("Fix the address and resend"));
  // The button starts at the left edge of its 26-px row and spans the
  // panel's width, its label 24 px in; in a panel too narrow for the label
  // and 32 px its label is cut short and the button still ends at the
  // panel's edge, and below 32 px it keeps those 32 px; its border and
  // hover fill follow its width.
  QQuickItem* panel = item("send_status_panel");
  const qreal panel_width = panel->width();
  auto* fix_label = item("fix_address_label");
  ASSERT_NE(fix_label, nullptr);
  const qreal label = fix_label->implicitWidth();
  ASSERT_GT(panel_width, label + 32) << "the card's panel is wider than the button needs";
  struct Width {
    qreal panel;
    qreal button;
    bool cut;
  };
  for (const auto& w : {Width{panel_width, panel_width, false}, Width{label + 32, label + 32, false},
                        Width{label, label, true}, Width{20, 32, true}}) {
    SCOPED_TRACE(w.panel);
    panel->setWidth(w.panel);
    settle();
    auto* fix = item("fix_address_button");
    auto* row = item("fix_address_row");
    ASSERT_TRUE(fix && row);
    EXPECT_EQ(fix->mapToItem(panel, QPointF()).x(), 0);
    EXPECT_EQ(row->mapToItem(panel, QPointF()).x(), 0);
    EXPECT_EQ(row->height(), 26);
    EXPECT_EQ(fix->height(), 26);
    EXPECT_DOUBLE_EQ(fix->width(), w.button);
    EXPECT_LE(item("fix_address_label")->width(), std::max(0.0, fix->width() - 32)) << "the label stays inside";
    EXPECT_EQ(item("fix_address_label")->x(), 24);
    EXPECT_EQ(item("fix_address_label")->property("truncated").toBool(), w.cut);
    EXPECT_EQ(fix->childItems().at(0)->width(), fix->width()) << "the border and the hover fill";
  }
  panel->setWidth(panel_width);
  settle();
  EXPECT_EQ(item("reactions_row")->height(), 26);
  change("sent", "reactions", QVariantList{});
  EXPECT_EQ(item("reactions_row")->height(), 0);
  change("sent", "delivery_acknowledged", true);
  EXPECT_EQ(item("delivery_status_row"), nullptr) << "a failure once seen is put away";
  // Only a receipt that could not be sent (3) is red; a state the banner
  // does not know says "not sent" in the muted colour.
  struct Status {
    int status;
    const char* text;
    const char* ink;
    const char* icon;
  };
  for (const auto& s : {Status{1, "Sending read receipt\u2026", "#46536a", "spinner"},
                        Status{2, "Read receipt sent.", "#46536a", "circle_check"},
                        Status{3, "Read receipt not sent", "#b91c1c", "alert_triangle"},
                        Status{4, "Read receipt not sent", "#46536a", "alert_triangle"}}) {
    change("sent", "receipt_status", s.status);
    EXPECT_EQ(item("receipt_status_icon")->property("source").toString(), QString::fromLatin1(s.icon)) << s.status;
    EXPECT_EQ(item("receipt_status_icon")->property("tint").value<QColor>(), QColor(QString::fromLatin1(s.ink)))
        << s.status;
    EXPECT_EQ(item("receipt_status_text")->property("text").toString(), QString::fromUtf8(s.text)) << s.status;
    EXPECT_EQ(item("receipt_status_text")->property("color").value<QColor>(), QColor(QString::fromLatin1(s.ink)))
        << s.status;
  }
}

// The sentences of a sent message's status rows are measured from the
// reference width the panel is given, beside the 256 px delivery pill and
// the 160 px read badge, and keep 120 px however narrow it is; the panel's
// own width does not change them.
TEST_F(InvitationView, SendStatusSentencesFollowTheReferenceWidth) {
  struct Case {
    qreal reference;
    qreal delivery;
    qreal read;
  };
  QQuickItem* panel = item("send_status_panel");
  ASSERT_NE(panel, nullptr);
  panel->setWidth(500);
  for (const auto& c : {Case{672, 408, 504}, Case{400, 136, 232}, Case{300, 120, 132}, Case{200, 120, 120}}) {
    SCOPED_TRACE(c.reference);
    panel->setProperty("reference_width", c.reference);
    settle();
    for (const auto& [row_name, width] : {std::pair{"delivery_status_row", c.delivery}, std::pair{"read_status_row", c.read}}) {
      QQuickItem* row = item(row_name);
      ASSERT_NE(row, nullptr) << row_name;
      const auto cells = row->childItems();
      ASSERT_EQ(cells.size(), 2) << row_name;
      EXPECT_EQ(cells.at(1)->width(), width) << row_name;
      EXPECT_EQ(cells.at(1)->x(), cells.at(0)->width() + 8) << row_name;
    }
  }
  // A long read sentence is shown whole, its row as high as its lines,
  // also while the receipt details are closed.
  panel->setProperty("reference_width", 300);
  change("sent", "receipt_details_open", false);
  change("sent", "read_lines", QStringLiteral("Read by bob@example.org, carol@example.org, dan@example.org, "
                                              "erin@example.org and frank@example.org on 10 Mar, 09:15"));
  settle();
  QQuickItem* text = item("read_status_text");
  ASSERT_NE(text, nullptr);
  EXPECT_GT(text->property("lineCount").toInt(), 2);
  EXPECT_FALSE(text->property("truncated").toBool());
  EXPECT_GE(item("read_status_row")->height(), text->height());
  EXPECT_GE(text->height(), text->property("contentHeight").toReal());
}

// The two status pills by state: the icon, the level's fill and ink, the
// border only on the neutral "sent" and the transparent "waiting" looks, in
// both themes (the dark tinted fills at 40 %); the delivery pill cut at its
// 256 px with an ellipsis and reduced to its icon when compact; the read
// badge always as wide as its label.
TEST_F(InvitationView, StatusPillsFollowTheirStateAndWidthRules) {
  QQuickItem* delivery = item("delivery_status_row");
  QQuickItem* read = item("read_status_row");
  ASSERT_TRUE(delivery && read);
  QQuickItem* pill = delivery->childItems().at(0);
  QQuickItem* badge = read->childItems().at(0);
  ASSERT_TRUE(pill && badge);
  const auto parts = [](QQuickItem* p) { return std::pair{p->childItems().at(0), p->childItems().at(1)}; };
  struct Case {
    bool is_delivery;
    int state;
    const char* icon;
    const char *fill_light, *fill_dark;  // #aarrggbb
    const char *ink_light, *ink_dark;
    int border;
  } cases[] = {
      {true, 1, "alert_circle", "#fffee2e2", "#667f1d1d", "#991b1b", "#fecaca", 0},
      {true, 2, "hourglass", "#fffef3c7", "#6678350f", "#92400e", "#fde68a", 0},
      {true, 0, "paper_plane", "#fff1eee7", "#ff1a2438", "#46536a", "#b7becd", 1},
      {false, 0, "check_check", "#ffd1fae5", "#66064e3b", "#065f46", "#a7f3d0", 0},
      {false, 1, "trash", "#fff1eee7", "#ff1a2438", "#46536a", "#b7becd", 0},
      {false, 7, "clock", "#00000000", "#00000000", "#61697a", "#8a93a6", 1},
  };
  for (bool dark : {false, true}) {
    engine_.globals().theme().set_dark(dark);
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.is_delivery << " " << c.state << " " << dark);
      QQuickItem* p = c.is_delivery ? pill : badge;
      p->setProperty("state_number", c.state);
      p->setProperty("label", QStringLiteral("Sent"));
      settle();
      const auto [icon, caption] = parts(p);
      EXPECT_EQ(icon->property("source").toString(), QString::fromLatin1(c.icon));
      EXPECT_EQ(p->property("color").value<QColor>().name(QColor::HexArgb),
                QString::fromLatin1(dark ? c.fill_dark : c.fill_light));
      EXPECT_EQ(icon->property("tint").value<QColor>().name(), QString::fromLatin1(dark ? c.ink_dark : c.ink_light));
      EXPECT_EQ(caption->property("color").value<QColor>().name(), QString::fromLatin1(dark ? c.ink_dark : c.ink_light));
      EXPECT_EQ(p->property("border").value<QObject*>()->property("width").toInt(), c.border);
      if (c.border) {
        EXPECT_EQ(p->property("border").value<QObject*>()->property("color").value<QColor>().name(),
                  QString::fromLatin1(dark ? "#2d394f" : "#d5d2ca"));
      }
      EXPECT_DOUBLE_EQ(p->height(), 18);
      EXPECT_DOUBLE_EQ(p->property("radius").toDouble(), 9);
      EXPECT_EQ(QPointF(icon->x(), icon->y()), QPointF(6, 3.5));
      EXPECT_DOUBLE_EQ(caption->x(), 21);
      EXPECT_DOUBLE_EQ(p->width(), caption->implicitWidth() + 27);
    }
  }
  engine_.globals().theme().set_dark(false);
  // A long delivery label stops at 256 px and ends in an ellipsis; compact,
  // the icon alone in 23 px. The badge grows with its label instead.
  const QString long_label = QStringLiteral("Delivered to every recipient but one whose server answers slowly today");
  pill->setProperty("label", long_label);
  badge->setProperty("label", long_label);
  settle();
  const auto [pill_icon, pill_caption] = parts(pill);
  EXPECT_GT(pill_caption->implicitWidth(), 229);
  EXPECT_DOUBLE_EQ(pill->width(), 256);
  EXPECT_DOUBLE_EQ(pill_caption->width(), 229);
  EXPECT_TRUE(pill_caption->property("truncated").toBool());
  EXPECT_DOUBLE_EQ(badge->width(), 21 + parts(badge).second->implicitWidth() + 6);
  EXPECT_GT(badge->width(), 256);
  pill->setProperty("compact", true);
  settle();
  EXPECT_DOUBLE_EQ(pill->width(), 23);
  EXPECT_FALSE(pill_caption->isVisible());
  EXPECT_TRUE(pill_icon->isVisible());
}

// "Fix the address and resend" stands with the line that says what went
// wrong: with neither a delivery nor a receipt part, the flag alone shows
// nothing, and the button comes back with the first of them.
TEST_F(InvitationView, FixAddressShowsOnlyWithADeliveryOrReceiptLine) {
  ASSERT_NE(item("fix_address_button"), nullptr);
  change("sent", "delivery_kind", 0);
  change("sent", "read_kind", -1);
  EXPECT_EQ(item("fix_address_button"), nullptr);
  change("sent", "read_kind", 0);
  EXPECT_NE(item("fix_address_button"), nullptr);
  change("sent", "read_kind", -1);
  change("sent", "delivery_kind", 1);
  EXPECT_NE(item("fix_address_button"), nullptr);
}

TEST_F(InvitationView, CardsMatchTheirReferencePictures) {
  expect_pictures({{"cards_fr_light", 0, false}, {"cards_fr_dark", 0, true}, {"cards_en_light", 1, false},
                   {"cards_en_dark", 1, true}, {"cards_de_light", 2, false}, {"cards_de_dark", 2, true}});
}

TEST_F(InvitationView, AccessibilityTree) { expect_accessibility("accessibility_cards_en.txt"); }

const char* const kEditorWindow = R"(
import QtQuick
import QtQuick.Window
import Kelvaran.Globals as K
import Kelvaran.Composer
Window {
    width: 640
    height: 340
    visible: true
    color: K.Palette.colors.surface
    EventEditorHost { x: 16; y: 8; width: 640 - 32 }
}
)";

// The composer's event form: its rows as the all-day switch and the dates
// decide, what each edit tells the application, and its error line.
class EventEditorView : public CardWindow {
 protected:
  void SetUp() override {
    CardWindow::SetUp();
    auto& c = engine_.globals().composer();
    c.set_event_mode(true);
    c.set_event_title(QStringLiteral("Atelier"));
    c.set_event_start_date(QStringLiteral("2025-03-10"));
    c.set_event_start_time(QStringLiteral("09:00"));
    c.set_event_end_date(QStringLiteral("2025-03-10"));
    c.set_event_end_time(QStringLiteral("10:00"));
    engine_.engine().addImportPath(QStringLiteral("qrc:/"));
    open_window(kEditorWindow);
    if (HasFatalFailure()) return;
    settle(100);
  }
  app::ui::Composer& composer() { return engine_.globals().composer(); }
  void type_into(QQuickItem* field, const QString& text) {
    ASSERT_NE(field, nullptr);
    click(field);
    QTest::keyClick(window_, Qt::Key_End);
    for (const QChar ch : text) QTest::keyClick(window_, ch.toLatin1());
    settle();
  }
};

TEST_F(EventEditorView, TheDatesRowFollowsAllDayAndTheDates) {
  EXPECT_NE(item("event_start_time"), nullptr);
  EXPECT_NE(item("event_end_time"), nullptr);
  EXPECT_EQ(item("event_end_date"), nullptr) << "one day: no last day";
  composer().set_event_end_date(QStringLiteral("2025-03-11"));
  settle();
  EXPECT_NE(item("event_end_date"), nullptr);
  // The dates are compared as typed: the same day written another way is
  // another end date, and the last day stays shown for it to be corrected.
  for (const char* end : {"2025-03-10 ", "2025-3-10", "2025-03-010"}) {
    composer().set_event_end_date(QString::fromLatin1(end));
    settle();
    EXPECT_NE(item("event_end_date"), nullptr) << end;
  }
  composer().set_event_end_date(QStringLiteral("2025-03-10"));
  settle();
  EXPECT_EQ(item("event_end_date"), nullptr) << "the same text again: one day";
  composer().set_event_all_day(true);
  settle();
  EXPECT_EQ(item("event_start_time"), nullptr);
  EXPECT_NE(item("event_end_date"), nullptr);
  // The times are gone, not hidden: nothing of them stays in the form.
  const auto made = [&](const char* name) {
    int n = 0;
    for (QObject* o : window_->contentItem()->findChildren<QObject*>())
      if (o->objectName() == QLatin1String(name)) ++n;
    return n;
  };
  EXPECT_EQ(made("event_start_time"), 0);
  EXPECT_EQ(made("event_end_time"), 0);
  composer().set_event_all_day(false);
  settle();
  EXPECT_EQ(item("event_start_time")->property("text").toString(), QStringLiteral("09:00")) << "the times come back";
}

// Each row's icon sits 13 px down its row, 4 px in: centred on the 43-px
// one-line rows, near the top of the 70-px description row, which a long
// description does not make taller. The "All day" box is as high as the
// dates row's 32-px fields and level with them.
TEST_F(EventEditorView, RowsPlaceTheirIconsAndTheAllDayBox) {
  struct Row {
    const char* name;
    qreal height;
  };
  composer().set_event_description(QStringLiteral("One\nTwo\nThree\nFour\nFive\nSix\nSeven"));
  settle();
  for (const Row& r : {Row{"event_title_row", 43}, Row{"event_dates_form_row", 43}, Row{"event_location_row", 43},
                       Row{"event_video_row", 43}, Row{"event_description_row", 70}}) {
    SCOPED_TRACE(r.name);
    QQuickItem* row = item(r.name);
    ASSERT_NE(row, nullptr);
    EXPECT_DOUBLE_EQ(row->height(), r.height);
    QQuickItem* icon = item("event_row_icon", row);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->mapToItem(row, QPointF(0, 0)), QPointF(4, 13));
    EXPECT_DOUBLE_EQ(icon->width(), 16);
  }
  QQuickItem* dates = item("event_dates_row");
  QQuickItem* all_day = item("event_all_day");
  QQuickItem* start = item("event_start_date");
  ASSERT_TRUE(dates && all_day && start);
  EXPECT_DOUBLE_EQ(dates->height(), 32);
  EXPECT_DOUBLE_EQ(all_day->height(), 32);
  EXPECT_DOUBLE_EQ(all_day->mapToItem(dates, QPointF(0, 0)).y(), 0);
  EXPECT_DOUBLE_EQ(start->mapToItem(dates, QPointF(0, 0)).y(), 0);
  // The description's placeholder covers the column from its top left while
  // the description is empty, and goes with its first character.
  QQuickItem* description = item("event_description_input");
  EXPECT_EQ(item("event_description_placeholder"), nullptr);
  composer().set_event_description(QString());
  settle();
  QQuickItem* placeholder = item("event_description_placeholder");
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->mapToItem(description, QPointF(0, 0)), QPointF(0, 0));
  EXPECT_DOUBLE_EQ(placeholder->width(), description->width());
  type_into(description, QStringLiteral("a"));
  EXPECT_EQ(item("event_description_placeholder"), nullptr);
}

TEST_F(EventEditorView, EditsTellTheApplication) {
  type_into(item("event_title_input"), QStringLiteral("s"));
  type_into(item("event_start_time"), QStringLiteral("5"));
  type_into(item("event_end_time"), QStringLiteral("5"));
  ASSERT_TRUE(press(item("event_all_day")));
  EXPECT_EQ(take_calls(), (QStringList{"Composer.event_field_edited()", "Composer.event_start_edited()",
                                       "Composer.event_end_edited()", "Composer.event_all_day_changed(true)"}));
  EXPECT_EQ(composer().get_event_title(), QStringLiteral("Ateliers"));
  EXPECT_EQ(composer().get_event_start_time(), QStringLiteral("09:005"));
  EXPECT_TRUE(composer().get_event_all_day());
  // After the user's edits the form still shows what the application
  // writes, in the typed field and the toggled box alike.
  composer().set_event_title(QStringLiteral("Autre"));
  composer().set_event_all_day(false);
  composer().set_event_start_time(QStringLiteral("11:00"));
  settle();
  EXPECT_TRUE(take_calls().isEmpty()) << "what the application writes tells nothing";
  EXPECT_EQ(item("event_title_input")->property("text").toString(), QStringLiteral("Autre"));
  ASSERT_NE(item("event_start_time"), nullptr) << "the box followed the application";
  EXPECT_EQ(item("event_start_time")->property("text").toString(), QStringLiteral("11:00"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(item("event_all_day"))->state().checked, 0u);
}

// Tab walks the form's fields in their order on screen, through those the
// dates row holds at the time; the "All day" box takes no keyboard focus.
TEST_F(EventEditorView, TabWalksTheFieldsInTheirOrder) {
  struct Case {
    const char* label;
    bool all_day;
    const char* end_date;
    QStringList order;
  };
  const QStringList head{"event_title_input", "event_start_date"};
  const QStringList tail{"event_location_input", "event_video_input", "event_description_input"};
  const Case cases[] = {
      {"one day with hours", false, "2025-03-10", head + QStringList{"event_start_time", "event_end_time"} + tail},
      {"several days", false, "2025-03-12",
       head + QStringList{"event_start_time", "event_end_time", "event_end_date"} + tail},
      {"all day", true, "2025-03-10", head + QStringList{"event_end_date"} + tail},
  };
  const QStringList names = head + tail + QStringList{"event_start_time", "event_end_time", "event_end_date",
                                                       "event_all_day"};
  // The named field the keyboard is in.
  const auto focused = [&]() -> QString {
    for (QQuickItem* i = window_->activeFocusItem(); i; i = i->parentItem())
      if (names.contains(i->objectName())) return i->objectName();
    return QString();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    composer().set_event_all_day(c.all_day);
    composer().set_event_end_date(QString::fromLatin1(c.end_date));
    settle();
    click(item("event_title_input"));
    settle();
    QStringList walked{focused()};
    for (int i = 1; i < c.order.size(); ++i) {
      QTest::keyClick(window_, Qt::Key_Tab);
      settle();
      walked << focused();
    }
    EXPECT_EQ(walked, c.order);
    // Back again with Shift+Tab, from the description to the title.
    for (int i = 1; i < c.order.size(); ++i) QTest::keyClick(window_, Qt::Key_Backtab, Qt::ShiftModifier);
    settle();
    EXPECT_EQ(focused(), QStringLiteral("event_title_input"));
  }
  EXPECT_TRUE(take_calls().isEmpty()) << "moving through the form edits nothing";
}

// The form on its own keeps to its properties and callbacks: it shows what
// its owner gives it, not the draft, and its edits change neither the
// draft nor reach the application.
TEST_F(EventEditorView, TheFormAloneKeepsToItsOwnProperties) {
  QQuickWindow* bare = qobject_cast<QQuickWindow*>(engine_.create(QStringLiteral(R"(
import QtQuick
import QtQuick.Window
import Kelvaran.Composer
Window {
    width: 640
    height: 340
    visible: true
    EventEditor {
        objectName: "bare_editor"
        property var heard: []
        x: 16
        width: 608
        title: "Plan"
        start_date: "2025-01-01"
        end_date: "2025-01-02"
        editing: true
        onDetails_edited: heard = heard.concat(["details"])
        onStart_edited: heard = heard.concat(["start"])
        onEnd_edited: heard = heard.concat(["end"])
        onAll_day_toggled: function(on) { heard = heard.concat(["all day " + on]) }
    }
}
)")));
  ASSERT_NE(bare, nullptr);
  engine_.globals().language().set_language(0);
  settle();
  QQuickItem* editor = bare->findChild<QQuickItem*>(QStringLiteral("bare_editor"));
  ASSERT_NE(editor, nullptr);
  auto in_bare = [&](const char* name) { return editor->findChild<QQuickItem*>(QString::fromLatin1(name)); };
  EXPECT_EQ(in_bare("event_title_input")->property("text").toString(), QStringLiteral("Plan"));
  EXPECT_NE(in_bare("event_end_date"), nullptr) << "its own dates differ, the draft's do not";
  EXPECT_EQ(in_bare("event_heading")->property("text").toString(), QStringLiteral("Modifier l'\u00e9v\u00e9nement"));
  take_calls();
  const struct {
    const char* field;
    const char* property;
    const char* heard;
  } cases[] = {
      {"event_title_input", "title", "details"},
      {"event_start_time", "start_time", "start"},
      {"event_end_date", "end_date", "end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    editor->setProperty("heard", QVariantList{});
    QQuickItem* input = in_bare(c.field)->childItems().value(0);
    QAccessible::queryAccessibleInterface(input)->setText(QAccessible::Value, QStringLiteral("x"));
    settle();
    EXPECT_EQ(editor->property(c.property).toString(), QStringLiteral("x"));
    EXPECT_EQ(editor->property("heard").toStringList(), QStringList{QString::fromLatin1(c.heard)});
  }
  editor->setProperty("heard", QVariantList{});
  ASSERT_TRUE(press(in_bare("event_all_day")));
  settle();
  EXPECT_TRUE(editor->property("all_day").toBool());
  EXPECT_EQ(editor->property("heard").toStringList(), QStringList{QStringLiteral("all day true")});
  EXPECT_TRUE(take_calls().isEmpty()) << "nothing reaches the application";
  EXPECT_EQ(composer().get_event_title(), QStringLiteral("Atelier"));
  EXPECT_EQ(composer().get_event_start_time(), QStringLiteral("09:00"));
  EXPECT_FALSE(composer().get_event_all_day());
  bare->close();
}

// An assistive technology setting a field's value is an edit like typing:
// the value reaches the Composer member and the application is told once.
TEST_F(EventEditorView, ASetValueFromAssistiveTechnologyIsAnEdit) {
  using Getter = QString (app::ui::Composer::*)() const;
  const struct {
    const char* field;
    bool inner;  // the text input is the field's first child
    const char* value;
    const char* call;
    Getter get;
  } cases[] = {
      {"event_title_input", true, "Revue", "Composer.event_field_edited()", &app::ui::Composer::get_event_title},
      {"event_start_date", true, "2025-03-12", "Composer.event_start_edited()", &app::ui::Composer::get_event_start_date},
      {"event_start_time", true, "14:00", "Composer.event_start_edited()", &app::ui::Composer::get_event_start_time},
      {"event_end_time", true, "15:30", "Composer.event_end_edited()", &app::ui::Composer::get_event_end_time},
      {"event_location_input", true, "Salle 2", "Composer.event_field_edited()", &app::ui::Composer::get_event_location},
      {"event_video_input", true, "https://visio.example/x", "Composer.event_field_edited()",
       &app::ui::Composer::get_event_video_link},
      {"event_description_input", false, "Ordre du jour\nbudget", "Composer.event_field_edited()",
       &app::ui::Composer::get_event_description},
  };
  take_calls();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    QQuickItem* field = item(c.field);
    ASSERT_NE(field, nullptr);
    QQuickItem* input = c.inner ? field->childItems().value(0) : field;
    QAccessibleInterface* node = input ? QAccessible::queryAccessibleInterface(input) : nullptr;
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->role(), QAccessible::EditableText);
    node->setText(QAccessible::Value, QString::fromUtf8(c.value));
    settle();
    EXPECT_EQ((composer().*c.get)(), QString::fromUtf8(c.value));
    EXPECT_EQ(take_calls(), QStringList{QString::fromUtf8(c.call)});
  }
  // Values the application writes, a description with "\r\n" included,
  // tell nothing.
  composer().set_event_location(QStringLiteral("Salle 3"));
  composer().set_event_description(QStringLiteral("Un\r\ndeux"));
  settle();
  EXPECT_EQ(item("event_location_input")->property("text").toString(), QStringLiteral("Salle 3"));
  EXPECT_TRUE(take_calls().isEmpty());
}

// A value set by an assistive technology is an edit like typing: the
// application hears of it and the form's member follows; set_text does the
// same, also with the text already there; a selection request edits nothing.
TEST_F(EventEditorView, AssistiveValuesAndSetTextAreEdits) {
  const struct {
    const char* field;
    const char* value;
    const char* call;
    QString (app::ui::Composer::*member)() const;
  } cases[] = {
      {"event_title_input", "Réunion", "Composer.event_field_edited()", &app::ui::Composer::get_event_title},
      {"event_video_input", "https://visio.exemple.fr/a", "Composer.event_field_edited()",
       &app::ui::Composer::get_event_video_link},
      {"event_start_date", "2025-03-12", "Composer.event_start_edited()", &app::ui::Composer::get_event_start_date},
      {"event_end_time", "11:30", "Composer.event_end_edited()", &app::ui::Composer::get_event_end_time},
  };
  take_calls();
  for (const auto& c : cases) {
    QQuickItem* field = item(c.field);
    ASSERT_NE(field, nullptr) << c.field;
    auto* input = QAccessible::queryAccessibleInterface(field->childItems().value(0));
    ASSERT_NE(input, nullptr) << c.field;
    ASSERT_EQ(input->role(), QAccessible::EditableText) << c.field;
    input->setText(QAccessible::Value, QString::fromUtf8(c.value));
    settle();
    EXPECT_EQ(take_calls(), QStringList{QString::fromLatin1(c.call)}) << c.field;
    EXPECT_EQ((composer().*c.member)(), QString::fromUtf8(c.value)) << c.field;
    // The same text again through set_text is still an edit.
    QMetaObject::invokeMethod(field, "set_text", Q_ARG(QVariant, QVariant(QString::fromUtf8(c.value))));
    settle();
    EXPECT_EQ(take_calls(), QStringList{QString::fromLatin1(c.call)}) << c.field;
  }
  QQuickItem* start = item("event_start_time");
  QMetaObject::invokeMethod(start, "select_range", Q_ARG(QVariant, QVariant(0)), Q_ARG(QVariant, QVariant(3)));
  settle();
  EXPECT_EQ(start->childItems().value(0)->property("selectedText").toString(), QStringLiteral("09:"));
  EXPECT_TRUE(take_calls().isEmpty());
  // The application's own writes stay silent.
  composer().set_event_start_date(QStringLiteral("2025-04-01"));
  settle();
  EXPECT_EQ(item("event_start_date")->childItems().value(0)->property("text").toString(), QStringLiteral("2025-04-01"));
  EXPECT_TRUE(take_calls().isEmpty());
}

// A date box draws a 1-px border in the theme's colour and a 2-px blue one
// while it has the keyboard; its hint stays under the focus until the first
// character, 8 px in and centred on its own line, and comes back when
// set_text empties the box.
TEST_F(EventEditorView, DateBoxFrameFollowsFocusAndTheHintFollowsTheText) {
  composer().set_event_start_date(QString());
  settle();
  QQuickItem* box = item("event_start_date");
  ASSERT_NE(box, nullptr);
  QQuickItem* input = box->childItems().value(0);
  QQuickItem* hint = item("event_box_hint", box);
  ASSERT_TRUE(input && hint);
  const auto border = [&](const char* what) { return box->property("border").value<QObject*>()->property(what); };
  struct Look {
    bool dark;
    const char *fill, *border, *text, *hint;
  };
  for (const Look& l : {Look{false, "#ffffff", "#e6e3dc", "#0a1f3d", "#61697a"},
                        Look{true, "#131c2e", "#212c41", "#f4f1ea", "#8a93a6"}}) {
    SCOPED_TRACE(l.dark);
    engine_.globals().theme().set_dark(l.dark);
    window_->requestActivate();
    input->forceActiveFocus();
    settle();
    ASSERT_TRUE(input->hasActiveFocus());
    EXPECT_EQ(border("width").toInt(), 2);
    EXPECT_EQ(border("color").value<QColor>().name(), QStringLiteral("#1668c9"));
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->property("text").toString(), QStringLiteral("AAAA-MM-JJ"));
    EXPECT_DOUBLE_EQ(hint->x(), 8);
    // Its own line's height, centred: not a 32-px strip from the top.
    EXPECT_DOUBLE_EQ(hint->height(), hint->implicitHeight());
    EXPECT_LT(hint->height(), 32);
    EXPECT_DOUBLE_EQ(hint->y(), (32 - hint->height()) / 2);
    QTest::keyClick(window_, '2');
    settle();
    EXPECT_FALSE(hint->isVisible());
    EXPECT_EQ(composer().get_event_start_date(), QStringLiteral("2"));
    EXPECT_EQ(box->property("color").value<QColor>().name(), QLatin1String(l.fill));
    EXPECT_EQ(input->property("color").value<QColor>().name(), QLatin1String(l.text));
    EXPECT_EQ(hint->property("color").value<QColor>().name(), QLatin1String(l.hint));
    item("event_title_input")->childItems().value(0)->forceActiveFocus();
    settle();
    EXPECT_EQ(border("width").toInt(), 1);
    EXPECT_EQ(border("color").value<QColor>().name(), QLatin1String(l.border));
    take_calls();
    QMetaObject::invokeMethod(box, "set_text", Q_ARG(QVariant, QVariant(QString())));
    settle();
    EXPECT_EQ(take_calls(), QStringList{QStringLiteral("Composer.event_start_edited()")});
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(composer().get_event_start_date(), QString());
  }
  engine_.globals().theme().set_dark(false);
}

// select_range takes UTF-8 byte offsets of the text, as the core counts
// places in a text; an offset inside a character moves to the next
// character boundary and one past the end stands for the end.
TEST_F(EventEditorView, SelectRangeCountsBytes) {
  const struct {
    const char* field;
    const char* text;
    int start;
    int end;
    const char* selected;
  } cases[] = {
      {"event_title_input", "Réunion", 0, 3, "Ré"},
      {"event_title_input", "\xF0\x9F\x93\x85 Revue", 5, 10, "Revue"},
      {"event_title_input", "Réunion", 2, 7, "unio"},
      {"event_title_input", "Réunion", 3, 99, "union"},
      {"event_start_date", "12 févr.", 4, 6, "é"},
      {"event_start_date", "2025-03-12", 5, 7, "03"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.text);
    QQuickItem* field = item(c.field);
    ASSERT_NE(field, nullptr);
    QMetaObject::invokeMethod(field, "set_text", Q_ARG(QVariant, QVariant(QString::fromUtf8(c.text))));
    settle();
    QMetaObject::invokeMethod(field, "select_range", Q_ARG(QVariant, QVariant(c.start)),
                              Q_ARG(QVariant, QVariant(c.end)));
    settle();
    EXPECT_EQ(field->childItems().value(0)->property("selectedText").toString(), QString::fromUtf8(c.selected));
  }
}

// The date and time inputs colour their selected text from the style's
// palette and follow it when it changes, in either theme.
TEST_F(EventEditorView, TheDateInputsSelectedTextFollowsTheStylePalette) {
  for (const char* name : {"event_start_date", "event_start_time"}) {
    SCOPED_TRACE(name);
    QQuickItem* field = item(name);
    ASSERT_NE(field, nullptr);
    QQuickItem* input = field->childItems().value(0);
    ASSERT_NE(input, nullptr);
    for (const QColor& colour : {QColor(0x12, 0x34, 0x56), QColor(0xfe, 0xdc, 0xba)}) {
      ASSERT_TRUE(QQmlProperty(field, QStringLiteral("palette.highlightedText")).write(colour));
      settle();
      EXPECT_EQ(input->property("selectedTextColor").value<QColor>(), colour);
    }
  }
}

// The all-day box: an 18 px square, outlined while unticked, filled with a
// tick while ticked; a click on the label ticks it too.
TEST_F(EventEditorView, TheAllDayBoxShowsItsState) {
  QQuickItem* all_day = item("event_all_day");
  ASSERT_NE(all_day, nullptr);
  QQuickItem* box = item("event_all_day_box", all_day);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(QSizeF(box->width(), box->height()), QSizeF(18, 18));
  EXPECT_DOUBLE_EQ(box->property("radius").toDouble(), 4);
  const struct {
    bool checked;
    double border;
    QColor fill;
  } looks[] = {{false, 1.5, QColor(0xff, 0xff, 0xff)}, {true, 0, QColor(0x16, 0x68, 0xc9)}};
  for (const auto& l : looks) {
    composer().set_event_all_day(l.checked);
    settle();
    EXPECT_DOUBLE_EQ(box->property("border").value<QObject*>()->property("width").toDouble(), l.border) << l.checked;
    EXPECT_EQ(box->property("color").value<QColor>(), l.fill) << l.checked;
    EXPECT_EQ(name_of(all_day), QStringLiteral("All day"));
  }
  composer().set_event_all_day(false);
  settle();
  take_calls();
  // The label starts 10 px after the box.
  const QPoint on_label = all_day->mapToScene(QPointF(all_day->width() - 4, all_day->height() / 2)).toPoint();
  QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, on_label);
  settle();
  EXPECT_EQ(take_calls(), QStringList{"Composer.event_all_day_changed(true)"});
}

TEST_F(EventEditorView, TheErrorLineNamesTheFirstProblem) {
  EXPECT_EQ(item("event_error_line"), nullptr);
  QQuickItem* host = item("event_editor_host");
  ASSERT_NE(host, nullptr);
  const double form_height = host->height();
  struct Case {
    int error;
    const char* text;
  };
  for (const auto& c : {Case{1, "The end must be after the start."}, Case{2, "The video link must start with https://."},
                        Case{3, "A guest address is not valid."}, Case{-4, "A guest address is not valid."}}) {
    composer().set_event_problem(c.error);
    settle();
    ASSERT_NE(item("event_error_line"), nullptr) << c.error;
    EXPECT_EQ(item("event_error_line")->property("text").toString(), QString::fromUtf8(c.text));
    EXPECT_EQ(item("event_error_line")->height(), 26);
    EXPECT_EQ(item("event_error_line")->width(), host->width());
    EXPECT_EQ(host->height(), form_height + 26) << "the line adds its 26 px under the form";
  }
  // The line follows the theme and the language while it is shown.
  for (const auto& [dark, colour] : {std::pair{false, "#9f1239"}, std::pair{true, "#fecdd3"}}) {
    engine_.globals().theme().set_dark(dark);
    settle();
    EXPECT_EQ(item("event_error_line")->property("color").value<QColor>().name(), QString::fromLatin1(colour));
  }
  engine_.globals().theme().set_dark(false);
  engine_.globals().language().set_language(0);
  settle();
  EXPECT_EQ(item("event_error_line")->property("text").toString(),
            QString::fromUtf8("Une adresse d'invit\u00e9 n'est pas valide."));
  engine_.globals().language().set_language(1);
  composer().set_event_problem(0);
  settle();
  EXPECT_EQ(item("event_error_line"), nullptr);
  EXPECT_EQ(host->height(), form_height);
  engine_.globals().language().set_language(2);
  settle();
  EXPECT_EQ(name_of(item("event_start_date")->childItems().value(0)), QStringLiteral("Startdatum"));
}

// "All day": the 18 px box and its look in each state and theme, a click
// on the label toggling like one on the box, the box centred on a label
// that wraps, and the application's own changes reported to nobody.
TEST_F(EventEditorView, TheAllDayBoxLooksAndAnswersAsACheckBox) {
  QQuickItem* all_day = item("event_all_day");
  QQuickItem* box = item("event_all_day_box");
  ASSERT_TRUE(all_day && box);
  struct Look {
    bool checked, dark;
    const char* fill;
    double border;
  };
  for (const Look& c : {Look{false, false, "#ffffff", 1.5}, Look{true, false, "#1668c9", 0},
                        Look{false, true, "#131c2e", 1.5}, Look{true, true, "#4a90e2", 0}}) {
    engine_.globals().theme().set_dark(c.dark);
    composer().set_event_all_day(c.checked);
    settle();
    EXPECT_EQ(box->property("color").value<QColor>().name(), QString::fromLatin1(c.fill)) << c.checked << c.dark;
    EXPECT_DOUBLE_EQ(box->property("border").value<QObject*>()->property("width").toDouble(), c.border);
    EXPECT_EQ(box->property("border").value<QObject*>()->property("color").value<QColor>().name(),
              QString::fromLatin1(c.dark ? "#6b7690" : "#7e838e"));
    EXPECT_EQ(box->width(), 18.0);
    // The white tick exists only while the box is checked.
    QObject* tick_slot = box->findChild<QObject*>(QStringLiteral("check_mark_slot"));
    ASSERT_NE(tick_slot, nullptr);
    QObject* tick = tick_slot->property("item").value<QObject*>();
    EXPECT_EQ(tick != nullptr, c.checked) << c.dark;
    if (tick) {
      EXPECT_EQ(tick->property("tint").value<QColor>().name(), QStringLiteral("#ffffff"));
    }
  }
  EXPECT_TRUE(take_calls().isEmpty()) << "what the application sets is not reported back";
  engine_.globals().theme().set_dark(false);
  composer().set_event_all_day(false);
  settle();
  // A click on the label, right of the box, ticks it.
  const QPoint on_label = all_day->mapToScene(QPointF(all_day->width() - 4, all_day->height() / 2)).toPoint();
  QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, on_label);
  settle();
  EXPECT_EQ(take_calls(), QStringList{"Composer.event_all_day_changed(true)"});
  EXPECT_TRUE(composer().get_event_all_day());
  EXPECT_EQ(QAccessible::queryAccessibleInterface(all_day)->state().checked, 1u);
  // After the user's toggle the box still follows what the application sets.
  composer().set_event_all_day(false);
  settle();
  EXPECT_EQ(QAccessible::queryAccessibleInterface(all_day)->state().checked, 0u);
  EXPECT_EQ(box->property("color").value<QColor>().name(), QStringLiteral("#ffffff"));
  EXPECT_TRUE(take_calls().isEmpty());
  // A narrow box wraps its label; the box stays centred on the whole height.
  all_day->setWidth(40);
  all_day->setHeight(all_day->implicitHeight());
  settle();
  EXPECT_GT(all_day->height(), 24.0);
  EXPECT_DOUBLE_EQ(box->y(), (all_day->height() - 18) / 2);
}

// The date and time boxes show the form they expect, the same in every
// language (a language number other than 1 and 2 reads French).
TEST_F(EventEditorView, TheBoxesShowTheSameFormInEveryLanguage) {
  composer().set_event_end_date(QStringLiteral("2025-03-11"));
  struct Box {
    const char* name;
    const char* placeholder;
  };
  for (const int language : {0, 1, 2, 3}) {
    engine_.globals().language().set_language(language);
    settle();
    for (const Box& b : {Box{"event_start_date", "AAAA-MM-JJ"}, Box{"event_start_time", "HH:MM"},
                         Box{"event_end_time", "HH:MM"}, Box{"event_end_date", "AAAA-MM-JJ"}}) {
      QQuickItem* box = item(b.name);
      ASSERT_NE(box, nullptr) << b.name;
      EXPECT_EQ(box->property("placeholder").toString().toStdString(), b.placeholder) << b.name << language;
    }
  }
}

// Every input of the form offers its placeholder to assistive technology,
// the description's too, although it has no placeholder property.
TEST_F(EventEditorView, EachInputOffersItsPlaceholderToAssistiveTechnology) {
  composer().set_event_end_date(QStringLiteral("2025-03-11"));
  settle();
  struct Input {
    const char* name;
    bool inner;  // the accessible input is the box's first child
    const char* placeholder;
  };
  for (const Input& c : {Input{"event_title_input", true, "Title"}, Input{"event_location_input", true, "Location"},
                         Input{"event_video_input", true, "Video link"}, Input{"event_start_time", true, "HH:MM"},
                         Input{"event_end_time", true, "HH:MM"}, Input{"event_description_input", false, "Description"}}) {
    QQuickItem* field = item(c.name);
    ASSERT_NE(field, nullptr) << c.name;
    QQuickItem* input = c.inner ? field->childItems().value(0) : field;
    auto* node = input ? QAccessible::queryAccessibleInterface(input) : nullptr;
    ASSERT_NE(node, nullptr) << c.name;
    EXPECT_EQ(node->text(QAccessible::Description).toStdString(), c.placeholder) << c.name;
  }
}

// The dash between the times and the arrow before the last day are drawn
// in the secondary text colour of each theme.
TEST_F(EventEditorView, TheDateSeparatorsUseTheSecondaryTextColour) {
  composer().set_event_end_date(QStringLiteral("2025-03-11"));
  settle();
  QQuickItem* row = item("event_dates_row");
  ASSERT_NE(row, nullptr);
  const auto separator = [&](const QString& glyph) -> QQuickItem* {
    for (QQuickItem* child : row->findChildren<QQuickItem*>())
      if (child->isVisible() && child->property("text").toString() == glyph && child->inherits("QQuickText"))
        return child;
    return nullptr;
  };
  for (const bool dark : {false, true}) {
    engine_.globals().theme().set_dark(dark);
    settle();
    for (const char16_t* glyph : {u"\u2013", u"\u2192"}) {
      QQuickItem* text = separator(QString::fromUtf16(glyph));
      ASSERT_NE(text, nullptr) << QString::fromUtf16(glyph).toStdString();
      EXPECT_EQ(text->property("color").value<QColor>().name().toStdString(), dark ? "#b7becd" : "#46536a")
          << QString::fromUtf16(glyph).toStdString() << dark;
    }
  }
  engine_.globals().theme().set_dark(false);
}

TEST_F(EventEditorView, TheFormMatchesItsReferencePictures) {
  composer().set_event_location(QStringLiteral("Salle Belledonne"));
  composer().set_event_problem(1);
  expect_pictures({{"editor_fr_light", 0, false}, {"editor_en_dark", 1, true}, {"editor_de_light", 2, false}});
}

const char* const kOrganiserWindow = R"(
import QtQuick
import QtQuick.Window
import Kelvaran.Globals as K
import Kelvaran.Main
Window {
    id: window
    width: 720
    height: 1060
    visible: true
    color: K.Palette.colors.window_background
    property var own: ({})
    property var asking: ({})
    property var cancelled: ({})
    property var received: ({})
    Column {
        x: 24
        y: 16
        width: 720 - 48
        spacing: 12
        Loader {
            active: window.own.index !== undefined
            width: parent.width
            sourceComponent: InvitationPart { objectName: "own_card"; entry: window.own }
        }
        Loader {
            active: window.asking.index !== undefined
            width: parent.width
            sourceComponent: InvitationPart { objectName: "asking_card"; entry: window.asking }
        }
        Loader {
            active: window.cancelled.index !== undefined
            width: parent.width
            sourceComponent: InvitationPart { objectName: "sent_card"; entry: window.cancelled }
        }
        Loader {
            active: window.received.index !== undefined
            width: parent.width
            sourceComponent: InvitationPart { objectName: "received_card"; entry: window.received }
        }
    }
}
)";

// The organiser's event: his row, the question before cancelling (dimmed
// while the cancellation leaves), the note once it left, and the button
// that saves any event to a calendar, narrow or not.
class OrganiserCards : public CardWindow {
 protected:
  void SetUp() override {
    CardWindow::SetUp();
    engine_.globals().reader().set_reader_width(900);
    open_window(kOrganiserWindow);
    if (HasFatalFailure()) return;
    auto own = base_entry(0);
    own["invitation_kind_label"] = "Your event";
    own["invitation_organizer_text"] = "";
    own["invitation_can_answer"] = false;
    own["invitation_is_organizer"] = true;
    own["invitation_can_add"] = true;
    set("own", own);
    auto asking = own;
    asking["index"] = 1;
    asking["invitation_cancel_prompt_open"] = true;
    asking["invitation_status_text"] = "Cancellation not sent: connexion refusée";
    asking["invitation_status_failed"] = true;
    set("asking", asking);
    auto sent = own;
    sent["index"] = 2;
    sent["invitation_organizer_note"] = "Cancellation sent.";
    set("cancelled", sent);
    auto received = base_entry(3);
    received["invitation_can_add"] = true;
    received["invitation_directions"] = true;
    received["invitation_reply_tallies"] = QVariantList{};
    set("received", received);
    settle(100);
  }
};

// The shared button of the card's rows on its own: its width follows its
// content (no gap without an icon, 44 px for an icon alone), the selected
// fill ignores hover, the destructive one has its red hover, `dimmed` only
// draws it at 60 % while `enabled` alone decides whether a click counts.
class ActionButtonView : public CardWindow {
 protected:
  void SetUp() override {
    CardWindow::SetUp();
    open_window(R"(
import QtQuick
import QtQuick.Window
import Kelvaran.Main
Window {
    width: 600; height: 400; visible: true
    property int clicks: 0
    Column {
        spacing: 8
        InvitationActionButton { objectName: "plain"; text: "Keep the event" }
        InvitationActionButton { objectName: "icon_only"; icon: "calendar_plus" }
        InvitationActionButton { objectName: "chosen"; text: "Maybe"; icon: "help_circle"; selected: true }
        InvitationActionButton { objectName: "red"; text: "Cancel the event"; icon: "calendar_x"; destructive: true }
        InvitationActionButton { objectName: "dimmed_only"; text: "A"; dimmed: true; onClicked: clicks += 1 }
        InvitationActionButton { objectName: "deaf_only"; text: "B"; enabled: false; onClicked: clicks += 100 }
    }
})");
    settle();
  }
  QColor fill(const char* name) {
    return item("invitation_button_background", item(name))->property("color").value<QColor>();
  }
};

TEST_F(ActionButtonView, SizeColoursAndClicksFollowItsFlags) {
  QQuickItem* plain = item("plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_DOUBLE_EQ(plain->width(), item("invitation_button_label", plain)->implicitWidth() + 24);
  EXPECT_DOUBLE_EQ(item("invitation_button_label", plain)->x(), 12);
  EXPECT_DOUBLE_EQ(item("icon_only")->width(), 44);
  EXPECT_DOUBLE_EQ(item("icon_only")->height(), 32);

  EXPECT_EQ(fill("chosen").name(), QStringLiteral("#1668c9"));
  EXPECT_EQ(item("invitation_button_label", item("chosen"))->property("color").value<QColor>().name(),
            QStringLiteral("#ffffff"));
  QTest::mouseMove(window_, item("chosen")->mapToScene({10, 16}).toPoint());
  settle();
  EXPECT_EQ(fill("chosen").name(), QStringLiteral("#1668c9")) << "a selected button ignores hover";
  EXPECT_EQ(fill("red").alpha(), 0);
  QTest::mouseMove(window_, item("red")->mapToScene({10, 16}).toPoint());
  settle();
  EXPECT_EQ(fill("red").name(), QStringLiteral("#fef2f2"));

  EXPECT_DOUBLE_EQ(item("dimmed_only")->opacity(), 0.6);
  EXPECT_DOUBLE_EQ(item("deaf_only")->opacity(), 1.0);
  click(item("dimmed_only"));
  click(item("deaf_only"));
  EXPECT_TRUE(press(item("deaf_only")));
  EXPECT_EQ(window_->property("clicks").toInt(), 1);
}

TEST_F(OrganiserCards, EachCardShowsItsActionRow) {
  struct Case {
    const char* card;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  };
  const std::vector<Case> cases = {
      {"own_card", {"invitation_organiser_row", "invitation_add_to_calendar"},
       {"invitation_cancel_prompt", "invitation_organiser_note", "invitation_answer_buttons"}},
      {"asking_card", {"invitation_cancel_prompt", "invitation_add_to_calendar", "invitation_status"},
       {"invitation_organiser_row", "invitation_organiser_note"}},
      {"sent_card", {"invitation_organiser_note", "invitation_add_to_calendar"},
       {"invitation_organiser_row", "invitation_cancel_prompt"}},
      {"received_card", {"invitation_answer_buttons", "invitation_add_to_calendar"},
       {"invitation_organiser_row", "invitation_cancel_prompt", "invitation_organiser_note"}},
  };
  for (const auto& c : cases) {
    for (const char* name : c.present) EXPECT_NE(in_card(c.card, name), nullptr) << c.card << " lacks " << name;
    for (const char* name : c.absent) EXPECT_EQ(in_card(c.card, name), nullptr) << c.card << " shows " << name;
  }
  change("own", "invitation_cancelled", true);
  EXPECT_EQ(in_card("own_card", "invitation_organiser_row"), nullptr) << "nothing to act on once cancelled";
  EXPECT_EQ(in_card("own_card", "invitation_add_to_calendar"), nullptr);
}

// The parts of the action band lie side by side in their order, 6 px apart,
// never over one another, even when the answer buttons and the organiser's
// row both apply.
TEST_F(OrganiserCards, TheActionBandsPartsLieSideBySide) {
  change("received", "invitation_is_organizer", true);
  QQuickItem* card = item("received_card");
  QQuickItem* buttons = in_card("received_card", "invitation_answer_buttons");
  QQuickItem* organiser = in_card("received_card", "invitation_organiser_row");
  ASSERT_NE(buttons, nullptr);
  ASSERT_NE(organiser, nullptr);
  const QPointF b = buttons->mapToItem(card, QPointF(0, 0));
  const QPointF o = organiser->mapToItem(card, QPointF(0, 0));
  EXPECT_DOUBLE_EQ(b.x(), 16);
  EXPECT_DOUBLE_EQ(o.x(), b.x() + buttons->width() + 6);
  EXPECT_DOUBLE_EQ(o.y(), b.y());
}

TEST_F(OrganiserCards, TheActionsCarryTheirNumbers) {
  click(in_card("own_card", "invitation_edit_button"));
  click(in_card("own_card", "invitation_cancel_button"));
  ASSERT_TRUE(press(in_card("own_card", "invitation_cancel_button")));
  click(in_card("asking_card", "invitation_cancel_confirm"));
  click(in_card("asking_card", "invitation_keep_event"));
  ASSERT_TRUE(press(in_card("asking_card", "invitation_keep_event")));
  click(in_card("received_card", "invitation_directions_touch"));
  ASSERT_TRUE(press(in_card("received_card", "invitation_directions_touch")));
  click(in_card("received_card", "invitation_add_to_calendar"));
  ASSERT_TRUE(press(in_card("sent_card", "invitation_add_to_calendar")));
  EXPECT_EQ(take_calls(),
            (QStringList{"Reader.calendar_event_action(0, 0)", "Reader.calendar_event_action(0, 1)",
                         "Reader.calendar_event_action(0, 1)", "Reader.calendar_event_action(1, 2)",
                         "Reader.calendar_event_action(1, 3)", "Reader.calendar_event_action(1, 3)",
                         "Reader.calendar_directions(3)", "Reader.calendar_directions(3)",
                         "Reader.calendar_add(3)", "Reader.calendar_add(2)"}));
  change("asking", "invitation_action_busy", true);
  click(in_card("asking_card", "invitation_cancel_confirm"));
  click(in_card("asking_card", "invitation_keep_event"));
  press(in_card("asking_card", "invitation_keep_event"));
  EXPECT_TRUE(take_calls().isEmpty()) << "nothing while the cancellation is under way";
  EXPECT_DOUBLE_EQ(in_card("asking_card", "invitation_keep_event")->opacity(), 0.6);
  EXPECT_DOUBLE_EQ(in_card("asking_card", "invitation_cancel_question")->opacity(), 1.0);
}

// The organiser's note stands on one line however long, 32 px high (the
// card's 52-px slot less 20), neither wrapped nor cut.
TEST_F(OrganiserCards, TheOrganiserNoteIsOneUncutLine) {
  const QString note = QStringLiteral("Cancellation sent to every attendee of this meeting, who will all be told at once");
  change("cancelled", "invitation_organizer_note", note);
  QQuickItem* line = in_card("sent_card", "invitation_organiser_note");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->property("text").toString(), note);
  EXPECT_EQ(line->property("lineCount").toInt(), 1);
  EXPECT_FALSE(line->property("truncated").toBool());
  EXPECT_DOUBLE_EQ(line->height(), 32);
}

// The place takes the width the pin and the Directions link leave, and
// the link keeps its own width at the row's end, 6 px after the place, 4 px
// below the row's top and as high as the row below that; a place too long
// for one line wraps in that width, the link by its first line. Its glyph
// and word, 4 px apart, are both in its touch area.
TEST_F(OrganiserCards, TheDirectionsLinkEndsThePlaceRow) {
  QQuickItem* row = in_card("received_card", "invitation_location");
  QQuickItem* place = in_card("received_card", "invitation_place");
  QQuickItem* link = in_card("received_card", "invitation_directions");
  ASSERT_TRUE(row && place && link);
  QQuickItem* glyph = item("invitation_directions_icon", link);
  QQuickItem* word = item("invitation_directions_label", link);
  QQuickItem* touch = item("invitation_directions_touch", link);
  ASSERT_TRUE(glyph && word && touch);
  const auto at = [&](QQuickItem* i) { return i->mapToItem(row, QPointF(0, 0)); };

  EXPECT_DOUBLE_EQ(place->x(), 20);
  EXPECT_LT(place->implicitWidth() + 100, place->width()) << "a short place still takes the remaining width";
  EXPECT_DOUBLE_EQ(place->width(), row->width() - 20 - link->width() - 6);
  EXPECT_EQ(place->property("lineCount").toInt(), 1);
  EXPECT_DOUBLE_EQ(at(link).x(), place->x() + place->width() + 6);
  EXPECT_DOUBLE_EQ(at(link).x() + link->width(), row->width()) << "the link ends the row";
  EXPECT_DOUBLE_EQ(link->width(), glyph->width() + 4 + word->width()) << "at its own width";
  EXPECT_DOUBLE_EQ(at(link).y(), 4);
  EXPECT_DOUBLE_EQ(link->height(), row->height() - 4);
  EXPECT_DOUBLE_EQ(glyph->mapToItem(link, QPointF(0, 0)).y(), 3);
  EXPECT_DOUBLE_EQ(glyph->width(), 13);
  EXPECT_DOUBLE_EQ(word->mapToItem(link, QPointF(0, 0)).x(), glyph->width() + 4);
  EXPECT_DOUBLE_EQ(word->mapToItem(link, QPointF(0, 0)).y(), 0);
  EXPECT_EQ(touch->mapToItem(link, QPointF(0, 0)), QPointF(0, 0));
  EXPECT_DOUBLE_EQ(touch->width(), link->width());
  EXPECT_DOUBLE_EQ(touch->height(), link->height());
  // A click on the word itself asks for the map.
  const QPoint on_word = word->mapToScene(QPointF(word->width() / 2, word->height() / 2)).toPoint();
  QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, on_word);
  settle();
  EXPECT_EQ(take_calls(), QStringList{QStringLiteral("Reader.calendar_directions(3)")});

  change("received", "invitation_location",
         QStringLiteral("Salle Belledonne, bâtiment nord, troisième étage, ").repeated(4).trimmed());
  EXPECT_GT(place->property("lineCount").toInt(), 1);
  EXPECT_DOUBLE_EQ(place->width(), row->width() - 20 - link->width() - 6);
  EXPECT_DOUBLE_EQ(at(link).x() + link->width(), row->width());
  EXPECT_DOUBLE_EQ(link->width(), glyph->width() + 4 + word->width()) << "the link keeps its full width";
  EXPECT_DOUBLE_EQ(at(link).y(), 4) << "the link stays by the first line";
  EXPECT_DOUBLE_EQ(link->height(), row->height() - 4);

  change("received", "invitation_directions", false);
  EXPECT_EQ(in_card("received_card", "invitation_directions"), nullptr);
  EXPECT_DOUBLE_EQ(place->x() + place->width(), row->width()) << "without the link the place takes the row";
}

// The link's word and glyph take the link colour of the theme at once.
TEST_F(OrganiserCards, TheDirectionsLinkFollowsTheTheme) {
  for (bool dark : {true, false}) {
    engine_.globals().theme().set_dark(dark);
    settle();
    QQuickItem* link = in_card("received_card", "invitation_directions");
    ASSERT_NE(link, nullptr);
    const QString colour = QString::fromLatin1(dark ? "#8db6ea" : "#1157a8");
    EXPECT_EQ(item("invitation_directions_label", link)->property("color").value<QColor>().name(), colour) << dark;
    EXPECT_EQ(item("invitation_directions_icon", link)->property("tint").value<QColor>().name(), colour) << dark;
  }
}

// The place and the cancelled notice wrap between words only: several
// words go onto further lines, but a single word is never cut in two.
TEST_F(OrganiserCards, ThePlaceAndTheCancelledNoticeBreakBetweenWords) {
  change("received", "invitation_cancelled", true);
  QQuickItem* card = item("received_card");
  ASSERT_NE(card, nullptr);
  const QString word = QStringLiteral("Konferenzzentrumsverwaltungsgebäudehaupteingangsbereichsempfangshalle").repeated(2);
  const QString words = QStringLiteral("Salle Belledonne, bâtiment nord, troisième étage, ").repeated(3);
  struct Case {
    const char* text;
    std::function<void(const QString&)> put;
  };
  const Case cases[] = {
      {"invitation_place", [&](const QString& t) { change("received", "invitation_location", t); }},
      {"invitation_cancelled_notice", [&](const QString& t) {
         ASSERT_TRUE(card->setProperty("cancelled_notice", t));
         settle();
       }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    c.put(words);
    QQuickItem* text = in_card("received_card", c.text);
    ASSERT_NE(text, nullptr);
    EXPECT_GT(text->property("lineCount").toInt(), 1) << "words wrap";
    c.put(word);
    ASSERT_GT(text->implicitWidth(), text->width());
    EXPECT_EQ(text->property("lineCount").toInt(), 1) << "one word stays whole";
  }
}

TEST_F(OrganiserCards, ANarrowReaderKeepsTheIconOnly) {
  QQuickItem* add = in_card("own_card", "invitation_add_to_calendar");
  ASSERT_NE(add, nullptr);
  EXPECT_GT(add->width(), 44);
  engine_.globals().reader().set_reader_width(599);
  settle();
  EXPECT_EQ(add->width(), 44);
  EXPECT_EQ(name_of(add), QStringLiteral("Add to calendar")) << "announced by its label all the same";
  click(add);
  EXPECT_EQ(take_calls(), (QStringList{"Reader.calendar_add(0)"}));
  engine_.globals().reader().set_reader_width(600);
  settle();
  EXPECT_GT(add->width(), 44);
  // The button ends the row, 16 px inside the card.
  QQuickItem* card = item("own_card");
  EXPECT_EQ(add->mapToItem(card, QPointF(add->width(), 0)).x(), card->width() - 16);
}

TEST_F(OrganiserCards, LabelsFollowTheLanguage) {
  struct Case {
    int language;
    const char* edit;
    const char* cancel;
    const char* keep;
    const char* question;
    const char* add;
    const char* directions;
  };
  for (const auto& c : {Case{0, "Modifier", "Annuler l'événement", "Garder l'événement", "Annuler cet événement ?",
                             "Ajouter au calendrier", "Itinéraire"},
                        Case{1, "Edit", "Cancel the event", "Keep the event", "Cancel this event?", "Add to calendar",
                             "Directions"},
                        Case{2, "Ändern", "Termin absagen", "Termin behalten", "Diesen Termin absagen?",
                             "Zum Kalender hinzufügen", "Route"}}) {
    engine_.globals().language().set_language(c.language);
    settle();
    EXPECT_EQ(name_of(in_card("own_card", "invitation_edit_button")), QString::fromUtf8(c.edit));
    EXPECT_EQ(name_of(in_card("own_card", "invitation_cancel_button")), QString::fromUtf8(c.cancel));
    EXPECT_EQ(name_of(in_card("asking_card", "invitation_keep_event")), QString::fromUtf8(c.keep));
    EXPECT_EQ(name_of(in_card("asking_card", "invitation_cancel_question")), QString::fromUtf8(c.question));
    EXPECT_EQ(name_of(in_card("own_card", "invitation_add_to_calendar")), QString::fromUtf8(c.add));
    EXPECT_EQ(name_of(in_card("received_card", "invitation_directions_touch")), QString::fromUtf8(c.directions));
  }
}

TEST_F(OrganiserCards, CardsMatchTheirReferencePictures) {
  expect_pictures({{"organiser_fr_light", 0, false}, {"organiser_fr_dark", 0, true}, {"organiser_en_light", 1, false},
                   {"organiser_en_dark", 1, true}, {"organiser_de_light", 2, false}, {"organiser_de_dark", 2, true}});
}

TEST_F(OrganiserCards, AccessibilityTree) { expect_accessibility("accessibility_organiser_en.txt"); }

const char* const kAnswersWindow = R"(
import QtQuick
import QtQuick.Window
import Kelvaran.Globals as K
import Kelvaran.Main
Window {
    id: window
    width: 720
    height: 560
    visible: true
    color: K.Palette.colors.window_background
    property var reply: ({})
    property var counter: ({})
    Column {
        x: 24
        y: 16
        width: 720 - 48
        spacing: 12
        Loader {
            active: window.reply.index !== undefined
            width: parent.width
            sourceComponent: InvitationPart { objectName: "reply_card"; entry: window.reply }
        }
        Loader {
            active: window.counter.index !== undefined
            width: parent.width
            sourceComponent: InvitationPart { objectName: "counter_card"; entry: window.counter }
        }
    }
}
)";

// What an attendee sends back about the user's event: his reply, and a
// new time he proposes. Neither has anything to answer.
class AnswerCards : public CardWindow {
 protected:
  void SetUp() override {
    CardWindow::SetUp();
    open_window(kAnswersWindow);
    if (HasFatalFailure()) return;
    auto reply = base_entry(0);
    reply["invitation_kind_label"] = "Reply to an invitation";
    reply["invitation_organizer_text"] = "";
    reply["invitation_can_answer"] = false;
    reply["invitation_video_link"] = "";
    reply["invitation_video_host"] = "";
    reply["invitation_reply_tallies"] = QVariantList{QVariantMap{{"status", 0}, {"text", "1 accepted"}}};
    reply["invitation_reply_lines"] = QVariantList{"Bob Durand accepted"};
    set("reply", reply);
    auto counter = reply;
    counter["index"] = 1;
    counter["invitation_kind_label"] = "New time proposed";
    counter["invitation_time_text"] = "Thursday, 13 March 2025, 14:00 \u2013 15:00";
    counter["invitation_reply_tallies"] = QVariantList{QVariantMap{{"status", 1}, {"text", "1 tentative"}}};
    counter["invitation_reply_lines"] = QVariantList{"Bob Durand proposes another time"};
    set("counter", counter);
    settle(100);
  }
};

TEST_F(AnswerCards, NeitherOffersTheAnswerButtons) {
  for (const char* card : {"reply_card", "counter_card"}) {
    EXPECT_NE(in_card(card, "invitation_time"), nullptr) << card;
    EXPECT_NE(in_card(card, "invitation_replies_toggle"), nullptr) << card;
    EXPECT_EQ(in_card(card, "invitation_answer_buttons"), nullptr) << card;
    EXPECT_EQ(in_card(card, "change_answer_button"), nullptr) << card;
    EXPECT_EQ(in_card(card, "invitation_video_call"), nullptr) << card;
  }
  EXPECT_EQ(name_of(item("reply_card")), QStringLiteral("Reply to an invitation: Revue de projet trimestrielle"));
  EXPECT_EQ(name_of(item("counter_card")), QStringLiteral("New time proposed: Revue de projet trimestrielle"));
}

TEST_F(AnswerCards, CardsMatchTheirReferencePictures) {
  expect_pictures({{"answers_fr_light", 0, false}, {"answers_fr_dark", 0, true}, {"answers_en_light", 1, false},
                   {"answers_en_dark", 1, true}, {"answers_de_light", 2, false}, {"answers_de_dark", 2, true}});
}

TEST_F(AnswerCards, AccessibilityTree) { expect_accessibility("accessibility_answers_en.txt"); }

}  // namespace
}  // namespace kelv::test::invitations
