// The components most views share: the push button's colours by kind,
// pointer and theme, its content layout and activation; the icon's size and
// default tint; the detail row's columns, height and accessible text; the
// tag badge's tones, width and accessible name; the avatar's circle, which
// cuts initials too wide for it.
#include <QAccessibleActionInterface>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "widget_kit_fixture.h"

namespace kelv::test::ui {
namespace {

const char* const kButtons = R"(
Column {
  x: 20; y: 20; spacing: 12
  PushButton { objectName: 'primary'; label: 'Envoyer'; kind: PushButton.Primary }
  PushButton { objectName: 'plain'; label: 'Annuler' }
  PushButton { objectName: 'neutral'; label: 'Plus tard'; kind: PushButton.Neutral }
  PushButton { objectName: 'odd_kind'; label: 'Autre'; kind: 7 }
  PushButton { objectName: 'kind_three'; label: 'Autre'; kind: 3 }
  PushButton { objectName: 'primary_off'; label: 'Envoyer'; kind: PushButton.Primary; enabled: false }
  PushButton { objectName: 'neutral_off'; label: 'Plus tard'; kind: PushButton.Neutral; enabled: false }
  PushButton { objectName: 'with_icon'; label: 'Envoyer'; kind: PushButton.Primary; icon: 'mail' }
  PushButton { objectName: 'empty' }
  PushButton { objectName: 'wide'; label: 'OK'; width: 200; kind: PushButton.Primary }
  Icon { objectName: 'icon'; source: 'star' }
  Icon { objectName: 'icon_blank' }
  Icon { objectName: 'icon_color'; source: 'star'; color: '#123456' }
  Icon { objectName: 'icon_tint'; source: 'star'; tint: '#654321' }
}
)";

QString pixel(WidgetKitWindow& kit, QQuickItem* item, QPointF local) {
  return kit.window().grabWindow().pixelColor(item->mapToScene(local).toPoint()).name();
}

void rest_pointer(WidgetKitWindow& kit) {
  QTest::mouseMove(&kit.window(), QPoint(900, 990));
  kit.settle(30);
}

void hover(WidgetKitWindow& kit, QQuickItem* item) {
  QTest::mouseMove(&kit.window(), item->mapToScene(QPointF(3, item->height() / 2)).toPoint());
  kit.settle(30);
}

// Background at the button's left edge (clear of the caption), idle and
// hovered, in each theme. "bg" is the window behind a transparent button.
TEST(PushButtonLook, BackgroundByKindPointerAndTheme) {
  const struct {
    const char* object_name;
    bool dark;
    const char* idle;
    const char* hovered;
  } cases[] = {
      {"primary", false, "#1668c9", "#1157a8"},     {"primary", true, "#1668c9", "#1157a8"},
      {"plain", false, "bg", "#f7f5f0"},            {"plain", true, "bg", "#172133"},
      {"neutral", false, "#f1eee7", "#e2e0da"},     {"neutral", true, "#1a2438", "#3d4a61"},
      {"odd_kind", false, "bg", "#f7f5f0"},         {"kind_three", true, "bg", "#172133"},
      {"primary_off", false, "#e2e0da", "#e2e0da"},
      {"primary_off", true, "#1e283d", "#1e283d"},  {"neutral_off", true, "#1e283d", "#1e283d"},
  };
  for (const bool dark : {false, true}) {
    WidgetKitWindow kit(QString::fromUtf8(kButtons), dark);
    ASSERT_TRUE(kit.loaded());
    const QString background = kit.window().color().name();
    for (const auto& c : cases) {
      if (c.dark != dark) continue;
      SCOPED_TRACE(std::string(c.object_name) + (dark ? " dark" : " light"));
      QQuickItem* button = kit.item(c.object_name);
      ASSERT_NE(button, nullptr);
      const QPointF edge(3, button->height() / 2);
      auto expected = [&](const char* hex) { return QString::fromLatin1(hex) == "bg" ? background : QString::fromLatin1(hex); };
      rest_pointer(kit);
      EXPECT_EQ(pixel(kit, button, edge), expected(c.idle));
      hover(kit, button);
      EXPECT_EQ(pixel(kit, button, edge), expected(c.hovered));
    }
  }
}

// The caption colour, and the icon of a primary button drawn in it: white
// on the accent, grey when disabled, the text colour otherwise.
TEST(PushButtonLook, CaptionAndIconFollowKindAndState) {
  const struct {
    const char* object_name;
    bool dark;
    const char* caption;
  } cases[] = {
      {"primary", false, "#ffffff"},     {"plain", false, "#0a1f3d"},     {"plain", true, "#f4f1ea"},
      {"neutral", true, "#f4f1ea"},      {"primary_off", false, "#7b8394"}, {"primary_off", true, "#a3a8b3"},
      {"with_icon", false, "#ffffff"},
  };
  for (const bool dark : {false, true}) {
    WidgetKitWindow kit(QString::fromUtf8(kButtons), dark);
    ASSERT_TRUE(kit.loaded());
    for (const auto& c : cases) {
      if (c.dark != dark) continue;
      SCOPED_TRACE(c.object_name);
      QQuickItem* button = kit.item(c.object_name);
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->property("caption_color").value<QColor>().name().toStdString(), c.caption);
    }
    if (dark) continue;
    // The icon cell is the first image in the button, tinted like the caption.
    QQuickItem* with_icon = kit.item("with_icon");
    const QImage shot = kit.window().grabWindow();
    const QRect cell = with_icon->mapRectToScene(QRectF(12, (with_icon->height() - 16) / 2, 16, 16)).toRect();
    int white = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x)
        if (shot.pixelColor(x, y).lightness() > 240) ++white;
    EXPECT_GT(white, 10) << "the icon of a primary button is white";
  }
}

