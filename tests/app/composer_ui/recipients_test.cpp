// The recipient rows: the keys that turn typed text into requests, the
// suggestions popup and its highlight, the chips and their remove buttons,
// the Cc and Bcc toggles and rows, and the two-way typed text.
#include <algorithm>

#include <QCoreApplication>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include "composer_view_fixture.h"

#include "app/ui/row_model.h"
#include "support/ui/qml_engine_fixture.h"

namespace kelv::test::composer_ui {
namespace {

using app::ui::RecipientChip;
using app::ui::RecipientSuggestion;

QQuickItem* focus_to(ComposerView& view) {
  view.request_focus(0);
  return view.window().activeFocusItem();
}

std::vector<RecipientChip> chips(int n) {
  std::vector<RecipientChip> out;
  for (int i = 0; i < n; ++i) out.push_back(address_chip(QStringLiteral("Personne %1").arg(i)));
  return out;
}

std::vector<RecipientSuggestion> suggestions(int n) {
  std::vector<RecipientSuggestion> out;
  for (int i = 0; i < n; ++i)
    out.push_back(contact(QStringLiteral("Anne %1").arg(i), QStringLiteral("a%1@exemple.fr").arg(i)));
  return out;
}

// Each key against the typed text and the chips: what the row asks of the
// application, and what stays in the input.
TEST(RecipientKeys, KeysBecomeRequests) {
  const struct {
    const char* what;
    int chip_count;
    const char* typed;
    int key;
    const char* text;
    QStringList expected;
    const char* left_in_input;
  } cases[] = {
      {"backspace in the empty input removes the last chip", 3, "", Qt::Key_Backspace, "\b",
       {"Composer.recipient_backspace(0)"}, ""},
      {"backspace without chips does nothing", 0, "", Qt::Key_Backspace, "\b", {}, ""},
      {"backspace with text deletes a character", 2, "ab", Qt::Key_Backspace, "\b",
       {"Composer.recipient_text_edited(0, a)"}, "a"},
      {"comma commits the typed text, not inserted", 0, "anne", Qt::Key_Comma, ",",
       {"Composer.recipient_text_accepted(0, anne)"}, "anne"},
      {"semicolon commits too", 1, "bob@x.fr", Qt::Key_Semicolon, ";",
       {"Composer.recipient_text_accepted(0, bob@x.fr)"}, "bob@x.fr"},
      {"spaces are text", 0, "  ", Qt::Key_Comma, ",", {"Composer.recipient_text_accepted(0,   )"}, "  "},
      {"comma in the empty input is a character", 0, "", Qt::Key_Comma, ",",
       {"Composer.recipient_text_edited(0, ,)"}, ","},
      {"enter without suggestions commits", 0, "anne", Qt::Key_Return, "\r",
       {"Composer.recipient_text_accepted(0, anne)"}, "anne"},
      {"enter on the empty input does nothing", 1, "", Qt::Key_Return, "\r", {}, ""},
  };
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view.set_chips(0, chips(c.chip_count));
    view.composer().set_to_text(QString::fromUtf8(c.typed));
    QQuickItem* input = focus_to(view);
    ASSERT_NE(input, nullptr);
    ASSERT_EQ(input->objectName(), QStringLiteral("recipient_input"));
    input->setProperty("cursorPosition", input->property("text").toString().size());
    view.take_calls();
    view.key(c.key, Qt::NoModifier, QString::fromLatin1(c.text));
    EXPECT_EQ(view.take_calls(), c.expected);
    EXPECT_EQ(input->property("text").toString(), QString::fromUtf8(c.left_in_input));
  }
}

// Up and Down move the highlight within the rows while the popup shows,
// an edit puts it back to 0, Enter picks the highlighted row whatever is
// typed, and losing the focus hides the popup until the focus comes back.
TEST(RecipientKeys, SuggestionHighlightAndPick) {
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.open();
  QQuickItem* input = focus_to(view);
  view.type(QStringLiteral("an"));
  EXPECT_EQ(view.composer().get_to_text(), QStringLiteral("an"));
  EXPECT_EQ(view.take_calls(), (QStringList{"Composer.recipient_text_edited(0, a)", "Composer.recipient_text_edited(0, an)"}));
  EXPECT_FALSE(view.item("to_field")->property("show_suggestions").toBool());
  view.set_suggestions(0, suggestions(4));
  QQuickItem* field = view.item("to_field");
  ASSERT_TRUE(field->property("show_suggestions").toBool());
  auto highlight = [&] { return field->property("highlighted_suggestion").toInt(); };
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    view.key(Qt::Key_Down);
    seen.push_back(highlight());
  }
  for (int i = 0; i < 4; ++i) {
    view.key(Qt::Key_Up);
    seen.push_back(highlight());
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 3, 2, 1, 0, 0}));
  view.key(Qt::Key_Down);
  view.key(Qt::Key_Down);
  view.type(QStringLiteral("n"));
  EXPECT_EQ(highlight(), 0);
  view.key(Qt::Key_Down);
  view.take_calls();
  view.key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  EXPECT_EQ(view.take_calls(), QStringList{"Composer.suggestion_chosen(0, 1)"});
  // Blur hides the popup; the arrows then move the text cursor only.
  view.item("subject_input")->forceActiveFocus();
  view.settle();
  EXPECT_FALSE(view.item("to_field")->property("show_suggestions").toBool());
  input->forceActiveFocus();
  view.settle();
  EXPECT_TRUE(view.item("to_field")->property("show_suggestions").toBool());
  // Hovering a row highlights it; a click picks it.
  QQuickItem* popup = view.item("suggestions_slot");
  const QList<QQuickItem*> rows = ComposerView::descendants(popup, "suggestion_row");
  ASSERT_EQ(rows.size(), 4);
  view.hover(rows[2]);
  EXPECT_EQ(highlight(), 2);
  view.take_calls();
  view.click(rows[3]);
  EXPECT_TRUE(ComposerView::press(rows[0]));
  EXPECT_EQ(view.take_calls(), (QStringList{"Composer.suggestion_chosen(0, 3)", "Composer.suggestion_chosen(0, 0)"}));
  // An emptied model closes the popup.
  view.set_suggestions(0, {});
  EXPECT_FALSE(view.item("to_field")->property("show_suggestions").toBool());
}

