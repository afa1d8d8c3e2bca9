// Sizes and positions of the shared widgets that their users' layouts rely
// on, each as a table of expressions evaluated on a widget instance.
#include <QColor>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "widget_kit_fixture.h"

namespace kelv::test::ui {
namespace {

const char* const kWidgets = R"(
Column {
  width: 300
  ProgressBar { objectName: 'bar'; width: 300 }
  MenuItem { objectName: 'menu'; width: 252; text: 'Répondre' }
  MenuItem { objectName: 'menu_icon'; width: 252; text: 'Répondre'; icon: 'mail' }
  MenuItem { objectName: 'menu_long'; width: 180; secondary_text: 'Ctrl+R'; text: 'Répondre à tous les destinataires' }
  SquareIconButton { objectName: 'square'; size: 28 }
  SegmentedTabs { objectName: 'tabs'; options: ['A', 'Bbbbbbbb'] }
  ChipButton { objectName: 'chip'; text: 'Labels'; icon: 'star' }
  ChipButton { objectName: 'chip_plain'; text: 'Labels' }
  Avatar { objectName: 'avatar' }
  TextField { objectName: 'field'; width: 300 }
  TextField { objectName: 'field_label'; width: 300; label: 'Serveur' }
  ActionRow { objectName: 'row_empty'; width: 300 }
  ActionRow { objectName: 'row'; width: 300; primary_text: 'OK' }
  NoticeBox { objectName: 'notice'; width: 300; text: 'Une ligne' }
  DetailsText { objectName: 'details'; width: 300; text: 'Explication' }
  GroupCaption { objectName: 'caption'; width: 300 }
  GroupFootnote { objectName: 'footnote'; width: 300; text: 'Note' }
  LinkButton { objectName: 'link'; text: 'Ouvrir' }
  LinkButton { objectName: 'link_icon'; text: 'Ouvrir'; icon: 'external_link' }
  RowLayout {
    width: 10
    spacing: 0
    LinkButton { objectName: 'link_in_row'; text: 'Ouvrir' }
    Item { Layout.fillWidth: true }
  }
  ColumnLayout {
    width: 300
    height: 80
    LinkButton { objectName: 'link_in_column'; text: 'Ouvrir'; Layout.fillHeight: true; Layout.fillWidth: true }
  }
  PageHeading { objectName: 'heading'; width: 300; title: 'Comptes' }
  BorderedLabel { objectName: 'bordered'; width: 300; text: 'Une ligne' }
  SectionLabel { objectName: 'section'; width: 300 }
  FieldLabel { objectName: 'field_label_tall'; width: 300; height: 80; text: 'Accepter'; hint: 'Seulement'; details: 'Pourquoi' }
  PlainInput { objectName: 'plain'; width: 260; height: 60 }
  ColumnLayout {
    width: 300
    height: 80
    RowLayout {
      Layout.fillWidth: true
      Layout.fillHeight: true
      PlainInput { objectName: 'plain_in_layout' }
    }
  }
  DropdownSelect { objectName: 'select'; width: 240 }
  ColumnLayout {
    width: 300
    height: 80
    RadioOption { objectName: 'radio_in_column'; text: 'Laisser sur le serveur'; Layout.fillWidth: true; Layout.fillHeight: true }
  }
  IconNote { objectName: 'note'; width: 300; text: 'Sauvegarde' }
}
)";

struct GeometryCase {
  const char* object_name;
  const char* setup;       // statements run first, in the widget's scope ("" for none)
  const char* expression;  // evaluated in the widget's scope
  const char* expected;    // as text
};

// Names such as menu_width are figures of other instances, set on the
// context before the cases run, so a case can state a difference.
const GeometryCase kCases[] = {
    // The bar: a third of the track while waiting, then the clamped fraction.
    {"bar", "progress = -1", "fill_width + '|' + percent_text", "100|"},
    {"bar", "progress = 0", "fill_width + '|' + percent_text", "0|0"},
    {"bar", "progress = 0.5", "fill_width + '|' + percent_text", "150|50"},
    {"bar", "progress = 0.426", "percent_text", "43"},
    {"bar", "progress = 1.2", "fill_width + '|' + percent_text", "300|120"},
    {"menu", "", "implicitHeight", "34"},
    {"menu_icon", "", "implicitWidth - menu_width", "26"},
    // A label longer than its cell is cut at its end and stops 10 px before
    // the hint, which stays whole at 14 px from the right edge.
    {"menu_long", "", "children[1].children[1].truncated", "true"},
    {"menu_long", "",
     "children[1].children[2].x - (children[1].children[1].x + children[1].children[1].width) + '|'"
     " + (width - children[1].children[2].x - children[1].children[2].width)",
     "10|14"},
    {"square", "", "width + 'x' + height", "28x28"},
    {"tabs", "", "implicitHeight", "28"},
    {"chip", "", "width - chip_plain_width", "18"},
    // 10 px of padding either side of the text and 8 more; the icon adds
    // 13 and 5.
    {"chip_plain", "", "width - children[1].children[1].implicitWidth", "28"},
    {"chip", "", "height", "28"},
    {"avatar", "", "width + '|' + color", "36|#1668c9"},
    {"field", "", "height", "38"},
    {"field_label", "", "height - caption_height", "42"},
    {"field", "trailing_icon = 'key'", "height", "38"},
    // The input and its placeholder at 14 px, whatever the screen's density.
    {"field", "", "children[1].children[0].font.pixelSize + '|' + children[1].children[2].item.font.pixelSize",
     "14|14"},
    {"row_empty", "", "implicitHeight", "0"},
    {"row", "", "implicitHeight", "32"},
    {"row", "secondary_text = ' '", "implicitHeight", "32"},
    {"details", "", "height", "0"},
    {"details", "open = true", "height - details_text_height", "14"},
    {"caption", "", "height", "0"},
    {"caption", "text = ' '", "height > 8", "true"},
    // The owner learns the caption's width from its text.
    {"caption", "text = 'RELÈVE'", "implicitWidth > 30", "true"},
    {"footnote", "", "height - footnote_text_height", "8"},
    {"footnote", "text = ''", "height", "0"},
    {"link", "", "height", "24"},
    {"link_icon", "", "width - link_width", "16"},
    // A layout neither squeezes the link below its content nor stretches it.
    {"link_in_row", "", "width - link_width", "0"},
    {"link_in_column", "", "(width - link_width) + 'x' + height", "0x24"},
    {"section", "", "implicitHeight > 6", "true"},
    // Empty or not, the heading's line sits under 6 px of padding, which its
    // reported height keeps; a taller box gives the text the rest of it.
    {"section", "", "(implicitHeight - children[0].implicitHeight) + '|' + children[0].y", "6|6"},
    {"section", "text = 'Groupes'",
     "(implicitHeight - children[0].implicitHeight) + '|' + (implicitWidth === children[0].implicitWidth)", "6|true"},
    {"section", "height = 60", "children[0].y + '|' + children[0].height", "6|54"},
    // One bold, spaced-out line in the muted colour; a long one is cut at
    // the label's edge, never wrapped.
    {"section", "",
     "children[0].font.pointSize * 4 / 3 + '|' + children[0].font.weight + '|' + Math.round(children[0].font.letterSpacing * 10) / 10 + '|' +"
     " children[0].color",
     "11.5|700|0.6|#61697a"},
    {"section", "text = 'Boîtes de réception regroupées par adresse et par dossier'",
     "children[0].lineCount + '|' + children[0].width + '|' + (children[0].implicitWidth > width) + '|' + clip",
     "1|300|true|true"},
    // A field label in a taller row: label line and hint in its middle.
    {"field_label_tall", "", "children[0].y * 2 + children[0].height", "80"},
    // The width it asks for holds the label and the details button, also
    // when the hint line under them is shorter.
    {"field_label_tall", "hint = 'x'", "implicitWidth === children[0].children[0].children[0].implicitWidth + 26", "true"},
    {"plain", "", "childrenRect.height", "36"},
    // In a layout that sets nothing for it: all the width, 36 px high.
    {"plain_in_layout", "", "width + 'x' + height", "300x36"},
    {"select", "", "implicitHeight", "36"},
    // A layout that would stretch a radio option keeps it 30 px high; the
    // mark with its paddings comes before the label.
    {"radio_in_column", "", "width + 'x' + height + '|' + children[2].x", "300x30|32"},
    // The icon note's icon exists only while one is set: without it the
    // label is the only cell, 12 px in; with it the label follows the
    // 15-px icon 6 px on.
    {"note", "", "children[1].children[0].item + '|' + children[1].children[1].x", "null|12"},
    {"note", "icon = 'download'", "(children[1].children[0].item !== null) + '|' + children[1].children[1].x", "true|33"},
    {"note", "icon = ''", "children[1].children[0].item + '|' + children[1].children[1].x", "null|12"},
    // The heading: no gap under a title alone; 3 px between title and
    // subtitle; asked at another width it answers with both texts wrapped
    // there and keeps its own layout at its own width.
    // The title at 20 px, the subtitle at 14 px.
    {"heading", "subtitle = 'Les adresses'", "children[0].font.pixelSize + '|' + children[1].item.font.pixelSize",
     "20|14"},
    {"heading", "subtitle = ''", "implicitHeight - children[0].height", "0"},
    {"heading", "", "page_heading_height_for_width(width) === implicitHeight", "true"},
    {"heading", "subtitle = 'Les adresses de cet appareil'",
     "implicitHeight - children[0].height - children[1].height", "3"},
    {"heading", "", "page_heading_height_for_width(width) === implicitHeight", "true"},
    {"heading", "title = 'Comptes et adresses de messagerie de cet appareil'",
     "page_heading_height_for_width(80) > page_heading_height_for_width(width)", "true"},
    {"heading", "page_heading_height_for_width(80)",
     "children[0].width + '|' + (page_heading_height_for_width(width) === implicitHeight)", "300|true"},
    {"heading", "subtitle = ''", "page_heading_height_for_width(width) === children[0].height", "true"},
    // The framed label keeps 12 px around its text on every side: a long
    // text wraps inside the frame and the frame grows with it.
    {"bordered", "",
     "(height - children[0].children[0].implicitHeight) + '|' + (children[0].height === height) + '|'"
     " + children[0].children[0].x + '|' + children[0].children[0].y + '|' + children[0].children[0].width",
     "24|true|12|12|276"},
    {"bordered",
     "text = 'Le brouillon n\\'a pas pu être enregistré : le disque est plein, libérez de la place puis réessayez.'",
     "(children[0].children[0].lineCount > 1) + '|' + (height - children[0].children[0].implicitHeight) + '|'"
     " + (children[0].height === height)",
     "true|24|true"},
};

TEST(WidgetGeometry, SizesAndPlaces) {
  WidgetKitWindow kit(QString::fromUtf8(kWidgets));
  ASSERT_TRUE(kit.loaded());
  QQmlContext* context = kit.engine().rootContext();
  // Figures that other cases compare with, in JavaScript scope.
  auto value = [&](const char* name, const char* expression) {
    QQmlExpression e(context, kit.item(name), QString::fromLatin1(expression));
    return e.evaluate();
  };
  const QVariantMap reference{
      {"menu_width", value("menu", "implicitWidth")},
      {"chip_plain_width", value("chip_plain", "width")},
      {"caption_height", value("field_label", "children[0].height")},
      {"link_width", value("link", "width")},
  };
  for (auto it = reference.begin(); it != reference.end(); ++it) context->setContextProperty(it.key(), it.value());
  for (const GeometryCase& c : kCases) {
    SCOPED_TRACE(std::string(c.object_name) + ": " + c.setup + " / " + c.expression);
    QQuickItem* item = kit.item(c.object_name);
    ASSERT_NE(item, nullptr);
    if (*c.setup != '\0') {
      QQmlExpression setup(context, item, QString::fromUtf8(c.setup));
      setup.evaluate();
      ASSERT_FALSE(setup.hasError()) << setup.error().toString().toStdString();
    }
    kit.settle(260);  // the bar's fill is animated over 200 ms
    context->setContextProperty("details_text_height", value("details", "children[0].implicitHeight"));
    context->setContextProperty("footnote_text_height", value("footnote", "children[0].height"));
    QQmlExpression e(context, item, QString::fromUtf8(c.expression));
    const QVariant result = e.evaluate();
    ASSERT_FALSE(e.hasError()) << e.error().toString().toStdString();
    QString text = result.toString();
    if (result.typeId() == QMetaType::Double) text = QString::number(result.toDouble(), 'g', 6);
    EXPECT_EQ(text.toStdString(), c.expected);
  }
}

// The check row's cells from 14 px on, 10 px apart, an absent dot or icon
// taking no cell; its marks by state (any state above 2 fills the box with
// no mark); every part centred in a taller row; and the divider's line.
TEST(WidgetGeometry, CheckMenuItemCellsMarksAndTheDivider) {
  WidgetKitWindow kit(QStringLiteral(
      "Column {\n"
      "  width: 252\n"
      "  CheckMenuItem { objectName: 'c0'; width: 252; label: 'Factures' }\n"
      "  CheckMenuItem { objectName: 'c1'; width: 252; label: 'Voyages'; check_state: 1; show_dot: true; dot_color: 'red' }\n"
      "  CheckMenuItem { objectName: 'c2'; width: 252; label: 'Suivi'; check_state: 2; icon: 'star' }\n"
      "  CheckMenuItem { objectName: 'c3'; width: 252; height: 40; label: 'Ana'; check_state: 3; show_dot: true; icon: 'star' }\n"
      "  MenuDivider { objectName: 'divider'; width: 252 }\n"
      "}"));
  ASSERT_TRUE(kit.loaded());
  kit.settle();
  const struct {
    const char* name;
    const char* mark;  // the box's child, or null
    double dot_x, icon_x, label_x;  // -1: no such part
    double box_y, dot_y, icon_y;
    const char* box_fill;
    const char* border;
  } cases[] = {
      {"c0", nullptr, -1, -1, 40, 9, -1, -1, "#00000000", "#ffd5d2ca"},
      {"c1", "check_dash", 40, -1, 60, 9, 12, -1, "#ff1668c9", "#ff1668c9"},
      {"c2", "check_mark", -1, 40, 65, 9, -1, 9.5, "#ff1668c9", "#ff1668c9"},
      {"c3", nullptr, 40, 60, 85, 12, 15, 12.5, "#ff1668c9", "#ff1668c9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QQuickItem* row = kit.item(c.name);
    ASSERT_NE(row, nullptr);
    const auto part = [row](const char* name) { return row->findChild<QQuickItem*>(QString::fromLatin1(name)); };
    const auto at = [row](QQuickItem* i) { return i->mapToItem(row, QPointF(0, 0)); };
    QQuickItem* box = part("check_box");
    QQuickItem* label = part("check_label");
    ASSERT_TRUE(box && label);
    EXPECT_EQ(at(box), QPointF(14, c.box_y));
    EXPECT_EQ(box->property("color").value<QColor>().name(QColor::HexArgb).toStdString(), c.box_fill);
    EXPECT_EQ(box->property("border").value<QObject*>()->property("color").value<QColor>().name(QColor::HexArgb)
                  .toStdString(),
              c.border);
    for (const char* mark : {"check_mark", "check_dash"}) {
      const bool want = c.mark && std::string(c.mark) == mark;
      EXPECT_EQ(part(mark) != nullptr, want) << mark;
    }
    if (QQuickItem* dash = part("check_dash")) {
      EXPECT_EQ(at(dash) - at(box), QPointF(3, 7));
    }
    if (QQuickItem* mark = part("check_mark")) {
      EXPECT_EQ(at(mark) - at(box), QPointF(2, 2));
    }
    QQuickItem* dot = part("check_dot");
    QQuickItem* icon = part("check_icon");
    ASSERT_EQ(dot != nullptr, c.dot_x >= 0);
    ASSERT_EQ(icon != nullptr, c.icon_x >= 0);
    if (dot) {
      EXPECT_EQ(at(dot), QPointF(c.dot_x, c.dot_y));
    }
    if (icon) {
      EXPECT_EQ(at(icon), QPointF(c.icon_x, c.icon_y));
    }
    EXPECT_EQ(at(label).x(), c.label_x);
    // The label takes the rest, up to 14 px before the right edge.
    EXPECT_EQ(at(label).x() + label->width(), 252 - 14);
    EXPECT_EQ(label->height(), row->height());
  }
  QQuickItem* divider = kit.item("divider");
  ASSERT_NE(divider, nullptr);
  EXPECT_EQ(divider->height(), 9);
  ASSERT_EQ(divider->childItems().size(), 1);
  QQuickItem* line = divider->childItems().front();
  EXPECT_EQ(QRectF(line->x(), line->y(), line->width(), line->height()), QRectF(0, 4, 252, 1));
  EXPECT_EQ(line->property("color").value<QColor>(), QColor(0xe6, 0xe3, 0xdc));

  // The theme switched while the rows show recolours them at once: the
  // empty box's border, the icon, the label, the hover fill and the line;
  // a filled box stays the accent.
  const struct {
    bool dark;
    const char *border, *icon, *label, *hover, *line;
  } themes[] = {{true, "#2d394f", "#b7becd", "#f4f1ea", "#172133", "#212c41"},
                {false, "#d5d2ca", "#46536a", "#0a1f3d", "#f7f5f0", "#e6e3dc"}};
  const auto colour = [](QObject* o, const char* property) {
    return o->property(property).value<QColor>().name().toStdString();
  };
  for (const auto& t : themes) {
    SCOPED_TRACE(t.dark);
    kit.set_dark(t.dark);
    kit.settle(30);
    QQuickItem* empty = kit.item("c0");
    QQuickItem* with_icon = kit.item("c2");
    EXPECT_EQ(colour(empty->findChild<QQuickItem*>("check_box")->property("border").value<QObject*>(), "color"),
              t.border);
    EXPECT_EQ(colour(with_icon->findChild<QQuickItem*>("check_box")->property("border").value<QObject*>(), "color"),
              "#1668c9");
    EXPECT_EQ(colour(with_icon->findChild<QQuickItem*>("check_icon"), "tint"), t.icon);
    EXPECT_EQ(colour(empty->findChild<QQuickItem*>("check_label"), "color"), t.label);
    EXPECT_EQ(colour(line, "color"), t.line);
    QQuickItem* highlight = empty->childItems().front();
    const QPoint over = empty->mapToScene(QPointF(empty->width() - 6, 17)).toPoint();
    QTest::mouseMove(&kit.window(), over);
    kit.settle(30);
    EXPECT_EQ(colour(highlight, "color"), t.hover);
    QTest::mouseMove(&kit.window(), QPoint(2, 998));
    kit.settle(30);
  }
}

// A shortcut line: its caps right-aligned in the 150-px column with "or"
// before every cap but the first, a one-letter cap still 28 wide, no cap for
// an entry without keys, and a long action wrapping in the rest of the width
// and making the line taller.
TEST(WidgetGeometry, ShortcutLineCapsAndWrappedAction) {
  WidgetKitWindow kit(QStringLiteral(
      "Column {\n"
      "  width: 320\n"
      "  spacing: 7\n"
      "  ShortcutLine { objectName: 'none'; width: 320; description: 'Rien'; key_labels: [] }\n"
      "  ShortcutLine { objectName: 'one'; width: 320; description: 'Suivant'; key_labels: ['J'] }\n"
      "  ShortcutLine { objectName: 'three'; width: 320; description: 'Supprimer'; key_labels: ['Suppr', '#', 'Maj+clic'] }\n"
      "  ShortcutLine { objectName: 'long'; width: 320; key_labels: ['K']\n"
      "    description: 'Ouvrir le message précédent de la conversation et le marquer comme lu en même temps' }\n"
      "}"));
  ASSERT_TRUE(kit.loaded());
  kit.settle();
  const struct {
    const char* name;
    int caps;
  } cases[] = {{"none", 0}, {"one", 1}, {"three", 3}, {"long", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QQuickItem* line = kit.item(c.name);
    ASSERT_NE(line, nullptr);
    QQuickItem* keys = line->findChild<QQuickItem*>(QStringLiteral("shortcut_keys"));
    ASSERT_NE(keys, nullptr);
    std::vector<QQuickItem*> chips;
    for (QQuickItem* child : keys->childItems()) {
      if (child->property("key_text").isValid()) chips.push_back(child);
    }
    ASSERT_EQ(static_cast<int>(chips.size()), c.caps);
    if (c.caps > 0) {
      // The last cap ends at the column's right edge, 16 px before the action.
      QQuickItem* last = chips.back();
      EXPECT_DOUBLE_EQ(last->mapToItem(line, QPointF(last->width(), 0)).x(), 150);
    }
    for (int i = 0; i < c.caps; ++i) {
      const QList<QQuickItem*> parts = chips[i]->childItems();
      ASSERT_EQ(parts.size(), 2);
      // The "or" exists before every cap but the first, not merely hidden.
      auto* word = parts[0]->property("item").value<QQuickItem*>();
      EXPECT_EQ(word != nullptr, i > 0) << i;
      if (word != nullptr) {
        EXPECT_EQ(word->property("text").toString().toStdString(), "ou");
      }
      EXPECT_EQ(parts[1]->height(), 24);
      EXPECT_GE(parts[1]->width(), 28);
    }
    if (std::string(c.name) == "one") {
      EXPECT_EQ(chips[0]->childItems()[1]->width(), 28);
    }
  }
  const auto action = [&](const char* name) {
    QQuickItem* line = kit.item(name);
    for (QQuickItem* child : line->childItems()) {
      if (child->property("wrapMode").isValid()) return child;
    }
    return static_cast<QQuickItem*>(nullptr);
  };
  QQuickItem* short_text = action("one");
  QQuickItem* long_text = action("long");
  ASSERT_TRUE(short_text && long_text);
  EXPECT_EQ(long_text->x(), 166);
  EXPECT_EQ(long_text->width(), 320 - 166);
  EXPECT_GT(kit.item("long")->height(), kit.item("one")->height());
  EXPECT_EQ(kit.item("one")->height(), 24);
}

}  // namespace
}  // namespace kelv::test::ui
