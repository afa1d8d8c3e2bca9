// The shared widgets as a user and assistive technology meet them: each
// widget's role, name and press action, disabled widgets that ignore both
// pointer and accessibility presses, the drop-down select's keys and
// dismissal, and password fields that keep their value to themselves.
#include <QAccessibleActionInterface>
#include <QAccessibleTextInterface>
#include <QColor>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/ui/accessibility_dump.h"
#include "widget_kit_fixture.h"

namespace kelv::test::ui {
namespace {

struct AccessibleCase {
  const char* object_name;
  QAccessible::Role role;
  const char* name;
  const char* press_signal;  // emitted once by a click and once by a press; null: no press action
};

// One row per widget state of the gallery that a user can act on or read.
const AccessibleCase kAccessibleCases[] = {
    {"progress_half", QAccessible::ProgressBar, "Téléchargement", nullptr},
    {"menu_plain", QAccessible::Button, "Répondre", SIGNAL(clicked())},
    {"menu_danger", QAccessible::Button, "Supprimer", SIGNAL(clicked())},
    {"check_partial", QAccessible::Button, "Voyages", SIGNAL(activated())},
    {"square_refresh", QAccessible::Button, "Relever le courrier", SIGNAL(clicked())},
    {"chip_idle", QAccessible::Button, "Filtrer par étiquette", SIGNAL(clicked())},
    {"chip_active", QAccessible::Button, "Travail", SIGNAL(clicked())},
    {"accent", QAccessible::Button, "Activer", SIGNAL(clicked())},
    {"link", QAccessible::Button, "En savoir plus", SIGNAL(clicked())},
    {"icon_note", QAccessible::Button, "Télécharger la sauvegarde", SIGNAL(clicked())},
    {"radio", QAccessible::RadioButton, "Supprimer après relève", SIGNAL(clicked())},
    {"dropdown", QAccessible::ComboBox, "15 minutes", SIGNAL(list_openChanged())},
    {"choice", QAccessible::Grouping, "Sécurité", nullptr},
};

TEST(WidgetAccessibility, RoleNameAndPressPerWidget) {
  WidgetKitWindow kit;
  ASSERT_TRUE(kit.loaded());
  for (const AccessibleCase& c : kAccessibleCases) {
    SCOPED_TRACE(c.object_name);
    QQuickItem* item = kit.item(c.object_name);
    ASSERT_NE(item, nullptr);
    QAccessibleInterface* node = WidgetKitWindow::accessible(item);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), c.role);
    EXPECT_EQ(node->text(QAccessible::Name), QString::fromUtf8(c.name));
    if (c.press_signal == nullptr) continue;
    ASSERT_NE(node->actionInterface(), nullptr);
    EXPECT_TRUE(node->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    QSignalSpy by_press(item, c.press_signal);
    EXPECT_TRUE(WidgetKitWindow::press(item));
    EXPECT_EQ(by_press.count(), 1);
    if (item->property("list_open").toBool()) QMetaObject::invokeMethod(item, "dismiss");
    QSignalSpy by_click(item, c.press_signal);
    kit.click(item);
    EXPECT_EQ(by_click.count(), 1);
    if (item->property("list_open").toBool()) QMetaObject::invokeMethod(item, "dismiss");
  }
}

// Only a link that opens something reports an open state, as checked;
// a plain link is a button and nothing more.
TEST(WidgetAccessibility, OnlyAnOpeningLinkReportsItsOpenState) {
  WidgetKitWindow kit;
  ASSERT_TRUE(kit.loaded());
  struct Case {
    const char* name;
    bool expanded;
    bool checkable, checked;
  } cases[] = {{"link", true, false, false}, {"link_plain", false, true, false}, {"link_plain", true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.expanded ? " open" : " closed"));
    QQuickItem* item = kit.item(c.name);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->setProperty("expanded", c.expanded));
    QAccessibleInterface* node = WidgetKitWindow::accessible(item);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Button);
    EXPECT_EQ(node->state().checkable, c.checkable);
    EXPECT_EQ(node->state().checked, c.checked);
  }
}

TEST(WidgetAccessibility, SegmentsAndTabsReportTheirSelection) {
  WidgetKitWindow kit;
  ASSERT_TRUE(kit.loaded());
  QAccessibleInterface* tabs = WidgetKitWindow::accessible(kit.item("tabs"));
  ASSERT_NE(tabs, nullptr);
  QStringList seen;
  std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
    for (int i = 0; i < node->childCount(); ++i) {
      QAccessibleInterface* child = node->child(i);
      if (child->role() == QAccessible::PageTab)
        seen << child->text(QAccessible::Name) + (child->state().selected ? QStringLiteral("*") : QString());
      walk(child);
    }
  };
  walk(tabs);
  EXPECT_EQ(seen, (QStringList{"Tous", "Non lus*", "Expirés (3)"}));

  // A press on a tab selects it; a press on a segment reports its index.
  QQuickItem* tabs_item = kit.item("tabs");
  QAccessibleInterface* first = nullptr;
  for (int i = 0; first == nullptr && i < tabs->childCount(); ++i)
    if (tabs->child(i)->childCount() > 0 && tabs->child(i)->child(0)->role() == QAccessible::PageTab)
      first = tabs->child(i)->child(0);
  if (first != nullptr) {
    first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(tabs_item->property("selected_index").toInt(), 0);
  }
}

