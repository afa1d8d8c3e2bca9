// The settings widgets in their gallery: reference pictures in both
// themes, the accessibility tree, and the keys and presses of the select,
// the segmented choice, the switch rows, the text field and the text area.

#include <cmath>
#include <algorithm>
#include <functional>

#include <QAccessible>
#include <QColor>
#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFont>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTextOption>

#include <gtest/gtest.h>

#include "app/settings/settings_window.h"
#include "settings_fixture.h"
#include "support/ui/accessibility_dump.h"
#include "support/ui/plain_text_walker.h"
#include "support/ui/qml_engine_fixture.h"
#include "support/ui/screenshot_compare.h"

namespace kelv::test::settings {
namespace {

// A window of the settings widgets made from `body`, with their imports.
QQuickWindow* settings_window(ui::QmlEngineFixture& engine, const char* body) {
  return qobject_cast<QQuickWindow*>(engine.create(
      QStringLiteral("import QtQuick\nimport QtQuick.Window\nimport Kelvaran.Widgets\n") + QString::fromUtf8(body)));
}

constexpr int kTolerance = 16;
constexpr double kMaxFraction = 0.005;

QString reference(const char* name) {
  const QString variant = qEnvironmentVariable("KELV_GALLERY_VARIANT");
  return qEnvironmentVariable("KELV_TEST_DATA") + QStringLiteral("/ui/settings/%1%2.png")
                                                      .arg(QString::fromLatin1(name),
                                                           variant.isEmpty() ? QString() : QLatin1Char('_') + variant);
}

class Gallery {
 public:
  explicit Gallery(bool dark = false, int language = 0) {
    app::settings::register_settings_types();
    engine_.globals().theme().set_dark(dark);
    engine_.globals().language().set_language(language);
    window_ = qobject_cast<QQuickWindow*>(engine_.create(QStringLiteral(
        "import QtQuick\nimport QtQuick.Window\nimport Kelvaran.Widgets\n"
        "Window { width: 960; height: 1130; visible: true\n"
        "  SettingsWidgetGallery { objectName: \"gallery\" } }")));
    settle();
  }
  ~Gallery() { EXPECT_EQ(ui::non_plain_texts(*window_->contentItem()), QStringList()); }
  QQuickWindow& window() { return *window_; }
  ui::QmlEngineFixture& engine() { return engine_; }
  QQuickItem* item(const char* name) { return find(window_->contentItem(), QString::fromLatin1(name)); }
  static QQuickItem* find(QQuickItem* at, const QString& name) {
    if (!at) return nullptr;
    if (at->objectName() == name) return at;
    for (QQuickItem* child : at->childItems()) {
      if (QQuickItem* found = find(child, name)) return found;
    }
    return nullptr;
  }
  QQuickItem* in(QQuickItem* at, const char* name) { return find(at, QString::fromLatin1(name)); }
  int count(const char* name) { return count_in(window_->contentItem(), QString::fromLatin1(name)); }
  static int count_in(QQuickItem* at, const QString& name) {
    int n = at->objectName() == name && at->isVisible() ? 1 : 0;
    for (QQuickItem* child : at->childItems()) n += count_in(child, name);
    return n;
  }
  QObject* gallery() { return item("gallery"); }
  QStringList events() { return gallery()->property("events").toStringList(); }
  void settle(int ms = 30) {
    QElapsedTimer t;
    t.start();
    do QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    while (t.elapsed() < ms);
  }
  void click(QQuickItem* at, QPointF local) {
    const QPointF p = at->mapToScene(local);
    QMouseEvent press(QEvent::MouseButtonPress, p, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, p, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_, &release);
    settle();
  }