// What each suggestion row shows: its main line, its second line, the
// initials in its circle and its badge; a contact that came from the
// user's phone says so in the user's language, a mailing list never.
TEST(RecipientSuggestions, RowsShowTheirLinesInitialsAndBadge) {
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.set_language(1);
  view.open();
  focus_to(view);
  auto phone = contact(QStringLiteral("élodie Roux"), QStringLiteral("elodie@exemple.fr"));
  phone.phone = true;
  auto phone_list = list_suggestion(QStringLiteral("Voisins"));
  phone_list.phone = true;
  phone_list.label = QStringLiteral("Newsletter: 3 subscribers, each gets their own copy");
  view.set_suggestions(0, {contact(QStringLiteral("Marc Dubois"), QStringLiteral("marc@exemple.fr")),
                           contact({}, QStringLiteral("solene@exemple.fr")), phone, phone_list});
  auto shown = [](QQuickItem* row, const char* name) {
    const auto found = ComposerView::descendants(row, name);
    return found.isEmpty() || !found.front()->isVisible() ? QString() : found.front()->property("text").toString();
  };
  auto rows = [&] { return ComposerView::descendants(view.item("suggestions_slot"), "suggestion"); };
  const struct {
    const char* text;
    const char* detail;
    const char* initials;
    const char* badge;
  } expected[] = {
      {"Marc Dubois", "marc@exemple.fr", "M", ""},
      {"solene@exemple.fr", "", "S", ""},
      {"élodie Roux", "elodie@exemple.fr", "É", "phone"},
      {"Voisins", "Newsletter: 3 subscribers, each gets their own copy", "", ""},
  };
  ASSERT_EQ(rows().size(), static_cast<qsizetype>(std::size(expected)));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    QQuickItem* row = rows()[static_cast<qsizetype>(i)];
    EXPECT_EQ(shown(row, "suggestion_text"), QString::fromUtf8(expected[i].text)) << i;
    EXPECT_EQ(shown(row, "suggestion_detail"), QString::fromUtf8(expected[i].detail)) << i;
    EXPECT_EQ(shown(row, "suggestion_initials"), QString::fromUtf8(expected[i].initials)) << i;
    EXPECT_EQ(shown(row, "suggestion_badge"), QString::fromUtf8(expected[i].badge)) << i;
    // The text column takes the width the icon or avatar and the badge
    // leave, up to the row's 12-px right padding.
    auto* text = ComposerView::descendants(row, "suggestion_text").front();
    auto* badge = ComposerView::descendants(row, "suggestion_badge").front();
    const double end = row->width() - 12 - (badge->isVisible() ? badge->width() + 8 : 0);
    EXPECT_DOUBLE_EQ(text->mapToItem(row, QPointF(text->width(), 0)).x(), end) << i;
  }
  for (const auto& [language, badge] : {std::pair{0, "téléphone"}, std::pair{2, "Telefon"}}) {
    view.set_language(language);
    EXPECT_EQ(shown(rows()[2], "suggestion_badge"), QString::fromUtf8(badge)) << language;
  }
}