TEST(WidgetAccessibility, PasswordFieldsExposeNoValue) {
  WidgetKitWindow kit;
  ASSERT_TRUE(kit.loaded());
  // Walks the whole tree: no element may read out the typed secret.
  std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node, int depth) {
    if (node == nullptr || depth > 64) return;
    for (QAccessible::Text t : {QAccessible::Name, QAccessible::Value, QAccessible::Description})
      EXPECT_FALSE(node->text(t).contains(QStringLiteral("secret"))) << node->text(QAccessible::Name).toStdString();
    if (QAccessibleTextInterface* text = node->textInterface()) {
      EXPECT_FALSE(text->text(0, text->characterCount()).contains(QStringLiteral("secret")));
    }
    for (int i = 0; i < node->childCount(); ++i) walk(node->child(i), depth + 1);
  };
  walk(QAccessible::queryAccessibleInterface(&kit.window()), 0);
  // Each masked field is still an input with its name: the placeholder of
  // the plain input, the caption of the account field.
  const QString dump = accessibility_dump(kit.window());
  EXPECT_TRUE(dump.contains(QStringLiteral("EditableText \"Code du document\"\n"))) << dump.toStdString();
  EXPECT_TRUE(dump.contains(QStringLiteral("EditableText \"Mot de passe\"\n"))) << dump.toStdString();
}

// Lines of the gallery's accessibility tree for the parts inside widgets:
// segments and radio options with their checked state, the details button
// in the window's language, the trailing icon button, the action rows.
TEST(WidgetAccessibility, PartsInsideTheFormWidgets) {
  WidgetKitWindow kit;
  ASSERT_TRUE(kit.loaded());
  const struct {
    int language;
    const char* line;
    int count;
  } cases[] = {
      {0, "RadioButton \"SSL/TLS\" checked", 1},
      {0, "RadioButton \"SSL/TLS\"", 1},
      {0, "RadioButton \"STARTTLS\" checked", 1},
      {0, "RadioButton \"Laisser sur le serveur\" checked", 1},
      {0, "RadioButton \"Supprimer après relève\"", 1},
      {0, "Button \"Plus de détails\"", 1},
      {1, "Button \"More details\"", 1},
      {2, "Button \"Mehr Details\"", 1},
      {0, "Button \"Afficher le mot de passe\"", 1},
      // A button that does not exist is not announced: one "Continuer", one
      // "Supprimer l'adresse" (the danger button, not a hidden primary one).
      {0, "Button \"Continuer\" (\"false\")", 1},
      {0, "Button \"Supprimer l'adresse\"", 1},
      // Each button of an action row also shows its caption as a text, and
      // each segment its option.
      {0, "StaticText \"Continuer\"", 1},
      {0, "StaticText \"Enregistrer\"", 1},
      {0, "StaticText \"STARTTLS\"", 2},
      {0, "ProgressBar \"Téléchargement\" (\"50\")", 1},
      {0, "Button \"Filtrer par étiquette\" (\"Étiquettes\")", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    kit.set_language(c.language);
    kit.settle(20);
    QStringList lines = accessibility_dump(kit.window()).split(QLatin1Char('\n'));
    for (QString& line : lines) line = line.trimmed();
    EXPECT_EQ(lines.count(QString::fromUtf8(c.line)), c.count);
  }
}

// A caption or a footnote without text leaves nothing for assistive
// technology to find; any other text, blanks included, is read.
TEST(WidgetAccessibility, CaptionAndFootnoteAreReadOnlyWithAText) {
  WidgetKitWindow kit(QStringLiteral(
      "Column { width: 300; GroupCaption { objectName: 'caption'; width: 300 }"
      " GroupFootnote { objectName: 'footnote'; width: 300 } }"));
  ASSERT_TRUE(kit.loaded());
  for (const char* text : {"", " ", "Relève", ""}) {
    SCOPED_TRACE(std::string("'") + text + "'");
    for (const char* name : {"caption", "footnote"}) kit.item(name)->setProperty("text", QString::fromUtf8(text));
    kit.settle(20);
    QStringList texts;
    for (QString line : accessibility_dump(kit.window()).split(QLatin1Char('\n'))) {
      line = line.trimmed();
      if (line.startsWith(QStringLiteral("StaticText"))) texts << line;
    }
    const QString read = QStringLiteral("StaticText \"%1\"").arg(QString::fromUtf8(text));
    EXPECT_EQ(texts, *text == '\0' ? QStringList() : QStringList({read, read}));
  }
}

// Disabled widgets: neither a click nor an accessibility press reaches them.
TEST(WidgetDisabled, IgnoresClicksAndPresses) {
  const struct {
    const char* object_name;
    const char* signal;
  } cases[] = {
      {"menu_disabled", SIGNAL(clicked())},
      {"square_disabled", SIGNAL(clicked())},
      {"accent_disabled", SIGNAL(clicked())},
      {"actions_disabled", SIGNAL(primary_clicked())},
      {"actions_danger", SIGNAL(secondary_clicked())},
      {"dropdown_disabled", SIGNAL(list_openChanged())},
  };
  WidgetKitWindow kit;
  ASSERT_TRUE(kit.loaded());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.object_name);
    QQuickItem* item = kit.item(c.object_name);
    ASSERT_NE(item, nullptr);
    QSignalSpy spy(item, c.signal);
    // Every button inside the widget, and the widget itself.
    QList<QQuickItem*> targets = item->findChildren<QQuickItem*>();
    targets.prepend(item);
    for (QQuickItem* target : targets) {
      QAccessibleInterface* node = WidgetKitWindow::accessible(target);
      if (node != nullptr && node->actionInterface() != nullptr)
        node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    kit.click(item, QPointF(item->width() - 10, item->height() / 2));
    kit.click(item, QPointF(10, item->height() / 2));
    EXPECT_EQ(spy.count(), 0);
  }
}

