// The similar-messages panel over the reader with recording handlers on the
// globals: which parts each state shows, the texts and counts in the three
// languages, ticking and choosing a label by click and through
// accessibility, reference pictures and the accessibility tree.
#include <QAccessibleActionInterface>
#include <QColor>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/row_model.h"
#include "support/ui/accessibility_dump.h"
#include "support/ui/canary_listener.h"
#include "support/ui/plain_text_walker.h"
#include "support/ui/qml_engine_fixture.h"
#include "support/ui/recording_handlers.h"
#include "support/ui/screenshot_compare.h"

// Drives the overlay through the shared globals rather than through the real panel logic: a test
// writes phase, rows, labels and counts into the Reader, waits for the bindings to settle, then
// looks up visible items by objectName in the live window. Clicks and accessibility presses come
// back as text such as "Reader.toggle_similar_row(1)" in the recorder, so the state on screen
// changes only when the test itself sets it. The fixture fills the Reader before it creates the
// window, and each change needs a settle() before items are read. Pixel and accessibility dumps
// are compared with files under the folder named by KELV_TEST_DATA.
void qml_register_types_Kelvaran_Main();

namespace kelv::test::reply {
namespace {

// The overlay fills a 440 by 600 window, and tests rely on both numbers: the right edge of Cancel
// is computed from 440, and 14 rows overflow the 600 px height. A new size also invalidates the
// reference pictures.
const char* const kWindow = R"(
import QtQuick
import QtQuick.Window
import Kelvaran.Globals as K
import Kelvaran.Main
Window {
    width: 440
    height: 600
    visible: true
    color: K.Palette.colors.window_background
    SimilarEmailsOverlay {
        objectName: "overlay"
        anchors.fill: parent
    }
}
)";

// Walks depth first, a parent before its children and siblings in child order, so callers can use
// the position in the result as the row or chip number. An invisible item ends the walk of its
// whole branch. Matches are appended to out, which is not cleared first.
void find_all(QQuickItem* root, const QString& name, QList<QQuickItem*>& out) {
  if (!root->isVisible()) return;
  if (root->objectName() == name) out.push_back(root);
  for (QQuickItem* child : root->childItems()) find_all(child, name, out);
}

// The Reader rows carry ready-made text, so the similarity and date here are fixed strings
// unrelated to the ticks. Setting less puts the less-similar heading above the row, which makes
// its cell taller.
app::ui::SimilarRow row(const char* sender, const char* subject, bool checked, bool less = false,
                        bool attachments = false) {
  app::ui::SimilarRow r;
  r.account_label = QStringLiteral("claire.martin@exemple.fr");
  r.similarity_text = QStringLiteral("Similarity: 87%");
  r.subject = QString::fromUtf8(subject);
  r.date_text = QStringLiteral("12 mars");
  r.sender = QString::fromUtf8(sender);
  r.has_attachments = attachments;
  r.checked = checked;
  r.first_less_similar = less;
  return r;
}

// GoogleTest builds a new fixture, and so a new engine and window, for each test; states set by
// one test don't reach the next. The phase is left for each test to set.
class SimilarView : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static local makes the registration run once per process although SetUp runs for each
    // test. It has to come before the window is created, because the QML text imports
    // Kelvaran.Main.
    static const bool registered = [] {
      ui::ensure_application();
      qml_register_types_Kelvaran_Main();
      return true;
    }();
    (void)registered;
    ui::install_recording_handlers(engine_.globals(), recorder_);
    // A test run normally has no screen reader to activate accessibility, so it is switched on by
    // hand before the window exists; name_of, described_of and press all query accessible
    // interfaces.
    QAccessible::setActive(true);
    // set_rows() and one of the tests get these models back from the Reader with a static_cast,
    // which checks nothing. The concrete row types chosen here and in those casts must therefore
    // stay the same.
    reader().set_similar_rows(new app::ui::RowModel<app::ui::SimilarRow>());
    auto* labels = new app::ui::RowModel<app::ui::LabelOption>();
    labels->set_rows({{QStringLiteral("Factures"), QColor(0x16, 0xa3, 0x4a)},
                      {QStringLiteral("Voyages"), QColor(0xd9, 0x77, 0x06)},
                      {QStringLiteral("Association"), QColor(0x7c, 0x3a, 0xed)}});
    reader().set_similar_label_options(labels);
    reader().set_similar_selected_index(0);
    // The panel's items exist only while this is true; with it false, lookups such as
    // item("similar_emails_panel") find nothing.
    reader().set_similar_panel_open(true);
    // The cast yields null when the QML doesn't load or its root is not a window. The fatal
    // assertion then ends SetUp and the test body is skipped, but TearDown still runs, which is
    // why it tests window_ for null.
    window_ = qobject_cast<QQuickWindow*>(engine_.create(QString::fromLatin1(kWindow)));
    ASSERT_NE(window_, nullptr);
    window_->requestActivate();
    settle(100);
  }

  void TearDown() override {
    if (window_ != nullptr) {
      // This runs on whatever the test left on screen, so it covers the texts of the final state
      // only, not those of states passed through earlier.
      const QStringList rich = ui::non_plain_texts(*window_->contentItem());
      EXPECT_TRUE(rich.isEmpty()) << rich.join(QStringLiteral(", ")).toStdString();
      window_->close();
    }
  }

  app::ui::Reader& reader() { return engine_.globals().reader(); }
  void set_rows(std::vector<app::ui::SimilarRow> rows) {
    static_cast<app::ui::RowModel<app::ui::SimilarRow>*>(reader().get_similar_rows())->set_rows(std::move(rows));
  }
  // Nothing computes the counts here: the 2 is set by hand to agree with the two ticked rows. The
  // third row combines the two special cases, an empty subject and the start of the less similar
  // part, and tests refer to it as index 2.
  void show_results() {
    set_rows({row("Claire Martin", "Facture de mars", true, false, true), row("EDF", "Votre facture est disponible", true),
              row("Librairie du Parc", "", false, true), row("noreply@transports.example", "Reçu de votre trajet", false)});
    reader().set_similar_checked_count(2);
    reader().set_similar_has_more(true);
    reader().set_unanalysed_count(3);
    reader().set_similar_panel_state(app::ui::SimilarPhase::Results);
    settle();
  }
  // Emptying the record on each read means a check sees only the calls made since the previous
  // one, so an expected list need not repeat earlier clicks.
  QStringList take_calls() {
    QStringList out = recorder_.calls;
    recorder_.calls.clear();
    return out;
  }
  // Waits a fixed time instead of for a condition, since many checks expect something to be
  // absent. The do-while processes events at least once, even with ms at 0.
  void settle(int ms = 60) {
    QElapsedTimer timer;
    timer.start();
    do {
      QGuiApplication::processEvents(QEventLoop::AllEvents, 10);
      QTest::qWait(5);
    } while (timer.elapsed() < ms);
  }
  // With required true a missing item is reported as a non-fatal failure and null is still
  // returned, so the helpers taking the result accept null. Pass false when absence is a valid or
  // expected outcome.
  QQuickItem* item(const char* name, bool required = true) {
    QQuickItem* found = ui::find_named(window_->contentItem(), QString::fromLatin1(name));
    if (found == nullptr && required) ADD_FAILURE() << "no visible item named " << name;
    return found;
  }
  QList<QQuickItem*> items(const char* name) {
    QList<QQuickItem*> out;
    find_all(window_->contentItem(), QString::fromLatin1(name), out);
    return out;
  }
  // The event is sent to the window at the item's centre, not to the item, so it takes the real
  // delivery path: an item lying on top would receive it, and a disabled button doesn't react. The
  // pointer is moved there first, as a real mouse would be.
  void click(QQuickItem* item) {
    if (item == nullptr) return;
    const QPoint p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseMove(window_, p);
    QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, p);
    settle();
  }
  static QString name_of(QQuickItem* item) {
    auto* node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return node ? node->text(QAccessible::Name) : QString();
  }
  // Whether a button tells assistive technology it can be pressed now.
  static QString described_of(QQuickItem* item) {
    // The tested buttons expose their enabled state as the literal text "true" or "false" in the
    // accessible description, so callers compare strings. A missing item gives an empty string,
    // which matches neither.
    auto* node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return node ? node->text(QAccessible::Description) : QString();
  }
  static QString text_of(QQuickItem* item) { return item ? item->property("text").toString() : QString(); }
  // True means only that the item has an action interface and was asked to press, not that a
  // handler ran: the disabled bulk-label bar also returns true while recording no call. Callers
  // check take_calls() for the effect.
  static bool press(QQuickItem* item) {
    auto* node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    if (node == nullptr || node->actionInterface() == nullptr) return false;
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QGuiApplication::processEvents();
    return true;
  }

  ui::QmlEngineFixture engine_;
  ui::CallRecorder recorder_;
  QQuickWindow* window_ = nullptr;
};

