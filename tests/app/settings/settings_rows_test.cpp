// The setting lines built from several widgets, in their gallery: the
// settings panel, the tour row and the address entry row. Reference
// pictures in both themes and the three languages, their geometry in wide
// and narrow places, the accessibility tree, and what their controls ask of
// the account global.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include "app/settings/settings_window.h"
#include "app/ui/globals_record.h"
#include "settings_fixture.h"
#include "support/ui/accessibility_dump.h"
#include "support/ui/plain_text_walker.h"
#include "support/ui/qml_engine_fixture.h"
#include "support/ui/screenshot_compare.h"

namespace kelv::test::settings {
namespace {

// A gallery picture of 468 by 520 pixels has 243360 of them, so a fraction of 0.005 lets about
// 1216 differ by more than the tolerance before the comparison fails.
constexpr int kTolerance = 16;
constexpr double kMaxFraction = 0.005;

// The variant is appended to the stem: with KELV_GALLERY_VARIANT set to "x",
// "settings_rows_fr_light" becomes "settings_rows_fr_light_x", and without it the name stays bare.
// The saved shot and the reference share this result, so a variant never gets compared with the
// plain picture.
QString reference(const char* name) {
  const QString variant = qEnvironmentVariable("KELV_GALLERY_VARIANT");
  return QStringLiteral("%1%2").arg(QString::fromLatin1(name),
                                     variant.isEmpty() ? QString() : QLatin1Char('_') + variant);
}

// Depth-first search of the visual tree, starting with the item itself; the first match wins.
// Names such as "setting_help" occur in several rows, so a lookup has to start from the row that
// is meant. A null start gives null, which lets lookups be nested without a check at each level.
QQuickItem* find(QQuickItem* at, const QString& name) {
  if (!at) return nullptr;
  if (at->objectName() == name) return at;
  for (QQuickItem* child : at->childItems()) {
    if (QQuickItem* found = find(child, name)) return found;
  }
  return nullptr;
}

// Holds one QML engine with the gallery window in it. Tests change the globals or send input, call
// settle(), then read the items' properties.
class RowsGallery {
 public:
  explicit RowsGallery(bool dark = false, int language = 0) {
    app::settings::register_settings_types();
    // Theme, language and the request counter are in place before the window is created, so the
    // first layout is already in the wanted look and no request goes uncounted.
    engine_.globals().theme().set_dark(dark);
    engine_.globals().language().set_language(language);
    account().on_add_account_address([this] { ++add_requests; });
    window_ = qobject_cast<QQuickWindow*>(engine_.create(QStringLiteral(
        "import QtQuick\nimport QtQuick.Window\nimport Kelvaran.Widgets\n"
        "Window { width: 468; height: 520; visible: true\n"
        "  SettingsRowsGallery { objectName: \"gallery\" } }")));
    settle();
  }
  // Each test that builds a gallery also ends with this check, on whatever texts its last state
  // shows. The destructor's body runs before the members are destroyed, so the engine is still
  // there.
  ~RowsGallery() { EXPECT_EQ(ui::non_plain_texts(*window_->contentItem()), QStringList()); }
  QQuickWindow& window() { return *window_; }
  app::ui::GlobalsRecord& globals() { return engine_.globals(); }
  app::ui::ServiceAccountGlobal& account() { return engine_.globals().service_account_global(); }
  QQuickItem* item(const char* name) { return find(window_->contentItem(), QString::fromLatin1(name)); }
  QQuickItem* in(QQuickItem* at, const char* name) { return find(at, QString::fromLatin1(name)); }
  // Runs the event loop for at least ms milliseconds. The do-while handles events once even for 0,
  // and the 5 ms cap on each pass keeps one pass from overrunning the wait by much.
  void settle(int ms = 30) {
    QElapsedTimer t;
    t.start();
    do QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    while (t.elapsed() < ms);
  }
  // Takes a point in the item's own coordinates and sends the events straight to the window in
  // scene coordinates, so no real pointer is involved. The release carries NoButton as its held
  // buttons, since the left one is up by then. It settles before returning, so callers can read
  // the outcome at once.
  void click(QQuickItem* at, QPointF local) {
    const QPointF p = at->mapToScene(local);
    QMouseEvent down(QEvent::MouseButtonPress, p, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, p, p, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_, &up);
    settle();
  }

  int add_requests = 0;