// Widths follow the content row: 12 px padding each side, a 16 px icon and
// a 6 px gap only with an icon, and the narrowest width is the same as the
// preferred one, however short the caption; a button with neither caption
// nor icon is still 32 × 32.
TEST(PushButtonLayout, WidthFollowsIconAndCaption) {
  WidgetKitWindow kit(QString::fromUtf8(kButtons));
  ASSERT_TRUE(kit.loaded());
  auto figure = [&](const char* name, const char* expression) {
    QQmlExpression e(kit.engine().rootContext(), kit.item(name), QString::fromLatin1(expression));
    return e.evaluate().toDouble();
  };
  const double caption = figure("primary", "children[1].children[1].implicitWidth");
  ASSERT_GT(caption, 20);
  struct Case {
    const char* name;
    double preferred;
  };
  for (const Case& c : {Case{"primary", caption + 24}, Case{"with_icon", caption + 24 + 22}, Case{"empty", 32}}) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(figure(c.name, "implicitWidth"), c.preferred);
    EXPECT_DOUBLE_EQ(figure(c.name, "minimum_width"), c.preferred);
  }
  EXPECT_DOUBLE_EQ(figure("empty", "implicitHeight"), 32);
  EXPECT_DOUBLE_EQ(figure("with_icon", "children[1].children[0].y"), 8);
  // A wider button centres its caption.
  const double ok = figure("wide", "children[1].children[1].implicitWidth");
  EXPECT_NEAR(figure("wide", "children[1].x"), (200 - ok) / 2, 0.5);
  // The icon cell comes and goes with the icon.
  QQuickItem* with_icon = kit.item("with_icon");
  with_icon->setProperty("icon", QString());
  kit.settle(30);
  EXPECT_DOUBLE_EQ(figure("with_icon", "implicitWidth"), caption + 24);
  EXPECT_DOUBLE_EQ(figure("with_icon", "minimum_width"), caption + 24);
  EXPECT_FALSE(figure("with_icon", "children[1].children[0].item !== null"));
}