// Which parts each state of the search shows: the smart-sorting offer
// replaces the label choice, the list and the bulk-label button.
TEST_F(SimilarView, EachStateShowsItsParts) {
  // The numbers are SimilarPhase values, except 7, which is none of the phases used by these
  // tests: it pins the fallback, where the label picker and the buttons stay but the list and its
  // messages are hidden. State 1 appears twice because an empty result adds a text while the list
  // itself remains.
  struct Case {
    int state;
    bool with_rows;
    std::vector<const char*> shown;
    std::vector<const char*> hidden;
  } cases[] = {
      {0, false, {"similar_label_picker", "similar_searching_text", "bulk_label_bar", "similar_cancel"},
       {"smart_sorting_offer", "similar_failed_text", "no_similar_text", "similar_result_list"}},
      {1, true, {"similar_label_picker", "similar_result_list", "bulk_label_bar"},
       {"smart_sorting_offer", "similar_searching_text", "no_similar_text", "similar_failed_text"}},
      {1, false, {"similar_label_picker", "no_similar_text", "similar_result_list", "bulk_label_bar"},
       {"smart_sorting_offer", "similar_searching_text"}},
      {2, false, {"smart_sorting_offer", "similar_cancel"},
       {"similar_label_picker", "similar_result_list", "bulk_label_bar", "similar_searching_text"}},
      {3, false, {"smart_sorting_offer", "similar_cancel"}, {"similar_label_picker", "bulk_label_bar"}},
      {4, false, {"similar_label_picker", "similar_failed_text", "similar_result_list", "bulk_label_bar"},
       {"smart_sorting_offer", "similar_searching_text", "no_similar_text"}},
      {7, false, {"similar_label_picker", "bulk_label_bar", "similar_cancel"},
       {"smart_sorting_offer", "similar_searching_text", "similar_failed_text", "no_similar_text",
        "similar_result_list"}},
  };
  for (const Case& c : cases) {
    // The model outlives each case, so the rows are replaced every time; otherwise the row of the
    // first Results case would still be there in the empty one.
    set_rows(c.with_rows ? std::vector<app::ui::SimilarRow>{row("Claire Martin", "Facture", true)}
                         : std::vector<app::ui::SimilarRow>{});
    reader().set_similar_panel_state(static_cast<app::ui::SimilarPhase>(c.state));
    settle();
    for (const char* name : c.shown) EXPECT_NE(item(name, false), nullptr) << c.state << " shows " << name;
    for (const char* name : c.hidden) EXPECT_EQ(item(name, false), nullptr) << c.state << " hides " << name;
  }
  // Cancel alone stands at the right edge, 16 px in.
  reader().set_similar_panel_state(app::ui::SimilarPhase::SmartOff);
  settle();
  QQuickItem* cancel = item("similar_cancel");
  ASSERT_NE(cancel, nullptr);
  // Its place is the one of the next frame: the panel is laid out now, as a
  // loaded machine may not have drawn that frame yet.
  std::vector<QQuickItem*> up;
  // Collects Cancel and its ancestors from the inside out, then polishes them in reverse, so an
  // outer item is laid out before the items whose place depends on it.
  for (QQuickItem* at = cancel; at != nullptr; at = at->parentItem()) up.push_back(at);
  for (auto it = up.rbegin(); it != up.rend(); ++it) (*it)->ensurePolished();
  // Maps the top right corner of the button to the window: 440 - 16 puts it at x = 424, with half
  // a pixel allowed for rounding.
  EXPECT_NEAR(cancel->mapToScene(QPointF(cancel->width(), 0)).x(), 440 - 16, 0.5);
  // Cancel is a plain button: no fill of its own over the footer until hovered.
  auto* cancel_fill = cancel->findChild<QQuickItem*>(QStringLiteral("push_button_background"));
  ASSERT_NE(cancel_fill, nullptr);
  EXPECT_EQ(cancel_fill->property("color").value<QColor>().alpha(), 0);
  // Closed: nothing of the panel remains.
  reader().set_similar_panel_open(false);
  settle();
  EXPECT_EQ(item("similar_emails_panel", false), nullptr);
}

