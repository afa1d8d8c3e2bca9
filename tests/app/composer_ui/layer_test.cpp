// The layer's pieces beside the panel: the confirmation dialog with its
// texts and answers, the toast with its undo action; and the subject and
// body inputs with their edit reports.
#include <algorithm>

#include <QAccessibleEditableTextInterface>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "composer_view_fixture.h"

namespace kelv::test::composer_ui {
namespace {

QString text_of(ComposerView& view, const char* name) { return view.item(name)->property("text").toString(); }

// Files dragged from the desktop onto the window reach the application
// whether or not a composer is shown: it alone decides to attach or to
// ignore (and log) each one, and every file of a drop is handed over.
TEST(FileDrop, EveryDroppedFileReachesTheApplication) {
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open ? "composer shown" : "no composer");
    ComposerView view;
    ASSERT_TRUE(view.loaded());
    if (open) view.open();
    view.settle();
    view.take_calls();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.pdf")), QUrl::fromLocalFile(QStringLiteral("/tmp/b c.txt"))});
    const QPointF at(20, 20);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view.window(), &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view.window(), &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view.window(), &drop);
    view.settle();
    const QStringList calls = view.take_calls();
    QStringList dropped;
    for (const auto& c : calls)
      if (c.startsWith(QStringLiteral("Composer.file_dropped("))) dropped << c;
    EXPECT_TRUE(calls.contains(QStringLiteral("Composer.drop_hover_changed(true)"))) << calls.join(' ').toStdString();
    EXPECT_EQ(dropped, (QStringList{QStringLiteral("Composer.file_dropped(file:///tmp/a.pdf)"),
                                    QStringLiteral("Composer.file_dropped(file:///tmp/b c.txt)")}))
        << calls.join(' ').toStdString();
  }
}