 private:
  ui::QmlEngineFixture engine_;
  QQuickWindow* window_ = nullptr;
};

struct Look {
  const char* name;
  bool dark;
};

class SettingsWidgetLook : public ::testing::TestWithParam<Look> {};

TEST_P(SettingsWidgetLook, MatchesTheReference) {
  Gallery g(GetParam().dark);
  ASSERT_NE(g.gallery(), nullptr);
  // The help of the second switch row open. Nothing has the keyboard: a
  // blinking caret would make the picture depend on the moment.
  g.click(g.in(g.item("gallery_switch_help"), "setting_help"), QPointF(10, 10));
  g.settle(400);
  const QImage shot = g.window().grabWindow().convertToFormat(QImage::Format_RGB32);
  if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty())
    shot.save(dir + QStringLiteral("/%1.png").arg(QString::fromLatin1(GetParam().name)));
  const auto result = ui::compare_with_reference(shot, reference(GetParam().name), kTolerance, kMaxFraction);
  EXPECT_TRUE(result.same) << result.detail.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Themes, SettingsWidgetLook,
                         ::testing::Values(Look{"settings_widgets_light", false}, Look{"settings_widgets_dark", true}),
                         [](const auto& info) { return std::string(info.param.dark ? "Dark" : "Light"); });

// The account card's connection dot: 10 px, its colour and spoken state by
// status (anything but 1 and 2 is connected), and gone while the account
// needs reconnecting.
TEST(SettingsWidgets, AccountCardStatusDot) {
  Gallery g;
  QQuickItem* card = g.item("gallery_card");
  ASSERT_NE(card, nullptr);
  const struct {
    int status;
    const char* colour;
    const char* label;
  } cases[] = {{1, "#f59e0b", "Connexion refus\u00e9e"}, {2, "#94a3b8", "Serveur injoignable"},
               {0, "#059669", "Connect\u00e9e"},        {3, "#059669", "Connect\u00e9e"},
               {-1, "#059669", "Connect\u00e9e"}};
  for (const auto& c : cases) {
    card->setProperty("status", c.status);
    g.settle();
    auto* dot = g.in(card, "address_dot_slot")->property("item").value<QQuickItem*>();
    ASSERT_NE(dot, nullptr) << c.status;
    EXPECT_EQ(dot->width(), 10) << c.status;
    EXPECT_EQ(dot->height(), 10) << c.status;
    EXPECT_EQ(dot->property("radius").toReal(), 5) << c.status;
    EXPECT_EQ(dot->property("color").value<QColor>().name(), QString::fromLatin1(c.colour)) << c.status;
    EXPECT_EQ(QAccessible::queryAccessibleInterface(dot)->text(QAccessible::Name), QString::fromUtf8(c.label))
        << c.status;
  }
  card->setProperty("needs_reconnecting", true);
  g.settle();
  EXPECT_EQ(g.in(card, "address_dot_slot")->property("item").value<QQuickItem*>(), nullptr);
  EXPECT_NE(g.in(card, "address_badge_slot")->property("item").value<QQuickItem*>(), nullptr);
}

TEST(SettingsWidgets, AccessibilityTree) {
  Gallery g;
  const QString dump = ui::accessibility_dump(g.window());
  for (const char* line : {
           "ComboBox \"Affichage\" (\"Une ligne par conversation\")",
           "ComboBox \"Catégorie\"",
           "RadioButton \"Système\" checked",
           "RadioButton \"Clair\"",
           "RadioButton \"Tel quel\" checked",
           "EditableText \"Nom\"",
           "EditableText \"Mot de passe\"",
           "CheckBox \"Marquer comme lu\" checked",
           "CheckBox \"Compter les non-lus\"",
           "Button \"Plus de détails\"",
           "StaticText \"Marquer comme lu à l'ouverture\"",
           "EditableText \"Votre signature\"",
           "Button \"Annuler\"",
           "Button \"Enregistrer\"",
           "Button \"Favori\"",
           "CheckBox \"Signature par défaut\" checked",
           "Button \"Retour\"",
           "StaticText \"Modifier la signature\"",
           "Button \"Nouvelle\"",
           "StaticText \"Aucune signature pour cette adresse.\"",
           "Button \"Importer\"",
           "Link \"Pas de compte ? Créer un compte\"",
           "Button \"Ouvrir la page de Camille Martin\"",
           "StaticText \"Connectée\"",
           "StaticText \"Serveur injoignable\"",
           "StaticText \"À reconnecter\"",
           "StaticText \"Adresse vérifiée.\"",
       }) {
    EXPECT_TRUE(dump.contains(QString::fromUtf8(line))) << line << "\n" << dump.toStdString();
  }
  // A masked field never hands its characters on.
  EXPECT_FALSE(dump.contains(QStringLiteral("secret-123"))) << dump.toStdString();
}

// Each option of an open select is a list item whose only child is its
// text; the check mark of the current option is not read out.
TEST(SettingsWidgets, OpenSelectListReadsEachOptionAndItsText) {
  Gallery g;
  QQuickItem* select = g.item("gallery_select");
  press(select);
  g.settle();
  ASSERT_TRUE(select->property("list_open").toBool());
  const QStringList lines = ui::accessibility_dump(g.window()).split(QLatin1Char('\n'));
  const auto depth = [](const QString& line) { return line.size() - QString(line).trimmed().size(); };
  for (const char* option : {"Une ligne par message", "Une ligne par conversation", "Regroupées par expéditeur"}) {
    const QString name = QStringLiteral("\"%1\"").arg(QString::fromUtf8(option));
    const auto item = std::find_if(lines.begin(), lines.end(), [&](const QString& l) {
      return l.trimmed() == QStringLiteral("ListItem ") + name;
    });
    ASSERT_NE(item, lines.end()) << option << "\n" << lines.join(QLatin1Char('\n')).toStdString();
    QStringList children;
    for (auto it = item + 1; it != lines.end() && depth(*it) > depth(*item); ++it) children << it->trimmed();
    EXPECT_EQ(children, QStringList{QStringLiteral("StaticText ") + name}) << option;
  }
}

TEST(SettingsWidgets, SelectKeysListAndDismissals) {
  Gallery g;
  QQuickItem* select = g.item("gallery_select");
  QQuickItem* keys = g.in(select, "select_keys");
  keys->forceActiveFocus();
  struct Step {
    Qt::Key key;
    int index;
  };
  for (const Step& s : {Step{Qt::Key_Down, 2}, Step{Qt::Key_Up, 1}, Step{Qt::Key_Up, 0}, Step{Qt::Key_Up, 0}}) {
    key(g.window(), s.key);
    g.settle();
    EXPECT_EQ(select->property("current_index").toInt(), s.index);
    EXPECT_FALSE(select->property("list_open").toBool());
  }
  EXPECT_EQ(g.events(), (QStringList{"select 2", "select 1", "select 0", "select 0"}));
  // Without options the arrows have nothing to step to: the page hears of
  // no index, the box stays empty and no list opens.
  select->setProperty("options", QVariantList{});
  g.settle();
  for (const Qt::Key k : {Qt::Key_Down, Qt::Key_Up}) {
    key(g.window(), k);
    g.settle();
  }
  EXPECT_EQ(g.events(), (QStringList{"select 2", "select 1", "select 0", "select 0"}));
  EXPECT_EQ(select->property("shown_text").toString(), QString());
  EXPECT_FALSE(select->property("list_open").toBool());
  select->setProperty("options", QVariantList{QStringLiteral("Une ligne par message"), QStringLiteral("Une ligne par conversation")});
  g.settle();
  // Space opens; Escape closes and clears the open look.
  key(g.window(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  g.settle();
  EXPECT_TRUE(select->property("list_open").toBool());
  key(g.window(), Qt::Key_Escape);
  g.settle();
  EXPECT_FALSE(select->property("list_open").toBool());
  // A press outside the list closes it the same way.
  press(select);
  g.settle();
  ASSERT_TRUE(select->property("list_open").toBool());
  g.click(g.window().contentItem(), QPointF(900, 760));
  EXPECT_FALSE(select->property("list_open").toBool());
  EXPECT_EQ(g.count("select_list"), 0);
  // Opening twice leaves one list.
  press(select);
  press(select);
  g.settle();
  EXPECT_EQ(g.count("select_list"), 1);
}

// The open list hangs 4 px under the box, as wide as it; each row spans the
// list, and its fill, text and check mark keep their columns whatever the
// width.
TEST(SettingsWidgets, OpenSelectListRowsKeepTheirColumns) {
  Gallery g;
  QQuickItem* select = g.item("gallery_select");
  const double w = select->width();
  const int current = select->property("current_index").toInt();
  ASSERT_GE(current, 0);
  press(select);
  g.settle();
  QQuickItem* list = g.in(g.window().contentItem(), "select_list");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->mapToItem(select, QPointF(0, 0)), QPointF(0, 40));
  EXPECT_EQ(list->width(), w);
  EXPECT_EQ(list->height(), 8 + 34 * 20) << "the whole list fits under the box";
  QQuickItem* first = g.in(list, "select_option_0");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->mapToItem(list, QPointF(0, 0)).y(), 4);
  QQuickItem* row = g.in(list, ("select_option_" + std::to_string(current)).c_str());
  ASSERT_NE(row, nullptr);
  // x and width against the list, y and height against the row; a
  // negative value is not checked.
  const struct Place {
    const char* name;
    double x, width, y, height;
  } places[] = {
      {"select_option_highlight", 0, w, 0, 34},
      {"select_option_text", 14, w - 48, -1, -1},
      {"select_option_check", w - 30, 15, 9.5, 15},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.name);
    QQuickItem* at = g.in(row, p.name);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->mapToItem(list, QPointF(0, 0)).x(), p.x);
    EXPECT_EQ(at->width(), p.width);
    if (p.y >= 0) {
      EXPECT_EQ(at->mapToItem(row, QPointF(0, 0)).y(), p.y);
    }
    if (p.height >= 0) {
      EXPECT_EQ(at->height(), p.height);
    }
  }
  // Only the current row carries the check mark.
  QQuickItem* other = g.in(list, ("select_option_" + std::to_string(current == 0 ? 1 : 0)).c_str());
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(g.in(other, "select_option_check")->property("active").toBool());

  // Under the pointer every row, the current one too, takes the hover fill;
  // the current row left by the pointer shows its selected fill again.
  const struct Hover {
    QQuickItem* row;
    const char* fill;
  } hovers[] = {{row, "#f7f5f0"}, {other, "#f7f5f0"}};
  for (const Hover& h : hovers) {
    QTest::mouseMove(&g.window(), h.row->mapToScene(QPointF(w / 2, 17)).toPoint());
    g.settle();
    EXPECT_EQ(g.in(h.row, "select_option_highlight")->property("color").value<QColor>().name().toStdString(), h.fill);
  }
  EXPECT_EQ(g.in(row, "select_option_highlight")->property("color").value<QColor>().name().toStdString(), "#e6eef9");
}