// The texts that carry a number, and the fixed ones, in the three languages
// (French takes the singular for 0 and 1).
TEST_F(SimilarView, TextsFollowTheLanguageAndTheCounts) {
  // Language 0 is French, 1 English and 2 German; 3 is outside these and must give the French
  // texts. One count feeds both the button and the notice, and a null notice means the item must
  // be absent. Zero separates the plural rules: "Label 0 emails" but "Étiqueter 0 mail".
  struct Case {
    int language;
    int count;
    const char* bulk;
    const char* unanalysed;
  } cases[] = {
      {1, 1, "Label 1 email", "1 email not analysed yet: it will show up later."},
      {1, 0, "Label 0 emails", nullptr},
      {1, 2, "Label 2 emails", "2 emails not analysed yet: they will show up later."},
      {0, 1, "Étiqueter 1 mail", "1 mail pas encore analysé : il apparaîtra plus tard."},
      {0, 0, "Étiqueter 0 mail", nullptr},
      {0, 2, "Étiqueter 2 mails", "2 mails pas encore analysés : ils apparaîtront plus tard."},
      {2, 1, "1 E-Mail labeln", "1 E-Mail noch nicht analysiert: sie erscheint später."},
      {2, 0, "0 E-Mails labeln", nullptr},
      {2, 2, "2 E-Mails labeln", "2 E-Mails noch nicht analysiert: sie erscheinen später."},
      {3, 2, "Étiqueter 2 mails", "2 mails pas encore analysés : ils apparaîtront plus tard."},
  };
  reader().set_similar_panel_state(app::ui::SimilarPhase::Results);
  for (const Case& c : cases) {
    engine_.globals().language().set_language(c.language);
    reader().set_similar_checked_count(c.count);
    reader().set_unanalysed_count(c.count);
    settle();
    EXPECT_EQ(name_of(item("bulk_label_bar")), QString::fromUtf8(c.bulk)) << c.language << " " << c.count;
    if (c.unanalysed != nullptr) EXPECT_EQ(text_of(item("unanalysed_notice")), QString::fromUtf8(c.unanalysed));
    else EXPECT_EQ(item("unanalysed_notice", false), nullptr) << "no notice for 0";
  }
  struct Fixed {
    int language;
    const char* title;
    const char* close;
    const char* cancel;
    const char* searching;
    const char* failed;
    const char* none;
  } fixed[] = {
      {1, "Similar emails", "Close", "Cancel", "Looking for similar emails…", "Search failed.", "No similar email found."},
      {0, "Mails semblables", "Fermer", "Annuler", "Recherche des mails semblables…", "Recherche impossible.",
       "Aucun mail semblable trouvé."},
      {2, "Ähnliche E-Mails", "Schließen", "Abbrechen", "Ähnliche E-Mails werden gesucht…", "Suche nicht möglich.",
       "Keine ähnliche E-Mail gefunden."},
  };
  for (const Fixed& f : fixed) {
    // The language changes while the window is open, so this also checks that texts already on
    // screen are updated, not just those read at creation.
    engine_.globals().language().set_language(f.language);
    reader().set_similar_panel_state(app::ui::SimilarPhase::Searching);
    settle();
    EXPECT_EQ(text_of(item("similar_title")), QString::fromUtf8(f.title));
    EXPECT_EQ(name_of(item("similar_close")), QString::fromUtf8(f.close));
    EXPECT_EQ(name_of(item("similar_cancel")), QString::fromUtf8(f.cancel));
    EXPECT_EQ(text_of(item("similar_searching_text")), QString::fromUtf8(f.searching));
    reader().set_similar_panel_state(app::ui::SimilarPhase::Failed);
    settle();
    EXPECT_EQ(text_of(item("similar_failed_text")), QString::fromUtf8(f.failed));
    set_rows({});
    reader().set_similar_panel_state(app::ui::SimilarPhase::Results);
    settle();
    EXPECT_EQ(text_of(item("no_similar_text")), QString::fromUtf8(f.none));
  }
}