// Titles, confirm labels and messages of each kind and language, with the
// values put in verbatim.
TEST(ConfirmDialog, TextsByKindAndLanguage) {
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.composer().set_missing_key_recipients(QStringLiteral("ana@exemple.fr"));
  view.composer().set_dns_problem_domain(QStringLiteral("exemple.fr"));
  view.composer().set_dns_problems(QStringLiteral("SPF absent %1"));
  const struct {
    int kind, language;
    bool quote_removed;
    const char* title;
    const char* confirm;
    const char* message;
  } cases[] = {
      {1, 1, false, "Discard this message?", "Discard", "This message's text and attachments will be lost."},
      {1, 0, false, "Abandonner ce message ?", "Abandonner", "Le texte et les pièces jointes de ce message seront perdus."},
      {1, 2, false, "Diese Nachricht verwerfen?", "Verwerfen", "Text und Anhänge dieser Nachricht gehen verloren."},
      {3, 1, false, "Send newsletter", "Send anyway",
       "The domain exemple.fr has DNS problems: SPF absent %1. Gmail, Yahoo and others may reject your messages or "
       "mark them as spam. Send anyway?"},
      {2, 1, false, "Send unencrypted?", "Send unencrypted",
       "This message quotes an email you received encrypted, and it cannot be encrypted (no key for ana@exemple.fr). "
       "The quoted text will be removed before sending; the rest would be readable in transit and on the servers."},
      {4, 2, true, "Unverschlüsselt senden?", "Unverschlüsselt senden",
       "Das Zitat ist entfernt, aber diese Nachricht antwortet auf eine verschlüsselt empfangene E-Mail und kann nicht "
       "verschlüsselt werden (kein Schlüssel für ana@exemple.fr). So gesendet, wäre sie unterwegs und auf den Servern lesbar."},
      {2, -1, false, "Envoyer en clair ?", "Envoyer en clair",
       "Ce message cite un mail reçu chiffré, et ne peut pas être chiffré (pas de clé pour ana@exemple.fr). La citation "
       "sera retirée avant l'envoi ; le reste serait lisible en chemin et sur les serveurs."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    view.set_language(c.language);
    view.composer().set_quote_removed(c.quote_removed);
    view.composer().set_composer_confirmation(c.kind);
    view.settle();
    EXPECT_EQ(text_of(view, "confirm_title"), QString::fromUtf8(c.title));
    EXPECT_EQ(view.item("confirm_button")->property("label").toString(), QString::fromUtf8(c.confirm));
    EXPECT_EQ(text_of(view, "confirm_message"), QString::fromUtf8(c.message));
  }
  // No key list: the sentence keeps its parentheses.
  view.set_language(1);
  view.composer().set_missing_key_recipients({});
  view.composer().set_composer_confirmation(2);
  view.settle();
  EXPECT_TRUE(text_of(view, "confirm_message").contains(QStringLiteral("(no key for )")));
}

// Each answer goes to the application and the dialog stays until it sets
// the kind back to 0; a click on the card does nothing, on the backdrop
// it backs out, and Escape backs out once without reaching the panel.
TEST(ConfirmDialog, AnswersAndDismissal) {
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.open();
  const struct {
    int kind;
    const char* confirmed;
  } kinds[] = {{1, "Composer.discard_confirmed()"}, {2, "Composer.send_confirmed()"},
               {3, "Composer.send_confirmed()"}, {7, "Composer.send_confirmed()"}};
  for (const auto& k : kinds) {
    view.composer().set_composer_confirmation(k.kind);
    view.settle();
    view.take_calls();
    view.click(view.item("confirm_button"));
    EXPECT_TRUE(ComposerView::press(view.item("confirm_button")));
    EXPECT_EQ(view.take_calls(), (QStringList{k.confirmed, k.confirmed}));
    EXPECT_NE(view.item("confirm_card", false), nullptr);
  }
  view.click(view.item("keep_writing"));
  view.click(view.item("confirm_card"), {10, 10});
  view.click(view.item("confirm_backdrop"), {5, 5});
  EXPECT_EQ(view.take_calls(), (QStringList{"Composer.confirmation_dismissed()", "Composer.confirmation_dismissed()"}));
  view.composer().set_composer_confirmation(0);
  view.settle();
  EXPECT_EQ(view.item("confirm_card", false), nullptr);
  // In the floating panel as in the one that fills the window, the dialog
  // takes the keyboard from the body at once: letters and Tab go to no
  // field behind it, Tab goes between its two answers and Space answers,
  // Enter alone answers nothing, Escape backs out; once the kind is back
  // to 0 the body has the keyboard again.
  for (bool compact : {false, true}) {
    SCOPED_TRACE(compact ? "filling the window" : "floating");
    view.set_compact(compact);
    view.settle();
    view.request_focus(2);
    QQuickWindow& w = view.window();
    QQuickItem* body = w.activeFocusItem();
    ASSERT_NE(body, nullptr);
    const QString body_before = body->property("text").toString();
    view.composer().set_composer_confirmation(1);
    view.settle();
    QQuickItem* card = view.item("confirm_card");
    ASSERT_NE(card, nullptr);
    const auto inside = [&] {
      for (QQuickItem* i = w.activeFocusItem(); i; i = i->parentItem())
        if (i == card) return true;
      return false;
    };
    EXPECT_TRUE(inside());
    view.type(QStringLiteral("zq"));
    EXPECT_EQ(body->property("text").toString(), body_before);
    view.key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_TRUE(view.take_calls().isEmpty());
    QStringList reached;
    for (int n = 0; n < 4; ++n) {
      view.key(Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
      view.settle(20);
      ASSERT_TRUE(inside()) << n;
      reached << w.activeFocusItem()->objectName();
    }
    EXPECT_EQ(reached, (QStringList{"keep_writing", "confirm_button", "keep_writing", "confirm_button"}));
    view.key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_EQ(view.take_calls(), QStringList{"Composer.discard_confirmed()"});
    view.key(Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    EXPECT_EQ(view.take_calls(), QStringList{"Composer.confirmation_dismissed()"});
    view.composer().set_composer_confirmation(0);
    view.settle();
    EXPECT_EQ(w.activeFocusItem(), body);
    EXPECT_EQ(body->property("text").toString(), body_before);
  }
  view.composer().set_composer_confirmation(1);
  view.settle();
  // The dialog's own cancel request backs out the same way.
  QQuickItem* dialog = view.item("send_confirm_dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->property("title").toString(), text_of(view, "confirm_title"));
  ASSERT_TRUE(QMetaObject::invokeMethod(dialog, "cancel"));
  EXPECT_EQ(view.take_calls(), QStringList{"Composer.confirmation_dismissed()"});
}

// The card's width follows the layer; its height its text, centred.
TEST(ConfirmDialog, CardGeometry) {
  for (const auto& [area, card_width] : {std::pair{300, 268.0}, std::pair{1000, 440.0}}) {
    ComposerView view(area, 700);
    ASSERT_TRUE(view.loaded());
    view.composer().set_composer_confirmation(1);
    view.settle();
    QQuickItem* card = view.item("confirm_card");
    EXPECT_DOUBLE_EQ(card->width(), card_width);
    EXPECT_DOUBLE_EQ(view.item("confirm_message")->width(), card_width - 40);
    EXPECT_DOUBLE_EQ(card->y(), (700 - card->height()) / 2);
  }
}

// The toast: centred 24 above the bottom, its Undo action only while the
// notice is undoable, and the action reaches the application.
TEST(ComposerToast, PlaceAndUndo) {
  ComposerView view(1000, 700);
  ASSERT_TRUE(view.loaded());
  view.set_language(1);
  view.composer().set_notice(notice(app::ui::ComposerNoticeKind::ReplySent, QStringLiteral("x")));
  view.composer().set_notice_visible(true);
  view.settle();
  QQuickItem* toast = view.item("toast");
  ASSERT_NE(toast, nullptr);
  EXPECT_DOUBLE_EQ(toast->x(), (1000 - toast->width()) / 2);
  EXPECT_DOUBLE_EQ(toast->y(), 700 - 44 - 24);
  EXPECT_EQ(view.item("toast_action", false), nullptr);
  view.composer().set_notice_cancellable(true);
  view.settle();
  QQuickItem* action = view.item("toast_action");
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->property("text").toString(), QStringLiteral("Undo"));
  // The label reads as text; the area over it is the button that undoes.
  EXPECT_EQ(ComposerView::accessible(action)->role(), QAccessible::StaticText);
  EXPECT_EQ(ComposerView::accessible(action)->text(QAccessible::Name), QStringLiteral("Undo"));
  QQuickItem* touch = view.item("toast_action_touch");
  ASSERT_NE(touch, nullptr);
  EXPECT_EQ(ComposerView::accessible(touch)->role(), QAccessible::Button);
  EXPECT_EQ(ComposerView::accessible(touch)->text(QAccessible::Name), QStringLiteral("Undo"));
  view.take_calls();
  view.click(action);
  EXPECT_TRUE(ComposerView::press(touch));
  EXPECT_EQ(view.take_calls(), (QStringList{"Composer.undo_send_clicked()", "Composer.undo_send_clicked()"}));
  // The panel, the toast and the dialog follow their own conditions.
  view.composer().set_composer_confirmation(1);
  view.open();
  view.composer().set_composer_window_visible(false);
  view.settle();
  EXPECT_NE(view.item("toast", false), nullptr);
  EXPECT_NE(view.item("confirm_card", false), nullptr);
}

// The bar's shadow is soft: it darkens the window a few pixels beyond the
// bar's left edge and below its bottom, and not the field around.
TEST(ComposerToast, SoftShadowAroundTheBar) {
  ComposerView view(1000, 700);
  ASSERT_TRUE(view.loaded());
  view.set_language(1);
  view.composer().set_notice(notice(app::ui::ComposerNoticeKind::ReplySent, QStringLiteral("Message sent.")));
  view.composer().set_notice_visible(true);
  view.settle();
  QQuickItem* toast = view.item("toast");
  ASSERT_NE(toast, nullptr);
  const QImage shot = view.window().grabWindow();
  const qreal dpr = qreal(shot.width()) / view.window().width();  // 2 in the scale-2 run
  auto grey = [&](qreal x, qreal y) { return qGray(shot.pixel(QPoint(qRound(x * dpr), qRound(y * dpr)))); };
  const qreal left = toast->x(), top = toast->y();
  const int field = grey(left - 60, top + 28);
  EXPECT_EQ(grey(left + toast->width() + 60, top + 28), field);
  EXPECT_LT(grey(left - 3, top + 28), field) << "beside the bar";
  EXPECT_LT(grey(left + toast->width() / 2, top + 44 + 6 + 3), field - 3) << "under the bar";
}

// The toast's row: the message starts 16 in and takes what the action, the
// 12 between them and the 8 on the right leave; without an action the
// message's cell reaches 8 from the right edge too. A message too long for
// the bar keeps the same insets at the 480 cap.
TEST(ComposerToast, RowInsets) {
  const QString long_text = QStringLiteral("Draft saved, but the attachment list could not be written out to disk");
  struct Case {
    QString text;
    bool undo;
  };
  for (const auto& c : {Case{QStringLiteral("Sent."), false}, Case{QStringLiteral("Sent."), true},
                        Case{long_text, false}, Case{long_text, true}}) {
    SCOPED_TRACE(c.text.toStdString() + (c.undo ? " with Undo" : ""));
    ComposerView view(1000, 700);
    ASSERT_TRUE(view.loaded());
    view.set_language(1);
    view.composer().set_notice(notice(app::ui::ComposerNoticeKind::Text, c.text));
    view.composer().set_notice_cancellable(c.undo);
    view.composer().set_notice_visible(true);
    view.settle();
    QQuickItem* toast = view.item("toast");
    ASSERT_NE(toast, nullptr);
    const double natural = toast->property("natural_text_width").toDouble();
    const double width = toast->width();
    EXPECT_DOUBLE_EQ(width, std::min(natural + (c.undo ? 120 : 40), 480.0));
    QQuickItem* message = view.item("toast_text");
    const QPointF at = message->mapToItem(toast, QPointF(0, 0));
    EXPECT_DOUBLE_EQ(at.x(), 16);
    EXPECT_DOUBLE_EQ(message->height(), 44);
    QQuickItem* action = view.item("toast_action", false);
    ASSERT_EQ(action != nullptr, c.undo);
    if (!action) {
      EXPECT_DOUBLE_EQ(message->width(), width - 16 - 8);
      continue;
    }
    const double action_x = action->mapToItem(toast, QPointF(0, 0)).x();
    EXPECT_DOUBLE_EQ(action->width(), action->implicitWidth());
    EXPECT_DOUBLE_EQ(action_x + action->width(), width - 8);
    EXPECT_DOUBLE_EQ(message->width(), action_x - 12 - 16);
  }
}

// Tab goes through the composer's fields in their order, To, the subject,
// then the body (the Cc and Bcc toggles between To and the subject), and
// back with Shift+Tab; in the body it moves on instead of writing a tab.
TEST(SubjectAndBody, TabGoesThroughTheFields) {
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.open();
  view.request_focus(0);
  QQuickWindow& w = view.window();
  const auto tab_until = [&](const char* name, bool back) {
    QStringList seen;
    for (int n = 0; n < 8; ++n) {
      if (back) view.key(Qt::Key_Backtab, Qt::ShiftModifier);
      else view.key(Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
      view.settle(20);
      QQuickItem* held = w.activeFocusItem();
      seen << (held ? held->objectName() : QStringLiteral("-"));
      if (held && held->objectName() == QLatin1String(name)) return seen;
    }
    ADD_FAILURE() << "never reached " << name << ": " << seen.join(QStringLiteral(", ")).toStdString();
    return seen;
  };
  ASSERT_EQ(w.activeFocusItem(), view.item("recipient_input"));
  tab_until("subject_input", false);
  tab_until("body_editor", false);
  EXPECT_EQ(view.item("body_editor")->property("text").toString(), QString());
  tab_until("subject_input", true);
}

// The subject reports the user's edits (also through accessibility), not
// the application's writes; the placeholder and the title follow it.
TEST(SubjectAndBody, EditsAreReported) {
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.set_language(1);
  view.open();
  QQuickItem* subject = view.item("subject_input");
  EXPECT_EQ(ComposerView::accessible(subject)->text(QAccessible::Name), QStringLiteral("Subject"));
  view.composer().set_subject(QStringLiteral("Réunion"));
  view.settle();
  EXPECT_EQ(subject->property("text").toString(), QStringLiteral("Réunion"));
  EXPECT_TRUE(view.take_calls().isEmpty());
  view.composer().set_subject({});
  subject->forceActiveFocus();
  view.settle();
  view.type(QStringLiteral("Q"));
  EXPECT_EQ(view.composer().get_subject(), QStringLiteral("Q"));
  EXPECT_EQ(view.item("composer_title")->property("text").toString(), QStringLiteral("Q"));
  EXPECT_EQ(view.take_calls(), QStringList{"Composer.draft_edited()"});
  // An assistive technology setting the value counts as an edit, once.
  ComposerView::accessible(subject)->setText(QAccessible::Value, QStringLiteral("Par lecteur"));
  view.settle();
  EXPECT_EQ(view.composer().get_subject(), QStringLiteral("Par lecteur"));
  EXPECT_EQ(view.take_calls(), QStringList{"Composer.draft_edited()"});
  ComposerView::accessible(view.item("recipient_input"))->setText(QAccessible::Value, QStringLiteral("bob"));
  view.settle();
  EXPECT_EQ(view.composer().get_to_text(), QStringLiteral("bob"));
  EXPECT_EQ(view.take_calls(), QStringList{"Composer.recipient_text_edited(0, bob)"});
  // The body: one report per edit with the whole text; label and
  // placeholder follow the mode.
  view.request_focus(2);
  view.type(QStringLiteral("a"));
  EXPECT_EQ(view.take_calls(), QStringList{"Composer.draft_edited()"});
  QQuickItem* body = view.item("body_editor");
  EXPECT_EQ(ComposerView::accessible(body)->text(QAccessible::Name), QStringLiteral("Message"));
  view.composer().set_event_mode(true);
  view.settle();
  EXPECT_EQ(ComposerView::accessible(body)->text(QAccessible::Name), QStringLiteral("Your message (optional)"));
  // In event mode the subject row takes no height.
  EXPECT_DOUBLE_EQ(subject->parentItem()->height(), 0);
}

}  // namespace
}  // namespace kelv::test::composer_ui