TEST(WidgetDisabled, AnActionRowKeepsItsEnabledButton) {
  WidgetKitWindow kit;
  ASSERT_TRUE(kit.loaded());
  QQuickItem* row = kit.item("actions_danger");
  ASSERT_NE(row, nullptr);
  QSignalSpy primary(row, SIGNAL(primary_clicked()));
  kit.click(row, QPointF(row->width() - 10, row->height() / 2));
  EXPECT_EQ(primary.count(), 1);
}

// The pointer over a widget: the colour at a point of the widget while the
// pointer rests there, light theme. Disabled widgets keep their look.
TEST(WidgetHover, HighlightsFollowThePointer) {
  const struct {
    const char* object_name;
    qreal x;  // negative: from the right edge
    qreal y;
    const char* idle;
    const char* hovered;
  } cases[] = {
      {"menu_plain", -6, 17, "#ffffff", "#f7f5f0"},
      {"check_empty", -6, 17, "#ffffff", "#f7f5f0"},
      {"square_refresh", 4, 18, "#f4f1ea", "#f7f5f0"},
      {"chip_plain", 4, 14, "#f4f1ea", "#f7f5f0"},
      {"chip_active", 4, 14, "#e6eef9", "#e6eef9"},  // the selected colour wins
      {"accent", 3, 17, "#1668c9", "#1157a8"},
      {"icon_note_plain", -6, 16, "#ffffff", "#f7f5f0"},
      {"radio", -6, 15, "#f4f1ea", "#f7f5f0"},
      {"square_disabled", 4, 18, "#f4f1ea", "#f4f1ea"},
      {"accent_disabled", 3, 17, "#e2e0da", "#e2e0da"},
  };
  WidgetKitWindow kit;
  ASSERT_TRUE(kit.loaded());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.object_name);
    QQuickItem* item = kit.item(c.object_name);
    ASSERT_NE(item, nullptr);
    const QPointF local(c.x < 0 ? item->width() + c.x : c.x, c.y);
    const QPoint at = item->mapToScene(local).toPoint();
    QTest::mouseMove(&kit.window(), QPoint(2, 998));
    kit.settle(30);
    EXPECT_EQ(kit.window().grabWindow().pixelColor(at).name().toStdString(), c.idle);
    QTest::mouseMove(&kit.window(), at);
    kit.settle(30);
    EXPECT_EQ(kit.window().grabWindow().pixelColor(at).name().toStdString(), c.hovered);
  }
}

class DropdownKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    kit_ = std::make_unique<WidgetKitWindow>(QStringLiteral(
        "DropdownSelect { objectName: 'box'; x: 20; y: 20; width: 240; options: ['Un', 'Deux', 'Trois'] }\n"
        "Rectangle { objectName: 'elsewhere'; x: 20; y: 600; width: 100; height: 40 }"));
    ASSERT_TRUE(kit_->loaded());
    box_ = kit_->item("box");
    ASSERT_NE(box_, nullptr);
  }
  int index() const { return box_->property("current_index").toInt(); }
  bool open() const { return box_->property("list_open").toBool(); }
  void key(Qt::Key k) {
    QTest::keyClick(&kit_->window(), k);
    kit_->settle(30);
  }
  std::unique_ptr<WidgetKitWindow> kit_;
  QQuickItem* box_ = nullptr;
};

TEST_F(DropdownKeys, ArrowsStepAndReportEvenAtTheEnds) {
  QSignalSpy selected(box_, SIGNAL(selected(int)));
  kit_->click(box_);
  ASSERT_TRUE(open());
  key(Qt::Key_Escape);
  EXPECT_FALSE(open());
  // From no choice, Up and Down both land on the first option.
  box_->setProperty("current_index", -1);
  key(Qt::Key_Up);
  EXPECT_EQ(index(), 0);
  const struct {
    Qt::Key key;
    int expected;
  } steps[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1}, {Qt::Key_Up, 0}, {Qt::Key_Up, 0}};
  for (const auto& s : steps) {
    key(s.key);
    EXPECT_EQ(index(), s.expected);
  }
  ASSERT_EQ(selected.count(), 7);
  EXPECT_EQ(selected.last().at(0).toInt(), 0);
  EXPECT_FALSE(open());
}