TEST(SettingsWidgets, LongSelectListScrollsToItsChoice) {
  Gallery g;
  g.window().resize(960, 500);
  g.settle(100);
  QQuickItem* select = g.item("gallery_select");
  select->setProperty("current_index", 18);
  press(select);
  g.settle();
  auto* list = g.in(g.window().contentItem(), "select_list");
  ASSERT_NE(list, nullptr);
  auto* view = g.in(list, "select_list_view");
  // Twenty options do not fit under the box: the list ends at the window's
  // edge and shows the current option.
  EXPECT_LT(list->mapToScene(QPointF(0, list->height())).y(), 500.5);
  EXPECT_LT(view->height(), view->property("contentHeight").toReal());
  const double y = view->property("contentY").toReal();
  EXPECT_GT(y, 0);
  auto* option = g.in(list, "select_option_18");
  ASSERT_NE(option, nullptr);
  const QPointF top = option->mapToItem(view, QPointF(0, 0));
  EXPECT_GE(top.y(), 0);
  EXPECT_LE(top.y() + 34, view->height() + 0.5);
  press(option);
  g.settle();
  EXPECT_FALSE(select->property("list_open").toBool());
  EXPECT_EQ(g.events(), QStringList{"select 18"});
}

TEST(SettingsWidgets, ChoicesAndSwitchesReportAndFollowTheirPage) {
  Gallery g;
  QQuickItem* choice = g.item("gallery_choice");
  press(g.in(choice, "segment_2"));
  g.settle();
  EXPECT_EQ(choice->property("current_index").toInt(), 2);
  press(g.in(choice, "segment_2"));
  g.settle();
  QQuickItem* sw = g.in(g.item("gallery_switch"), "switch");
  // The switch sits at the top of its column, under the line's 8 px of
  // padding, also beside a title with a description under it.
  EXPECT_EQ(sw->y(), 8);
  EXPECT_EQ(g.in(g.item("gallery_switch_help"), "switch")->y(), 8);
  press(sw);
  g.settle();
  EXPECT_FALSE(g.gallery()->property("switch_on").toBool());
  press(sw);
  g.settle();
  QQuickItem* row = g.in(g.item("gallery_choice_row"), "choice");
  g.click(g.in(row, "segment_0"), QPointF(5, 5));
  EXPECT_EQ(g.events(), (QStringList{"choice 2", "choice 2", "switch false", "switch true", "row choice 0"}));
  // The help opens and closes the explanation under its row.
  QQuickItem* help_row = g.item("gallery_switch_help");
  const double closed = help_row->implicitHeight();
  g.click(g.in(help_row, "setting_help"), QPointF(10, 10));
  EXPECT_TRUE(help_row->property("help_open").toBool());
  EXPECT_GT(help_row->implicitHeight(), closed + 14);
  g.click(g.in(help_row, "setting_help"), QPointF(10, 10));
  EXPECT_EQ(help_row->implicitHeight(), closed);
}

// Each segment is as wide as its text and 26 px, and it and its fill are
// 32 px high from the box's top, the divider a 1 x 32 line at its left edge;
// no divider touches the filled segment, and an index outside the options
// fills none.
TEST(SettingsWidgets, SegmentDividersStayOffTheChosenSegment) {
  Gallery g;
  QQuickItem* choice = g.item("gallery_choice");
  ASSERT_NE(choice, nullptr);
  const QColor line(QStringLiteral("#d5d2ca"));
  const struct Case {
    int current;
    bool drawn[3];  // the divider at the left edge of each segment
  } cases[] = {
      {0, {false, false, true}},
      {1, {false, false, false}},
      {2, {false, true, false}},
      {-1, {false, true, true}},
      {3, {false, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    choice->setProperty("current_index", c.current);
    g.settle();
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      QQuickItem* segment = g.in(choice, ("segment_" + std::to_string(i)).c_str());
      ASSERT_NE(segment, nullptr);
      QQuickItem* divider = g.in(segment, "segment_divider");
      QQuickItem* text = g.in(segment, "segment_text");
      ASSERT_TRUE(divider && text);
      EXPECT_EQ(segment->width(), text->implicitWidth() + 26);
      EXPECT_EQ(segment->y(), 0);
      EXPECT_EQ(segment->height(), 32);
      QQuickItem* fill = g.in(segment, "segment_fill");
      ASSERT_NE(fill, nullptr);
      EXPECT_EQ(QRectF(fill->position(), fill->size()), QRectF(0, 0, segment->width(), 32));
      EXPECT_EQ(QRectF(divider->position(), divider->size()), QRectF(0, 0, 1, 32));
      EXPECT_EQ(text->y(), (32 - text->height()) / 2);
      const bool drawn = divider->isVisible() && divider->property("color").value<QColor>().alpha() > 0;
      EXPECT_EQ(drawn, c.drawn[i]);
      if (drawn) {
        EXPECT_EQ(divider->property("color").value<QColor>(), line);
      }
      EXPECT_EQ(segment->property("current").toBool(), i == c.current);
    }
  }
}

// The segments start at the box's left edge and the box is as wide as
// they are; the border stays drawn over the chosen segment's fill, along
// its top and bottom and at the rounded ends, in both themes.
TEST(SettingsWidgets, TheBorderStaysOverTheChosenSegment) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark);
    Gallery g(dark);
    QQuickItem* choice = g.item("gallery_choice");
    ASSERT_NE(choice, nullptr);
    double sum = 0;
    for (int i = 0; i < 3; ++i) {
      QQuickItem* segment = g.in(choice, ("segment_" + std::to_string(i)).c_str());
      ASSERT_NE(segment, nullptr);
      EXPECT_EQ(segment->mapToItem(choice, QPointF(0, 0)).x(), sum) << i;
      sum += segment->width();
    }
    EXPECT_EQ(choice->implicitWidth(), sum);
    const QColor border(dark ? "#2d394f" : "#d5d2ca");
    const QColor accent("#1668c9");
    const auto near = [](QColor a, QColor b) {
      return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 && std::abs(a.blue() - b.blue()) <= 6;
    };
    for (const int current : {0, 2}) {
      SCOPED_TRACE(current);
      choice->setProperty("current_index", current);
      g.settle();
      const QImage shot = g.window().grabWindow().convertToFormat(QImage::Format_RGB32);
      QQuickItem* segment = g.in(choice, ("segment_" + std::to_string(current)).c_str());
      const QPointF at = segment->mapToScene(QPointF(0, 0));
      const double mid = at.x() + segment->width() / 2;
      const double scale = double(shot.width()) / g.window().width();
      const auto pixel = [&](double x, double y) { return shot.pixelColor(int(x * scale), int(y * scale)); };
      EXPECT_TRUE(near(pixel(mid, at.y() + 0.5), border)) << pixel(mid, at.y() + 0.5).name().toStdString();
      EXPECT_TRUE(near(pixel(mid, at.y() + 31.5), border)) << pixel(mid, at.y() + 31.5).name().toStdString();
      EXPECT_TRUE(near(pixel(mid, at.y() + 16), accent));
      // The outer end of an end segment: of the two pixels where the box's
      // edge falls, one shows the border (whole, or blended where the edge
      // falls between them), neither the bare fill nor the window behind.
      const QColor behind = g.window().color();
      const double edge = (current == 0 ? at.x() : at.x() + segment->width()) * scale;
      const int row_y = int((at.y() + 16) * scale);
      const int inner = current == 0 ? int(std::floor(edge)) : int(std::ceil(edge)) - 1;
      const int outer = current == 0 ? inner - 1 : inner + 1;
      const auto bordered = [&](int x) {
        const QColor c = shot.pixelColor(x, row_y);
        return !near(c, accent) && !near(c, behind);
      };
      EXPECT_TRUE(bordered(inner) || bordered(outer))
          << shot.pixelColor(inner, row_y).name().toStdString() << " " << shot.pixelColor(outer, row_y).name().toStdString();
    }
  }
}