// The accent button: its label 14 px in from each side over the width it
// is given, and in a layout too narrow for it the label and paddings as
// its minimum, so the layout lets it run past rather than cut the label.
TEST(AccentButtonLayout, LabelBetweenPaddingsAndNeverSqueezed) {
  WidgetKitWindow kit(QStringLiteral(
      "Column {\n"
      "  AccentButton { objectName: 'free'; width: 240; text: 'Activer' }\n"
      "  RowLayout { objectName: 'narrow'; width: 40\n"
      "    AccentButton { objectName: 'squeezed'; Layout.fillWidth: true; text: 'Activer' } } }"));
  ASSERT_TRUE(kit.loaded());
  QQuickItem* free = kit.item("free");
  QQuickItem* squeezed = kit.item("squeezed");
  ASSERT_TRUE(free && squeezed);
  QQuickItem* label = free->childItems().value(1);
  ASSERT_NE(label, nullptr);
  const double caption = label->implicitWidth();
  ASSERT_GT(caption, 20);
  EXPECT_DOUBLE_EQ(free->height(), 34);
  EXPECT_DOUBLE_EQ(label->x(), 14);
  EXPECT_DOUBLE_EQ(label->width(), 240 - 28);
  EXPECT_DOUBLE_EQ(free->implicitWidth(), caption + 28);
  // The layout sets whole pixels.
  EXPECT_GE(squeezed->width(), caption + 28);
  EXPECT_LT(squeezed->width(), caption + 29);
}