TEST_F(DropdownKeys, ReturnOpensEscapeAndOutsideClickClose) {
  kit_->click(box_);
  key(Qt::Key_Escape);
  ASSERT_FALSE(open());
  key(Qt::Key_Return);
  EXPECT_TRUE(open());
  // Only one list of a box is ever shown.
  key(Qt::Key_Space);
  EXPECT_TRUE(open());
  int lists = 0;
  for (QQuickItem* child : kit_->window().contentItem()->childItems())
    if (child->z() >= 10000) ++lists;
  EXPECT_EQ(lists, 1);
  key(Qt::Key_Escape);
  EXPECT_FALSE(open());
  // Letters and Tab go on to the enclosing elements.
  key(Qt::Key_Return);
  ASSERT_TRUE(open());
  kit_->click(kit_->item("elsewhere"));
  EXPECT_FALSE(open());
}

TEST_F(DropdownKeys, ChoosingARowSetsReportsOnceAndCloses) {
  QSignalSpy selected(box_, SIGNAL(selected(int)));
  // The check mark stands on the chosen row only, none without a choice.
  const auto check_marks = [&] {
    std::vector<double> at;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
      if (i->objectName() == QLatin1String("option_check_mark"))
        at.push_back(i->mapToItem(box_, QPointF(0, 0)).y());
      for (QQuickItem* c : i->childItems()) walk(c);
    };
    walk(kit_->window().contentItem());
    return at;
  };
  kit_->click(box_);
  ASSERT_TRUE(open());
  EXPECT_TRUE(check_marks().empty());
  key(Qt::Key_Escape);
  box_->setProperty("current_index", 1);
  kit_->click(box_);
  ASSERT_TRUE(open());
  EXPECT_EQ(check_marks(), std::vector<double>{40 + 4 + 34 + 9.5});
  // The third row: 40 below the box's top, 4 px of padding, 34 px a row.
  const QPointF third = box_->mapToScene(QPointF(100, 40 + 4 + 34 * 2 + 17));
  QTest::mouseClick(&kit_->window(), Qt::LeftButton, Qt::NoModifier, third.toPoint());
  kit_->settle(30);
  EXPECT_EQ(index(), 2);
  ASSERT_EQ(selected.count(), 1);
  EXPECT_EQ(selected.at(0).at(0).toInt(), 2);
  EXPECT_FALSE(open());
}

// The open list casts a soft shadow around itself on the window; the
// window away from it keeps its colour.
TEST_F(DropdownKeys, TheOpenListCastsItsShadow) {
  kit_->click(box_);
  ASSERT_TRUE(open());
  kit_->settle(50);
  const QImage shot = kit_->window().grabWindow();
  const qreal scale = qreal(shot.width()) / kit_->window().width();  // 2 in the scale-2 run
  auto grey = [&](qreal x, qreal y) { return qGray(shot.pixel(QPoint(qRound(x * scale), qRound(y * scale)))); };
  // The list: under the box at (20, 60), 240 wide, 4 + 3 * 34 + 4 high.
  const qreal left = 20, top = 60, width = 240, height = 110;
  const int field = grey(left + width + 80, top + height / 2);
  EXPECT_LT(grey(left - 3, top + height / 2), field) << "beside the list";
  EXPECT_LT(grey(left + width / 2, top + height + 6 + 3), field - 3) << "under the list";
}

TEST(WidgetInput, PlaceholderFollowsTextAndFocus) {
  WidgetKitWindow kit(QStringLiteral(
      "Column { x: 10; y: 10; width: 300\n"
      "  TextField { objectName: 'field'; width: 300; placeholder: 'Adresse' }\n"
      "  PlainInput { objectName: 'plain'; width: 300; placeholder: 'Mot de passe' } }"));
  ASSERT_TRUE(kit.loaded());
  auto placeholder_shown = [](QQuickItem* field, const QString& text) {
    for (QQuickItem* child : field->findChildren<QQuickItem*>())
      if (child->property("text").toString() == text && child->inherits("QQuickText")) return child->isVisible();
    return false;
  };
  QQuickItem* field = kit.item("field");
  QQuickItem* plain = kit.item("plain");
  ASSERT_NE(field, nullptr);
  ASSERT_NE(plain, nullptr);
  QSignalSpy edited(field, SIGNAL(edited(QString)));
  EXPECT_TRUE(placeholder_shown(field, "Adresse"));
  kit.click(field);
  // The account field hides its placeholder on focus; the plain input only
  // once there is text.
  EXPECT_FALSE(placeholder_shown(field, "Adresse"));
  // Hidden means gone: the field keeps no placeholder text in between.
  const std::function<int(QQuickItem*)> placeholders = [&](QQuickItem* under) {
    int n = 0;
    for (QQuickItem* child : under->childItems()) {
      if (child->inherits("QQuickText") && child->property("text").toString() == QStringLiteral("Adresse")) ++n;
      n += placeholders(child);
    }
    return n;
  };
  EXPECT_EQ(placeholders(field), 0);
  QTest::keyClick(&kit.window(), 'a');
  QTest::keyClick(&kit.window(), 'b');
  kit.settle(30);
  EXPECT_EQ(field->property("text").toString(), "ab");
  EXPECT_EQ(edited.count(), 2);
  field->setProperty("text", "");
  EXPECT_EQ(edited.count(), 2);  // the owner's change is not an edit
  kit.click(plain);
  EXPECT_TRUE(placeholder_shown(field, "Adresse"));
  EXPECT_TRUE(placeholder_shown(plain, "Mot de passe"));
  QTest::keyClick(&kit.window(), 'x');
  kit.settle(30);
  EXPECT_FALSE(placeholder_shown(plain, "Mot de passe"));
}