// A value set by an assistive technology, or through set_text, is handled
// as typing; the row still shows what the application writes afterwards.
TEST(RecipientKeys, SetValueIsAnEdit) {
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.open();
  QQuickItem* field = view.item("to_field");
  ASSERT_NE(field, nullptr);
  QQuickItem* input = view.item("recipient_input");
  view.take_calls();
  ComposerView::accessible(input)->setText(QAccessible::Value, QStringLiteral("ana@exemple.fr"));
  view.settle();
  EXPECT_EQ(view.take_calls(), QStringList{"Composer.recipient_text_edited(0, ana@exemple.fr)"});
  EXPECT_EQ(view.composer().get_to_text(), QStringLiteral("ana@exemple.fr"));
  view.composer().set_to_text({});
  view.settle();
  EXPECT_EQ(input->property("text").toString(), QString()) << "the application's clearing reaches the input";
  for (const QString& text : {QStringLiteral("bo"), QStringLiteral("bo")}) {
    QMetaObject::invokeMethod(field, "set_text", Q_ARG(QVariant, QVariant(text)));
    view.settle();
    EXPECT_EQ(view.take_calls(), QStringList{"Composer.recipient_text_edited(0, bo)"}) << "also the same text again";
  }
  view.composer().set_to_text(QStringLiteral("bob"));
  view.settle();
  EXPECT_EQ(input->property("text").toString(), QStringLiteral("bob"));
}

