// The widgets that report a state in a line or a box: the status line's
// fixed text indent, icon place, wrapping and theme colours; the link
// button's underline under the pointer; the Google invitation notice's two
// variants, its collapsed and expanded parts, the height it takes and the
// width it asks its parent for.
#include <QColor>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QTest>

#include <gtest/gtest.h>

#include "widget_kit_fixture.h"

namespace kelv::test::ui {
namespace {

const char* const kNotices = R"(
Column {
  x: 20; y: 20; spacing: 12
  StatusLine { objectName: 'status'; width: 300; text: 'Recherche terminée'; icon: 'info' }
  StatusLine { objectName: 'status_bare'; width: 300; text: 'Recherche terminée' }
  StatusLine { objectName: 'status_big'; width: 300; text: 'Recherche terminée'; icon: 'info'; icon_size: 16 }
  StatusLine { objectName: 'status_trailing'; width: 300; text: 'Recherche terminée'; trailing_space: 80 }
  StatusLine { objectName: 'status_set'; width: 300; text: 'OK'; color: '#112233'; icon_color: '#445566' }
  LinkButton { objectName: 'link'; text: 'Learn more' }
  LinkButton { objectName: 'link_app_password'; text: 'Create an app password' }
  GoogleInvitationNotice { objectName: 'notice'; width: 360 }
  NoticeBox { objectName: 'notice_box'; width: 300; warning: true
    text: 'SHA-256 fingerprint:\nIMAP DE:D1:55:1B:73:25:7A:66:20:D7:A3:56:C2:A5:32:E7:C2:72:05:53:09:DF:B4:94:57:6D:EF:C0:71:3A:09:11' }
}
)";

QString evaluate(WidgetKitWindow& kit, const char* name, const QString& expression) {
  QQuickItem* item = kit.item(name);
  // The item's own context knows the imports (Layout among them).
  QQmlContext* context = item ? qmlContext(item) : nullptr;
  QQmlExpression e(context ? context : kit.engine().rootContext(), item, expression);
  const QVariant result = e.evaluate();
  EXPECT_FALSE(e.hasError()) << e.error().toString().toStdString();
  if (result.typeId() == QMetaType::Double) return QString::number(result.toDouble(), 'g', 6);
  return result.toString();
}

// children[0] is the icon, children[1] the text.
TEST(StatusLineLayout, TextIndentIconPlaceAndWrapping) {
  const struct {
    const char* object_name;
    const char* setup;
    const char* expression;
    const char* expected;
  } cases[] = {
      {"status", "", "children[0].x + ',' + children[0].y + ' ' + children[0].width + 'x' + children[0].height",
       "0,2 14x14"},
      {"status", "", "children[1].x + ',' + children[1].y + ' ' + children[1].width", "22,0 278"},
      // No icon, or a larger one: the text still starts 22 px in.
      {"status_bare", "", "children[1].x", "22"},
      {"status_big", "", "children[0].width + 'x' + children[0].height + ' ' + children[1].x", "16x16 22"},
      {"status_trailing", "", "children[1].width", "198"},
      {"status", "", "height === children[1].height && height > 0", "true"},
      // A long text wraps: the line grows, the icon stays beside the first line.
      {"status", "text = 'Recherche terminée sur tous les serveurs connus de ce domaine, sans réponse utile'",
       "height > 1.5 * status_bare.height && height === children[1].height && children[0].y === 2", "true"},
      {"status_trailing", "text = 'Recherche terminée sur tous les serveurs connus de ce domaine'",
       "children[1].x + children[1].children[0].contentWidth <= width - trailing_space", "true"},
      {"status_set", "", "String(children[0].tint) + ' ' + String(children[1].color)", "#445566 #112233"},
  };
  WidgetKitWindow kit(QString::fromUtf8(kNotices));
  ASSERT_TRUE(kit.loaded());
  kit.engine().rootContext()->setContextProperty("status_bare", kit.item("status_bare"));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.object_name) + ": " + c.setup + " / " + c.expression);
    if (*c.setup != '\0') evaluate(kit, c.object_name, QString::fromUtf8(c.setup));
    kit.settle(30);
    EXPECT_EQ(evaluate(kit, c.object_name, QString::fromUtf8(c.expression)).toStdString(), c.expected);
  }
}

// A notice box wraps its text between words and, a word too long for its
// line (a certificate's fingerprint), inside the word: nothing runs past
// the box's 12-px padding, and the box grows with the lines.
TEST(NoticeBoxLayout, ALongWordWrapsInsideTheBox) {
  WidgetKitWindow kit(QString::fromUtf8(kNotices));
  ASSERT_TRUE(kit.loaded());
  QQuickItem* box = kit.item("notice_box");
  ASSERT_NE(box, nullptr);
  QQuickItem* text = box->childItems().value(0) ? box->childItems()[0]->childItems().value(0) : nullptr;
  ASSERT_NE(text, nullptr);
  EXPECT_LE(text->property("contentWidth").toDouble(), box->width() - 24);
  EXPECT_GE(text->property("lineCount").toInt(), 3);
  EXPECT_DOUBLE_EQ(box->height(), text->implicitHeight() + 20);
}