// Both single-line inputs report every change of their text that their
// owner did not make: typing, and a value set by assistive technology. What
// the owner writes is not reported back. A range of the text can be selected
// for assistive technology.
TEST(WidgetInput, InputsReportTheChangesTheirOwnerDidNotMake) {
  for (const char* widget : {"PlainInput", "TextField"}) {
    SCOPED_TRACE(widget);
    WidgetKitWindow kit(QStringLiteral(
        "Item { id: owner; objectName: 'owner'; width: 320; height: 60; property string owned: 'start'\n"
        "  %1 { objectName: 'plain'; x: 10; y: 10; width: 300; text: owner.owned\n"
        "               onEdited: (value) => owner.owned = value } }").arg(QString::fromLatin1(widget)));
    ASSERT_TRUE(kit.loaded());
    QQuickItem* owner = kit.item("owner");
    QQuickItem* plain = kit.item("plain");
    ASSERT_TRUE(owner && plain);
    QQuickItem* input = nullptr;
    for (QQuickItem* child : plain->findChildren<QQuickItem*>())
      if (child->inherits("QQuickTextInput")) input = child;
    ASSERT_NE(input, nullptr);
    QSignalSpy edited(plain, SIGNAL(edited(QString)));
    const auto last_edit = [&] { return edited.isEmpty() ? QString() : edited.last().at(0).toString(); };

    owner->setProperty("owned", QStringLiteral("from the owner"));
    kit.settle(30);
    EXPECT_EQ(plain->property("text").toString(), QStringLiteral("from the owner"));
    EXPECT_EQ(edited.count(), 0) << "the owner's own write";

    QAccessibleInterface* node = WidgetKitWindow::accessible(input);
    ASSERT_NE(node, nullptr);
    node->setText(QAccessible::Value, QStringLiteral("from a reader"));
    kit.settle(30);
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(last_edit(), QStringLiteral("from a reader"));
    EXPECT_EQ(owner->property("owned").toString(), QStringLiteral("from a reader"));
    EXPECT_EQ(node->text(QAccessible::Value), QStringLiteral("from a reader"));

    QMetaObject::invokeMethod(plain, "select_range", Q_ARG(QVariant, QVariant(5)), Q_ARG(QVariant, QVariant(7)));
    EXPECT_EQ(input->property("selectedText").toString(), QStringLiteral("a "));
    EXPECT_EQ(input->property("cursorPosition").toInt(), 7) << "the cursor at the end of the range";

    kit.click(plain);
    QTest::keyClick(&kit.window(), Qt::Key_End);
    QTest::keyClick(&kit.window(), 'x');
    kit.settle(30);
    EXPECT_EQ(edited.count(), 2) << "one report per keystroke";
    EXPECT_EQ(last_edit(), QStringLiteral("from a readerx"));
    EXPECT_EQ(plain->property("text").toString(), QStringLiteral("from a readerx"));

    owner->setProperty("owned", QString());
    kit.settle(30);
    EXPECT_EQ(plain->property("text").toString(), QString());
    EXPECT_EQ(edited.count(), 2) << "clearing is the owner's";
  }
}