// Clicks and accessibility presses reach `clicked` only while enabled; the
// pointer is the hand over an enabled button and the arrow otherwise.
TEST(PushButtonActivation, OnlyWhileEnabled) {
  WidgetKitWindow kit(QString::fromUtf8(kButtons));
  ASSERT_TRUE(kit.loaded());
  for (const auto& [name, enabled] : {std::pair{"primary", true}, std::pair{"primary_off", false}}) {
    SCOPED_TRACE(name);
    QQuickItem* button = kit.item(name);
    ASSERT_NE(button, nullptr);
    QSignalSpy clicked(button, SIGNAL(clicked()));
    kit.click(button);
    EXPECT_TRUE(WidgetKitWindow::press(button));
    EXPECT_EQ(clicked.count(), enabled ? 2 : 0);
    QAccessibleInterface* node = WidgetKitWindow::accessible(button);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Button);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Envoyer"));
    QQuickItem* touch = button->childItems().last();
    EXPECT_EQ(touch->cursor().shape(), enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
}

// Assistive technology hears a button's name, and "true" or "false" as its
// description, following the enabled state as it changes.
TEST(PushButtonAccessibility, EnabledStateAsDescription) {
  WidgetKitWindow kit(QStringLiteral(R"(
Column {
  x: 20; y: 20; spacing: 12
  PushButton { objectName: 'on'; label: 'Envoyer' }
  PushButton { objectName: 'off'; label: 'Envoyer'; enabled: false }
}
)"));
  ASSERT_TRUE(kit.loaded());
  const struct {
    const char* name;
    const char* description;
  } cases[] = {{"on", "true"}, {"off", "false"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QAccessibleInterface* node = WidgetKitWindow::accessible(kit.item(c.name));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Envoyer"));
    EXPECT_EQ(node->text(QAccessible::Description), QString::fromUtf8(c.description));
  }
  QQuickItem* off = kit.item("off");
  off->setEnabled(true);
  kit.settle(10);
  EXPECT_EQ(WidgetKitWindow::accessible(off)->text(QAccessible::Description), QStringLiteral("true"));
}

// An icon is `size` square with or without a source, 18 px unless set, and
// drawn in the theme's text colour when no colour is given.
TEST(IconLook, SizeAndThemeTint) {
  for (const auto& [dark, tint] : {std::pair{false, "#0a1f3d"}, std::pair{true, "#f4f1ea"}}) {
    WidgetKitWindow kit(QString::fromUtf8(kButtons), dark);
    ASSERT_TRUE(kit.loaded());
    for (const char* name : {"icon", "icon_blank"}) {
      QQuickItem* icon = kit.item(name);
      ASSERT_NE(icon, nullptr);
      EXPECT_EQ(icon->width(), 18);
      EXPECT_EQ(icon->height(), 18);
    }
    // The source names the drawing; the provider draws it in the tint.
    QQuickItem* icon = kit.item("icon");
    EXPECT_EQ(icon->property("source").toString(), QStringLiteral("star"));
    const auto picture = [icon] { return icon->property("picture").toUrl().toString(); };
    EXPECT_TRUE(picture().startsWith(QStringLiteral("image://icon/star?c=") + QString::fromLatin1(tint + 1)))
        << picture().toStdString();
    EXPECT_TRUE(kit.item("icon_blank")->property("picture").toUrl().isEmpty());
    // The theme switch recolours it at once.
    kit.set_dark(!dark);
    kit.settle(30);
    EXPECT_FALSE(picture().contains(QStringLiteral("c=") + QString::fromLatin1(tint + 1)));
    // A colour the parent gives, by either name, is the one the picture
    // takes, whatever the theme.
    for (const auto& [name, colour] : {std::pair{"icon_color", "123456"}, std::pair{"icon_tint", "654321"}}) {
      SCOPED_TRACE(name);
      QQuickItem* given = kit.item(name);
      ASSERT_NE(given, nullptr);
      const QString drawn = given->property("picture").toUrl().toString();
      EXPECT_TRUE(drawn.contains(QStringLiteral("c=") + QString::fromLatin1(colour))) << drawn.toStdString();
      EXPECT_EQ(given->property("color").value<QColor>(), given->property("tint").value<QColor>());
    }
  }
}

const char* const kRows = R"(
Column {
  x: 10; y: 10; width: 600; spacing: 0
  DetailRow { objectName: 'short'; width: 600; wide: true; label: 'Algorithme'; value: 'RSA' }
  DetailRow { objectName: 'long_label'; width: 600; wide: true; value: 'RSA'
              label: 'Empreinte de la clé publique du certificat émetteur' }
  DetailRow { objectName: 'code'; width: 600; wide: true; value_width: 200; monospace: true; label: 'Empreinte'
              value: '3A1F 9C0B 77D2 4E18 AB90 0C5D 6E21 F3A7 1B44 9D02' }
  DetailRow { objectName: 'empty'; width: 600; wide: true; label: 'Émetteur' }
  DetailRow { objectName: 'plain'; width: 300; label: 'Taille'; value: '12 Mo' }
  DetailRow { objectName: 'plain_long'; width: 300; value: '12 Mo'
              label: 'Taille totale de tous les fichiers du paquet reçu' }
  DetailRow { objectName: 'unbroken'; width: 600; wide: true; value_width: 200; monospace: true; label: 'Empreinte'
              value: '3A1F9C0B77D24E18AB900C5D6E21F3A71B449D023A1F9C0B77D24E18AB900C5D' }
}
)";

// Columns, wrapping and the row height that moves the rows below.
TEST(DetailRowLayout, ColumnsWrapAndCentre) {
  WidgetKitWindow kit(QString::fromUtf8(kRows));
  ASSERT_TRUE(kit.loaded());
  auto figure = [&](const char* name, const char* expression) {
    QQmlExpression e(kit.engine().rootContext(), kit.item(name), QString::fromLatin1(expression));
    const QVariant v = e.evaluate();
    EXPECT_FALSE(e.hasError()) << e.error().toString().toStdString();
    return v.toDouble();
  };
  const double line = figure("short", "height");
  ASSERT_GT(line, 10);
  const struct {
    const char* row;
    const char* expression;
    double expected;
  } cases[] = {
      {"short", "children[0].width", 160},
      {"short", "children[1].x", 176},
      {"short", "children[1].width", 600 - 176},
      {"code", "children[1].width", 200},
      {"code", "children[1].font.family === 'DejaVu Sans Mono' ? 1 : 0", 1},
      {"code", "children[1].font.pixelSize", 12},
      {"short", "children[1].font.pixelSize", 13},
      {"short", "children[0].font.pixelSize", 13},
      // Unless a row asks for the wide table, its label column is 64 px
      // whatever the label's length, the value 8 px after it over the rest.
      {"plain", "children[0].width", 64},
      {"plain", "children[1].x", 72},
      {"plain", "children[1].width", 300 - 72},
      {"plain_long", "children[0].width", 64},
      {"plain_long", "children[1].x", 72},
      {"plain_long", "children[1].width", 300 - 72},
      {"empty", "height", line},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.row) + ": " + c.expression);
    EXPECT_NEAR(figure(c.row, c.expression), c.expected, 0.01);
  }
  // A long label wraps; the value sits in the middle of the taller row.
  const double tall = figure("long_label", "height");
  EXPECT_GT(tall, line * 1.5);
  EXPECT_NEAR(figure("long_label", "children[1].y"), (tall - figure("long_label", "children[1].implicitHeight")) / 2, 0.5);
  EXPECT_NEAR(figure("long_label", "children[0].y"), 0, 0.5);
  // The fingerprint wraps inside its 200 px; the label is centred against it.
  const double code = figure("code", "height");
  EXPECT_GT(code, line * 1.5);
  EXPECT_GT(figure("code", "children[0].y"), 1);
  // The row below moves with the height, and back when the value stops being a code.
  const double below = figure("empty", "y");
  kit.item("code")->setProperty("value", QStringLiteral("3A1F"));
  kit.settle(30);
  EXPECT_LT(figure("empty", "y"), below);
  // A value that stops being a code takes the text family at 13 px.
  kit.item("code")->setProperty("monospace", false);
  kit.settle(30);
  EXPECT_EQ(figure("code", "children[1].font.pixelSize"), 13);
  EXPECT_EQ(figure("code", "children[1].font.family === 'DejaVu Sans Mono' ? 1 : 0"), 0);
}