// The bulk-label button is usable only with results shown and a label
// chosen; the smart-sorting button only while smart sorting is off.
TEST_F(SimilarView, ButtonsAreEnabledOnlyWhenTheyCanAct) {
  engine_.globals().language().set_language(1);
  // Each refused case breaks one condition: {1, -1} has results but no label, while {0, 0} and {4,
  // 0} have a label but no results on show.
  struct Case {
    int state;
    int label_index;
    bool enabled;
  } cases[] = {{1, 0, true}, {1, -1, false}, {0, 0, false}, {4, 0, false}};
  reader().set_similar_has_more(true);
  for (const Case& c : cases) {
    reader().set_similar_panel_state(static_cast<app::ui::SimilarPhase>(c.state));
    reader().set_similar_selected_index(c.label_index);
    settle();
    QQuickItem* bar = item("bulk_label_bar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->isEnabled(), c.enabled) << c.state << " " << c.label_index;
    EXPECT_EQ(described_of(bar), c.enabled ? QStringLiteral("true") : QStringLiteral("false"))
        << c.state << " " << c.label_index;
    EXPECT_EQ(described_of(item("similar_cancel")), QStringLiteral("true")) << "Cancel is never disabled";
    // While searching, the list that holds Show more is hidden, and item() would report a failure
    // for it.
    if (c.state != 0) {
      EXPECT_EQ(described_of(item("show_more_similar")), QStringLiteral("true")) << "Show more, state " << c.state;
    }
    // The bar is activated twice, once by mouse and once through accessibility, so an enabled case
    // must record exactly two calls and a disabled one none. This catches a bar that is disabled
    // for the mouse but still answers assistive technology.
    click(bar);
    ASSERT_TRUE(press(bar));
    settle();
    const QStringList expected =
        c.enabled ? QStringList{"Reader.label_similar_emails()", "Reader.label_similar_emails()"} : QStringList{};
    EXPECT_EQ(take_calls(), expected) << c.state << " " << c.label_index;
  }
  reader().set_similar_panel_state(app::ui::SimilarPhase::SmartOff);
  settle();
  QQuickItem* button = item("smart_sorting_button");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(name_of(button), QStringLiteral("Turn on smart sorting"));
  EXPECT_EQ(described_of(button), QStringLiteral("true"));
  click(button);
  EXPECT_EQ(take_calls(), QStringList{"Reader.turn_on_smart_sorting()"});
  // The button pointer from the previous phase is used again on purpose of the same item: the
  // offer stays in place from SmartOff to TurningOn and only its caption and enabled state change.
  reader().set_similar_panel_state(app::ui::SimilarPhase::TurningOn);
  settle();
  EXPECT_EQ(name_of(button), QStringLiteral("Turning on and analysing emails…"));
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(described_of(button), QStringLiteral("false"));
  click(button);
  press(button);
  EXPECT_TRUE(take_calls().isEmpty());
}

// Rows, chips, Show more, Close and Cancel hand their position or action to
// the logic, by click and through accessibility alike; the panel itself
// changes nothing until the logic answers.
TEST_F(SimilarView, ClicksAndAccessibilityReachTheSameHandlers) {
  engine_.globals().language().set_language(1);
  show_results();
  // These pointers stay usable through the clicks because the recording handlers leave the model
  // alone; calling set_rows() here could replace the cards they point to.
  const auto cards = items("similar_email_card");
  ASSERT_EQ(cards.size(), 4);
  click(cards[1]);
  ASSERT_TRUE(press(cards[3]));
  const auto chips = items("label_chip");
  ASSERT_EQ(chips.size(), 3);
  click(chips[2]);
  ASSERT_TRUE(press(chips[1]));
  click(item("show_more_similar"));
  ASSERT_TRUE(press(item("show_more_similar")));
  // Close only records its call, so the panel is still open and Cancel can be pressed next. Both
  // are expected to reach the same handler, close_similar_panel.
  click(item("similar_close"));
  ASSERT_TRUE(press(item("similar_cancel")));
  settle();
  EXPECT_EQ(take_calls(), (QStringList{"Reader.toggle_similar_row(1)", "Reader.toggle_similar_row(3)",
                                       "Reader.choose_similar_label(2)", "Reader.choose_similar_label(1)",
                                       "Reader.show_more_similar()", "Reader.show_more_similar()",
                                       "Reader.close_similar_panel()", "Reader.close_similar_panel()"}));
  // The card's name keeps the raw subject; the shown one substitutes.
  EXPECT_EQ(name_of(cards[2]), QStringLiteral("Librairie du Parc, "));
  EXPECT_EQ(text_of(items("similar_subject")[2]), QStringLiteral("(no subject)"));
  // Only the first less similar row has the heading.
  EXPECT_EQ(items("less_similar_heading").size(), 1);
  // The card's parent is the row's cell. A plain cell is 58 px high, and the heading adds 28,
  // which gives 86 for the third row.
  EXPECT_EQ(cards[2]->parentItem()->height(), 86);
  EXPECT_EQ(cards[1]->parentItem()->height(), 58);
  // The chip row and its content are exactly as wide as the chips.
  QQuickItem* chip_row = item("label_chip_row");
  ASSERT_NE(chip_row, nullptr);
  // The right end of the last chip must fall on the row's own right edge, so no gap may be added
  // after the last chip.
  const QPointF last_end = chips[2]->mapToItem(chip_row, QPointF(chips[2]->width(), 0));
  EXPECT_EQ(last_end.x(), chip_row->width());
  EXPECT_EQ(chip_row->property("contentWidth").toReal(), chip_row->width());
  // The chip shows selected once the logic has chosen it.
  EXPECT_EQ(chips[0]->property("selected").toBool(), true);
  reader().set_similar_selected_index(2);
  settle();
  EXPECT_EQ(chips[0]->property("selected").toBool(), false);
  EXPECT_EQ(chips[2]->property("selected").toBool(), true);
  // Without labels: "No labels." under an empty chip row.
  static_cast<app::ui::RowModel<app::ui::LabelOption>*>(reader().get_similar_label_options())->set_rows({});
  // An index of -1 means no label is chosen. It has to accompany the emptied list, since 2 would
  // point past its end.
  reader().set_similar_selected_index(-1);
  settle();
  EXPECT_EQ(text_of(item("no_labels_hint")), QStringLiteral("No labels."));
  EXPECT_FALSE(item("bulk_label_bar")->isEnabled());
  // The empty chip row keeps its 32 px and takes no width.
  EXPECT_EQ(item("label_chip_row")->width(), 0);
  EXPECT_EQ(item("label_chip_row")->height(), 32);
  EXPECT_EQ(item("label_chip_row")->property("contentWidth").toReal(), 0);
}

// The label chips line up from the chip row's top left corner, 6 px apart,
// each as wide as its dot, name and paddings plus 20 px.
TEST_F(SimilarView, TheChipsLineUpFromTheRowsCorner) {
  reader().set_similar_panel_state(app::ui::SimilarPhase::Results);
  settle();
  QQuickItem* chip_row = item("label_chip_row");
  const auto chips = items("label_chip");
  ASSERT_TRUE(chip_row != nullptr && chips.size() == 3);
  // Holds the expected left edge of the next chip. With a first chip 90 px wide, the second must
  // start at 90 + 6 = 96. Taking the measured widths keeps the check independent of the font.
  double x = 0;
  for (QQuickItem* chip : chips) {
    EXPECT_EQ(chip->mapToItem(chip_row, QPointF(0, 0)), QPointF(x, 0)) << text_of(chip).toStdString();
    EXPECT_EQ(chip->height(), 28);
    x += chip->width() + 6;
  }
  EXPECT_EQ(chip_row->height(), 32);
}

// Cancel and the smart-sorting button are read as buttons whose caption is
// also a text of its own, with the same name, in every state they show in.
TEST_F(SimilarView, ButtonCaptionsAreAnnouncedAsTexts) {
  engine_.globals().language().set_language(1);
  struct Case {
    int state;
    const char* button;
    const char* caption;
  } cases[] = {{1, "similar_cancel", "Cancel"},
               {2, "similar_cancel", "Cancel"},
               {2, "smart_sorting_button", "Turn on smart sorting"},
               {3, "smart_sorting_button", "Turning on and analysing emails…"}};
  for (const Case& c : cases) {
    reader().set_similar_panel_state(static_cast<app::ui::SimilarPhase>(c.state));
    settle();
    auto* node = QAccessible::queryAccessibleInterface(item(c.button));
    ASSERT_NE(node, nullptr) << c.button;
    EXPECT_EQ(node->role(), QAccessible::Button);
    // Only direct children of the button are looked at, and the whole list is compared, so a
    // caption announced twice fails just as a missing one does.
    QStringList texts;
    for (int i = 0; i < node->childCount(); ++i)
      if (node->child(i)->role() == QAccessible::StaticText) texts << node->child(i)->text(QAccessible::Name);
    EXPECT_EQ(texts, QStringList{QString::fromUtf8(c.caption)}) << c.state << " " << c.button;
  }
}

// The list stacks its rows, "Show more" and the not-analysed notice from
// 8 px below its top, each right under the one before; a list taller than
// the panel shows its scroll bar.
TEST_F(SimilarView, TheListStacksItsPartsAndScrollsWhenLong) {
  engine_.globals().language().set_language(1);
  // With 14 rows the Show more slot starts at 8 + 58 * 14 = 820 px, beyond the 600 px window, so
  // the bar must appear; with 2 rows it starts at 124 and everything fits.
  struct Case {
    int rows;
    bool bar;
  } cases[] = {{0, false}, {2, false}, {14, true}};
  reader().set_similar_has_more(true);
  reader().set_unanalysed_count(3);
  reader().set_similar_panel_state(app::ui::SimilarPhase::Results);
  for (const Case& c : cases) {
    std::vector<app::ui::SimilarRow> rows;
    // Each row has an attachment because the paperclip check below requires the icon in every
    // card.
    for (int i = 0; i < c.rows; ++i) rows.push_back(row("Claire Martin", "Facture", true, false, true));
    set_rows(std::move(rows));
    settle();
    QQuickItem* list = item("similar_result_list");
    QQuickItem* more = item("show_more_slot");
    QQuickItem* notice = item("unanalysed_notice");
    ASSERT_TRUE(list && more && notice);
    const double more_top = more->mapToItem(list, QPointF(0, 0)).y();
    const QList<QQuickItem*> cards = items("similar_email_card");
    EXPECT_EQ(cards.size(), c.rows);
    EXPECT_DOUBLE_EQ(more_top, 8 + 58.0 * c.rows) << c.rows << " rows";
    EXPECT_DOUBLE_EQ(notice->mapToItem(more, QPointF(0, 0)).y(), 48) << "the notice's cell follows Show more";
    EXPECT_DOUBLE_EQ(notice->mapToItem(list, QPointF(0, 0)).x(), 8);
    // The paperclip stands 2 px below the top of the subject's line.
    for (QQuickItem* card : cards) {
      // A std::function lets the lambda call itself. It returns the first item, depth first, whose
      // source is the paperclip, and unlike find_all it doesn't skip hidden items.
      std::function<QQuickItem*(QQuickItem*)> clip = [&](QQuickItem* it) -> QQuickItem* {
        if (it->property("source").toString() == QLatin1String("paperclip")) return it;
        for (QQuickItem* ch : it->childItems())
          if (QQuickItem* f = clip(ch)) return f;
        return nullptr;
      };
      QQuickItem* icon = clip(card);
      ASSERT_NE(icon, nullptr);
      EXPECT_DOUBLE_EQ(icon->y(), 2);
    }
    // Looked up as optional because the short lists expect it to be missing.
    QQuickItem* bar = item("similar_results_scroll_bar", false);
    EXPECT_EQ(bar != nullptr, c.bar) << c.rows << " rows";
  }
}

// With KELV_TEST_DATA unset the path begins at /ui/reply/, so the reference files are normally not
// found and the tests using them fail instead of being skipped.
QString data_path(const QString& name) {
  return qEnvironmentVariable("KELV_TEST_DATA") + QStringLiteral("/ui/reply/") + name;
}

// The results with their ticks, the less-similar line, Show more and the
// notice, and the smart-sorting offer, in each language and theme, against
// reference pictures (at most 0.5 % of the pixels off by more than 16
// levels).
TEST_F(SimilarView, ThePanelMatchesItsReferencePictures) {
  // Created before the first picture so that it exists during all of them; the final check expects
  // that it counted no connection.
  ui::CanaryListener canary;
  show_results();
  struct Case {
    const char* name;
    int state;
    int language;
    bool dark;
  };
  // A variant selects another set of reference pictures by suffix: "x" turns similar_fr_light.png
  // into similar_fr_light_x.png. Pictures saved to KELV_SHOTS_DIR keep the plain name.
  const QString variant = qEnvironmentVariable("KELV_GALLERY_VARIANT");
  for (const Case& c : {Case{"similar_fr_light", 1, 0, false}, Case{"similar_fr_dark", 1, 0, true},
                        Case{"similar_en_light", 1, 1, false}, Case{"similar_en_dark", 1, 1, true},
                        Case{"similar_de_light", 1, 2, false}, Case{"similar_de_dark", 1, 2, true},
                        Case{"similar_off_en_light", 2, 1, false}, Case{"similar_off_fr_dark", 3, 0, true},
                        Case{"similar_off_de_light", 2, 2, false}}) {
    reader().set_similar_panel_state(static_cast<app::ui::SimilarPhase>(c.state));
    engine_.globals().language().set_language(c.language);
    engine_.globals().theme().set_dark(c.dark);
    settle(300);
    // Converting to RGB32 gives each grab the same pixel layout, without transparency, whatever
    // format the platform returned. At one pixel per unit the picture has 264,000 pixels, so the
    // 0.005 limit below lets 1,320 of them differ.
    const QImage shot = window_->grabWindow().convertToFormat(QImage::Format_RGB32);
    if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty())
      shot.save(dir + QStringLiteral("/%1.png").arg(QString::fromLatin1(c.name)));
    const QString name = QString::fromLatin1(c.name) + (variant.isEmpty() ? QString() : QLatin1Char('_') + variant);
    const auto result = ui::compare_with_reference(shot, data_path(name + QStringLiteral(".png")), 16, 0.005);
    EXPECT_TRUE(result.same) << c.name << ": " << result.detail.toStdString();
  }
  EXPECT_EQ(canary.connections_after(50), 0);
}

// Roles, names, states and actions of the panel with results as the
// reference text lists them.
TEST_F(SimilarView, ThePanelAccessibilityTree) {
  engine_.globals().language().set_language(1);
  show_results();
  const QString dump = ui::accessibility_dump(*window_);
  const QString path = data_path(QStringLiteral("accessibility_similar_en.txt"));
  QFile file(path);
  // A reference is written only when the file is missing and the variable is 1, so an existing one
  // is not overwritten: delete it first to renew it. The run that creates it then reads the same
  // text back and passes, so the new file has to be read by a person.
  if (!file.exists() && qEnvironmentVariableIntValue("KELV_UPDATE_SCREENSHOTS") == 1) {
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(dump.toUtf8());
    file.close();
  }
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  EXPECT_EQ(dump.toStdString(), QString::fromUtf8(file.readAll()).toStdString());
}

}  // namespace
}  // namespace kelv::test::reply