// select_range takes UTF-8 byte offsets of the typed text; an offset
// inside a character moves to the next character boundary.
TEST(RecipientKeys, SelectRangeCountsBytes) {
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.open();
  QQuickItem* field = view.item("to_field");
  ASSERT_NE(field, nullptr);
  QQuickItem* input = view.item("recipient_input");
  const struct {
    const char* text;
    int start;
    int end;
    const char* selected;
  } cases[] = {
      {"zoë@exemple.fr", 0, 4, "zoë"},
      {"zoë@exemple.fr", 3, 5, "@"},
      {"\xF0\x9F\x98\x80 ana", 0, 4, "\xF0\x9F\x98\x80"},
      {"ana@exemple.fr", 4, 11, "exemple"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    QMetaObject::invokeMethod(field, "set_text", Q_ARG(QVariant, QVariant(QString::fromUtf8(c.text))));
    view.settle();
    QMetaObject::invokeMethod(field, "select_range", Q_ARG(QVariant, QVariant(c.start)),
                              Q_ARG(QVariant, QVariant(c.end)));
    view.settle();
    EXPECT_EQ(input->property("selectedText").toString(), QString::fromUtf8(c.selected));
  }
}

// The Cc and Bcc rows send their own field number, keep their typed text
// in their own member, and show no placeholder.
TEST(RecipientKeys, CopyRowsUseTheirFieldNumber) {
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.composer().set_cc_visible(true);
  view.composer().set_bcc_visible(true);
  view.open();
  view.set_chips(1, chips(3));
  QQuickItem* cc = view.item("cc_field");
  QQuickItem* bcc = view.item("bcc_field");
  ASSERT_NE(cc, nullptr);
  ASSERT_NE(bcc, nullptr);
  EXPECT_EQ(cc->property("placeholder").toString(), QString());
  QMetaObject::invokeMethod(bcc, "focus_input");
  view.settle();
  view.take_calls();
  view.type(QStringLiteral("zo"));
  view.key(Qt::Key_Comma, Qt::NoModifier, QStringLiteral(","));
  EXPECT_EQ(view.composer().get_bcc_text(), QStringLiteral("zo"));
  EXPECT_EQ(view.take_calls(), (QStringList{"Composer.recipient_text_edited(2, z)", "Composer.recipient_text_edited(2, zo)",
                                            "Composer.recipient_text_accepted(2, zo)"}));
  // The application clears the text: the input empties at once.
  view.composer().set_bcc_text({});
  view.settle();
  EXPECT_EQ(view.window().activeFocusItem()->property("text").toString(), QString());
  // The third chip's remove button of the Cc row.
  const QList<QQuickItem*> removes = ComposerView::descendants(cc, "chip_remove");
  ASSERT_EQ(removes.size(), 3);
  view.click(removes[2]);
  EXPECT_TRUE(ComposerView::press(removes[0]));
  EXPECT_EQ(view.take_calls(), (QStringList{"Composer.recipient_removed(1, 2)", "Composer.recipient_removed(1, 0)"}));
  // A click elsewhere on a chip asks to edit it, as the chip's own press
  // action does.
  const QList<QQuickItem*> edits = ComposerView::descendants(cc, "chip_edit");
  ASSERT_EQ(edits.size(), 3);
  view.click(edits[1]);
  EXPECT_TRUE(ComposerView::press(edits[2]->parentItem()));
  EXPECT_EQ(view.take_calls(),
            (QStringList{"Composer.recipient_chip_edited(1, 1)", "Composer.recipient_chip_edited(1, 2)"}));
}

// Chip width, colours by state and the texts of a list chip in each language.
TEST(RecipientChips, LookAndTexts) {
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.open();
  const struct {
    int language;
    RecipientChip chip;
    const char* remove_label;
    const char* description;
  } cases[] = {
      {1, address_chip("Anne"), "Remove Anne", ""},
      {2, address_chip("Anne"), "Anne entfernen", ""},
      {0, address_chip("Anne", true), "Retirer Anne", ""},
      {1, list_chip("Club", 1), "Remove list Club", "List: 1 subscriber"},
      {1, list_chip("Club", 0), "Remove list Club", "List: 0 subscribers"},
      {2, list_chip("Club", 0), "Liste Club entfernen", "Liste: 0 Abonnenten"},
      {0, list_chip("Club", 0), "Retirer la liste Club", "Liste : 0 abonné"},
      {3, list_chip("Club", 12), "Retirer la liste Club", "Liste : 12 abonnés"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.remove_label));
    view.set_language(c.language);
    view.set_chips(0, {c.chip});
    QQuickItem* remove = view.item("chip_remove");
    ASSERT_NE(remove, nullptr);
    QQuickItem* chip = remove->parentItem()->parentItem();
    EXPECT_EQ(ComposerView::accessible(remove)->text(QAccessible::Name), QString::fromUtf8(c.remove_label));
    EXPECT_EQ(ComposerView::accessible(chip)->text(QAccessible::Description), QString::fromUtf8(c.description));
  }
  // Widths: the text plus 35 for an address, plus 75 for a list, at most 220.
  view.set_chips(0, {address_chip("Anne"), list_chip("Anne", 3), address_chip(QString(80, QLatin1Char('w')))});
  const QList<QQuickItem*> removes = ComposerView::descendants(view.item("to_field"), "chip_remove");
  ASSERT_EQ(removes.size(), 3);
  const double address = removes[0]->parentItem()->parentItem()->width();
  const double list = removes[1]->parentItem()->parentItem()->width();
  EXPECT_DOUBLE_EQ(list - address, 40);
  EXPECT_DOUBLE_EQ(removes[2]->parentItem()->parentItem()->width(), 220);
  // The cross stays at the right edge inside the padding.
  QQuickItem* wide = removes[2]->parentItem()->parentItem();
  EXPECT_NEAR(removes[2]->mapToItem(wide, QPointF(15, 0)).x(), 220 - 8, 0.5);
  // Placeholder: only while the row has no chip and no text.
  EXPECT_EQ(view.item("to_field")->property("chip_count").toInt(), 3);
}