TEST(SettingsWidgets, ButtonsAndCheckBoxes) {
  Gallery g;
  for (const char* name : {"gallery_button", "gallery_button_off", "gallery_accent", "gallery_accent_off",
                           "gallery_icon_off", "gallery_add", "gallery_chip", "gallery_link", "gallery_card"}) {
    press(g.item(name));
    g.settle();
  }
  g.click(g.item("gallery_accent_off"), QPointF(10, 10));
  press(g.in(g.item("gallery_back"), "back_header_button"));
  g.settle();
  // A disabled button does nothing, by a press or a click.
  EXPECT_EQ(g.events(), (QStringList{"button", "accent", "add", "chip", "link", "card", "back"}));
  QQuickItem* check = g.item("gallery_check");
  press(check);
  g.settle();
  EXPECT_FALSE(g.gallery()->property("check_on").toBool());
  g.click(check, QPointF(5, 10));
  EXPECT_TRUE(g.gallery()->property("check_on").toBool());
}

// The square button shows no text: the name a page gives it through
// `label` is what assistive technology reads, and its press is a click.
TEST(SettingsWidgets, SquareIconButtonIsNamedByItsLabel) {
  app::settings::register_settings_types();
  ui::QmlEngineFixture engine;
  auto* window = settings_window(engine,
      "Window { width: 200; height: 100; visible: true\n"
      "  property int clicks: 0\n"
      "  SquareIconButton { objectName: \"square\"; icon: \"close\"; label: \"Close\"; onClicked: clicks++ } }");
  ASSERT_NE(window, nullptr);
  QQuickItem* square = Gallery::find(window->contentItem(), QStringLiteral("square"));
  ASSERT_NE(square, nullptr);
  EXPECT_EQ(square->width(), 36.0);
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(square);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role(), QAccessible::Button);
  EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Close"));
  node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  QCoreApplication::processEvents();
  EXPECT_EQ(window->property("clicks").toInt(), 1);
}

// The add line is 52 px high with or without its divider: the icon and
// the label sit in the middle of what the divider leaves, the label from
// x 43 and cut at the line's end, and the pointer lights up the whole line,
// the divider's strip too.
TEST(SettingsWidgets, AddButtonCentresItsLineBelowTheDivider) {
  app::settings::register_settings_types();
  ui::QmlEngineFixture engine;
  auto* window = settings_window(engine,
      "Window { width: 300; height: 100; visible: true\n"
      "  SettingsAddButton { objectName: \"add\"; width: 120; text: \"A label far longer than the line\" } }");
  ASSERT_NE(window, nullptr);
  QQuickItem* add = Gallery::find(window->contentItem(), QStringLiteral("add"));
  ASSERT_NE(add, nullptr);
  for (const bool hidden : {false, true}) {
    SCOPED_TRACE(hidden);
    add->setProperty("hide_divider", hidden);
    QCoreApplication::processEvents();
    QQuickItem* icon = Gallery::find(add, QStringLiteral("add_button_icon"));
    QQuickItem* label = Gallery::find(add, QStringLiteral("add_button_label"));
    ASSERT_TRUE(icon && label);
    const double top = hidden ? 0 : 1;
    EXPECT_EQ(add->height(), 52.0);
    EXPECT_EQ(icon->mapToItem(add, QPointF(0, 0)), QPointF(16, top + (52 - top - 17) / 2));
    EXPECT_EQ(QRectF(label->mapToItem(add, QPointF(0, 0)), label->size()), QRectF(43, top, 120 - 43, 52 - top));
    EXPECT_EQ(label->property("wrapMode").toInt(), 0);
    EXPECT_TRUE(label->parentItem()->clip());
  }
  QTest::mouseMove(window, add->mapToScene(QPointF(60, 0.5)).toPoint());
  QCoreApplication::processEvents();
  QQuickItem* hover = Gallery::find(add, QStringLiteral("add_button_hover"));
  ASSERT_NE(hover, nullptr);
  EXPECT_EQ(QRectF(hover->position(), hover->size()), QRectF(0, 0, 120, 52));
  EXPECT_TRUE(hover->isVisible());
  for (QQuickItem* fill : hover->childItems())
    EXPECT_EQ(fill->property("color").value<QColor>(), QColor(QStringLiteral("#f7f5f0")));
}

// The status line reports no height without a text, its text's height
// plus 8 with one (more lines when it wraps), in green or, asking for
// attention, in rose; the theme changes the colour and not the size.
TEST(SettingsWidgets, StatusBadgeMeasuresItsTextAndTakesItsSignalColour) {
  app::settings::register_settings_types();
  ui::QmlEngineFixture engine;
  auto* window = settings_window(engine,
      "Window { width: 300; height: 200; visible: true\n"
      "  SettingsStatusBadge { objectName: \"badge\"; width: 120 } }");
  ASSERT_NE(window, nullptr);
  QQuickItem* badge = Gallery::find(window->contentItem(), QStringLiteral("badge"));
  ASSERT_NE(badge, nullptr);
  QQuickItem* text = Gallery::find(badge, QStringLiteral("status_badge_text"));
  ASSERT_NE(text, nullptr);
  const struct {
    const char* text;
    bool attention;
    bool dark;
    const char* colour;
  } cases[] = {
      {"", false, false, "#047857"},
      {"Verified.", false, false, "#047857"},
      {"Verified.", false, true, "#6ee7b7"},
      {"Still to verify: a code went to this address.", true, false, "#be123c"},
      {"Still to verify: a code went to this address.", true, true, "#fda4af"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    engine.globals().theme().set_dark(c.dark);
    badge->setProperty("text", QString::fromUtf8(c.text));
    badge->setProperty("attention", c.attention);
    QCoreApplication::processEvents();
    if (*c.text == '\0') {
      EXPECT_EQ(badge->implicitHeight(), 0.0);
      continue;
    }
    EXPECT_EQ(text->width(), 120.0);
    EXPECT_EQ(text->property("wrapMode").toInt(), static_cast<int>(QTextOption::WordWrap));
    EXPECT_EQ(badge->implicitHeight(), text->property("implicitHeight").toDouble() + 8);
    EXPECT_EQ(text->property("color").value<QColor>(), QColor(QString::fromLatin1(c.colour)));
  }
  // The long sentence takes more than one line at this width.
  EXPECT_GT(text->property("lineCount").toInt(), 1);
  const double dark_height = badge->implicitHeight();
  engine.globals().theme().set_dark(false);
  QCoreApplication::processEvents();
  EXPECT_EQ(badge->implicitHeight(), dark_height);
}

// The back header: the 36 px arrow at (0, 4), the title from x 44 over the
// rest of a 44 px line, cut with an ellipsis when too long, never pushing
// the arrow; the arrow is named in the window's language at once and its
// press and a click each go back once.
TEST(SettingsWidgets, BackHeaderKeepsItsArrowAndCutsItsTitle) {
  app::settings::register_settings_types();
  ui::QmlEngineFixture engine;
  engine.globals().language().set_language(1);
  auto* window = settings_window(engine,
      "Window { width: 300; height: 100; visible: true\n"
      "  property int clicks: 0\n"
      "  SettingsBackHeader { objectName: \"header\"; width: 160\n"
      "    title: \"A sub-page title much longer than the line it is given\"; onClicked: clicks++ } }");
  ASSERT_NE(window, nullptr);
  QCoreApplication::processEvents();
  QQuickItem* header = Gallery::find(window->contentItem(), QStringLiteral("header"));
  ASSERT_NE(header, nullptr);
  QQuickItem* arrow = Gallery::find(header, QStringLiteral("back_header_button"));
  QQuickItem* title = Gallery::find(header, QStringLiteral("back_header_title"));
  ASSERT_TRUE(arrow && title);
  EXPECT_EQ(header->height(), 44.0);
  EXPECT_EQ(QRectF(arrow->mapToItem(header, QPointF(0, 0)), arrow->size()), QRectF(0, 4, 36, 36));
  EXPECT_EQ(QRectF(title->mapToItem(header, QPointF(0, 0)), title->size()), QRectF(44, 0, 116, 44));
  EXPECT_TRUE(title->property("truncated").toBool());
  EXPECT_EQ(title->property("lineCount").toInt(), 1);

  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(arrow);
  ASSERT_NE(node, nullptr);
  const std::pair<int, const char*> labels[] = {{1, "Back"}, {2, "Zur\u00fcck"}, {0, "Retour"}, {3, "Retour"}};
  for (const auto& [language, label] : labels) {
    engine.globals().language().set_language(language);
    QCoreApplication::processEvents();
    EXPECT_EQ(node->text(QAccessible::Name), QString::fromUtf8(label)) << language;
  }
  node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  QCoreApplication::processEvents();
  EXPECT_EQ(window->property("clicks").toInt(), 1);
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, arrow->mapToScene(QPointF(18, 18)).toPoint());
  QCoreApplication::processEvents();
  EXPECT_EQ(window->property("clicks").toInt(), 2);
}