// The default colours are the muted ones of the theme and follow a switch;
// colours a parent set stay as set.
TEST(StatusLineLook, DefaultColoursFollowTheTheme) {
  WidgetKitWindow kit(QString::fromUtf8(kNotices));
  ASSERT_TRUE(kit.loaded());
  const QString colours = QStringLiteral("String(children[0].tint) + ' ' + String(children[1].color)");
  for (const auto& [dark, expected] : {std::pair{false, "#46536a #46536a"}, std::pair{true, "#b7becd #b7becd"}}) {
    kit.set_dark(dark);
    kit.settle(30);
    EXPECT_EQ(evaluate(kit, "status", colours).toStdString(), expected) << dark;
    EXPECT_EQ(evaluate(kit, "status_set", colours).toStdString(), "#445566 #112233") << dark;
  }
}

// The underline is there only while the pointer is over the link, 1 px at
// y 19 in the link colour of the theme.
TEST(LinkButtonLook, UnderlineOnlyUnderThePointer) {
  for (const auto& [dark, accent] : {std::pair{false, "#1157a8"}, std::pair{true, "#8db6ea"}}) {
    WidgetKitWindow kit(QString::fromUtf8(kNotices), dark);
    ASSERT_TRUE(kit.loaded());
    QQuickItem* link = kit.item("link");
    ASSERT_NE(link, nullptr);
    const QString background = kit.window().color().name();
    auto at = [&](qreal y) {
      return kit.window().grabWindow().pixelColor(link->mapToScene(QPointF(link->width() - 2, y)).toPoint()).name();
    };
    QTest::mouseMove(&kit.window(), QPoint(900, 990));
    kit.settle(30);
    EXPECT_EQ(at(19).toStdString(), background.toStdString()) << dark;
    QTest::mouseMove(&kit.window(), link->mapToScene(QPointF(4, 12)).toPoint());
    kit.settle(30);
    EXPECT_EQ(at(19).toStdString(), accent) << dark;
    EXPECT_EQ(at(20).toStdString(), background.toStdString()) << "1 px high, dark " << dark;
    EXPECT_EQ(at(18).toStdString(), background.toStdString()) << "1 px high, dark " << dark;
  }
}

// The two variants in both themes: box, border, text and icon colours and
// the header title (English).
TEST(GoogleInvitationNoticeLook, VariantColoursAndTitle) {
  const struct {
    int oauth_state;
    bool dark;
    const char* box;  // #aarrggbb
    const char* border;
    const char* text;
    const char* icon;
    const char* title;
    const char* part1;
    const char* drawing;  // the header's icon: the rounded shield, or the circled "i"
  } cases[] = {
      {2, false, "#fffffbeb", "#fffde68a", "#451a03", "#451a03", "Signing in with Google didn't go through",
       "Google refused: this account isn't invited yet.", "shield_exclamation"},
      {2, true, "#3378350f", "#6678350f", "#fef3c7", "#fef3c7", "Signing in with Google didn't go through",
       "Google refused: this account isn't invited yet.", "shield_exclamation"},
      {0, false, "#ffeef4fc", "#ffdbe8f8", "#0a1f3d", "#1157a8", "Google sign-in is by invitation",
       "Invited accounts only for now.", "info"},
      {1, true, "#330a2f5c", "#660a2f5c", "#f4f1ea", "#8db6ea", "Google sign-in is by invitation",
       "Invited accounts only for now.", "info"},
  };
  WidgetKitWindow kit(QString::fromUtf8(kNotices));
  ASSERT_TRUE(kit.loaded());
  kit.set_language(1);
  QQuickItem* notice = kit.item("notice");
  QQuickItem* title = kit.item("google_notice_title");
  ASSERT_TRUE(notice && title);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.oauth_state) + (c.dark ? " dark" : " light"));
    kit.set_dark(c.dark);
    notice->setProperty("oauth_state", c.oauth_state);
    kit.settle(30);
    EXPECT_EQ(notice->property("color").value<QColor>().name(QColor::HexArgb).toStdString(), c.box);
    QObject* border = notice->property("border").value<QObject*>();
    ASSERT_NE(border, nullptr);
    EXPECT_EQ(border->property("color").value<QColor>().name(QColor::HexArgb).toStdString(), c.border);
    EXPECT_EQ(border->property("width").toDouble(), 1);
    EXPECT_EQ(title->property("color").value<QColor>().name().toStdString(), c.text);
    EXPECT_EQ(title->property("icon_color").value<QColor>().name().toStdString(), c.icon);
    EXPECT_EQ(title->property("text").toString().toStdString(), c.title);
    EXPECT_EQ(title->property("icon").toString().toStdString(), c.drawing);
    EXPECT_EQ(evaluate(kit, "notice", QStringLiteral("children[0].children[1].item.text")).toStdString(), c.part1);
    EXPECT_EQ(evaluate(kit, "notice", QStringLiteral("String(children[0].children[1].item.color)")).toStdString(), c.text);
  }
}