 private:
  ui::QmlEngineFixture engine_;
  QQuickWindow* window_ = nullptr;
};

// name is the picture's stem and test_name the suffix of the test's name, which has to be unique
// and made of characters GoogleTest accepts. Languages are 0 for French, 1 for English and 2 for
// German.
struct Look {
  const char* name;
  const char* test_name;
  bool dark;
  int language;
};

class SettingsRowsLook : public ::testing::TestWithParam<Look> {};

TEST_P(SettingsRowsLook, MatchesTheReference) {
  RowsGallery g(GetParam().dark, GetParam().language);
  // The address is the same in each language, so the filled field differs between pictures in its
  // surroundings alone.
  g.account().set_new_address_input(QStringLiteral("camille@atelier-lune.fr"));
  // The explanation is opened so that the picture covers the hint as well; the longer wait after
  // it lets the window come to rest before the grab.
  g.click(g.in(g.item("gallery_panel_help"), "setting_help"), QPointF(10, 10));
  g.settle(400);
  const QImage shot = g.window().grabWindow().convertToFormat(QImage::Format_RGB32);
  const QString name = reference(GetParam().name);
  // The shot is saved before the comparison, so it is on disk when the comparison fails too.
  if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty())
    shot.save(dir + QStringLiteral("/%1.png").arg(name));
  const auto result = ui::compare_with_reference(
      shot, qEnvironmentVariable("KELV_TEST_DATA") + QStringLiteral("/ui/settings/%1.png").arg(name), kTolerance,
      kMaxFraction);
  EXPECT_TRUE(result.same) << result.detail.toStdString();
}

// Not the full matrix: French is taken in both themes, English in the light one and German in the
// dark one.
INSTANTIATE_TEST_SUITE_P(Looks, SettingsRowsLook,
                         ::testing::Values(Look{"settings_rows_fr_light", "FrenchLight", false, 0},
                                           Look{"settings_rows_fr_dark", "FrenchDark", true, 0},
                                           Look{"settings_rows_en_light", "EnglishLight", false, 1},
                                           Look{"settings_rows_de_dark", "GermanDark", true, 2}),
                         [](const auto& info) { return std::string(info.param.test_name); });

// Checks three panels closed, then opens and closes the one with an explanation, then switches the
// theme on the live window.
TEST(SettingsRows, PanelLinesDividerAndExplanation) {
  RowsGallery g;
  struct Case {
    const char* name;
    // Where the line starts inside its panel: 0 for the first panel, 1 for the others, which
    // leaves one pixel above the line.
    double line_y;
    bool has_help;
  };
  for (const Case& c : {Case{"gallery_panel_first", 0, false}, Case{"gallery_panel_help", 1, true},
                        Case{"gallery_panel_plain", 1, false}}) {
    SCOPED_TRACE(c.name);
    QQuickItem* panel = g.item(c.name);
    ASSERT_NE(panel, nullptr);
    QQuickItem* line = g.in(panel, "panel_line");
    QQuickItem* row = g.in(panel, "panel_row");
    EXPECT_EQ(line->y(), c.line_y);
    EXPECT_GE(line->height(), 52);
    EXPECT_EQ(row->y(), 8);
    EXPECT_EQ(row->x(), 16);
    // The row sits 8 px from the top and leaves 8 px below: a line at its least height of 52 holds
    // a row of 36.
    EXPECT_EQ(row->height(), line->height() - 16);
    EXPECT_EQ(panel->implicitHeight(), c.line_y + line->height());
    // The help element is found in panels without an explanation too; there it is merely inactive.
    EXPECT_EQ(g.in(panel, "setting_help")->property("active").toBool(), c.has_help);
    EXPECT_EQ(g.in(panel, "panel_hint")->height(), 0);
  }
  // The explanation opens under the line, which keeps its height, and
  // closes again.
  QQuickItem* panel = g.item("gallery_panel_help");
  QQuickItem* line = g.in(panel, "panel_line");
  QQuickItem* hint = g.in(panel, "panel_hint");
  // Both heights are taken while the hint is closed. Opening must add exactly the hint's height to
  // the panel, and the second click must bring back the same figure.
  const double line_height = line->height();
  const double closed = panel->implicitHeight();
  g.click(g.in(panel, "setting_help"), QPointF(10, 10));
  EXPECT_GT(hint->height(), 14);
  EXPECT_EQ(hint->y(), line->y() + line_height);
  EXPECT_EQ(line->height(), line_height);
  EXPECT_EQ(panel->implicitHeight(), closed + hint->height());
  g.click(g.in(panel, "setting_help"), QPointF(10, 10));
  EXPECT_EQ(hint->height(), 0);
  EXPECT_EQ(panel->implicitHeight(), closed);
  // The divider follows the theme.
  QQuickItem* divider = g.in(panel, "panel_divider");
  EXPECT_EQ(divider->property("color").value<QColor>(), QColor(QStringLiteral("#e6e3dc")));
  g.globals().theme().set_dark(true);
  g.settle();
  EXPECT_EQ(divider->property("color").value<QColor>(), QColor(QStringLiteral("#212c41")));
}

TEST(SettingsRows, TourRowKeepsItsButtonAtTheRightEnd) {
  RowsGallery g;
  QQuickItem* tour = g.item("gallery_tour");
  QQuickItem* button = g.in(tour, "tour_row_button");
  const double preferred = button->implicitWidth();
  // Were the button 40 px wide or less, the least slot width would decide and the third width
  // below would no longer show the slot shrinking with the row.
  ASSERT_GT(preferred, 40);
  EXPECT_EQ(tour->height(), 48);
  // Wide, narrow, narrower than the button, narrower than the least slot.
  for (const double width : {600.0, 44 + preferred + 10, 44 + preferred - 20, 60.0}) {
    SCOPED_TRACE(width);
    tour->setWidth(width);
    g.settle();
    QQuickItem* label = g.in(tour, "tour_row_label");
    QQuickItem* slot = g.in(tour, "tour_row_slot");
    // The 44 px are the margins of 16 on both sides and the gap of 12. For a button of 100: width
    // 600 gives a slot of 100 and a label of 456; width 124 gives a slot of 80 and no label; width
    // 60 would leave 16, so the slot stays at its least width, 40.
    const double slot_width = std::max(40.0, std::min(preferred, width - 44));
    EXPECT_EQ(slot->width(), slot_width);
    EXPECT_EQ(label->width(), std::max(0.0, width - 44 - slot_width));
    // At width 60 the slot ends at 16 + 12 + 40 = 68, past the row's own edge; in the wider cases
    // it ends 16 px before that edge.
    EXPECT_EQ(slot->x() + slot->width(), std::max(width - 16, 16 + 12 + 40.0));
    EXPECT_EQ(button->width(), slot_width);
    EXPECT_EQ(button->x() + button->width(), slot->width());
    EXPECT_EQ(label->y(), 8);
    EXPECT_EQ(slot->y(), 8);
    EXPECT_EQ(label->height(), 32);
    EXPECT_EQ(button->y(), 0);
    EXPECT_EQ(button->height(), 32);
  }
}

TEST(SettingsRows, TourRowTextsInEachLanguage) {
  struct Case {
    int language;
    const char* title;
    const char* button;
  };
  for (const Case& c : {Case{0, "Présentation d'Kelvaran", "Revoir"}, Case{1, "Kelvaran tour", "Replay"},
                        Case{2, "Kelvaran-Einführung", "Erneut ansehen"}}) {
    // A new gallery for each language, so the texts are those of a row built in that language, not
    // of one switched later.
    RowsGallery g(false, c.language);
    QQuickItem* tour = g.item("gallery_tour");
    EXPECT_EQ(g.in(tour, "tour_row_label")->property("title").toString(), QString::fromUtf8(c.title));
    EXPECT_EQ(g.in(tour, "tour_row_button")->property("text").toString(), QString::fromUtf8(c.button));
    EXPECT_FALSE(g.in(tour, "setting_help")->property("active").toBool());
  }
}

TEST(SettingsRows, AddressEntryRowGeometry) {
  RowsGallery g;
  QQuickItem* entry = g.in(g.item("gallery_address"), "address_entry_row");
  ASSERT_NE(entry, nullptr);
  QQuickItem* field = g.in(entry, "address_entry_field");
  QQuickItem* button = g.in(entry, "address_entry_button");
  const double preferred = button->implicitWidth();
  EXPECT_EQ(g.item("gallery_address")->height(), 36);
  EXPECT_EQ(field->height(), 36);
  EXPECT_EQ(button->height(), 32);
  EXPECT_EQ(button->y(), 0);
  // The row is 420 wide with 8 px between field and button: a button of 100 starts at 320 and
  // leaves the field 312.
  EXPECT_EQ(field->width(), 420 - 8 - preferred);
  EXPECT_EQ(button->x(), 420 - preferred);
  // Too narrow for the button: the field is gone and the button keeps 40 px.
  g.item("gallery_address")->setWidth(40);
  g.settle();
  EXPECT_EQ(field->width(), 0);
  EXPECT_EQ(button->width(), 40);
  EXPECT_EQ(button->x(), 0);
  g.item("gallery_address")->setWidth(420);
  g.settle();
  struct Case {
    int language;
    const char* button;
    const char* label;
  };
  for (const Case& c : {Case{0, "Adresse", "ajouter une adresse au compte"}, Case{1, "Address", "add an address to the account"},
                        Case{2, "Adresse", "Adresse zum Konto hinzufügen"}}) {
    // The language changes on the open gallery. The field and button found earlier are read again,
    // so this also relies on the row not being rebuilt by the switch.
    g.globals().language().set_language(c.language);
    g.settle();
    EXPECT_EQ(button->property("text").toString(), QString::fromUtf8(c.button));
    EXPECT_EQ(field->property("label").toString(), QString::fromUtf8(c.label));
    EXPECT_EQ(field->property("placeholder").toString(), QString::fromUtf8(c.label));
  }
}

TEST(SettingsRows, AddressEntryRowAsksTheAccountGlobal) {
  RowsGallery g;
  QQuickItem* entry = g.in(g.item("gallery_address"), "address_entry_row");
  QQuickItem* field = g.in(entry, "address_entry_field");
  QQuickItem* button = g.in(entry, "address_entry_button");
  // Typing lands in the global; a value the application writes shows.
  g.in(field, "text_field_input")->forceActiveFocus();
  type_text(g.window(), QStringLiteral("ana"));
  g.settle();
  EXPECT_EQ(g.account().get_new_address_input(), QStringLiteral("ana"));
  g.account().set_new_address_input(QStringLiteral("camille"));
  g.settle();
  EXPECT_EQ(field->property("text").toString(), QStringLiteral("camille"));
  // The letter lands after the text the application wrote, so the cursor has to be at its end:
  // "camille" becomes "camillex".
  type_text(g.window(), QStringLiteral("x"));
  g.settle();
  EXPECT_EQ(g.account().get_new_address_input(), QStringLiteral("camillex"));
  key(g.window(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  g.settle();
  EXPECT_EQ(g.add_requests, 1);
  // One request came from Return; the press and the mouse click add one each, which makes 3.
  press(button);
  g.settle();
  g.click(button, QPointF(10, 10));
  EXPECT_EQ(g.add_requests, 3);
  // While a request runs the button is inert; Return still asks (the
  // handler decides).
  g.account().set_address_busy(true);
  g.settle();
  EXPECT_FALSE(button->isEnabled());
  press(button);
  g.click(button, QPointF(10, 10));
  EXPECT_EQ(g.add_requests, 3);
  // Focus is put back by hand, so that Return does not depend on where the presses on the button
  // left it.
  g.in(field, "text_field_input")->forceActiveFocus();
  key(g.window(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  g.settle();
  EXPECT_EQ(g.add_requests, 4);
  // A verification under way removes the line at once; back at the first
  // step it is built afresh with the text kept in the global.
  g.account().set_address_busy(false);
  g.account().set_verify_step(app::ui::AddressVerifyStep::Code);
  g.settle();
  // The row has left the tree, so the entry, field and button pointers from before must not be
  // used any more; the checks below look up new ones.
  EXPECT_EQ(g.in(g.item("gallery_address"), "address_entry_row"), nullptr);
  EXPECT_EQ(g.item("gallery_address")->height(), 0);
  // Written while no field exists: the rebuilt row can have this text from the global alone.
  g.account().set_new_address_input(QStringLiteral("b@example.org"));
  g.account().set_verify_step(app::ui::AddressVerifyStep::Entry);
  g.settle();
  QQuickItem* fresh = g.in(g.item("gallery_address"), "address_entry_row");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(g.in(fresh, "address_entry_field")->property("text").toString(), QStringLiteral("b@example.org"));
  EXPECT_TRUE(g.in(fresh, "text_field_input")->hasActiveFocus()) << "the rebuilt line takes the keyboard";
  EXPECT_EQ(g.item("gallery_address")->height(), 36);
}

TEST(SettingsRows, AccessibilityTree) {
  RowsGallery g;
  // The explanation's text is among the expected lines, so it has to be open before the tree is
  // dumped.
  g.click(g.in(g.item("gallery_panel_help"), "setting_help"), QPointF(10, 10));
  const QString dump = ui::accessibility_dump(g.window());
  for (const char* line : {
           "StaticText \"Synchroniser les dossiers\"",
           "StaticText \"Toutes les cinq minutes\"",
           "StaticText \"Compter les non-lus\"",
           "Button \"Plus de détails\"",
           "StaticText \"Le nombre à côté de la boîte de réception compte les conversations non lues.\"",
           "StaticText \"Présentation d'Kelvaran\"",
           "Button \"Revoir\"",
           "EditableText \"ajouter une adresse au compte\"",
           "Button \"Adresse\"",
       }) {
    // Each line is looked for anywhere in the dump; their order is not checked. A failure prints
    // the whole dump.
    EXPECT_TRUE(dump.contains(QString::fromUtf8(line))) << line << "\n" << dump.toStdString();
  }
}

}  // namespace
}  // namespace kelv::test::settings