// A code with no place to break between words (a fingerprint written in one
// piece, a crafted value) breaks inside its column instead of running past
// the table's edge, where its end would be cut off.
TEST(DetailRowLayout, AValueWithoutSpacesBreaksInsideItsColumn) {
  WidgetKitWindow kit(QString::fromUtf8(kRows));
  ASSERT_TRUE(kit.loaded());
  QQuickItem* row = kit.item("unbroken");
  ASSERT_NE(row, nullptr);
  QQuickItem* value = row->childItems().at(1);
  const double line = kit.item("short")->height();
  EXPECT_LE(value->property("contentWidth").toDouble(), 200.5) << "the value stays inside its 200 px";
  EXPECT_GT(value->property("lineCount").toInt(), 1);
  EXPECT_GT(row->height(), line * 1.5) << "the row grows with the broken lines";
}

TEST(DetailRowLook, ColoursAndAccessibleText) {
  const struct {
    bool dark;
    const char* row;
    const char* label;
    const char* value;
  } cases[] = {
      {false, "short", "#61697a", "#0a1f3d"},
      {true, "short", "#8a93a6", "#f4f1ea"},
      {false, "plain", "#46536a", "#0a1f3d"},
      {true, "plain", "#b7becd", "#f4f1ea"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.row) + (c.dark ? " dark" : " light"));
    WidgetKitWindow kit(QString::fromUtf8(kRows), c.dark);
    ASSERT_TRUE(kit.loaded());
    QQuickItem* row = kit.item(c.row);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->childItems().at(0)->property("color").value<QColor>().name().toStdString(), c.label);
    EXPECT_EQ(row->childItems().at(1)->property("color").value<QColor>().name().toStdString(), c.value);
  }
  WidgetKitWindow kit(QString::fromUtf8(kRows));
  ASSERT_TRUE(kit.loaded());
  for (const auto& [name, text] : {std::pair{"short", "Algorithme : RSA"}, std::pair{"empty", "Émetteur : "}}) {
    QAccessibleInterface* node = WidgetKitWindow::accessible(kit.item(name));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::StaticText);
    EXPECT_EQ(node->text(QAccessible::Name), QString::fromUtf8(text));
    EXPECT_EQ(node->childCount(), 0) << "the two texts are not read separately";
  }
}

