// The reply area under the open message with recording handlers on the
// globals: the prompt, the reply box's rows and heights, its send button
// states, its keys, the reply-all chip and the quick-reply chips, in the
// three languages, and presses through accessibility.
#include <algorithm>

#include <QAccessibleActionInterface>
#include <QFile>
#include <QImage>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/row_model.h"
#include "support/ui/accessibility_dump.h"
#include "support/ui/canary_listener.h"
#include "support/ui/plain_text_walker.h"
#include "support/ui/screenshot_compare.h"
#include "support/ui/qml_engine_fixture.h"
#include "support/ui/recording_handlers.h"

// Shows a ReplyArea in a window of its own and checks what it draws and which callbacks it fires.
// A test sets properties on the composer, reader and language globals, lets the scene settle, and
// then looks up items by object name or sends them mouse, key and accessibility events. The
// handlers only record their calls, so no press changes the state: a test that wants the box open
// sets the mode itself. take_calls reads the record and empties it, so each comparison covers what
// happened since the one before.
void qml_register_types_Kelvaran_Main();

namespace kelv::test::reply {
namespace {

// The sizes are the base of the expected numbers: the area is 760 - 64 = 696 px wide, 32 px from
// each side. The object name "area" is how the tests find it.
const char* const kWindow = R"(
import QtQuick
import QtQuick.Window
import Kelvaran.Globals as K
import Kelvaran.Main
Window {
    width: 760
    height: 520
    visible: true
    color: K.Palette.colors.window_background
    ReplyArea {
        objectName: "area"
        x: 32
        y: 16
        width: 760 - 64
        area_visible: true
    }
}
)";

// Each test gets its own engine, globals and recorder, so a language or a text set in one does not
// reach the next.
class ReplyView : public ::testing::Test {
 protected:
  void SetUp() override {
    // A static local runs its initializer once per process, while SetUp runs for each test; the
    // types must be registered before the first window imports them.
    static const bool registered = [] {
      ui::ensure_application();
      qml_register_types_Kelvaran_Main();
      return true;
    }();
    (void)registered;
    // Installed before the window is made, so that calls fired while it loads are recorded too.
    ui::install_recording_handlers(engine_.globals(), recorder_);
    // Turns accessibility on without a screen reader present, as the names, descriptions and
    // presses below are read through its interfaces.
    QAccessible::setActive(true);
    // The state of a plain reply to one sender, with sending allowed. Tests start from it and
    // change only what they are about.
    composer().set_reply_to_name(QStringLiteral("Bob Durand"));
    composer().set_inline_quote(QStringLiteral("Bob Durand"));
    composer().set_inline_recipients_text(QStringLiteral("bob@example.org"));
    composer().set_can_send(true);
    auto* rows = new app::ui::RowModel<app::ui::QuickReply>();
    // The order matters to the chip test, which expects positions 0 to 2; "OK" is short on
    // purpose, to reach the minimum width.
    rows->set_rows({{QStringLiteral("Got it, thanks.")}, {QStringLiteral("OK")}, {QStringLiteral("Read, thanks!")}});
    composer().set_quick_replies(rows);
    // The cast gives null when the QML does not load or its root is not a window, and the
    // assertion then ends SetUp.
    window_ = qobject_cast<QQuickWindow*>(engine_.create(QString::fromLatin1(kWindow)));
    ASSERT_NE(window_, nullptr);
    window_->requestActivate();
    settle(100);
  }

  // Also runs when SetUp has failed, hence the test for a window. Otherwise it checks, at the end
  // of each test, that the texts left on screen are plain text, so that a name or an excerpt is
  // not read as markup.
  void TearDown() override {
    if (window_ != nullptr) {
      const QStringList rich = ui::non_plain_texts(*window_->contentItem());
      EXPECT_TRUE(rich.isEmpty()) << rich.join(QStringLiteral(", ")).toStdString();
      window_->close();
    }
  }