// The flat button asks for its label plus 12 px a side, centres its label
// in any larger width at the button's full height, and is tinted only under
// the pointer, in the theme's colour.
TEST(SettingsWidgets, FlatButtonSizeLabelAndHover) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    app::settings::register_settings_types();
    ui::QmlEngineFixture engine;
    engine.globals().theme().set_dark(dark);
    auto* window = settings_window(engine,
        "Window { width: 300; height: 100; visible: true\n"
        "  property int clicks: 0\n"
        "  SettingsFlatButton { objectName: \"short\"; x: 10; y: 10; label: \"Undo\"; width: implicitWidth; height: 32 }\n"
        "  SettingsFlatButton { objectName: \"wide\"; x: 10; y: 50; label: \"Undo\"; width: 200; height: 40; onClicked: clicks++ } }");
    ASSERT_NE(window, nullptr);
    QCoreApplication::processEvents();
    QQuickItem* small = Gallery::find(window->contentItem(), QStringLiteral("short"));
    QQuickItem* wide = Gallery::find(window->contentItem(), QStringLiteral("wide"));
    ASSERT_TRUE(small && wide);
    QQuickItem* label = Gallery::find(wide, QStringLiteral("flat_button_label"));
    ASSERT_NE(label, nullptr);
    const double text = label->implicitWidth();
    EXPECT_DOUBLE_EQ(small->implicitWidth(), text + 24);
    EXPECT_EQ(label->height(), 40);
    EXPECT_NEAR(label->mapToItem(wide, QPointF(0, 0)).x(), (200 - text) / 2, 0.5);
    QQuickItem* background = Gallery::find(wide, QStringLiteral("flat_button_background"));
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->property("color").value<QColor>().alpha(), 0);
    auto move_to = [&](QPointF scene) {
      QMouseEvent move(QEvent::MouseMove, scene, scene, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(window, &move);
      QCoreApplication::processEvents();
    };
    move_to(wide->mapToScene(QPointF(100, 20)));
    EXPECT_EQ(background->property("color").value<QColor>().name(), dark ? "#172133" : "#f7f5f0");
    move_to(QPointF(290, 95));
    EXPECT_EQ(background->property("color").value<QColor>().alpha(), 0);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(wide);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Button);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Undo"));
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents();
    EXPECT_EQ(window->property("clicks").toInt(), 1);
  }
}

// An empty text takes no line: the body text collapses to 0, the muted
// text keeps only its 12 px above and below, an open hint only its 14 px.
TEST(SettingsWidgets, EmptyTextsTakeNoLine) {
  app::settings::register_settings_types();
  ui::QmlEngineFixture engine;
  auto* window = settings_window(engine,
      "Window { width: 400; height: 300; visible: true\n"
      "  property string words: \"\"\n"
      "  Column { width: 400\n"
      "    SettingsBodyText { objectName: \"body\"; width: 400; text: words }\n"
      "    SettingsMutedText { objectName: \"muted\"; width: 400; text: words }\n"
      "    DetailsText { objectName: \"hint\"; width: 400; shown: true; text: words }\n"
      "    SettingsSection { objectName: \"section\"; width: 400; title: words }\n"
      "    SettingsGroup { objectName: \"group\"; width: 400; note: words } } }");
  ASSERT_NE(window, nullptr);
  auto find = [&](const char* name) { return Gallery::find(window->contentItem(), QString::fromLatin1(name)); };
  auto height = [&](const char* name) { return find(name)->implicitHeight(); };
  // The caption and the note exist only while they have a text.
  auto made = [&](const char* name) { return find(name)->property("item").value<QObject*>() != nullptr; };
  EXPECT_EQ(height("body"), 0.0);
  EXPECT_EQ(height("muted"), 24.0);
  EXPECT_EQ(height("hint"), 14.0);
  EXPECT_EQ(height("section"), 0.0);
  EXPECT_EQ(height("group"), 0.0);
  EXPECT_FALSE(made("section_caption_slot"));
  EXPECT_FALSE(made("group_note_slot"));
  window->setProperty("words", QStringLiteral("One line"));
  QCoreApplication::processEvents();
  EXPECT_GT(height("body"), 0.0);
  EXPECT_EQ(height("muted"), height("body") + 24);
  EXPECT_GT(height("hint"), 14.0);
  ASSERT_TRUE(made("section_caption_slot"));
  ASSERT_TRUE(made("group_note_slot"));
  EXPECT_EQ(height("section"), find("section_caption_slot")->height() + 8);
  EXPECT_EQ(find("section_caption_slot")->x(), 4.0);
  EXPECT_EQ(height("group"), find("group_note_slot")->height() + 8);
  window->setProperty("words", QString());
  QCoreApplication::processEvents();
  EXPECT_FALSE(made("section_caption_slot"));
  EXPECT_FALSE(made("group_note_slot"));
  EXPECT_EQ(height("section"), 0.0);
  EXPECT_EQ(height("group"), 0.0);
}

// A pill is as wide as its word plus 8 on each side and 20 high, whatever
// room its row has: a narrow row does not squeeze it, a wide one or a
// request to fill does not stretch it.
TEST(SettingsWidgets, APillKeepsItsSizeInAnyRow) {
  app::settings::register_settings_types();
  ui::QmlEngineFixture engine;
  auto* window = qobject_cast<QQuickWindow*>(engine.create(QStringLiteral(
      "import QtQuick\nimport QtQuick.Window\nimport QtQuick.Layouts\nimport Kelvaran.Widgets\n"
      "Window { width: 600; height: 100; visible: true\n"
      "  property real row_width: 600\n"
      "  property bool fill: false\n"
      "  property string word: \"verified\"\n"
      "  RowLayout { width: row_width; height: 60; spacing: 0\n"
      "    Item { Layout.fillWidth: true; implicitWidth: 20 }\n"
      "    SettingsPill { objectName: \"pill\"; text: word; Layout.fillWidth: fill; Layout.fillHeight: fill } } }")));
  ASSERT_NE(window, nullptr);
  QQuickItem* pill = Gallery::find(window->contentItem(), QStringLiteral("pill"));
  ASSERT_NE(pill, nullptr);
  const struct {
    const char* word;
    qreal row_width;
    bool fill;
  } cases[] = {{"verified", 600, false}, {"verified", 10, false}, {"verified", 600, true}, {"", 600, true}, {"", 4, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.word) + " in " + std::to_string(c.row_width) + (c.fill ? " filling" : ""));
    window->setProperty("word", QString::fromUtf8(c.word));
    window->setProperty("row_width", c.row_width);
    window->setProperty("fill", c.fill);
    QElapsedTimer laid_out;
    laid_out.start();
    do QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    while (laid_out.elapsed() < 50);
    const qreal word_width = pill->implicitWidth() - 16;
    if (*c.word) EXPECT_GT(word_width, 0.0);
    else EXPECT_EQ(word_width, 0.0);
    EXPECT_EQ(pill->width(), pill->implicitWidth());
    EXPECT_EQ(pill->height(), 20.0);
  }
}