// The hint stands in the empty input where its caret stands, at its left
// edge, in every language (a short hint too), also while it has the focus,
// and goes with the first character typed (a blank too) or the first chip.
TEST(RecipientChips, ThePlaceholderOnlyInAnEmptyRow) {
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.open();
  QQuickItem* input = view.item("recipient_input");
  const auto shown = [&] { return view.item("recipient_placeholder", false) != nullptr; };
  view.request_focus(0);
  ASSERT_TRUE(input->hasActiveFocus());
  ASSERT_TRUE(shown());
  QQuickItem* slot = input->parentItem();
  for (int language : {0, 1, 2}) {
    SCOPED_TRACE(language);
    view.set_language(language);
    view.settle();
    QQuickItem* hint = view.item("recipient_placeholder");
    ASSERT_NE(hint, nullptr);
    const QRectF caret = input->property("cursorRectangle").toRectF();
    EXPECT_LT(hint->width(), slot->width() / 2) << "a hint that fills the input says nothing of its place";
    EXPECT_NEAR(hint->mapToItem(slot, QPointF()).x(), input->mapToItem(slot, caret.topLeft()).x(), 1.0);
    EXPECT_DOUBLE_EQ(hint->mapToItem(slot, QPointF()).y(), (slot->height() - hint->height()) / 2);
  }
  const struct {
    const char* text;
    int chips;
    bool placeholder;
  } cases[] = {{"", 0, true}, {" ", 0, false}, {"ana", 0, false}, {"", 1, false}, {"", 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + "/" + std::to_string(c.chips));
    view.set_chips(0, chips(c.chips));
    view.composer().set_to_text(QString::fromUtf8(c.text));
    view.settle();
    EXPECT_EQ(shown(), c.placeholder);
  }
}