  app::ui::Composer& composer() { return engine_.globals().composer(); }
  // Hands over the calls recorded so far and starts afresh.
  QStringList take_calls() {
    QStringList out = recorder_.calls;
    recorder_.calls.clear();
    return out;
  }
  // Keeps processing events until the time has passed, and at least once even for 0 ms. Bindings,
  // layout and focus changes may need several rounds, so a test calls it between a change and its
  // check.
  void settle(int ms = 60) {
    QElapsedTimer timer;
    timer.start();
    do {
      QGuiApplication::processEvents(QEventLoop::AllEvents, 10);
      QTest::qWait(5);
    } while (timer.elapsed() < ms);
  }
  // Finds visible items only, so a hidden item counts as absent. With required left true, a
  // missing item is reported but the test goes on and null is returned; pass false where absence
  // is a permitted answer.
  QQuickItem* item(const char* name, bool required = true) {
    QQuickItem* found = ui::find_named(window_->contentItem(), QString::fromLatin1(name));
    if (found == nullptr && required) ADD_FAILURE() << "no visible item named " << name;
    return found;
  }
  // Presses the item's centre in window coordinates. The pointer is moved there first, so hover
  // states are those of a real click. A null item is skipped, as item() has already reported it.
  void click(QQuickItem* item) {
    if (item == nullptr) return;
    const QPoint p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseMove(window_, p);
    QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, p);
    settle();
  }
  void hover(QQuickItem* item) {
    QTest::mouseMove(window_, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    settle();
  }
  // Sends the events straight to the window, which passes them to the item with focus. The text is
  // given apart from the key code, so a test can type a character with key code 0.
  void key(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QGuiApplication::sendEvent(window_, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QGuiApplication::sendEvent(window_, &release);
    settle(20);
  }
  static QString name_of(QQuickItem* item) {
    auto* node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return node ? node->text(QAccessible::Name) : QString();
  }
  // Presses the way assistive technology does, with no pointer involved. False means that the item
  // exposes no action to press.
  static bool press(QQuickItem* item) {
    auto* node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    if (node == nullptr || node->actionInterface() == nullptr) return false;
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QGuiApplication::processEvents();
    return true;
  }
  // Sets the mode that the program would set in answer to the prompt, since the recording handlers
  // do not.
  void open_box() {
    composer().set_inline_reply_mode(true);
    settle(100);
    ASSERT_NE(item("inline_reply_box", false), nullptr);
  }
  // The serial goes up last: its change is the request, and the target and index have to be in
  // place when it is seen. It also lets the same target be asked for twice in a row. Target 3 is
  // the reply's editor.
  void request_focus(int target, int index) {
    composer().set_focus_target(static_cast<app::ui::FocusTarget>(target));
    composer().set_focus_target_index(index);
    composer().set_focus_request_serial(composer().get_focus_request_serial() + 1);
    settle();
  }

  // The engine owns the globals that composer() and the tests work on.
  ui::QmlEngineFixture engine_;
  ui::CallRecorder recorder_;
  QQuickWindow* window_ = nullptr;
};

TEST_F(ReplyView, ThePromptNamesTheSenderAndOpensTheReply) {
  struct Case {
    int language;
    const char* text;
  };
  // The language numbers used throughout: 0 is French, 1 English and 2 German. The name's place in
  // the sentence differs by language, so the whole sentence is compared.
  for (const Case& c : {Case{1, "Reply to Bob Durand\u2026"}, Case{0, "R\u00e9pondre \u00e0 Bob Durand\u2026"},
                        Case{2, "Bob Durand antworten\u2026"}}) {
    engine_.globals().language().set_language(c.language);
    settle();
    EXPECT_EQ(name_of(item("reply_prompt")), QString::fromUtf8(c.text)) << c.language;
  }
  EXPECT_EQ(item("reply_prompt")->height(), 44);
  EXPECT_EQ(item("reply_prompt")->width(), 760 - 64);
  click(item("reply_prompt"));
  ASSERT_TRUE(press(item("reply_prompt")));
  // Two identical entries, one from the click and one from the accessibility press.
  EXPECT_EQ(take_calls(), (QStringList{"Composer.inline_reply_requested()", "Composer.inline_reply_requested()"}));
  // The request alone does not open the box; only the composer's mode does.
  EXPECT_EQ(item("inline_reply_box", false), nullptr);
}

TEST_F(ReplyView, TheBoxReplacesThePromptWithItsHeightsFromItsRows) {
  open_box();
  EXPECT_EQ(item("reply_prompt", false), nullptr);
  QQuickItem* box = item("inline_reply_box");
  EXPECT_EQ(box->width(), 760 - 64);
  // The base height that the next steps add to.
  EXPECT_EQ(box->height(), 232) << "without quick replies, note or notice";
  composer().set_quick_replies_visible(true);
  settle();
  // One row of chips more: 32 px for the chip and 8 px of spacing, so 232 becomes 272.
  EXPECT_EQ(box->height(), 272);
  composer().set_inline_reply_note(QStringLiteral("Une note."));
  settle();
  // The height of the note's text depends on the font, so the check only asks for more than the 8
  // px of spacing.
  EXPECT_GT(box->height(), 272 + 8);
  composer().set_inline_reply_note({});
  // The visible flag is still true here, so it is the empty list that removes the row.
  composer().set_quick_replies(new app::ui::RowModel<app::ui::QuickReply>());
  settle();
  EXPECT_EQ(box->height(), 232) << "an empty list shows no row";
}

// The box warns, under its recipients, when the reply goes to another
// address than the one it answers, in the chosen language.
TEST_F(ReplyView, TheBoxSaysWhereTheReplyGoes) {
  open_box();
  QQuickItem* box = item("inline_reply_box");
  // Measured instead of written as a number, to compare with once the warning is gone.
  const double plain_height = box->height();
  EXPECT_EQ(item("inline_reply_redirect", false), nullptr);
  // The sentence needs both addresses, so with one of them nothing is shown.
  composer().set_reply_not_to(QStringLiteral("list@x.org"));
  settle();
  EXPECT_EQ(item("inline_reply_redirect", false), nullptr) << "only the address it does not go to";
  const struct {
    int language;
    const char* text;
  } cases[] = {
      {1, "Your reply will go to ana@x.org, not to list@x.org."},
      {2, "Ihre Antwort geht an ana@x.org, nicht an list@x.org."},
      {0, "Votre r\u00e9ponse partira \u00e0 ana@x.org, et non \u00e0 list@x.org."},
  };
  composer().set_reply_goes_to(QStringLiteral("ana@x.org"));
  for (const auto& c : cases) {
    engine_.globals().language().set_language(c.language);
    settle();
    QQuickItem* line = item("inline_reply_redirect");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(name_of(line), QString::fromUtf8(c.text)) << c.language;
    // Only "taller" is asked, as the sentences differ in length and may wrap differently.
    EXPECT_GT(box->height(), plain_height);
  }
  // Clearing one of the two addresses is enough to take the line away and give its height back.
  composer().set_reply_goes_to({});
  settle();
  EXPECT_EQ(item("inline_reply_redirect", false), nullptr);
  EXPECT_EQ(box->height(), plain_height);
}

TEST_F(ReplyView, SendFollowsTheTextTheFlagsAndTheKeys) {
  open_box();
  QQuickItem* group = item("inline_send_group");
  // Half opacity is how the disabled button shows, and a click on it must record nothing.
  EXPECT_DOUBLE_EQ(group->opacity(), 0.5) << "nothing typed";
  click(item("inline_send_touch"));
  EXPECT_TRUE(take_calls().isEmpty());

  // Keys go to the item with focus, so the editor gets it before the shortcuts are tried.
  request_focus(3, 0);
  key(Qt::Key_Return, Qt::ControlModifier, QStringLiteral("\r"));
  EXPECT_EQ(take_calls(), QStringList{"Composer.send_clicked()"}) << "Ctrl+Return sends even while disabled";

  // The text is not trimmed before it is judged: only a really empty one disables the button.
  composer().set_inline_reply_text(QStringLiteral(" "));
  settle();
  EXPECT_DOUBLE_EQ(group->opacity(), 1.0) << "a single space counts as text";
  click(item("inline_send_touch"));
  EXPECT_EQ(take_calls(), QStringList{"Composer.send_clicked()"});

  // Sending in progress disables the button even though there is text, and swaps its icon until
  // the flag is cleared.
  composer().set_send_in_progress(true);
  settle();
  EXPECT_DOUBLE_EQ(group->opacity(), 0.5);
  EXPECT_EQ(item("inline_send_icon")->property("source").toString(), QStringLiteral("spinner"));
  composer().set_send_in_progress(false);
  settle();
  EXPECT_EQ(item("inline_send_icon")->property("source").toString(), QStringLiteral("paper_plane"));

  // An added Shift does not disturb either shortcut.
  key(Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("\r"));
  key(Qt::Key_Escape, Qt::ShiftModifier, QStringLiteral("\x1b"));
  EXPECT_EQ(take_calls(), (QStringList{"Composer.send_clicked()", "Composer.escape_pressed()"}));
  // Ctrl+S saves the reply's draft now.
  key(Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13"));
  EXPECT_EQ(take_calls(), QStringList{"Composer.save_draft_requested()"});
}

TEST_F(ReplyView, TypingReachesTheLogicAndReturnBreaksTheLine) {
  open_box();
  request_focus(3, 0);
  // No key code, only a character, as an input method may deliver it.
  key(0, Qt::NoModifier, QStringLiteral("a"));
  key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  const QStringList calls = take_calls();
  // One call for each key. The second carries the whole text, "a" followed by the line break, with
  // the carriage return of the key turned into "\n".
  ASSERT_EQ(calls.size(), 2) << calls.join(" | ").toStdString();
  EXPECT_EQ(calls.back(), QStringLiteral("Composer.inline_reply_edited(a\n)"));
}

// Tab navigation stops on the editor block: the focus goes on to the text
// input, which takes what is typed, and the frame shows it.
TEST_F(ReplyView, TheEditorBlockPassesATabFocusOnToTheTextInput) {
  open_box();
  QQuickItem* frame = item("inline_reply_editor_frame");
  // border is a grouped property, an object of its own, so the colour is read in two steps. The
  // two states are compared with each other and not with a fixed colour, which would tie the test
  // to one theme.
  const QColor unfocused = frame->property("border").value<QObject*>()->property("color").value<QColor>();
  // Focus is given to the outer block with Tab as its reason, and the inner input has to end up
  // with it.
  item("inline_reply_editor_block")->forceActiveFocus(Qt::TabFocusReason);
  settle();
  EXPECT_TRUE(item("body_editor")->hasActiveFocus());
  EXPECT_NE(frame->property("border").value<QObject*>()->property("color").value<QColor>(), unfocused);
  key(0, Qt::NoModifier, QStringLiteral("a"));
  EXPECT_EQ(take_calls(), QStringList{"Composer.inline_reply_edited(a)"});
}

// The editor's first line and its placeholder start at its top edge; a
// short text still fills the area; the caret's line is followed down to 22 px
// above the bottom edge and back up to the top edge.
TEST_F(ReplyView, TheEditorStartsAtItsTopAndFollowsTheCaret) {
  open_box();
  QQuickItem* editor = item("body_editor");
  QQuickItem* area = item("inline_reply_editor");
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(item("body_placeholder")->y(), 0);
  // 104 px is the visible height of the editor, used again below for the scrolling.
  EXPECT_EQ(editor->height(), 104) << "a short text fills the area";
  // A name too long for the width keeps the placeholder on its one line.
  composer().set_reply_to_name(QString(QStringLiteral("Bob Durand ")).repeated(12));
  settle();
  EXPECT_EQ(item("body_placeholder")->property("lineCount").toInt(), 1);
  EXPECT_LE(item("body_placeholder")->property("contentWidth").toDouble(), area->width());
  // Both are functions because the caret and the scroll offset are read again after each focus
  // request.
  const auto caret_top = [&] { return editor->property("cursorRectangle").toRectF().y(); };
  const auto offset = [&] { return area->property("content_y").toDouble(); };
  QString text;
  // Each line ends with a break, so the end of the text is an empty thirteenth line, well below
  // the visible area.
  for (int i = 1; i <= 12; ++i) text += QStringLiteral("Ligne %1\n").arg(i);
  composer().set_inline_reply_text(text);
  settle();
  request_focus(3, 0);
  EXPECT_EQ(caret_top(), 0);
  EXPECT_EQ(offset(), 0);
  // Focus positions are bytes; this text is plain ASCII, where the byte count and the character
  // count are the same.
  request_focus(3, static_cast<int>(text.toUtf8().size()));
  EXPECT_GT(caret_top(), 104);
  // A caret whose top is at 240 px would need an offset of 240 + 22 - 104 = 158, which draws it at
  // 82 px, 22 px above the edge at 104.
  EXPECT_DOUBLE_EQ(offset(), caret_top() + 22 - 104) << "the caret's top 22 px above the bottom edge";
  request_focus(3, 0);
  EXPECT_EQ(offset(), 0) << "back at the top edge";
}

TEST_F(ReplyView, AFocusRequestOfAnotherKindLeavesTheEditorAlone) {
  open_box();
  composer().set_inline_reply_text(QStringLiteral("Bonjour"));
  // The same index is sent twice, first for target 2 and then for target 3, so that only the kind
  // of request can explain the difference.
  request_focus(2, 3);
  QQuickItem* editor = item("body_editor");
  EXPECT_FALSE(editor->hasActiveFocus());
  request_focus(3, 3);
  EXPECT_TRUE(editor->hasActiveFocus());
  EXPECT_EQ(editor->property("cursorPosition").toInt(), 3);
}

// The position of a focus request counts bytes of the UTF-8 text: the caret
// lands on the character boundary there (the next one from inside a
// character, the end from past it), with nothing selected even where a
// selection was made before.
TEST_F(ReplyView, AFocusRequestPlacesTheCaretAtAByteOffset) {
  open_box();
  // In bytes: 0 and 1 are the first letter, 2 the "t", 3 and 4 the next accented letter, 5 a
  // space, 6 and 7 the "à", 8 a space.
  const QString text = QString::fromUtf8("\u00c9t\u00e9 \u00e0 Z\u00fcrich");
  composer().set_inline_reply_text(text);
  settle();
  QQuickItem* editor = item("body_editor");
  const struct {
    int bytes;
    int index;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {5, 3}, {6, 4}, {8, 5}, {100, static_cast<int>(text.size())}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Everything is selected before each request, so an editor that moved the caret but kept the
    // selection would fail.
    QMetaObject::invokeMethod(editor, "selectAll");
    request_focus(3, c.bytes);
    EXPECT_TRUE(editor->hasActiveFocus());
    EXPECT_EQ(editor->property("cursorPosition").toInt(), c.index);
    EXPECT_EQ(editor->property("selectedText").toString(), QString());
  }
}

// The note over the editor and the composer's notice under it come and go
// with their texts, each taking its height and one spacing of the column,
// at the content width; a notice of kind 0 shows nothing whatever its
// texts hold.
TEST_F(ReplyView, TheNoteAndTheNoticeFollowTheComposer) {
  open_box();
  QQuickItem* box = item("inline_reply_box");
  QQuickItem* block = item("inline_reply_editor_block");
  // The box without a note or a notice; the checks below are differences from this height and from
  // the block's position.
  const double plain = box->height();
  const double block_y = box->mapFromItem(block, QPointF(0, 0)).y();

  const QString note_text = QStringLiteral("Brouillon repris d'un autre appareil.");
  composer().set_inline_reply_note(note_text);
  settle();
  QQuickItem* note = item("inline_reply_note");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(name_of(note), note_text);
  // The content is 24 px narrower than the box.
  EXPECT_EQ(note->width(), box->width() - 24);
  // One spacing of 8 px comes with the note, and the editor moves down by the same amount.
  EXPECT_DOUBLE_EQ(box->height(), plain + note->height() + 8);
  EXPECT_DOUBLE_EQ(box->mapFromItem(block, QPointF(0, 0)).y(), block_y + note->height() + 8) << "above the editor";
  const double one_line = note->height();
  // The text changes on the same item, so the pointer stays good and its new height can be read
  // from it.
  composer().set_inline_reply_note(note_text.repeated(8));
  settle();
  EXPECT_GT(note->height(), one_line) << "a long note wraps";
  EXPECT_DOUBLE_EQ(box->height(), plain + note->height() + 8);
  composer().set_inline_reply_note({});
  settle();
  EXPECT_EQ(item("inline_reply_note", false), nullptr);
  EXPECT_EQ(box->height(), plain);

  app::ui::ComposerNotice notice;
  notice.kind = app::ui::ComposerNoticeKind::None;
  // A text is set although the kind is None, to show that the kind alone decides.
  notice.text = QStringLiteral("550 refus\u00e9");
  composer().set_composer_notice(notice);
  settle();
  EXPECT_EQ(item("inline_reply_notice", false), nullptr) << "kind 0";
  EXPECT_EQ(box->height(), plain);
  notice.kind = app::ui::ComposerNoticeKind::ReplyNotSent;
  // With the text emptied, the label holds the title of the kind alone, which can be compared in
  // full in each language.
  notice.text.clear();
  composer().set_composer_notice(notice);
  const struct {
    int language;
    const char* text;
  } cases[] = {{1, "Reply not sent"}, {2, "Antwort nicht gesendet"}, {0, "R\u00e9ponse non envoy\u00e9e"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    engine_.globals().language().set_language(c.language);
    settle();
    // Looked up again for each language, after the new text has been laid out.
    QQuickItem* label = item("inline_reply_notice");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->property("text").toString(), QString::fromUtf8(c.text));
    EXPECT_EQ(label->width(), box->width() - 24);
    EXPECT_DOUBLE_EQ(box->height(), plain + label->height() + 8);
    EXPECT_GT(box->mapFromItem(label, QPointF(0, 0)).y(), block_y + block->height()) << "under the editor";
  }
  notice.kind = app::ui::ComposerNoticeKind::None;
  composer().set_composer_notice(notice);
  settle();
  EXPECT_EQ(item("inline_reply_notice", false), nullptr);
  EXPECT_EQ(box->height(), plain);
}

TEST_F(ReplyView, TheReplyAllChipNamesTheOtherChoice) {
  // The chip needs this flag; its wording then follows reply_all.
  composer().set_reply_all_offered(true);
  open_box();
  struct Case {
    int language;
    bool all;
    const char* text;
  };
  // The label names what a click would lead to, not the current state: when replying to all, it
  // offers the sender only.
  for (const Case& c : {Case{1, true, "Reply to Bob Durand only"}, Case{1, false, "Reply all"},
                        Case{0, true, "R\u00e9pondre seulement \u00e0 Bob Durand"}, Case{0, false, "R\u00e9pondre \u00e0 tous"},
                        Case{2, true, "Nur Bob Durand antworten"}, Case{2, false, "Allen antworten"}}) {
    engine_.globals().language().set_language(c.language);
    composer().set_reply_all(c.all);
    settle();
    QQuickItem* chip = item("reply_all_toggle");
    EXPECT_EQ(name_of(chip), QString::fromUtf8(c.text)) << c.language << c.all;
    EXPECT_EQ(chip->height(), 28);
  }
  click(item("reply_all_toggle"));
  EXPECT_EQ(take_calls(), QStringList{"Composer.toggle_reply_all()"});
  // Recipients the user edited are not offered a switch that drops them.
  composer().set_recipients_edited(true);
  // The offer is still on at this point, so it is the edit alone that hides the chip.
  settle();
  EXPECT_EQ(item("reply_all_toggle", false), nullptr);
  composer().set_recipients_edited(false);
  // With the edit flag cleared again, the withdrawn offer has to hide the chip by itself.
  composer().set_reply_all_offered(false);
  settle();
  EXPECT_EQ(item("reply_all_toggle", false), nullptr);
}

// A long recipient list is cut at its end; the "To" label and the chip keep
// their whole widths inside the line, with or without the chip.
TEST_F(ReplyView, ALongRecipientListElidesBetweenTheLabelAndTheChip) {
  // Forty addresses, far more than the line can show.
  QString many;
  for (int i = 0; i < 40; ++i) many += QStringLiteral("person%1@example.test, ").arg(i);
  composer().set_inline_recipients_text(many);
  // The same window serves both rounds, so the second one also shows that the list grows when the
  // chip goes.
  for (bool offered : {true, false}) {
    SCOPED_TRACE(offered);
    composer().set_reply_all_offered(offered);
    open_box();
    settle();
    QQuickItem* header = item("inline_reply_header");
    QQuickItem* label = item("inline_reply_to_label");
    QQuickItem* list = item("inline_reply_recipients");
    EXPECT_GE(label->width(), label->implicitWidth()) << "the label is never cut";
    EXPECT_TRUE(list->property("truncated").toBool());
    // The chip is required only in the round that offers it; in the other, null is expected.
    QQuickItem* chip = item("reply_all_toggle", offered);
    const double list_end = list->x() + list->width();
    if (offered) {
      const QPointF chip_end = chip->mapToItem(header, QPointF(chip->width(), 0));
      EXPECT_LE(chip_end.x(), header->width() + 0.5);
      // At least 8 px stay free between the list and the chip. The half pixel allows for rounding
      // in the layout.
      EXPECT_LE(list_end + 8, chip->mapToItem(header, QPointF(0, 0)).x() + 0.5);
    } else {
      EXPECT_DOUBLE_EQ(list_end, header->width()) << "the list takes the freed width";
    }
  }
}

// The line shows names; read out, it gives each name with its address, and
// follows the lists when the logic replaces them.
TEST_F(ReplyView, TheRecipientsLineReadsOutEachAddress) {
  // Replaces the rows inside the existing model, so the view has to notice the change without
  // being given a new list.
  const auto fill = [](app::ui::RowModelBase* model, const QStringList& texts) {
    std::vector<app::ui::TextLine> rows;
    for (const auto& t : texts) rows.push_back({t});
    static_cast<app::ui::RowModel<app::ui::TextLine>*>(model)->set_rows(std::move(rows));
  };
  composer().set_inline_recipients_text(QStringLiteral("Bob Durand, carol@example.org"));
  fill(composer().get_inline_recipient_addresses(), {QStringLiteral("bob@example.org"), QStringLiteral("carol@example.org")});
  // Names and addresses are matched by position; an empty name means that the address stands
  // alone.
  fill(composer().get_inline_recipient_names(), {QStringLiteral("Bob Durand"), QString()});
  open_box();
  settle();
  QAccessibleInterface* line = QAccessible::queryAccessibleInterface(item("inline_reply_recipients"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text(QAccessible::Name), QStringLiteral("Bob Durand, carol@example.org"));
  // The name of the item is the line as shown, and the description pairs each name with its
  // address.
  EXPECT_EQ(line->text(QAccessible::Description), QStringLiteral("Bob Durand <bob@example.org>, carol@example.org"));
  // The two lists are replaced one after the other, and the description is read only once both
  // agree again.
  fill(composer().get_inline_recipient_addresses(), {QStringLiteral("dan@example.org")});
  fill(composer().get_inline_recipient_names(), {QString()});
  settle();
  // Read through the same interface as before, which has to give the current text.
  EXPECT_EQ(line->text(QAccessible::Description), QStringLiteral("dan@example.org"));
}

TEST_F(ReplyView, QuickReplyChipsHandTheirPosition) {
  composer().set_quick_replies_visible(true);
  open_box();
  QList<QQuickItem*> chips;
  // The chips share one object name and item() returns a single item, so the tree is walked to
  // collect them. The function captures itself by reference to be able to recurse.
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
    if (i->objectName() == QLatin1String("quick_reply_chip")) chips << i;
    for (auto* c : i->childItems()) walk(c);
  };
  walk(window_->contentItem());
  ASSERT_EQ(chips.size(), 3);
  // "OK" alone would need less than 72 px.
  EXPECT_EQ(chips[1]->width(), 72) << "a short text gets the minimum width";
  EXPECT_EQ(chips[0]->height(), 32);
  click(chips[2]);
  ASSERT_TRUE(press(chips[0]));
  // The position in the list is handed over, not the text: the third chip gives 2 and the first
  // gives 0.
  EXPECT_EQ(take_calls(), (QStringList{"Composer.quick_reply_chosen(2)", "Composer.quick_reply_chosen(0)"}));
}

TEST_F(ReplyView, TheBottomBarButtonsAnswerClicksAndAccessibility) {
  open_box();
  struct Case {
    int language;
    const char* send;
    const char* open;
    const char* remove;
  };
  for (const Case& c :
       {Case{1, "Send (Ctrl+Enter to send)", "Open in the full editor", "Delete draft"},
        Case{2, "Senden (Strg+Eingabe zum Senden)", "Im vollst\u00e4ndigen Editor \u00f6ffnen", "Entwurf l\u00f6schen"},
        Case{0, "Envoyer (Ctrl+Entr\u00e9e pour envoyer)", "Ouvrir dans l'\u00e9diteur complet",
             "Supprimer le brouillon"}}) {
    engine_.globals().language().set_language(c.language);
    settle();
    EXPECT_EQ(name_of(item("inline_send_button")), QString::fromUtf8(c.send));
    EXPECT_EQ(name_of(item("inline_open_full_editor")), QString::fromUtf8(c.open));
    EXPECT_EQ(name_of(item("inline_delete_draft")), QString::fromUtf8(c.remove));
  }
  // Both draw their icon at the square button's own 18 px, centred.
  for (const char* name : {"inline_open_full_editor", "inline_delete_draft"}) {
    QQuickItem* icon = nullptr;
    // The icon has no name of its own; it is recognised as the child with a source.
    for (QQuickItem* child : item(name)->childItems())
      if (!child->property("source").toString().isEmpty()) icon = child;
    ASSERT_NE(icon, nullptr) << name;
    EXPECT_EQ(icon->width(), 18) << name;
    // 9 px on each side of an 18-px icon: the button is 36 px wide.
    EXPECT_EQ(icon->x(), 9) << name;
    EXPECT_EQ(icon->y(), 9) << name;
  }
  click(item("inline_open_full_editor"));
  ASSERT_TRUE(press(item("inline_delete_draft")));
  EXPECT_EQ(take_calls(), (QStringList{"Composer.open_full_editor()", "Composer.delete_draft_requested()"}));
  hover(item("inline_send_touch"));
  EXPECT_EQ(item("send_shortcut_tooltip", false), nullptr) << "nothing to send, no hover";
  composer().set_inline_reply_text(QStringLiteral("Oui"));
  settle();
  // The pointer already rests on the send button, so it is taken elsewhere first. Coming back then
  // counts as a new entry, now with something to send.
  hover(item("inline_delete_draft"));
  hover(item("inline_send_touch"));
  QQuickItem* tip = item("send_shortcut_tooltip", false);
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->height(), 22);
  EXPECT_EQ(tip->y(), 40);
  EXPECT_DOUBLE_EQ(tip->x(), (item("inline_send_group")->width() - tip->width()) / 2) << "centred under the button";
}

TEST_F(ReplyView, AKeptReplyTakesThePlaceOfThePrompt) {
  auto& reader = engine_.globals().reader();
  reader.set_reply_draft_excerpt(QStringLiteral("Je regarde ce soir."));
  // The excerpt is set first, so the card has its words when the flag brings it up.
  reader.set_has_reply_draft(true);
  settle();
  EXPECT_EQ(item("reply_prompt", false), nullptr);
  QQuickItem* card = item("draft_resume_card");
  EXPECT_EQ(card->height(), 44);
  EXPECT_EQ(card->parentItem()->height(), 52) << "the card stands at the top of its 52-px slot";
  // 760 - 64 - 32 leaves 664 px, so the upper limit of 576 applies in this window.
  EXPECT_EQ(card->width(), std::min(760.0 - 64 - 32, 576.0));
  EXPECT_EQ(card->x() + card->width(), item("area")->width()) << "aligned to the right";
  struct Case {
    int language;
    const char* text;
  };
  for (const Case& c : {Case{1, "Resume draft: Je regarde ce soir."}, Case{0, "Reprendre le brouillon : Je regarde ce soir."},
                        Case{2, "Entwurf fortsetzen: Je regarde ce soir."}}) {
    engine_.globals().language().set_language(c.language);
    settle();
    EXPECT_EQ(name_of(card), QString::fromUtf8(c.text));
    // The row shows the draft's words alone, after its title: the prefix
    // is for assistive technology only.
    EXPECT_EQ(item("draft_resume_subject")->property("text").toString(), QStringLiteral("Je regarde ce soir."));
  }
  // The bin is a 28-px square button whose icon keeps the button's own
  // 18 px, centred; it follows "Resume" after 8 px and ends 12 px before
  // the card's edge.
  QQuickItem* bin = item("draft_discard");
  EXPECT_EQ(bin->width(), 28);
  // A 28-px button centred in the 44-px card leaves 8 px above it.
  EXPECT_EQ(card->mapFromItem(bin, QPointF(0, 0)).y(), 8);
  EXPECT_DOUBLE_EQ(card->mapFromItem(bin, QPointF(bin->width(), 0)).x(), card->width() - 12);
  QQuickItem* bin_icon = nullptr;
  for (QQuickItem* child : bin->childItems())
    if (!child->property("source").toString().isEmpty()) bin_icon = child;
  ASSERT_NE(bin_icon, nullptr);
  EXPECT_EQ(bin_icon->width(), 18);
  // 28 - 18 leaves 10 px, 5 on each side.
  EXPECT_EQ(bin_icon->x(), 5);
  EXPECT_EQ(bin_icon->y(), 5);
  click(card);
  ASSERT_TRUE(press(item("draft_discard")));
  // The card fires the same callback as the prompt, and the bin one of its own on the reader.
  EXPECT_EQ(take_calls(), (QStringList{"Composer.inline_reply_requested()", "Reader.discard_reply_draft_clicked()"}));
  // The card takes a 52-px slot, the prompt 44 px, under the other
  // devices' drafts (52 px each), all 4 px under the area's top.
  auto* parts = static_cast<app::ui::RowModel<app::ui::RemoteDraftRow>*>(reader.get_reader_parts());
  const auto top_in_area = [&](const char* name) { return item("area")->mapFromItem(item(name), QPointF(0, 0)).y(); };
  for (int drafts : {0, 2}) {
    SCOPED_TRACE(drafts);
    std::vector<app::ui::RemoteDraftRow> rows(static_cast<std::size_t>(drafts));
    parts->set_rows(rows);
    reader.set_has_reply_draft(true);
    settle();
    // With no drafts 4 + 52 = 56 px, with two 4 + 104 + 52 = 160 px. The prompt in place of the
    // card gives 48 and 152.
    EXPECT_EQ(item("area")->height(), 4 + 52 * drafts + 52);
    EXPECT_EQ(top_in_area("reply_draft_card"), 4 + 52 * drafts);
    EXPECT_EQ(top_in_area("remote_draft_list"), 4);
    reader.set_has_reply_draft(false);
    settle();
    // The same drafts with the prompt below them, which takes 8 px less than the card's slot.
    EXPECT_EQ(item("area")->height(), 4 + 52 * drafts + 44);
    EXPECT_EQ(top_in_area("reply_prompt"), 4 + 52 * drafts);
  }
  parts->set_rows({});
  settle();
  EXPECT_NE(item("reply_prompt", false), nullptr) << "the prompt comes back";
}

// The area shows nothing while the pane hides it, while the composer
// window is open (a draft taken up from another device opens there) or
// while the open message is itself a draft, which is edited rather than
// answered: no prompt, no drafts list, no reply in place, and it takes no
// height.
TEST_F(ReplyView, TheAreaIsEmptyWhenNotVisible) {
  auto* parts = static_cast<app::ui::RowModel<app::ui::RemoteDraftRow>*>(engine_.globals().reader().get_reader_parts());
  // One draft is on offer throughout, so an absent list is due to the state and not to a lack of
  // rows.
  parts->set_rows({{QStringLiteral("Je le lis ce soir.")}});
  // The first four flags are set on the area and the globals, the last three say which parts must
  // be seen.
  struct Case {
    const char* name;
    bool area_visible, composer_window, inline_mode, open_draft;
    bool prompt, remote, box;
  } cases[] = {
      {"shown", true, false, false, false, true, true, false},
      {"writing in place", true, false, true, false, false, false, true},
      {"hidden by the pane", false, false, false, false, false, false, false},
      {"hidden by the pane while writing", false, false, true, false, false, false, false},
      {"composer window open", true, true, false, false, false, false, false},
      {"composer window open, mode left on", true, true, true, false, false, false, false},
      {"a message of the drafts folder", true, false, false, true, false, false, false},
      {"a message of the drafts folder, mode left on", true, false, true, true, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case sets its four inputs afresh, so the order of the cases does not matter. An open
    // composer window or an open draft wins over a mode left on.
    composer().set_inline_reply_mode(c.inline_mode);
    composer().set_composer_window_visible(c.composer_window);
    composer().set_has_draft_to_resume(c.open_draft);
    item("area")->setProperty("area_visible", c.area_visible);
    settle();
    EXPECT_EQ(item("reply_prompt", false) != nullptr, c.prompt);
    EXPECT_EQ(item("remote_draft_row", false) != nullptr, c.remote);
    EXPECT_EQ(item("inline_reply_box", false) != nullptr, c.box);
    // Where nothing is shown the area has to give up its height as well, including the 4 px at its
    // top.
    if (!c.prompt && !c.remote && !c.box) {
      EXPECT_EQ(item("area")->height(), 0);
    }
  }
}

// The drafts saved on other devices stand above the prompt, one card each;
// a click or an accessibility press hands the row's position to the logic.
TEST_F(ReplyView, DraftsFromOtherDevicesResumeByPosition) {
  engine_.globals().language().set_language(1);
  auto* parts = static_cast<app::ui::RowModel<app::ui::RemoteDraftRow>*>(engine_.globals().reader().get_reader_parts());
  // The empty excerpt in the middle makes sure that such a draft still gets its card and keeps its
  // position.
  parts->set_rows({{QStringLiteral("Je le lis ce soir.")}, {QString()}, {QStringLiteral("Merci !")}});
  settle();
  QList<QQuickItem*> rows;
  // Hidden branches are left out as a whole. The kept reply uses a card of the same name, so the
  // parent's name tells the two apart.
  std::function<void(QQuickItem*)> collect = [&](QQuickItem* it) {
    if (!it->isVisible()) return;
    if (it->objectName() == QLatin1String("draft_resume_card") && it->parentItem() &&
        it->parentItem()->objectName() == QLatin1String("remote_draft_row"))
      rows.push_back(it);
    for (QQuickItem* c : it->childItems()) collect(c);
  };
  collect(window_->contentItem());
  ASSERT_EQ(rows.size(), 3);
  // A draft saved on another device cannot be thrown away from here: its
  // card has no bin at all, and "Resume" ends 12 px before its edge.
  std::function<bool(QQuickItem*)> has_bin = [&](QQuickItem* it) {
    if (it->objectName() == QLatin1String("draft_discard")) return true;
    for (QQuickItem* c : it->childItems())
      if (has_bin(c)) return true;
    return false;
  };
  for (QQuickItem* row : rows) EXPECT_FALSE(has_bin(row));
  EXPECT_EQ(name_of(rows[0]), QStringLiteral("Resume draft: Je le lis ce soir."));
  EXPECT_EQ(name_of(rows[1]), QStringLiteral("Resume draft: "));
  // Drops what was recorded so far, so the next comparison holds the two resumes only.
  take_calls();
  click(rows[2]);
  ASSERT_TRUE(press(rows[0]));
  EXPECT_EQ(take_calls(), (QStringList{"Reader.resume_remote_draft(2)", "Reader.resume_remote_draft(0)"}));
  EXPECT_NE(item("reply_prompt"), nullptr) << "the prompt stays under the list";
  // The first draft gone, the former second row passes 0.
  parts->set_rows({{QString()}, {QStringLiteral("Merci !")}});
  settle();
  // The old pointers may belong to cards that are gone, so the list is emptied and collected
  // again.
  rows.clear();
  collect(window_->contentItem());
  ASSERT_EQ(rows.size(), 2);
  click(rows[0]);
  EXPECT_EQ(take_calls(), QStringList{"Reader.resume_remote_draft(0)"});
  // Writing in place removes the list.
  open_box();
  rows.clear();
  collect(window_->contentItem());
  EXPECT_TRUE(rows.isEmpty());
}

// The reference files live under the folder named by the KELV_TEST_DATA environment variable,
// which has to be set for the tests that read them.
QString data_path(const QString& name) {
  return qEnvironmentVariable("KELV_TEST_DATA") + QStringLiteral("/ui/reply/") + name;
}

// A reply half-written to everyone, with the quick replies offered and the
// draft's status, in each language and theme, against reference pictures
// (at most 0.5 % of the pixels off by more than 16 levels).
TEST_F(ReplyView, TheReplyBoxMatchesItsReferencePictures) {
  // Watches for connections while the pictures are drawn; the count at the end has to be 0.
  ui::CanaryListener canary;
  composer().set_reply_all_offered(true);
  composer().set_reply_all(true);
  composer().set_inline_recipients_text(QStringLiteral("bob.durand@exemple.fr, carole.roy@exemple.fr"));
  composer().set_quick_replies_visible(true);
  app::ui::ComposerNotice saved;
  saved.kind = app::ui::ComposerNoticeKind::DraftSavedOnServer;
  composer().set_editor_notice(saved);
  open_box();
  struct Case {
    const char* name;
    int language;
    bool dark;
  };
  // When set, it is appended to the file name after an underscore, so a setup that draws
  // differently can have its own pictures.
  const QString variant = qEnvironmentVariable("KELV_GALLERY_VARIANT");
  for (const Case& c : {Case{"box_fr_light", 0, false}, Case{"box_fr_dark", 0, true}, Case{"box_en_light", 1, false},
                        Case{"box_en_dark", 1, true}, Case{"box_de_light", 2, false}, Case{"box_de_dark", 2, true}}) {
    engine_.globals().language().set_language(c.language);
    engine_.globals().theme().set_dark(c.dark);
    // Longer than elsewhere, so that the change of theme and language is finished when the picture
    // is taken.
    settle(300);
    const QImage shot = window_->grabWindow().convertToFormat(QImage::Format_RGB32);
    // Saved before the comparison, so the picture is there to look at when the check fails.
    if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty())
      shot.save(dir + QStringLiteral("/%1.png").arg(QString::fromLatin1(c.name)));
    const QString name = QString::fromLatin1(c.name) + (variant.isEmpty() ? QString() : QLatin1Char('_') + variant);
    // At 760 by 520 pixels, 0.5 % allows 1976 pixels to differ.
    const auto result = ui::compare_with_reference(shot, data_path(name + QStringLiteral(".png")), 16, 0.005);
    EXPECT_TRUE(result.same) << c.name << ": " << result.detail.toStdString();
  }
  EXPECT_EQ(canary.connections_after(50), 0);
}

// Roles, names, states and actions of the reply box as the reference text
// lists them.
TEST_F(ReplyView, TheReplyBoxAccessibilityTree) {
  composer().set_reply_all_offered(true);
  composer().set_quick_replies_visible(true);
  engine_.globals().language().set_language(1);
  open_box();
  const QString dump = ui::accessibility_dump(*window_);
  const QString path = data_path(QStringLiteral("accessibility_box_en.txt"));
  QFile file(path);
  // The reference is written only when it is missing and the variable asks for it. An existing
  // file is never overwritten: to renew it, delete it first. Written in this run, it is then read
  // back below like any other.
  if (!file.exists() && qEnvironmentVariableIntValue("KELV_UPDATE_SCREENSHOTS") == 1) {
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(dump.toUtf8());
    file.close();
  }
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  EXPECT_EQ(dump.toStdString(), QString::fromUtf8(file.readAll()).toStdString());
}

// The body editor's text is what it holds as soon as the user types, for an
// owner that only reads it as for one that links it both ways; the latter
// keeps its link, so its later writes still reach the editor.
TEST_F(ReplyView, TheBodyEditorsTextIsWhatItHolds) {
  // Two editors in a window of their own: "reading" is given a fixed text, while "linked" shows
  // the owner's property and writes each edit back to it.
  auto* probe = qobject_cast<QQuickWindow*>(engine_.create(QStringLiteral(
      "import QtQuick\nimport QtQuick.Window\nimport Kelvaran.Composer\n"
      "Window { width: 400; height: 300; visible: true; property string owned: 'Hi'\n"
      "  Column {\n"
      "    MessageBodyEditor { objectName: 'reading'; width: 400; height: 100; text: 'Hi' }\n"
      "    MessageBodyEditor { objectName: 'linked'; width: 400; height: 100; text: owned\n"
      "                        onEdited: (value) => owned = value } } }")));
  ASSERT_NE(probe, nullptr);
  probe->requestActivate();
  settle(60);
  for (const char* name : {"reading", "linked"}) {
    SCOPED_TRACE(name);
    QQuickItem* editor = ui::find_named(probe->contentItem(), QString::fromLatin1(name));
    ASSERT_NE(editor, nullptr);
    // The signal is declared in QML and has no C++ function to point at, so the spy takes it by
    // its signature.
    QSignalSpy edited(editor, SIGNAL(edited(QString)));
    // Places the caret after "Hi", so the typed character lands at the end. QML functions take
    // their arguments as QVariant, hence the wrapping.
    QMetaObject::invokeMethod(editor, "focus_message_body_editor", Q_ARG(QVariant, QVariant(2)));
    settle(20);
    QTest::keyClick(probe, '!');
    settle(20);
    EXPECT_EQ(editor->property("text").toString(), QStringLiteral("Hi!"));
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edited.first().at(0).toString(), QStringLiteral("Hi!"));
  }
  // A link broken by the typing above would leave "Hi!" in the editor here.
  probe->setProperty("owned", QString());
  settle(20);
  QQuickItem* linked = ui::find_named(probe->contentItem(), QStringLiteral("linked"));
  EXPECT_EQ(linked->property("text").toString(), QString()) << "the owner's link is kept";
  // A selection asked for in UTF-8 byte offsets lands on the characters
  // those bytes hold.
  QQuickItem* input = ui::find_named(linked, QStringLiteral("body_editor"));
  ASSERT_NE(input, nullptr);
  // In bytes: "R" is 0, the accented letter 1 and 2, "union" 3 to 7, a space 8, the picture
  // character 9 to 12, a space 13 and "lundi" 14 to 18.
  probe->setProperty("owned", QString::fromUtf8("R\xC3\xA9union \xF0\x9F\x93\x85 lundi"));
  settle(20);
  const struct {
    int start, end;
    const char* selected;
  } ranges[] = {{0, 3, "R\xC3\xA9"}, {2, 8, "union"}, {9, 19, "\xF0\x9F\x93\x85 lundi"}, {-4, 1, "R"}};
  for (const auto& r : ranges) {
    QMetaObject::invokeMethod(linked, "select_range", Q_ARG(QVariant, QVariant(r.start)), Q_ARG(QVariant, QVariant(r.end)));
    EXPECT_EQ(input->property("selectedText").toString(), QString::fromUtf8(r.selected)) << r.start << " " << r.end;
  }
  probe->close();
}

}  // namespace
}  // namespace kelv::test::reply