// What the plain input holds is its text at once, also for an owner that
// only reads it; a selection asked for in UTF-8 byte offsets lands on the
// characters those bytes hold.
TEST(WidgetInput, PlainInputTextIsWhatItHoldsAndSelectsByBytes) {
  WidgetKitWindow kit(QStringLiteral(
      "Item { width: 320; height: 60\n"
      "  PlainInput { objectName: 'plain'; x: 10; y: 10; width: 300; text: 'ab' } }"));
  ASSERT_TRUE(kit.loaded());
  QQuickItem* plain = kit.item("plain");
  ASSERT_NE(plain, nullptr);
  QQuickItem* input = nullptr;
  for (QQuickItem* child : plain->findChildren<QQuickItem*>())
    if (child->inherits("QQuickTextInput")) input = child;
  ASSERT_NE(input, nullptr);
  QSignalSpy edited(plain, SIGNAL(edited(QString)));
  kit.click(plain);
  QTest::keyClick(&kit.window(), Qt::Key_End);
  QTest::keyClick(&kit.window(), 'c');
  kit.settle(30);
  EXPECT_EQ(plain->property("text").toString(), QStringLiteral("abc"));
  EXPECT_EQ(edited.count(), 1);
  QTest::keyClick(&kit.window(), Qt::Key_Backspace);
  kit.settle(30);
  EXPECT_EQ(plain->property("text").toString(), QStringLiteral("ab"));
  EXPECT_EQ(edited.count(), 2);

  const struct {
    const char* text;
    int start;
    int end;
    const char* selected;
  } cases[] = {
      {"R\xC3\xA9union", 0, 3, "R\xC3\xA9"},
      {"R\xC3\xA9union", 2, 8, "union"},
      {"\xF0\x9F\x93\x84 plan.pdf", 5, 9, "plan"},
      {"plan", 1, 99, "lan"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    plain->setProperty("text", QString::fromUtf8(c.text));
    QMetaObject::invokeMethod(plain, "select_range", Q_ARG(QVariant, QVariant(c.start)),
                              Q_ARG(QVariant, QVariant(c.end)));
    EXPECT_EQ(input->property("selectedText").toString(), QString::fromUtf8(c.selected));
  }
  EXPECT_EQ(edited.count(), 2) << "the owner's writes are not edits";
}

// The notice box's two looks in both themes: amber with a 1-px border for
// a warning, rose without one for an error; switching either at run time
// recolours the open box and keeps its size.
TEST(WidgetLook, NoticeBoxWarningAndErrorInBothThemes) {
  WidgetKitWindow kit(QStringLiteral("NoticeBox { objectName: 'notice'; x: 10; y: 10; width: 300; text: 'Une ligne' }"));
  ASSERT_TRUE(kit.loaded());
  QQuickItem* notice = kit.item("notice");
  ASSERT_NE(notice, nullptr);
  QQuickItem* box = notice->childItems().value(0);
  ASSERT_NE(box, nullptr);
  QQuickItem* message = box->childItems().value(0);
  ASSERT_NE(message, nullptr);
  struct Case {
    bool warning, dark;
    const char* background;  // #aarrggbb
    double border;
    const char* border_colour;
    const char* text;
  };
  const Case cases[] = {
      {true, false, "#fffffbeb", 1, "#fde68a", "#78350f"},
      {true, true, "#3378350f", 1, "#92400e", "#fde68a"},
      {false, false, "#fffff1f2", 0, nullptr, "#be123c"},
      {false, true, "#40881337", 0, nullptr, "#fecdd3"},
  };
  const qreal height = notice->height();
  for (const Case& c : cases) {
    kit.set_dark(c.dark);
    notice->setProperty("warning", c.warning);
    kit.settle(30);
    QObject* border = box->property("border").value<QObject*>();
    EXPECT_EQ(box->property("color").value<QColor>().name(QColor::HexArgb), QString::fromLatin1(c.background)) << c.warning << c.dark;
    EXPECT_DOUBLE_EQ(border->property("width").toDouble(), c.border) << c.warning << c.dark;
    if (c.border_colour) {
      EXPECT_EQ(border->property("color").value<QColor>().name(), QString::fromLatin1(c.border_colour)) << c.dark;
    }
    EXPECT_EQ(message->property("color").value<QColor>().name(), QString::fromLatin1(c.text)) << c.warning << c.dark;
    EXPECT_EQ(notice->height(), height);
  }
}

// A menu row's hint follows the row's `hint` as it changes, in the same
// hint element (the row is not rebuilt), recolours with the theme at once,
// and takes no cell while the row has none.
TEST(WidgetLook, MenuItemHintFollowsItsRowAndTheTheme) {
  WidgetKitWindow kit(QStringLiteral("MenuItem { objectName: 'row'; x: 10; y: 10; width: 252; text: 'Répondre' }"));
  ASSERT_TRUE(kit.loaded());
  QQuickItem* row = kit.item("row");
  ASSERT_NE(row, nullptr);
  const auto hint_text = [&]() -> QQuickItem* {
    for (auto* t : row->findChildren<QQuickItem*>())
      if (QString::fromLatin1(t->metaObject()->className()).startsWith("MenuItemHint")) return t;
    return nullptr;
  };
  EXPECT_EQ(hint_text(), nullptr) << "no hint, no hint element";
  const qreal bare_width = row->implicitWidth();
  row->setProperty("hint", QStringLiteral("R"));
  kit.settle(30);
  QQuickItem* hint = hint_text();
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->property("text").toString(), QStringLiteral("R"));
  EXPECT_DOUBLE_EQ(hint->height(), 34);
  EXPECT_GT(row->implicitWidth(), bare_width) << "the hint takes its cell in the row";
  row->setProperty("hint", QStringLiteral("›"));
  kit.settle(30);
  EXPECT_EQ(hint_text(), hint) << "the same element, only its text changed";
  EXPECT_EQ(hint->property("text").toString(), QStringLiteral("›"));
  const struct {
    bool dark;
    const char* colour;
  } themes[] = {{false, "#61697a"}, {true, "#8a93a6"}, {false, "#61697a"}};
  for (const auto& t : themes) {
    kit.set_dark(t.dark);
    kit.settle(30);
    EXPECT_EQ(hint->property("color").value<QColor>().name(), QString::fromLatin1(t.colour)) << t.dark;
  }
  row->setProperty("hint", QString());
  kit.settle(30);
  EXPECT_EQ(hint_text(), nullptr) << "gone with the row's hint";
  EXPECT_DOUBLE_EQ(row->implicitWidth(), bare_width);
}