// Collapsed: header, sentence and "Learn more"; the link expands it, and
// only the parent collapses it again. The height is the stack of what is
// shown, 16 around and 10 between; the notice asks for the widest link
// shown plus its padding, and for exactly its height.
TEST(GoogleInvitationNoticeParts, ExpandCollapseHeightAndWidth) {
  WidgetKitWindow kit(QString::fromUtf8(kNotices));
  ASSERT_TRUE(kit.loaded());
  kit.set_language(1);
  kit.settle(30);
  QQuickItem* notice = kit.item("notice");
  ASSERT_NE(notice, nullptr);
  // children[0] is the stack: the header, then the six parts in order.
  const QString shown = QStringLiteral(
      "[1,2,3,4,5,6].filter(function(i) { return children[0].children[i].item !== null }).join(',')");
  const QString height = QStringLiteral(
      "Array.prototype.filter.call(children[0].children, function(c) { return c.visible })"
      ".reduce(function(sum, c) { return sum + c.height + 10 }, 16 - 10 + 16) === height");
  const QString asks = QStringLiteral(
      "[1,2,3,4,5,6].map(function(i) { var p = children[0].children[i].item;"
      " return p !== null && p.icon !== undefined ? p.implicitWidth : 0 })"
      ".reduce(function(a, b) { return Math.max(a, b) }) + 32 === implicitWidth"
      " && Layout.minimumWidth === implicitWidth"
      " && Layout.minimumHeight === height && Layout.maximumHeight === height");
  EXPECT_EQ(evaluate(kit, "notice", shown).toStdString(), "1,2");
  EXPECT_EQ(evaluate(kit, "notice", height).toStdString(), "true");
  EXPECT_EQ(evaluate(kit, "notice", asks).toStdString(), "true");
  const double collapsed = notice->height();

  QQuickItem* learn_more = kit.item("google_notice_learn_more");
  ASSERT_NE(learn_more, nullptr);
  EXPECT_EQ(learn_more->property("text").toString(), QStringLiteral("Learn more"));
  // A link keeps its own width at the left of the line, never stretched.
  EXPECT_DOUBLE_EQ(learn_more->width(), kit.item("link")->width());
  EXPECT_DOUBLE_EQ(learn_more->mapToItem(notice, QPointF(0, 0)).x(), 16);
  kit.click(learn_more);
  EXPECT_TRUE(notice->property("expanded").toBool());
  EXPECT_EQ(evaluate(kit, "notice", shown).toStdString(), "3,4,5,6");
  EXPECT_EQ(evaluate(kit, "notice", height).toStdString(), "true");
  EXPECT_EQ(evaluate(kit, "notice", asks).toStdString(), "true");
  EXPECT_GT(notice->height(), collapsed);
  // The app-password link carries the external-link icon: 16 px wider.
  QQuickItem* app_password = kit.item("google_notice_app_password");
  ASSERT_NE(app_password, nullptr);
  EXPECT_DOUBLE_EQ(app_password->width() - kit.item("link_app_password")->width(), 16);
  EXPECT_EQ(app_password->property("text").toString(), QStringLiteral("Create an app password"));

  // The variant changes while expanded without collapsing the notice.
  notice->setProperty("oauth_state", 2);
  kit.settle(30);
  EXPECT_EQ(evaluate(kit, "notice", shown).toStdString(), "3,4,5,6");
  EXPECT_EQ(evaluate(kit, "notice", QStringLiteral("children[0].children[3].item.text")).toStdString(),
            "If Google showed \u201cAccess blocked\u201d, your account isn't invited yet.");
  const struct {
    int language;
    const char* title;
    const char* app_password;
  } languages[] = {
      {2, "Die Anmeldung mit Google hat nicht geklappt", "App-Passwort erstellen"},
      {0, "La connexion avec Google n'a pas abouti", "Créer un mot de passe d'application"},
      {3, "La connexion avec Google n'a pas abouti", "Créer un mot de passe d'application"},
  };
  for (const auto& l : languages) {
    kit.set_language(l.language);
    kit.settle(30);
    EXPECT_EQ(kit.item("google_notice_title")->property("text").toString().toStdString(), l.title) << l.language;
    EXPECT_EQ(kit.item("google_notice_app_password")->property("text").toString().toStdString(), l.app_password)
        << l.language;
  }
  // The parent's value set back collapses it.
  notice->setProperty("expanded", false);
  kit.settle(30);
  EXPECT_EQ(evaluate(kit, "notice", shown).toStdString(), "1,2");
  EXPECT_EQ(evaluate(kit, "notice", height).toStdString(), "true");
}

}  // namespace
}  // namespace kelv::test::ui