const char* const kBadges = R"(
Column {
  x: 20; y: 20; spacing: 8
  TagBadge { objectName: 'neutral'; text: 'Offer expired' }
  TagBadge { objectName: 'odd'; text: 'Offer expired'; tone: 3 }
  TagBadge { objectName: 'negative'; text: 'Offer expired'; tone: -1 }
  TagBadge { objectName: 'blue'; text: '2 messages found'; tone: 1 }
  TagBadge { objectName: 'violet'; text: 'Relevant'; tone: 2; description: 'Keyword + approximate match' }
  TagBadge { objectName: 'near_blue'; text: '2 messages found'; tone: 1.0000004 }
  TagBadge { objectName: 'near_violet'; text: 'Relevant'; tone: 1.9999996 }
  TagBadge { objectName: 'between'; text: 'Offer expired'; tone: 1.5 }
  TagBadge { objectName: 'empty' }
  TagBadge { objectName: 'empty_violet'; tone: 2 }
}
)";

// Every tone but 1 and 2 is the neutral one; only the violet tone adds the
// sparkle, 10 px and 2 of spacing; in the dark theme the blue and violet
// backgrounds are translucent.
TEST(TagBadgeLook, ToneColoursSparkleAndWidth) {
  const struct {
    const char* object_name;
    bool dark;
    const char* background;
    const char* text;
    bool sparkle;
  } cases[] = {
      {"neutral", false, "#fff1eee7", "#46536a", false},  {"neutral", true, "#ff1a2438", "#b7becd", false},
      {"odd", false, "#fff1eee7", "#46536a", false},      {"negative", true, "#ff1a2438", "#b7becd", false},
      {"blue", false, "#ffeef4fc", "#1157a8", false},     {"blue", true, "#264f46e5", "#8db6ea", false},
      {"violet", false, "#ffede9fe", "#6d28d9", true},    {"violet", true, "#268b5cf6", "#c4b5fd", true},
      // A tone is a number: within 1e-6 of 1 or 2 it is that tone.
      {"near_blue", false, "#ffeef4fc", "#1157a8", false}, {"near_violet", false, "#ffede9fe", "#6d28d9", true},
      {"between", false, "#fff1eee7", "#46536a", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.object_name << (c.dark ? " dark" : " light"));
    WidgetKitWindow kit(QString::fromUtf8(kBadges), c.dark);
    ASSERT_TRUE(kit.loaded());
    QQuickItem* badge = kit.item(c.object_name);
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->height(), 17);
    EXPECT_EQ(badge->property("radius").toDouble(), 4);
    EXPECT_EQ(badge->property("color").value<QColor>().name(QColor::HexArgb).toStdString(), c.background);
    QQuickItem* icon = nullptr;
    QQuickItem* text = nullptr;
    for (QQuickItem* child : badge->childItems()) {
      // The sparkle comes through a loader, made only on a violet chip.
      if (auto* made = child->property("item").value<QQuickItem*>()) child = made;
      if (child->property("tint").isValid()) icon = child;
      else if (child->property("text").isValid()) text = child;
    }
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("color").value<QColor>().name().toStdString(), c.text);
    // The sparkle exists only on a violet chip.
    EXPECT_EQ(icon != nullptr && icon->isVisible(), c.sparkle);
    EXPECT_EQ(icon != nullptr, c.sparkle);
    EXPECT_DOUBLE_EQ(badge->width(), text->implicitWidth() + 12 + (c.sparkle ? 12 : 0));
  }
  WidgetKitWindow kit(QString::fromUtf8(kBadges));
  ASSERT_TRUE(kit.loaded());
  EXPECT_EQ(kit.item("empty")->width(), 12);
  EXPECT_EQ(kit.item("empty_violet")->width(), 24);
  for (const auto& [name, label] : {std::pair{"neutral", "Offer expired"}, std::pair{"violet", "Keyword + approximate match"}}) {
    QAccessibleInterface* node = WidgetKitWindow::accessible(kit.item(name));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::StaticText);
    EXPECT_EQ(node->text(QAccessible::Name), QString::fromUtf8(label));
  }
}

