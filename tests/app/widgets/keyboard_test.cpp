// The kit's keyboard: its buttons reached by Tab and pressed by Space and
// Return, with their ring only while they hold the keyboard; a dialog's
// hold on the keyboard (ModalScope) from its opening to its end, and the
// keyboard given back to the item it came from.
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "widget_kit_fixture.h"

namespace kelv::test::ui {
namespace {

QString focus_name(QQuickWindow& w) {
  QQuickItem* held = w.activeFocusItem();
  return held == nullptr ? QStringLiteral("-") : held->objectName();
}

bool holds(QQuickItem* outer, QQuickItem* item) {
  for (QQuickItem* i = item; i != nullptr; i = i->parentItem())
    if (i == outer) return true;
  return false;
}

const char* const kRow = R"(
Row {
  x: 20; y: 20; spacing: 12
  TextInput { objectName: 'field'; width: 80; height: 30; activeFocusOnTab: true; focus: true }
  PushButton { objectName: 'push'; label: 'Envoyer'; property int n: 0; onClicked: n++ }
  PushButton { objectName: 'off'; label: 'Annuler'; enabled: false }
  AccentButton { objectName: 'accent'; text: 'Créer'; property int n: 0; onClicked: n++ }
  DangerButton { objectName: 'danger'; text: 'Supprimer'; property int n: 0; onClicked: n++ }
  SquareIconButton { objectName: 'square'; icon: 'close'; accessible_label: 'Fermer'; property int n: 0; onClicked: n++ }
  IconNote { objectName: 'note'; text: 'Plus tard'; property int n: 0; onClicked: n++ }
  LinkButton { objectName: 'link'; text: 'Aide'; property int n: 0; onClicked: n++ }
}
)";

// Tab goes from the field through every enabled button in order, a disabled
// one left out; Space, Return and the keypad's Enter press the one that
// holds the keyboard, a key with a modifier does not; the ring is there only
// while the button holds the keyboard, and a click moves no keyboard.
TEST(KitKeyboard, ButtonsAreReachedByTabAndPressedBySpaceOrReturn) {
  WidgetKitWindow kit(QString::fromUtf8(kRow));
  ASSERT_TRUE(kit.loaded());
  QQuickWindow& w = kit.window();
  QQuickItem* field = kit.item("field");
  field->forceActiveFocus();
  ASSERT_EQ(w.activeFocusItem(), field);
  const char* order[] = {"push", "accent", "danger", "square", "note", "link"};
  for (const char* name : order) {
    SCOPED_TRACE(name);
    QTest::keyClick(&w, Qt::Key_Tab);
    kit.settle(20);
    QQuickItem* button = kit.item(name);
    ASSERT_EQ(w.activeFocusItem(), button) << focus_name(w).toStdString();
    ASSERT_NE(button->property("focus_ring").value<QObject*>(), nullptr);
    const int before = button->property("n").toInt();
    QTest::keyClick(&w, Qt::Key_Space);
    QTest::keyClick(&w, Qt::Key_Return);
    QTest::keyClick(&w, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(&w, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(button->property("n").toInt(), before + 3);
  }
  QTest::keyClick(&w, Qt::Key_Tab, Qt::ShiftModifier);
  kit.settle(20);
  EXPECT_EQ(w.activeFocusItem(), kit.item("note"));
  EXPECT_EQ(kit.item("link")->property("focus_ring").value<QObject*>(), nullptr) << "the ring left with the keyboard";
  field->forceActiveFocus();
  kit.click(kit.item("push"));
  EXPECT_EQ(w.activeFocusItem(), field) << "a click leaves the keyboard where it was";
  EXPECT_EQ(kit.item("push")->property("focus_ring").value<QObject*>(), nullptr);
}

// The settings window's own controls: each is reached by Tab, Space or
// Return acts as a click does (a press, or a check box's or switch's turn),
// with the ring only while it holds the keyboard.
TEST(KitKeyboard, SettingsControlsAreReachedByTabAndPressedBySpaceOrReturn) {
  WidgetKitWindow kit(QString::fromUtf8(R"(
Column {
  x: 20; y: 20; spacing: 8
  TextInput { objectName: 'field'; width: 80; height: 30; activeFocusOnTab: true }
  SettingsButton { objectName: 'button'; text: 'Annuler'; property int n: 0; onClicked: n++ }
  SettingsButton { objectName: 'off'; text: 'Supprimer'; enabled: false }
  SettingsFilledButton { objectName: 'filled'; text: 'Enregistrer'; property int n: 0; onClicked: n++ }
  SettingsFlatButton { objectName: 'flat'; label: 'Importer'; property int n: 0; onClicked: n++ }
  SettingsAddButton { objectName: 'add'; width: 200; text: 'Ajouter'; property int n: 0; onClicked: n++ }
  SettingsTextLink { objectName: 'text_link'; text: 'En savoir plus'; property int n: 0; onClicked: n++ }
  SettingsLinkRow { objectName: 'link_row'; width: 300; title: 'Adresses'; property int n: 0; onClicked: n++ }
  ChipButton { objectName: 'chip'; text: 'Non lus'; property int n: 0; onClicked: n++ }
  SettingsCheckBox { objectName: 'check'; text: 'Par défaut'; property int n: 0; onCheckedChanged: n++ }
  ToggleSwitch { objectName: 'switch'; accessible_label: 'Sons'; property int n: 0; onToggled: (on) => { checked = on; n++ } }
}
)"));
  ASSERT_TRUE(kit.loaded());
  QQuickWindow& w = kit.window();
  kit.item("field")->forceActiveFocus();
  // Each of them moves once on Space and once on Return; Control+Return
  // is not a press.
  const char* order[] = {"button", "filled", "flat", "add", "text_link", "link_row", "chip", "check", "switch"};
  for (const char* name : order) {
    SCOPED_TRACE(name);
    QTest::keyClick(&w, Qt::Key_Tab);
    kit.settle(20);
    QQuickItem* control = kit.item(name);
    ASSERT_EQ(w.activeFocusItem(), control) << focus_name(w).toStdString();
    EXPECT_NE(control->property("focus_ring").value<QObject*>(), nullptr);
    QTest::keyClick(&w, Qt::Key_Space);
    QTest::keyClick(&w, Qt::Key_Return);
    QTest::keyClick(&w, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(control->property("n").toInt(), 2);
  }
  QTest::keyClick(&w, Qt::Key_Backtab, Qt::ShiftModifier);
  kit.settle(20);
  EXPECT_EQ(w.activeFocusItem(), kit.item("check"));
  EXPECT_EQ(kit.item("switch")->property("focus_ring").value<QObject*>(), nullptr);
  kit.item("field")->forceActiveFocus();
  kit.click(kit.item("button"));
  EXPECT_EQ(w.activeFocusItem(), kit.item("field")) << "a click leaves the keyboard where it was";
}

// A question shown in place of the button that asked for it (the button's
// row swapped for the question's): the question holds the keyboard while
// it shows, and once answered the keyboard goes to the button made again
// in its place, in the row it was pressed in, not another row's.
TEST(ModalScope, GivesTheKeyboardToAnOpenerMadeAgainInItsPlace) {
  WidgetKitWindow kit(QString::fromUtf8(R"(
Column {
  id: rows
  objectName: 'rows'
  x: 20; y: 20; spacing: 4
  property int asking: -1
  Repeater {
    model: 3
    Row {
      id: line
      required property int index
      spacing: 4
      Loader {
        active: rows.asking !== line.index
        visible: active
        sourceComponent: Row {
          SettingsButton { objectName: 'edit_' + line.index; text: 'Modifier' }
          SettingsButton { objectName: 'delete'; text: 'Supprimer'; onClicked: rows.asking = line.index }
        }
      }
      Loader {
        active: rows.asking === line.index
        visible: active
        sourceComponent: ModalScope {
          objectName: 'question'
          width: row.implicitWidth; height: 32
          onEscape_pressed: rows.asking = -1
          Row {
            id: row
            SettingsButton { objectName: 'no'; text: 'Annuler'; onClicked: rows.asking = -1 }
            SettingsButton { objectName: 'yes'; text: 'Supprimer'; onClicked: rows.asking = -1 }
          }
        }
      }
    }
  }
}
)"));
  ASSERT_TRUE(kit.loaded());
  QQuickWindow& w = kit.window();
  QObject* rows = kit.item("rows");
  QQuickItem* edit = kit.item("edit_1");
  ASSERT_NE(edit, nullptr);
  // Each way out: Escape, and each of the two answers.
  const struct {
    const char* what;
    Qt::Key key;
    const char* tab_to;
  } ways[] = {{"Escape", Qt::Key_Escape, nullptr}, {"Cancel", Qt::Key_Space, "no"}, {"Delete", Qt::Key_Return, "yes"}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    kit.item("edit_1")->forceActiveFocus();
    QTest::keyClick(&w, Qt::Key_Tab);
    kit.settle(20);
    QQuickItem* opener = w.activeFocusItem();
    ASSERT_TRUE(opener != nullptr && opener->objectName() == QStringLiteral("delete")) << focus_name(w).toStdString();
    QTest::keyClick(&w, Qt::Key_Space);
    kit.settle(50);
    ASSERT_EQ(rows->property("asking").toInt(), 1);
    QQuickItem* question = kit.item("question");
    ASSERT_NE(question, nullptr);
    for (int n = 0; n < 5; ++n) {
      QTest::keyClick(&w, Qt::Key_Tab);
      kit.settle(20);
      ASSERT_TRUE(holds(question, w.activeFocusItem())) << n << ": " << focus_name(w).toStdString();
    }
    if (way.tab_to != nullptr)
      while (w.activeFocusItem()->objectName() != QLatin1String(way.tab_to)) {
        QTest::keyClick(&w, Qt::Key_Tab);
        kit.settle(20);
      }
    QTest::keyClick(&w, way.key);
    kit.settle(80);
    ASSERT_EQ(rows->property("asking").toInt(), -1);
    QQuickItem* back = w.activeFocusItem();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->objectName(), QStringLiteral("delete"));
    QQuickItem* its_row = back->parentItem();
    ASSERT_NE(its_row, nullptr);
    EXPECT_EQ(its_row->childItems().value(0), kit.item("edit_1")) << "the keyboard went to another row's button";
  }
}

const char* const kDialogs = R"(
Item {
  anchors.fill: parent
  property bool first_open: false
  property bool second_open: false
  property int escapes: 0
  property int others: 0
  TextInput { objectName: 'behind'; x: 10; y: 10; width: 100; height: 30; activeFocusOnTab: true }
  PushButton { objectName: 'behind_button'; x: 10; y: 50; label: 'Derrière' }
  TextInput { objectName: 'elsewhere'; x: 10; y: 90; width: 100; height: 30 }
  Loader {
    objectName: 'first_slot'
    active: parent.first_open
    anchors.fill: parent
    sourceComponent: ModalScope {
      objectName: 'first'
      onEscape_pressed: { parent.parent.escapes++; parent.parent.first_open = false }
      onOther_key: function(event) { if (event.text === 'o') { parent.parent.others++; event.accepted = true } }
      Column {
        x: 200; y: 200
        TextField { objectName: 'first_field'; width: 200; autofocus: true }
        PushButton { objectName: 'first_ok'; label: 'OK'; onClicked: parent.parent.parent.parent.second_open = true }
        PushButton { objectName: 'first_cancel'; label: 'Annuler' }
      }
    }
  }
  Loader {
    objectName: 'second_slot'
    active: parent.second_open
    anchors.fill: parent
    sourceComponent: ModalScope {
      objectName: 'second'
      onEscape_pressed: parent.parent.second_open = false
      PushButton { objectName: 'second_ok'; x: 300; y: 400; label: 'Oui' }
    }
  }
}
)";

// A dialog takes the keyboard as it opens (here its own field asks for it
// at once), keeps Tab among its controls, stops the keys it does not use
// and gives Escape to its owner; a dialog over it does the same and, once
// closed, gives the keyboard back to the control of the first it came from;
// the first, closed, gives it back to the field behind it came from.
TEST(ModalScope, TakesTheKeyboardKeepsItAndGivesItBack) {
  WidgetKitWindow kit(QString::fromUtf8(kDialogs));
  ASSERT_TRUE(kit.loaded());
  QQuickWindow& w = kit.window();
  QObject* root = kit.item("behind")->parentItem();
  QQuickItem* behind = kit.item("behind");
  behind->forceActiveFocus();
  root->setProperty("first_open", true);
  kit.settle(50);
  QQuickItem* first = kit.item("first");
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(holds(first, w.activeFocusItem())) << focus_name(w).toStdString();
  // Round and round inside, both ways.
  for (int n = 0; n < 8; ++n) {
    QTest::keyClick(&w, n < 4 ? Qt::Key_Tab : Qt::Key_Backtab, n < 4 ? Qt::NoModifier : Qt::ShiftModifier);
    kit.settle(20);
    ASSERT_TRUE(holds(first, w.activeFocusItem())) << n << ": " << focus_name(w).toStdString();
  }
  // Keys it has no use for stop in it; its owner hears the one it asks for.
  QTest::keyClick(&w, Qt::Key_Tab);
  kit.settle(20);
  while (w.activeFocusItem() != kit.item("first_ok")) {
    QTest::keyClick(&w, Qt::Key_Tab);
    kit.settle(20);
  }
  QTest::keyClick(&w, 'x');
  QTest::keyClick(&w, 'o');
  EXPECT_EQ(behind->property("text").toString(), QString());
  EXPECT_EQ(root->property("others").toInt(), 1);
  // A dialog over it, opened from its OK button.
  QTest::keyClick(&w, Qt::Key_Space);
  kit.settle(50);
  QQuickItem* second = kit.item("second");
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(holds(second, w.activeFocusItem())) << focus_name(w).toStdString();
  QTest::keyClick(&w, Qt::Key_Tab);
  kit.settle(20);
  EXPECT_EQ(w.activeFocusItem(), kit.item("second_ok"));
  QTest::keyClick(&w, Qt::Key_Escape);
  kit.settle(50);
  EXPECT_FALSE(root->property("second_open").toBool());
  EXPECT_EQ(root->property("escapes").toInt(), 0) << "Escape closed the innermost dialog only";
  EXPECT_EQ(w.activeFocusItem(), kit.item("first_ok")) << focus_name(w).toStdString();
  QTest::keyClick(&w, Qt::Key_Escape);
  kit.settle(50);
  EXPECT_EQ(root->property("escapes").toInt(), 1);
  EXPECT_EQ(w.activeFocusItem(), behind) << focus_name(w).toStdString();
}

// The keyboard is given back only when it was left with the closing
// dialog: a control that took it meanwhile keeps it.
TEST(ModalScope, LeavesTheKeyboardToWhatTookItMeanwhile) {
  WidgetKitWindow kit(QString::fromUtf8(kDialogs));
  ASSERT_TRUE(kit.loaded());
  QQuickWindow& w = kit.window();
  QObject* root = kit.item("behind")->parentItem();
  kit.item("behind")->forceActiveFocus();
  root->setProperty("first_open", true);
  kit.settle(50);
  QQuickItem* other = kit.item("elsewhere");
  other->forceActiveFocus();
  root->setProperty("first_open", false);
  kit.settle(50);
  EXPECT_EQ(w.activeFocusItem(), other) << focus_name(w).toStdString();
}

// A menu of plain and check rows (one disabled, one under a divider) with
// a second page that replaces the first, opened from a button behind it.
const char* const kMenu = R"(
Item {
  id: menu_host
  width: 400; height: 400
  property bool open: false
  property int page: 0
  property var pressed: []
  function note(name) { pressed = pressed.concat([name]) }
  PushButton { objectName: 'opener'; x: 10; y: 10; label: 'Plus'; onClicked: menu_host.open = true }
  Loader {
    active: menu_host.open
    y: 60
    sourceComponent: MenuScope {
      objectName: 'menu'
      width: 252; height: 200
      onEscape_pressed: menu_host.open = false
      Loader {
        width: 252
        sourceComponent: menu_host.page === 0 ? first_page : second_page
      }
      Component {
        id: first_page
        Column {
          width: 252
          MenuItem { objectName: 'reply'; width: 252; text: 'Répondre'; onClicked: menu_host.note('reply') }
          MenuItem { objectName: 'off'; width: 252; text: 'Archiver'; enabled: false }
          MenuDivider { width: 252 }
          CheckMenuItem { objectName: 'label'; width: 252; label: 'Factures'; onActivated: menu_host.note('label') }
          MenuItem { objectName: 'more'; width: 252; text: 'Déplacer'; hint: '›'; onClicked: menu_host.page = 1 }
        }
      }
      Component {
        id: second_page
        Column {
          width: 252
          MenuItem { objectName: 'inbox'; width: 252; text: 'Réception'; onClicked: menu_host.note('inbox') }
          MenuItem { objectName: 'trash'; width: 252; text: 'Corbeille'; onClicked: menu_host.note('trash') }
        }
      }
    }
  }
}
)";

// The menu takes the keyboard on its first row as it opens; Down and Up go
// from row to row and round, past the disabled row and the divider, Home
// and End to its ends, Tab stays inside; Return and Space press the row
// that has the keyboard and no other; a row that turns the page leaves the
// keyboard on the new page's first row; Escape closes the menu and the
// keyboard is back on the button that opened it.
TEST(MenuScope, ArrowsWalkTheRowsAndEscapeGivesTheKeyboardBack) {
  WidgetKitWindow kit(QString::fromUtf8(kMenu));
  ASSERT_TRUE(kit.loaded());
  QQuickWindow& w = kit.window();
  QQuickItem* opener = kit.item("opener");
  QObject* root = opener->parentItem();
  opener->forceActiveFocus();
  QTest::keyClick(&w, Qt::Key_Return);
  kit.settle(50);
  ASSERT_NE(kit.item("menu"), nullptr);
  EXPECT_EQ(focus_name(w), QStringLiteral("reply"));
  struct Step {
    Qt::Key key;
    const char* lands_on;
  };
  const Step walk[] = {
      {Qt::Key_Down, "label"}, {Qt::Key_Down, "more"},  {Qt::Key_Down, "reply"}, {Qt::Key_Up, "more"},
      {Qt::Key_Up, "label"},   {Qt::Key_Home, "reply"}, {Qt::Key_End, "more"},   {Qt::Key_Tab, "reply"},
      {Qt::Key_Up, "more"},
  };
  for (const Step& step : walk) {
    SCOPED_TRACE(step.lands_on);
    QTest::keyClick(&w, step.key);
    kit.settle(20);
    EXPECT_EQ(focus_name(w), QString::fromUtf8(step.lands_on));
  }
  QTest::keyClick(&w, Qt::Key_Up);
  kit.settle(20);
  QTest::keyClick(&w, Qt::Key_Space);
  QTest::keyClick(&w, Qt::Key_Home);
  kit.settle(20);
  QTest::keyClick(&w, Qt::Key_Return);
  QTest::keyClick(&w, Qt::Key_Return, Qt::ControlModifier);
  kit.settle(20);
  EXPECT_EQ(root->property("pressed").toStringList(), (QStringList{QStringLiteral("label"), QStringLiteral("reply")}));
  // The page turns under the keyboard: it lands on the new page's first row.
  QTest::keyClick(&w, Qt::Key_End);
  QTest::keyClick(&w, Qt::Key_Return);
  kit.settle(50);
  EXPECT_EQ(root->property("page").toInt(), 1);
  EXPECT_EQ(focus_name(w), QStringLiteral("inbox"));
  QTest::keyClick(&w, Qt::Key_Down);
  kit.settle(20);
  EXPECT_EQ(focus_name(w), QStringLiteral("trash"));
  QTest::keyClick(&w, Qt::Key_Escape);
  kit.settle(50);
  EXPECT_FALSE(root->property("open").toBool());
  EXPECT_EQ(w.activeFocusItem(), opener) << focus_name(w).toStdString();
  EXPECT_EQ(root->property("pressed").toStringList().size(), 2) << "Escape pressed no row";
}

}  // namespace
}  // namespace kelv::test::ui