// A navigation entry lays out its icon at 12, its label from 41 and its
// badge 12 px from the right edge; a narrow entry takes the room from the
// label, never from the badge or the icon, and the row stays 36 high.
TEST(SettingsWidgets, NavigationEntryRowGivesUpLabelWidthFirst) {
  app::settings::register_settings_types();
  ui::QmlEngineFixture engine;
  auto* window = settings_window(engine,
      "Window { width: 400; height: 100; visible: true\n"
      "  property real entry_width: 276\n"
      "  property string count: \"12\"\n"
      "  SettingsNavEntry { objectName: \"entry\"; width: entry_width; icon: \"mail\"\n"
      "    label: \"Appearance and language settings\"; badge: count } }");
  ASSERT_NE(window, nullptr);
  QQuickItem* entry = Gallery::find(window->contentItem(), QStringLiteral("entry"));
  QQuickItem* label = Gallery::find(window->contentItem(), QStringLiteral("nav_item_label"));
  QQuickItem* badge = Gallery::find(window->contentItem(), QStringLiteral("nav_item_badge"));
  ASSERT_TRUE(entry && label && badge);
  QQuickItem* icon = nullptr;
  for (QQuickItem* child : label->parentItem()->childItems()) {
    if (child->width() == 17.0) icon = child;
  }
  ASSERT_NE(icon, nullptr);
  const struct {
    qreal width;
    const char* badge;
  } cases[] = {{276, "12"}, {276, ""}, {120, "12"}, {130, "v0.3.3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " " + c.badge);
    window->setProperty("entry_width", c.width);
    window->setProperty("count", QString::fromLatin1(c.badge));
    QElapsedTimer laid_out;
    laid_out.start();
    do QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    while (laid_out.elapsed() < 50);
    // The toolkit's layouts put cells on whole pixels: 1 px of slack (2 for
    // a sum of cells).
    auto x_of = [&](QQuickItem* at) { return at->mapToItem(entry, QPointF(0, 0)).x(); };
    EXPECT_EQ(entry->height(), 36.0);
    EXPECT_NEAR(x_of(icon), 12.0, 1.0);
    EXPECT_NEAR(icon->mapToItem(entry, QPointF(0, 0)).y(), 9.5, 1.0);
    EXPECT_NEAR(x_of(label), 41.0, 1.0);
    EXPECT_EQ(label->mapToItem(entry, QPointF(0, 0)).y(), 0.0);
    EXPECT_EQ(label->height(), 36.0);
    if (*c.badge) {
      const qreal b = badge->implicitWidth();
      ASSERT_GT(b, 0.0);
      EXPECT_NEAR(badge->width(), b, 1.0);
      EXPECT_NEAR(x_of(badge), c.width - 12 - b, 1.0);
      EXPECT_EQ(badge->height(), 36.0);
      EXPECT_NEAR(label->width(), c.width - 65 - b, 1.0);
      // What the entry asks of its column: the whole row at its own widths.
      EXPECT_NEAR(entry->implicitWidth(), 65 + label->implicitWidth() + b, 2.0);
    } else {
      EXPECT_FALSE(badge->isVisible());
      EXPECT_NEAR(label->width(), c.width - 53, 1.0);
      EXPECT_NEAR(entry->implicitWidth(), 53 + label->implicitWidth(), 2.0);
    }
  }
}

// The status badge reports its text's height for its width plus 8, and
// nothing while it has no text; the theme changes its colour, not its size.
TEST(SettingsWidgets, StatusBadgeHeightAndColours) {
  app::settings::register_settings_types();
  ui::QmlEngineFixture engine;
  engine.globals().theme().set_dark(false);
  auto* window = settings_window(engine,
      "Window { width: 400; height: 300; visible: true\n"
      "  property string words: \"\"\n"
      "  property real badge_width: 400\n"
      "  SettingsStatusBadge { objectName: \"good\"; width: badge_width; text: words }\n"
      "  SettingsStatusBadge { objectName: \"bad\"; y: 150; width: 400; text: \"To verify\"; attention: true } }");
  ASSERT_NE(window, nullptr);
  QQuickItem* good = Gallery::find(window->contentItem(), QStringLiteral("good"));
  QQuickItem* bad = Gallery::find(window->contentItem(), QStringLiteral("bad"));
  ASSERT_NE(good, nullptr);
  ASSERT_NE(bad, nullptr);
  auto line_of = [](QQuickItem* badge) { return badge->childItems().value(0); };
  for (qreal width : {400.0, 60.0}) {
    window->setProperty("badge_width", width);
    QCoreApplication::processEvents();
    EXPECT_EQ(good->implicitHeight(), 0.0) << width;
  }
  window->setProperty("badge_width", 400);
  window->setProperty("words", QStringLiteral("Address verified."));
  QCoreApplication::processEvents();
  const qreal one_line = line_of(good)->implicitHeight();
  ASSERT_GT(one_line, 0.0);
  EXPECT_EQ(good->implicitHeight(), one_line + 8);
  window->setProperty("badge_width", 60);
  QCoreApplication::processEvents();
  EXPECT_GE(line_of(good)->implicitHeight(), 2 * one_line) << "a narrow badge wraps its text";
  EXPECT_EQ(good->implicitHeight(), line_of(good)->implicitHeight() + 8);
  window->setProperty("badge_width", 400);
  QCoreApplication::processEvents();

  const struct {
    bool dark;
    const char* good;
    const char* bad;
  } themes[] = {{false, "#047857", "#be123c"}, {true, "#6ee7b7", "#fda4af"}};
  for (const auto& t : themes) {
    SCOPED_TRACE(t.dark);
    engine.globals().theme().set_dark(t.dark);
    QCoreApplication::processEvents();
    EXPECT_EQ(line_of(good)->property("color").value<QColor>().name(), QString::fromLatin1(t.good));
    EXPECT_EQ(line_of(bad)->property("color").value<QColor>().name(), QString::fromLatin1(t.bad));
    EXPECT_EQ(good->implicitHeight(), one_line + 8);
  }
}

// The choice chip: as wide as its label and 14 px on each side, its label
// at the start of the room between them; accent blue, a darker blue under
// the pointer, and grey (in each theme) and deaf to clicks while disabled.
TEST(SettingsWidgets, ChoiceChipLooksAndClicks) {
  app::settings::register_settings_types();
  ui::QmlEngineFixture engine;
  engine.globals().theme().set_dark(false);
  auto* window = settings_window(engine,
      "Window { width: 400; height: 200; visible: true\n"
      "  property int clicks: 0\n"
      "  SettingsChoiceChip { objectName: \"chip\"; x: 20; y: 20; width: 200; text: \"Import\"\n"
      "    onClicked: clicks++ } }");
  ASSERT_NE(window, nullptr);
  QQuickItem* chip = Gallery::find(window->contentItem(), QStringLiteral("chip"));
  ASSERT_NE(chip, nullptr);
  const QList<QQuickItem*> parts = chip->childItems();
  ASSERT_EQ(parts.size(), 3);
  QQuickItem* fill = parts[0];
  QQuickItem* label = parts[1];
  auto colour = [](QQuickItem* i) { return i->property("color").value<QColor>().name(); };
  auto move_to = [&](QPointF scene) {
    QMouseEvent move(QEvent::MouseMove, scene, scene, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QCoreApplication::processEvents();
  };
  auto click = [&] {
    const QPointF p = chip->mapToScene(QPointF(30, 17));
    QMouseEvent press(QEvent::MouseButtonPress, p, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, p, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &release);
    QCoreApplication::processEvents();
  };
  QCoreApplication::processEvents();
  EXPECT_EQ(chip->height(), 34.0);
  EXPECT_EQ(chip->implicitWidth(), label->implicitWidth() + 28);
  EXPECT_EQ(label->x(), 14.0);
  EXPECT_EQ(label->width(), 200.0 - 28);
  EXPECT_EQ(label->property("horizontalAlignment").toInt(), int(Qt::AlignLeft));
  EXPECT_EQ(fill->property("radius").toReal(), 8.0);
  EXPECT_EQ(label->property("font").value<QFont>().weight(), 600);
  EXPECT_EQ(colour(fill), QStringLiteral("#1668c9"));
  EXPECT_EQ(colour(label), QStringLiteral("#ffffff"));
  move_to(chip->mapToScene(QPointF(30, 17)));
  EXPECT_EQ(colour(fill), QStringLiteral("#1157a8"));
  EXPECT_EQ(chip->cursor().shape(), Qt::ArrowCursor) << "the cursor belongs to the touch area";
  EXPECT_EQ(parts[2]->cursor().shape(), Qt::PointingHandCursor);
  move_to(QPointF(380, 180));
  EXPECT_EQ(colour(fill), QStringLiteral("#1668c9"));
  click();
  EXPECT_EQ(window->property("clicks").toInt(), 1);

  chip->setProperty("enabled", false);
  const struct {
    bool dark;
    const char* fill;
    const char* label;
  } themes[] = {{false, "#e2e0da", "#61697a"}, {true, "#1e283d", "#8a93a6"}};
  for (const auto& t : themes) {
    SCOPED_TRACE(t.dark);
    engine.globals().theme().set_dark(t.dark);
    QCoreApplication::processEvents();
    move_to(chip->mapToScene(QPointF(30, 17)));
    EXPECT_EQ(colour(fill), QString::fromLatin1(t.fill)) << "grey, under the pointer too";
    EXPECT_EQ(colour(label), QString::fromLatin1(t.label));
    EXPECT_EQ(parts[2]->cursor().shape(), Qt::ArrowCursor);
    click();
    move_to(QPointF(380, 180));
  }
  EXPECT_EQ(window->property("clicks").toInt(), 1) << "a disabled chip takes no click";
  chip->setProperty("enabled", true);
  move_to(chip->mapToScene(QPointF(30, 17)));
  move_to(QPointF(380, 180));
  EXPECT_EQ(colour(fill), QStringLiteral("#1668c9")) << "the accent again in the dark theme";
  EXPECT_EQ(colour(label), QStringLiteral("#ffffff"));
  click();
  EXPECT_EQ(window->property("clicks").toInt(), 2);
}

TEST(SettingsWidgets, TextFieldAndTextArea) {
  Gallery g;
  QQuickItem* field = g.item("gallery_field_empty");
  QQuickItem* input = g.in(field, "text_field_input");
  auto* box = g.in(field, "text_field_box");
  auto border = [](QQuickItem* b) { return b->property("border").value<QObject*>()->property("width").toInt(); };
  auto placeholder = [&g](QQuickItem* f) {
    return g.in(f, "text_field_placeholder")->property("item").value<QObject*>();
  };
  EXPECT_EQ(border(box), 1);
  EXPECT_NE(placeholder(field), nullptr);
  input->forceActiveFocus();
  g.settle();
  EXPECT_EQ(border(box), 2);
  type_text(g.window(), QStringLiteral("Ana"));
  g.settle();
  EXPECT_EQ(placeholder(field), nullptr);
  EXPECT_EQ(field->property("text").toString(), QStringLiteral("Ana"));

  QQuickItem* named = g.item("gallery_field");
  g.in(named, "text_field_input")->forceActiveFocus();
  key(g.window(), Qt::Key_End);
  type_text(g.window(), QStringLiteral("e"));
  key(g.window(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  g.settle();
  EXPECT_EQ(g.events(), (QStringList{"edited Camille Martine", "accepted Camille Martine"}));

  // The area: typed text is reported, a text set by the page is not, and
  // byte offsets snap to whole characters.
  QQuickItem* area = g.item("gallery_area_empty");
  area->setProperty("text", QStringLiteral("déjà"));
  g.settle();
  EXPECT_EQ(g.events().size(), 2);
  QMetaObject::invokeMethod(area, "set_selection", Q_ARG(QVariant, 2), Q_ARG(QVariant, 100));
  auto* editor = g.in(area, "text_area_input");
  EXPECT_EQ(editor->property("selectionStart").toInt(), 2);
  EXPECT_EQ(editor->property("selectionEnd").toInt(), 4);
  // The selection is drawn in the window's selection colours, in either
  // theme, not in the toolkit's own.
  for (bool dark : {false, true}) {
    g.engine().globals().theme().set_dark(dark);
    g.settle();
    EXPECT_EQ(editor->property("selectionColor").value<QColor>().name(),
              QString(dark ? "#4a90e2" : "#1668c9"));
    EXPECT_EQ(editor->property("selectedTextColor").value<QColor>().name(), QStringLiteral("#ffffff"));
  }
  g.engine().globals().theme().set_dark(false);
  g.settle();
  QQuickItem* signature = g.item("gallery_area");
  g.in(signature, "text_area_input")->forceActiveFocus();
  type_text(g.window(), QStringLiteral("x"));
  g.settle();
  EXPECT_EQ(g.events().last(), QStringLiteral("area edited"));
}

}  // namespace
}  // namespace kelv::test::settings

namespace kelv::test::settings {
namespace {

// The icon keeps its square without a drawing, and its colour under either
// name recolours the drawing it asks the provider for.
TEST(SettingsWidgets, IconTakesItsSquareAndFollowsItsColour) {
  app::settings::register_settings_types();
  ui::QmlEngineFixture engine;
  auto* window = settings_window(engine,
      "Window { width: 200; height: 100; visible: true\n"
      "  Row {\n"
      "    Icon { objectName: \"blank\"; size: 18 }\n"
      "    Icon { objectName: \"key\"; source: \"key\"; size: 14; color: \"#be123c\" } } }");
  ASSERT_NE(window, nullptr);
  QQuickItem* blank = Gallery::find(window->contentItem(), QStringLiteral("blank"));
  QQuickItem* key = Gallery::find(window->contentItem(), QStringLiteral("key"));
  ASSERT_NE(blank, nullptr);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(blank->width(), 18.0);
  EXPECT_EQ(blank->height(), 18.0);
  EXPECT_TRUE(blank->property("picture").toUrl().isEmpty());
  EXPECT_EQ(key->x(), 18.0);
  EXPECT_EQ(key->property("picture").toUrl().toString(), QStringLiteral("image://icon/key?c=be123c&s=14"));
  key->setProperty("tint", QColor(QStringLiteral("#fda4af")));
  EXPECT_EQ(key->property("color").value<QColor>(), QColor(QStringLiteral("#fda4af")));
  EXPECT_EQ(key->property("picture").toUrl().toString(), QStringLiteral("image://icon/key?c=fda4af&s=14"));
}

// An assistive technology sets a masked field's text like typing: the field
// reports the edit, the page's binding of its text holds afterwards, and
// the password is never read back.
TEST(SettingsWidgets, MaskedFieldTakesAnAssistedTextAsAnEdit) {
  app::settings::register_settings_types();
  ui::QmlEngineFixture engine;
  auto* window = settings_window(engine,
      "Window { width: 300; height: 100; visible: true\n"
      "  property string stored: \"\"\n"
      "  property var got: []\n"
      "  SettingsTextField { objectName: \"field\"; width: 260; password: true; label: \"Mot de passe\"\n"
      "    text: stored\n"
      "    onTextChanged: if (stored !== text) stored = text\n"
      "    onEdited: (t) => got = got.concat([t]) } }");
  ASSERT_NE(window, nullptr);
  QQuickItem* masked = Gallery::find(window->contentItem(), QStringLiteral("text_field_masked"));
  QQuickItem* input = Gallery::find(window->contentItem(), QStringLiteral("text_field_input"));
  ASSERT_NE(masked, nullptr);
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(masked);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->role(), QAccessible::EditableText);
  EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Mot de passe"));

  for (const char* given : {"secret-1", "secret-2"}) {
    node->setText(QAccessible::Value, QString::fromLatin1(given));
    QCoreApplication::processEvents();
    EXPECT_EQ(window->property("stored").toString(), QString::fromLatin1(given)) << "replaces, never appends";
    EXPECT_EQ(window->property("got").toStringList().last(), QString::fromLatin1(given));
    EXPECT_FALSE(node->text(QAccessible::Value).contains(QStringLiteral("secret")));
  }
  EXPECT_EQ(window->property("got").toStringList().size(), 2);
  window->setProperty("stored", QString());
  QCoreApplication::processEvents();
  EXPECT_EQ(input->property("text").toString(), QString()) << "the page still sets the field";
}

// A plain field takes an assistive technology's set-value action as an
// edit, reported once with the new text, like typing over a selection; a
// text its page's binding sets is never reported, and the binding holds
// after either kind of edit.
TEST(SettingsWidgets, PlainFieldReportsTypedAndAssistedEditsOnce) {
  app::settings::register_settings_types();
  ui::QmlEngineFixture engine;
  auto* window = settings_window(engine,
      "Window { width: 300; height: 100; visible: true\n"
      "  property string stored: \"Camille\"\n"
      "  property var got: []\n"
      "  property var changes: []\n"
      "  SettingsTextField { objectName: \"field\"; width: 260; label: \"Nom\"\n"
      "    text: stored\n"
      "    onTextChanged: changes = changes.concat([text])\n"
      "    onEdited: (t) => { got = got.concat([t]); stored = t } } }");
  ASSERT_NE(window, nullptr);
  QQuickItem* field = Gallery::find(window->contentItem(), QStringLiteral("field"));
  QQuickItem* input = Gallery::find(window->contentItem(), QStringLiteral("text_field_input"));
  ASSERT_NE(input, nullptr);
  auto got = [&] { return window->property("got").toStringList(); };
  auto changes = [&] { return window->property("changes").toStringList(); };
  auto clear = [&] {
    window->setProperty("got", QVariantList());
    window->setProperty("changes", QVariantList());
  };
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(input);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->role(), QAccessible::EditableText);
  EXPECT_EQ(node->text(QAccessible::Value), QStringLiteral("Camille"));

  struct Step {
    const char* what;
    std::function<void()> act;
    QString text;  // the field's text afterwards
    QStringList edits;
  };
  const Step steps[] = {
      {"set by a screen reader", [&] { node->setText(QAccessible::Value, QStringLiteral("Camille Martin")); },
       QStringLiteral("Camille Martin"), {QStringLiteral("Camille Martin")}},
      {"the same text again", [&] { node->setText(QAccessible::Value, QStringLiteral("Camille Martin")); },
       QStringLiteral("Camille Martin"), {}},
      {"emptied by a screen reader", [&] { node->setText(QAccessible::Value, QString()); }, QString(), {QString()}},
      {"set by the page", [&] { window->setProperty("stored", QStringLiteral("Ana Lopes")); },
       QStringLiteral("Ana Lopes"), {}},
      {"typed over a selection",
       [&] {
         input->forceActiveFocus();
         QMetaObject::invokeMethod(input, "select", Q_ARG(int, 0), Q_ARG(int, 3));
         type_text(*window, QStringLiteral("I"));
       },
       QStringLiteral("I Lopes"), {QStringLiteral("I Lopes")}},
      {"set by the page after the edits", [&] { window->setProperty("stored", QStringLiteral("Jo")); },
       QStringLiteral("Jo"), {}},
  };
  for (const auto& step : steps) {
    clear();
    step.act();
    QCoreApplication::processEvents();
    EXPECT_EQ(got(), step.edits) << step.what;
    EXPECT_EQ(field->property("text").toString(), step.text) << step.what;
    EXPECT_EQ(input->property("text").toString(), step.text) << step.what;
    EXPECT_EQ(node->text(QAccessible::Value), step.text) << step.what;
    // The page hears one change of the field's text at most, never a
    // half-done replacement.
    EXPECT_LE(changes().size(), 1) << step.what;
  }
}

// The search field reports each change of its text once, typed or set
// by an assistive technology's set-value action; a text the window sets
// is not reported, and the input keeps following it afterwards.
TEST(SettingsWidgets, SearchFieldReportsTypedAndAssistedEdits) {
  app::settings::register_settings_types();
  ui::QmlEngineFixture engine;
  auto* window = settings_window(engine,
      "Window { width: 300; height: 100; visible: true\n"
      "  property var got: []\n"
      "  SettingsSearchField { objectName: \"search\"; width: 260\n"
      "    onEdited: (t) => got = got.concat([t]) } }");
  ASSERT_NE(window, nullptr);
  QQuickItem* field = Gallery::find(window->contentItem(), QStringLiteral("search"));
  QQuickItem* input = Gallery::find(window->contentItem(), QStringLiteral("search_input"));
  ASSERT_NE(input, nullptr);
  auto got = [&] { return window->property("got").toStringList(); };
  input->forceActiveFocus();
  type_text(*window, QStringLiteral("ab"));
  QCoreApplication::processEvents();
  EXPECT_EQ(got(), (QStringList{"a", "ab"}));
  EXPECT_EQ(field->property("text").toString(), QStringLiteral("ab"));

  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(input);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->role(), QAccessible::EditableText);
  node->setText(QAccessible::Value, QStringLiteral("theme"));
  QCoreApplication::processEvents();
  EXPECT_EQ(got(), (QStringList{"a", "ab", "theme"}));
  EXPECT_EQ(field->property("text").toString(), QStringLiteral("theme"));

  field->setProperty("text", QString());
  QCoreApplication::processEvents();
  EXPECT_EQ(input->property("text").toString(), QString());
  EXPECT_EQ(got().size(), 3);
  field->setProperty("text", QStringLiteral("lang"));
  QCoreApplication::processEvents();
  EXPECT_EQ(input->property("text").toString(), QStringLiteral("lang"));
  EXPECT_EQ(got().size(), 3);
}

}  // namespace
}  // namespace kelv::test::settings