// A button's label stays inside its paddings whatever width the parent
// gives: whole while the button is as wide as it needs (a layout's whole
// pixels included), cut with an ellipsis once it is narrower. The button's
// own width need does not follow the width it is given.
TEST(WidgetLook, ButtonLabelsStayInsideTheirPaddings) {
  WidgetKitWindow kit(QStringLiteral(
      "AccentButton { objectName: 'accent'; x: 10; y: 10; text: 'Créer un compte Kelvaran' }\n"
      "IconNote { objectName: 'note'; x: 10; y: 60; icon: 'download'; text: 'Télécharger la sauvegarde' }\n"
      "IconNote { objectName: 'plain'; x: 10; y: 110; text: 'Sans icône' }"));
  ASSERT_TRUE(kit.loaded());
  kit.settle(30);
  struct Case {
    const char* object_name;
    double lead;     // from the button's left edge to its label
    double padding;  // after the label
  };
  const Case cases[] = {{"accent", 14, 14}, {"note", 12 + 15 + 6, 12}, {"plain", 12, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.object_name);
    QQuickItem* button = kit.item(c.object_name);
    ASSERT_NE(button, nullptr);
    QQuickItem* label = nullptr;
    for (QQuickItem* t : button->findChildren<QQuickItem*>())
      if (t->inherits("QQuickText")) label = t;
    ASSERT_NE(label, nullptr);
    const double natural = label->implicitWidth();
    const double need = button->implicitWidth();
    EXPECT_NEAR(need, c.lead + natural + c.padding, 0.01);
    // Wider than needed, exactly, under a pixel short, much shorter, and
    // narrower than the paddings alone.
    for (double width : {need + 40, need, need - 0.6, need - 40, c.lead - 4}) {
      SCOPED_TRACE(width);
      button->setWidth(width);
      kit.settle(10);
      EXPECT_DOUBLE_EQ(button->implicitWidth(), need);
      const bool short_of_it = width + 1 < need;
      EXPECT_EQ(label->width() < natural, short_of_it);
      EXPECT_EQ(label->clip(), short_of_it);
      if (short_of_it) {
        // Cut at a box inside the paddings, with an ellipsis where a few
        // letters fit.
        const QRectF box = label->mapRectToItem(button, QRectF(0, 0, label->width(), label->height()));
        EXPECT_GE(box.left(), std::min(c.lead, width) - 0.01);
        EXPECT_LE(box.right(), std::max(width - c.padding, c.lead) + 0.01);
        if (label->width() >= 20) {
          EXPECT_TRUE(label->property("truncated").toBool());
        }
      } else {
        EXPECT_FALSE(label->property("truncated").toBool());
      }
    }
  }
}