// Initials on a black circle over a mid-grey window: no light pixel may lie
// outside the circle (1 px of edge left for smoothing), while the initials
// still show inside it, level and centred.
TEST(AvatarLook, InitialsAreCutToTheCircle) {
  const struct {
    const char* what;
    const char* text;
    int size;
  } cases[] = {
      {"initials that fit", "AL", 36},
      {"initials wider than a small circle", "WWWWW", 36},
      {"tall and wide initials on a large circle", "ÉgÉgÉgÉg", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString body = QStringLiteral(
                             "Rectangle { width: 200; height: 200; color: '#808080'\n"
                             "  Avatar { objectName: 'avatar'; x: 40; y: 40; color: 'black'; size: %1; text: '%2' } }")
                             .arg(c.size)
                             .arg(QString::fromUtf8(c.text));
    WidgetKitWindow kit(body);
    ASSERT_TRUE(kit.loaded());
    kit.settle(50);
    const QImage shot = kit.window().grabWindow();
    const double ratio = shot.devicePixelRatio();
    const double r = c.size / 2.0;
    int outside = 0;
    int inside = 0;
    int left = c.size, right = -1, top = c.size, bottom = -1;
    for (int y = 0; y < c.size; ++y) {
      for (int x = 0; x < c.size; ++x) {
        const double d = std::hypot(x + 0.5 - r, y + 0.5 - r);
        const bool light = shot.pixelColor(static_cast<int>((40 + x) * ratio), static_cast<int>((40 + y) * ratio))
                               .lightness() > 160;
        if (!light) continue;
        if (d > r + 1) ++outside;
        if (d < r - 1) ++inside;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 20);
    EXPECT_GT(right - left, bottom - top);
    EXPECT_NEAR((left + right) / 2.0, r, c.size * 0.08);
    EXPECT_NEAR((top + bottom) / 2.0, r, c.size * 0.08);
  }
}

// The bar's fill keeps to the track's rounded ends at every width: on a
// black window, a red fill on a 300-px bar. A fill of a pixel or two may not
// reach the track's corners (a plain item would clip it only to its
// rectangle), while the middle of its column and a wide fill stay red.
TEST(ProgressBarLook, AThinFillIsCutToTheTracksRoundedEnd) {
  const struct {
    const char* what;
    double fill;  // pixels of the 300-px bar
    int x;
    int y;
    bool red;
  } cases[] = {
      {"one pixel, top corner", 1, 0, 0, false},
      {"one pixel, bottom corner", 1, 0, 5, false},
      {"one pixel, middle", 1, 0, 2, true},
      {"two pixels, top corner", 2, 0, 0, false},
      {"two pixels, bottom corner", 2, 0, 5, false},
      {"two pixels, middle", 2, 1, 3, true},
      {"half the bar, top corner", 150, 0, 0, false},
      {"half the bar, top edge", 150, 75, 0, true},
  };
  WidgetKitWindow kit(QStringLiteral(
      "Rectangle { width: 340; height: 40; color: 'black'\n"
      "  ProgressBar { objectName: 'bar'; x: 20; y: 17; width: 300; progress: 0; fill_color: '#ff0000' } }"));
  ASSERT_TRUE(kit.loaded());
  QQuickItem* bar = kit.item("bar");
  ASSERT_NE(bar, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bar->setProperty("progress", c.fill / 300.0);
    kit.settle(260);  // the fill's width is animated over 200 ms
    const QImage shot = kit.window().grabWindow();
    const double ratio = shot.devicePixelRatio();
    const QColor seen =
        shot.pixelColor(static_cast<int>((20 + c.x + 0.5) * ratio), static_cast<int>((17 + c.y + 0.5) * ratio));
    if (c.red) {
      EXPECT_GT(seen.red(), 150) << seen.name().toStdString();
      EXPECT_LT(seen.green(), 100) << seen.name().toStdString();
    } else {
      EXPECT_LT(seen.red(), 60) << seen.name().toStdString();
    }
  }
}

}  // namespace
}  // namespace kelv::test::ui