// The row's label keeps its own width while there is room and gives way
// down to 40 px when chips and the 128-px input need the row; the row
// reports 40 + 8 + the chips, a 4-px gap after each, + 128 as its minimum.
TEST(RecipientChips, TheLabelGivesWayDownTo40) {
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.open();
  QQuickItem* field = view.item("to_field");
  field->setProperty("label", QStringLiteral("Destinataires principaux"));
  view.set_chips(0, chips(2));
  view.settle();
  const QList<QQuickItem*> removes = ComposerView::descendants(field, "chip_remove");
  ASSERT_EQ(removes.size(), 2);
  const double chips_and_gaps = removes[0]->parentItem()->parentItem()->width() +
                                removes[1]->parentItem()->parentItem()->width() + 2 * 4;
  // With all the room it needs the label is as wide as its text.
  field->setWidth(2000);
  view.settle();
  const double natural = field->property("label_width").toDouble();
  ASSERT_GT(natural, 60);
  const double fixed = 8 + chips_and_gaps + 128;
  const struct {
    const char* what;
    double width;
    double label;
  } cases[] = {
      {"room for all", natural + fixed + 50, natural},
      {"just enough", natural + fixed, natural},
      {"tight", 40 + fixed + 10, 50},
      {"too tight", 40 + fixed - 20, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    field->setWidth(c.width);
    view.settle();
    EXPECT_DOUBLE_EQ(field->property("label_width").toDouble(), c.label);
    EXPECT_DOUBLE_EQ(field->property("minimum_width").toDouble(), 40 + fixed);
    EXPECT_GE(view.item("recipient_input")->width(), 128);
  }
}

// A layout holding a row learns its least size: the label's 40 px, the
// gap, the chips and the input's 128 px across, and 40 px down.
TEST(RecipientChips, ALayoutLearnsTheRowsLeastSize) {
  ui::QmlEngineFixture engine;
  QObject* root = engine.create(QStringLiteral(
      "import QtQuick\nimport QtQuick.Layouts\nimport Kelvaran.Composer\n"
      "Item { ColumnLayout { objectName: 'host'; spacing: 0\n"
      "  RecipientField { objectName: 'probe'; label: 'To' } } }"));
  ASSERT_NE(root, nullptr);
  auto* host = root->findChild<QQuickItem*>(QStringLiteral("host"));
  auto* probe = root->findChild<QQuickItem*>(QStringLiteral("probe"));
  ASSERT_TRUE(host && probe);
  QCoreApplication::processEvents();
  EXPECT_DOUBLE_EQ(probe->property("minimum_width").toDouble(), 40 + 8 + 128);
  EXPECT_DOUBLE_EQ(host->implicitWidth(), 40 + 8 + 128);
  EXPECT_DOUBLE_EQ(host->implicitHeight(), 40);
}

// The Cc and Bcc toggles: which exist, their labels and what a click asks;
// the To field takes the row but for the toggles and the 4 px before them,
// which stay when no toggle is left.
TEST(CopyToggles, PresenceLabelsAndClicks) {
  const struct {
    bool cc_visible, bcc_visible, event, newsletter;
    bool cc_button, bcc_button;
  } cases[] = {
      {false, false, false, false, true, true},  {true, false, false, false, false, true},
      {true, true, false, false, false, false},  {false, false, true, false, false, false},
      {false, false, false, true, false, false},
  };
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.open();
  // The row spans the panel but for 16 px at each end.
  const double row_width = view.panel()->width() - 32;
  for (const auto& c : cases) {
    view.composer().set_cc_visible(c.cc_visible);
    view.composer().set_bcc_visible(c.bcc_visible);
    view.composer().set_event_mode(c.event);
    view.composer().set_newsletter_mode(c.newsletter);
    view.settle();
    EXPECT_EQ(view.item("add_cc", false) != nullptr, c.cc_button);
    EXPECT_EQ(view.item("add_bcc", false) != nullptr, c.bcc_button);
    // A toggle that is not offered does not exist at all, hidden or not.
    QQuickItem* toggles = view.item("copy_toggles");
    EXPECT_EQ(ComposerView::descendants(toggles, "add_cc").size(), c.cc_button ? 1 : 0);
    EXPECT_EQ(ComposerView::descendants(toggles, "add_bcc").size(), c.bcc_button ? 1 : 0);
    // The copy rows follow their flags outside newsletter mode, also in event mode.
    EXPECT_EQ(view.item("cc_field", false) != nullptr, c.cc_visible && !c.newsletter);
    if (!c.cc_button && !c.bcc_button) {
      EXPECT_DOUBLE_EQ(view.item("copy_toggles")->width(), 0);
    }
    QQuickItem* field = view.item("to_field");
    QQuickItem* row = field->parentItem();
    EXPECT_DOUBLE_EQ(view.panel()->mapFromItem(row, QPointF(0, 0)).x(), 16);
    EXPECT_DOUBLE_EQ(row->width(), row_width);
    EXPECT_DOUBLE_EQ(field->x(), 0);
    EXPECT_DOUBLE_EQ(field->width(), row_width - 4 - toggles->width());
    EXPECT_DOUBLE_EQ(toggles->x(), row_width - toggles->width());
  }
  view.composer().set_cc_visible(false);
  view.composer().set_bcc_visible(false);
  view.composer().set_event_mode(false);
  view.composer().set_newsletter_mode(false);
  for (const auto& [language, bcc_text, cc_name] :
       {std::tuple{0, "Cci", "Ajouter des destinataires en copie (Cc)"}, std::tuple{1, "Bcc", "Add recipients in copy (Cc)"},
        std::tuple{2, "Bcc", "Empfänger in Kopie hinzufügen (Cc)"}}) {
    view.set_language(language);
    EXPECT_EQ(view.item("add_bcc")->property("button_text").toString(), QString::fromUtf8(bcc_text));
    EXPECT_EQ(ComposerView::accessible(view.item("add_cc"))->text(QAccessible::Name), QString::fromUtf8(cc_name));
  }
  QQuickItem* cc = view.item("add_cc");
  QQuickItem* bcc = view.item("add_bcc");
  const double both = view.item("copy_toggles")->width();
  EXPECT_DOUBLE_EQ(both, cc->width() + 2 + bcc->width());
  EXPECT_DOUBLE_EQ(cc->height(), 24);
  view.take_calls();
  view.click(cc);
  EXPECT_TRUE(ComposerView::press(bcc));
  EXPECT_EQ(view.take_calls(), (QStringList{"Composer.show_copy_field(1)", "Composer.show_copy_field(2)"}));
  // Event mode relabels the To row as the guests without touching the text.
  view.set_language(2);
  view.composer().set_to_text(QStringLiteral("ana"));
  view.composer().set_event_mode(true);
  view.settle();
  EXPECT_EQ(view.item("to_field")->property("label").toString(), QStringLiteral("Gäste"));
  EXPECT_EQ(view.item("to_field")->property("placeholder").toString(), QStringLiteral("Name oder Adresse"));
  EXPECT_EQ(view.item("recipient_input")->property("text").toString(), QStringLiteral("ana"));
}

// The verdict on the sending domain at the foot of the newsletter card:
// present only with a result, its title by language and verdict, the
// checks listed while open, and a click or a press that flips the open
// state kept in the composer.
TEST(SendingDomainReport, VerdictChecksAndOpening) {
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.open();
  auto& c = view.composer();
  auto* rows = new app::ui::RowModel<app::ui::DomainCheckRow>(&c);
  auto row = [](const char* label, int status, const char* detail) {
    app::ui::DomainCheckRow r;
    r.label = QString::fromUtf8(label);
    r.status = status;
    r.detail = QString::fromUtf8(detail);
    return r;
  };
  rows->set_rows({row("SPF", 0, "pass"), row("DKIM", 1, "weak key"), row("DMARC", 2, "no record"), row("MX", -1, "")});
  // The application hands the same rows as names, statuses and details.
  c.set_newsletter_dns_labels(rows);
  c.set_newsletter_dns_states(rows);
  c.set_newsletter_dns_details(rows);
  c.set_newsletter_mode(true);
  c.set_newsletter_domain_name(QStringLiteral("example.org"));
  for (int state : {0, 1}) {
    c.set_newsletter_domain_check(state);
    view.settle();
    EXPECT_EQ(view.item("domain_check_section", false), nullptr) << state;
  }
  // A check that ended without a verdict says so; one running again says
  // only that it runs.
  view.set_language(1);
  c.set_newsletter_domain_check(0);
  c.set_newsletter_list_info_pending(true);
  view.settle();
  ASSERT_NE(view.item("domain_unchecked_line"), nullptr);
  EXPECT_EQ(view.item("domain_unchecked_line")->property("text").toString(),
            QStringLiteral("The sending domain could not be checked."));
  c.set_newsletter_domain_check(1);
  view.settle();
  EXPECT_EQ(view.item("domain_unchecked_line", false), nullptr) << "hidden while the check runs";
  c.set_newsletter_list_info_pending(false);
  c.set_newsletter_domain_check(2);

  const struct {
    int language;
    bool ready;
    const char* title;
  } titles[] = {
      {1, true, "Domain example.org: ready for bulk sending"},
      {1, false, "Domain example.org: needs fixing before sending"},
      {2, false, "Domain example.org: vor dem Senden zu korrigieren"},
      {0, true, "Domaine example.org : prêt pour un envoi en nombre"},
  };
  for (const auto& t : titles) {
    view.set_language(t.language);
    c.set_newsletter_domain_ok(t.ready);
    view.settle();
    EXPECT_EQ(view.item("domain_check_title")->property("text").toString(), QString::fromUtf8(t.title));
    EXPECT_EQ(ComposerView::accessible(view.item("domain_check_header"))->text(QAccessible::Name),
              QString::fromUtf8(t.title));
  }

  c.set_domain_checks_expanded(false);
  view.settle();
  EXPECT_EQ(view.item("domain_check_list", false), nullptr);
  view.click(view.item("domain_check_header"));
  view.settle();
  EXPECT_TRUE(c.get_domain_checks_expanded());
  // The block starts 4 px under the card's line above it (the card's own
  // spacing) and keeps 4 px over its verdict; the checks follow 4 px under
  // the verdict.
  auto* header = view.item("domain_check_header");
  auto* section = view.item("domain_check_section");
  EXPECT_DOUBLE_EQ(header->y(), 4);
  {
    QQuickItem* slot = view.item("domain_check_slot");
    double above = -1;
    for (QQuickItem* sibling : slot->parentItem()->childItems())
      if (sibling != slot && sibling->isVisible() && sibling->y() < slot->y())
        above = std::max(above, sibling->y() + sibling->height());
    ASSERT_GE(above, 0);
    EXPECT_DOUBLE_EQ(slot->y() + section->y(), above + 4);
  }
  EXPECT_DOUBLE_EQ(view.item("domain_check_list")->mapToItem(section, QPointF(0, 0)).y(), 4 + header->height() + 4);
  QStringList texts;
  for (auto* r : ComposerView::descendants(view.item("domain_check_list"), "domain_check_row")) texts << r->property("text").toString();
  EXPECT_EQ(texts, (QStringList{QStringLiteral("\u2713 SPF \u2014 pass"), QStringLiteral("! DKIM \u2014 weak key"),
                                QStringLiteral("\u2717 DMARC \u2014 no record"), QStringLiteral("\u2717 MX \u2014 ")}));
  // Each line takes its status and detail from their own lists: a status
  // missing there is a pass, a detail missing leaves the line open-ended.
  auto* statuses = new app::ui::RowModel<app::ui::DomainCheckRow>(&c);
  statuses->set_rows({row("", 2, ""), row("", 1, "")});
  auto* details = new app::ui::RowModel<app::ui::DomainCheckRow>(&c);
  details->set_rows({row("", 0, "no SPF record")});
  c.set_newsletter_dns_states(statuses);
  c.set_newsletter_dns_details(details);
  view.settle();
  struct Line {
    QString text;
    QColor color;
  };
  std::vector<Line> lines;
  for (auto* r : ComposerView::descendants(view.item("domain_check_list"), "domain_check_row"))
    lines.push_back({r->property("text").toString(), r->property("color").value<QColor>()});
  const Line expected[] = {{QStringLiteral("✗ SPF — no SPF record"), QColor(0xbe, 0x12, 0x3c)},
                           {QStringLiteral("! DKIM — "), QColor(0x92, 0x40, 0x0e)},
                           {QStringLiteral("✓ DMARC — "), QColor(0x04, 0x78, 0x57)},
                           {QStringLiteral("✓ MX — "), QColor(0x04, 0x78, 0x57)}};
  ASSERT_EQ(lines.size(), std::size(expected));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].text, expected[i].text) << i;
    EXPECT_EQ(lines[i].color, expected[i].color) << i;
  }
  c.set_newsletter_dns_states(nullptr);
  view.settle();
  EXPECT_EQ(ComposerView::descendants(view.item("domain_check_list"), "domain_check_row").front()->property("text"),
            QStringLiteral("✓ SPF — no SPF record"))
      << "no status list: every check passed";

  EXPECT_TRUE(ComposerView::press(view.item("domain_check_header")));
  view.settle();
  EXPECT_FALSE(c.get_domain_checks_expanded());
  EXPECT_EQ(view.item("domain_check_list", false), nullptr);

  // The open state outlives the card.
  c.set_domain_checks_expanded(true);
  c.set_newsletter_mode(false);
  view.settle();
  c.set_newsletter_mode(true);
  view.settle();
  EXPECT_NE(view.item("domain_check_list", false), nullptr);
}

}  // namespace
}  // namespace kelv::test::composer_ui