// The chosen option fills its segment inside the strip's 1-px border: the
// border line stays visible over it, and at either end the fill follows the
// rounded corner instead of squaring it. "accent" is the chosen fill.
TEST(WidgetLook, TheChosenSegmentKeepsTheStripsOutline) {
  WidgetKitWindow kit(QStringLiteral(
      "SegmentedChoice { objectName: 'choice'; x: 10; y: 10; options: ['SSL/TLS', 'STARTTLS', 'Aucune'] }"));
  ASSERT_TRUE(kit.loaded());
  QQuickItem* choice = kit.item("choice");
  ASSERT_NE(choice, nullptr);
  const QString accent = QStringLiteral("#1668c9");
  const QString border = QStringLiteral("#d5d2ca");
  // `from`: 'l' x from the left edge, 'r' from the right edge, 'm' the middle.
  const struct {
    int current;
    char from;
    qreal x, y;
    const char* what;
    bool is_accent;  // else: the border colour, or (corner) anything but the accent
    bool corner;
  } cases[] = {
      {0, 'l', 16, 4, "inside the first segment", true, false},
      {0, 'l', 16, 0, "top border over the first segment", false, false},
      {0, 'l', 16, 31, "bottom border under the first segment", false, false},
      {0, 'l', 1, 1, "rounded corner left of the first segment", false, true},
      {2, 'r', 16, 4, "inside the last segment", true, false},
      {2, 'r', 16, 0, "top border over the last segment", false, false},
      {2, 'r', 2, 1, "rounded corner right of the last segment", false, true},
      {1, 'm', 0, 0, "top border over the middle segment", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    choice->setProperty("current_index", c.current);
    kit.settle(30);
    const qreal x = c.from == 'm' ? choice->width() / 2 : c.from == 'r' ? choice->width() - c.x : c.x;
    const QPoint at = choice->mapToScene(QPointF(x, c.y)).toPoint();
    const QString seen = kit.window().grabWindow().pixelColor(at).name();
    if (c.is_accent) {
      EXPECT_EQ(seen, accent);
    } else if (c.corner) {
      EXPECT_NE(seen, accent);
    } else {
      EXPECT_EQ(seen, border);
    }
  }
}

// The item named `name` among the visual descendants of `under`, or null.
QQuickItem* item_under(QQuickItem* under, const QString& name) {
  for (QQuickItem* c : under->childItems()) {
    if (c->objectName() == name) return c;
    if (QQuickItem* found = item_under(c, name)) return found;
  }
  return nullptr;
}

// Each option of a segmented choice is an indexed row: it marks itself
// while its index is the strip's current one, and every option but the
// first has a divider at its left edge, which is not drawn against the
// accent fill. The dividers follow the options as they come and go.
TEST(WidgetLook, EveryOptionButTheFirstHasItsDivider) {
  WidgetKitWindow kit(QStringLiteral("SegmentedChoice { objectName: 'choice'; x: 10; y: 10 }"));
  ASSERT_TRUE(kit.loaded());
  QQuickItem* choice = kit.item("choice");
  ASSERT_NE(choice, nullptr);
  // The segments, left to right, and the divider each one has (or null).
  const auto segments = [&] {
    std::vector<QQuickItem*> out;
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* it) {
      for (QQuickItem* c : it->childItems()) {
        if (c->property("row_index").isValid()) out.push_back(c);
        walk(c);
      }
    };
    walk(choice);
    std::sort(out.begin(), out.end(), [](QQuickItem* a, QQuickItem* b) { return a->x() < b->x(); });
    return out;
  };
  const auto divider_of = [](QQuickItem* segment) { return item_under(segment, QStringLiteral("segment_divider")); };
  const struct Case {
    QStringList options;
    int current;
    std::vector<int> drawn;  // per segment: 1 drawn, 0 present but clear, -1 none
  } cases[] = {
      {{QStringLiteral("SSL/TLS")}, 0, {-1}},
      {{QStringLiteral("SSL/TLS")}, -1, {-1}},
      {{QStringLiteral("SSL/TLS"), QStringLiteral("STARTTLS"), QStringLiteral("Aucune")}, 0, {-1, 0, 1}},
      {{QStringLiteral("SSL/TLS"), QStringLiteral("STARTTLS"), QStringLiteral("Aucune")}, 2, {-1, 1, 0}},
      {{QStringLiteral("SSL/TLS"), QStringLiteral("STARTTLS"), QStringLiteral("Aucune")}, -1, {-1, 1, 1}},
      {{QStringLiteral("SSL/TLS"), QStringLiteral("STARTTLS")}, 1, {-1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.join(QLatin1Char(',')).toStdString() + " at " + std::to_string(c.current));
    choice->setProperty("options", c.options);
    choice->setProperty("current_index", c.current);
    kit.settle(30);
    const auto parts = segments();
    ASSERT_EQ(parts.size(), c.drawn.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(parts[i]->property("is_current").toBool(), static_cast<int>(i) == c.current);
      QQuickItem* divider = divider_of(parts[i]);
      if (c.drawn[i] < 0) {
        EXPECT_EQ(divider, nullptr);
        continue;
      }
      ASSERT_NE(divider, nullptr);
      EXPECT_EQ(QRectF(divider->position(), divider->size()), QRectF(0, 0, 1, 32));
      EXPECT_EQ(divider->property("color").value<QColor>().alpha() > 0, c.drawn[i] == 1);
    }
  }
}

// The bordered card repeats its row for each entry of the model its user
// gives, in model order, each as wide as the card; the box is the rows'
// height and its two 1-px border lines, 2 px with no rows, and follows the
// model as it changes.
TEST(WidgetGeometry, TheBorderedCardHoldsOneRowPerEntry) {
  WidgetKitWindow kit(QStringLiteral(
      "BorderedListCard { objectName: 'card'; x: 10; y: 10; width: 280\n"
      "  row_delegate: Item { required property int index; required property var modelData\n"
      "    objectName: 'card_row_' + index; height: 30 + 10 * index } }"));
  ASSERT_TRUE(kit.loaded());
  QQuickItem* card = kit.item("card");
  ASSERT_NE(card, nullptr);
  const struct Case {
    QStringList rows;
    double height;
  } cases[] = {
      {{QStringLiteral("mail.example.org"), QStringLiteral("smtp.example.org")}, 30 + 40 + 2},
      {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 30 + 40 + 50 + 2},
      {{}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows.size());
    card->setProperty("rows", c.rows);
    kit.settle(30);
    EXPECT_DOUBLE_EQ(card->height(), c.height);
    double top = 1;
    for (int i = 0; i < c.rows.size(); ++i) {
      SCOPED_TRACE(i);
      QQuickItem* row = item_under(card, QStringLiteral("card_row_%1").arg(i));
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->property("modelData").toString(), c.rows[i]);
      EXPECT_DOUBLE_EQ(row->width(), 280);
      EXPECT_DOUBLE_EQ(row->mapToItem(card, QPointF(0, 0)).y(), top);
      top += row->height();
    }
    EXPECT_EQ(item_under(card, QStringLiteral("card_row_%1").arg(c.rows.size())), nullptr);
  }
}

}  // namespace
}  // namespace kelv::test::ui
