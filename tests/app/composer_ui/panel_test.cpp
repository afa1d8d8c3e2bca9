// The composer panel as a window inside the main window: where it sits and
// how big it is in each state, the title bar's buttons, dragging by the
// title bar, resizing by the grips, the keys it handles for the whole panel
// and the focus requests of the application.
#include <algorithm>
#include <cstdlib>

#include <QAccessible>
#include <QFont>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "composer_view_fixture.h"

namespace kelv::test::composer_ui {
namespace {

// The sections from the top: action bar, the forward choice right under it
// (full width, its line at the bottom), then the sender, To, the reply's
// security notices, the subject, an invitation's event form and the body,
// 8 below. The notices belong to the recipients they depend on, so they sit
// between To and the subject.
TEST(ComposerPanel, SectionsStackInTheirOrder) {
  const struct {
    const char* what;
    int forward_mode;
    int encryption_state;
    bool event;
    double header_top;  // panel coordinates; 40 title bar + 44 action bar
  } cases[] = {
      {"plain message", 0, 0, false, 84},
      {"forward", 1, 0, false, 124},
      {"forward as attachment, encrypted reply", 2, 2, false, 124},
      {"encrypted reply", 0, 4, false, 84},
      {"invitation", 0, 0, true, 84},
      {"invitation with an encrypted reply's notice", 0, 4, true, 84},
      // The forward's own rows stay whatever form the draft is in.
      {"forward in the event form", 2, 0, true, 124},
  };
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.set_area(1400, 900);
  view.open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view.composer().set_forward_mode(static_cast<app::ui::ForwardMode>(c.forward_mode));
    view.composer().set_forward_choice_visible(c.forward_mode != 0);
    view.composer().set_reply_encryption_state(c.encryption_state);
    view.composer().set_forwarded_message_name(c.forward_mode == 2 ? QStringLiteral("Rapport.eml") : QString());
    view.composer().set_event_mode(c.event);
    view.settle();
    QQuickItem* panel = view.panel();
    auto top = [&](QQuickItem* item) { return item->mapToItem(panel, QPointF(0, 0)).y(); };
    QQuickItem* header = view.item("composer_header");
    EXPECT_EQ(top(header), c.header_top);
    EXPECT_EQ(view.item("original_message_chip", false) != nullptr, c.forward_mode == 2);
    QQuickItem* forward = view.item("forward_mode_selector", false);
    ASSERT_EQ(forward != nullptr, c.forward_mode != 0);
    if (forward != nullptr) {
      EXPECT_EQ(top(forward), 84);
      EXPECT_EQ(forward->mapToItem(panel, QPointF(0, 0)).x(), 0);
      EXPECT_EQ(forward->width(), panel->width());
      QQuickItem* line = view.item("forward_mode_separator");
      EXPECT_EQ(top(line), 84 + 39);
      EXPECT_EQ(line->width(), panel->width());
    }
    QQuickItem* to = view.item("to_field");
    // An invitation's subject row takes no height at the header's end.
    const double header_bottom = top(header) + header->height();
    QQuickItem* subject = view.item("subject_input", !c.event);
    const double subject_top = c.event ? header_bottom : top(subject);
    QQuickItem* notices = view.item("reply_security_notices", false);
    const bool notice_shown = c.encryption_state != 0;
    if (notice_shown) {
      ASSERT_NE(notices, nullptr);
      ASSERT_GT(notices->height(), 0);
      EXPECT_GE(top(notices), top(to) + to->height());
      EXPECT_EQ(notices->mapToItem(panel, QPointF(0, 0)).x(), 16);
      EXPECT_EQ(notices->width(), panel->width() - 32);
      EXPECT_GE(subject_top, top(notices) + notices->height());
    } else {
      EXPECT_TRUE(notices == nullptr || notices->height() == 0);
      EXPECT_EQ(subject_top, top(to) + to->height());
    }
    EXPECT_GT(top(view.item("body_editor")), subject_top);
    QQuickItem* form = view.item("event_editor_slot", false);
    ASSERT_EQ(form != nullptr && form->height() > 0, c.event);
    const double above_body = c.event ? top(form) + form->height() : header_bottom;
    if (c.event) {
      EXPECT_EQ(top(form), header_bottom);
    }
    EXPECT_EQ(top(view.item("composer_body_column")), above_body + 8);
  }
}

// Size and place in each state (the panel hangs from the bottom-right
// corner of its area; a remembered size is cut to the room, never below
// 420 × 320 unless the room is smaller). How narrow a remembered width can
// make it is TheLeastWidthHoldsEverySection's.
TEST(ComposerPanel, SizeAndPlaceByState) {
  const struct {
    const char* what;
    int area_w, area_h;
    bool compact, minimised, maximised, event;
    double saved_w, saved_h;
    QRectF expected;
  } cases[] = {
      {"default message", 1400, 900, false, false, false, false, 0, 0, {648, 308, 720, 560}},
      {"default invitation", 1400, 900, false, false, false, true, 0, 0, {648, 188, 720, 680}},
      {"narrow area: floor cut to the room", 400, 900, false, false, false, false, 0, 0, {16, 308, 352, 560}},
      {"remembered height below the floor", 1400, 800, false, false, false, false, 0, 200, {648, 448, 720, 320}},
      {"room lower than the floor", 1400, 300, false, false, false, false, 0, 600, {648, 16, 720, 252}},
      {"negative remembered size", 1400, 900, false, false, false, false, -5, -5, {648, 308, 720, 560}},
      {"minimised", 1400, 900, false, true, false, false, 0, 0, {1056, 828, 320, 40}},
      {"maximised", 1400, 900, false, false, true, false, 0, 0, {24, 24, 1352, 852}},
      {"maximised and minimised", 1400, 900, false, true, true, false, 0, 0, {1056, 828, 320, 40}},
      {"compact ignores minimised", 1400, 900, true, true, false, false, 0, 0, {0, 0, 1400, 900}},
  };
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view.set_area(c.area_w, c.area_h);
    view.set_compact(c.compact);
    view.composer().set_composer_minimised(c.minimised);
    view.composer().set_composer_maximised(c.maximised);
    view.composer().set_event_mode(c.event);
    view.composer().set_window_width(static_cast<float>(c.saved_w));
    view.composer().set_window_height(static_cast<float>(c.saved_h));
    view.settle();
    EXPECT_EQ(view.panel_rect(), c.expected);
    // Grips exist only for a normal panel; the content only when not minimised.
    const bool normal = !c.compact && !c.minimised && !c.maximised;
    EXPECT_EQ(view.item("resize_left", false) != nullptr, normal);
    EXPECT_EQ(view.item("composer_content", false) != nullptr, c.compact || !c.minimised);
  }
}

// However small the remembered width, the panel keeps room for its widest
// section. The action bar's buttons keep their widths, with its two 8-px
// gaps around the free room and Discard 12 px inside the right edge, so
// they never run under Discard or past the panel; an invitation's dates row
// stays inside the form's 16-px margins. The panel is no wider than the
// widest of those needs, unless the 420-px floor is. Each language, with the
// two option buttons that join the bar only when offered.
TEST(ComposerPanel, TheLeastWidthHoldsEverySection) {
  const struct {
    const char* what;
    int language;
    bool options;  // the Event and Delivery notice buttons are offered
    bool event;    // a multi-day invitation: a longer Send label, the dates row
  } cases[] = {
      {"French", 0, false, false},
      {"English", 1, false, false},
      {"German", 2, false, false},
      {"French, every option button", 0, true, false},
      {"German, every option button", 2, true, false},
      {"English invitation", 1, false, true},
      {"French invitation, every option button", 0, true, true},
  };
  const char* const bar_buttons[] = {"send_button",         "attach_button",         "encrypted_file_button",
                                     "event_button",        "read_receipt_button",   "delivery_notice_button"};
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.set_area(1400, 900);
  view.open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view.set_language(c.language);
    view.composer().set_event_allowed(c.options);
    view.composer().set_identity_option(c.options);
    view.composer().set_event_mode(c.event);
    view.composer().set_event_start_date(QStringLiteral("12/03/2027"));
    view.composer().set_event_end_date(QStringLiteral("14/03/2027"));
    view.composer().set_window_width(300);
    view.settle();
    QQuickItem* panel = view.panel();
    const QRectF rect = view.panel_rect();
    EXPECT_GE(rect.width(), 420);
    EXPECT_EQ(rect.x(), 1400 - 32 - rect.width()) << "still hangs from the bottom-right corner";
    auto left = [&](QQuickItem* item) { return item->mapToItem(panel, QPointF(0, 0)).x(); };
    double buttons_right = 0;
    int buttons = 0;
    for (const char* name : bar_buttons) {
      QQuickItem* button = view.item(name, false);
      if (button == nullptr || !button->isVisible()) continue;
      ++buttons;
      buttons_right = std::max(buttons_right, left(button) + button->width());
    }
    EXPECT_EQ(buttons, c.options ? 6 : 4);
    QQuickItem* discard = view.item("discard_button");
    EXPECT_EQ(left(discard) + 32 + 12, rect.width());
    EXPECT_GE(left(discard), buttons_right + 16) << "the buttons run under Discard";
    bool tight = rect.width() == 420 || left(discard) == buttons_right + 16;
    QQuickItem* dates = view.item("event_dates_row", c.event);
    ASSERT_EQ(dates != nullptr, c.event);
    if (dates != nullptr) {
      const double dates_right = left(dates) + dates->width();
      EXPECT_LE(dates_right, rect.width() - 16) << "the dates row runs out of the form";
      tight = tight || dates_right == rect.width() - 16;
    }
    EXPECT_TRUE(tight) << "wider than its widest section: " << rect.width();
  }
}

// However small the remembered size, the panel is never shorter than its
// sections: the title bar, the action bar, the forward choice and the
// event form when shown, the header and the body column at its least, with
// the editor's 90 px. The forward choice or an invitation's form makes it
// taller than the floor.
TEST(ComposerPanel, NeverShorterThanItsSections) {
  const struct {
    const char* what;
    bool forward, event;
    bool over_floor;  // its sections need more than the 320-px floor
  } cases[] = {{"message", false, false, false}, {"forward", true, false, true}, {"invitation", false, true, true}};
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.set_area(1400, 1400);
  view.open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view.composer().set_forward_mode(c.forward ? app::ui::ForwardMode::Inline : app::ui::ForwardMode::None);
    view.composer().set_forward_choice_visible(c.forward);
    view.composer().set_event_mode(c.event);
    view.composer().set_window_height(100);
    view.settle();
    QQuickItem* panel = view.panel();
    auto bottom = [&](QQuickItem* item) { return item->mapToItem(panel, QPointF(0, item->height())).y(); };
    QQuickItem* above_body = c.event ? view.item("event_editor_slot") : view.item("composer_header");
    QQuickItem* editor = view.item("composer_body_column");
    EXPECT_GE(editor->mapToItem(panel, QPointF(0, 0)).y(), bottom(above_body));
    EXPECT_GE(editor->height(), 90);
    EXPECT_LE(bottom(editor) + 8, panel->height() + 0.5);
    // A message fits the 320-px floor; the forward choice or the form of
    // an invitation does not.
    EXPECT_EQ(panel->height() > 320, c.over_floor) << panel->height();
    if (c.over_floor) {
      EXPECT_NEAR(bottom(editor) + 8, panel->height(), 0.5) << "at its least";
    }
  }
}

// The panel casts a soft shadow on the views around it, in both themes: it
// falls 8 px downwards and fades within about the blur's length, so that
// far from the panel the area keeps its own colour.
TEST(ComposerPanel, ShadowAroundTheCard) {
  enum Edge { Left, Right, Bottom };
  const struct {
    const char* what;
    Edge edge;
    double outside;  // pixels outside that edge, half-way along it
    bool shaded;
  } cases[] = {
      {"beside the right edge", Right, 3, true},
      {"under the bottom edge", Bottom, 12, true},
      {"well clear of the left edge", Left, 40, false},
  };
  for (const bool dark : {false, true}) {
    ComposerView view;
    ASSERT_TRUE(view.loaded());
    view.set_dark(dark);
    view.open();
    view.settle();
    const QImage shot = view.window().grabWindow().convertToFormat(QImage::Format_RGB32);
    const QRectF card = view.panel_rect();
    const QRgb background = shot.pixel(4, 4);
    // The shadow's colour is a deep blue: over the dark theme's background
    // it tints more than it darkens.
    auto away_from_background = [&](QRgb px) {
      return std::max({std::abs(qRed(px) - qRed(background)), std::abs(qGreen(px) - qGreen(background)),
                       std::abs(qBlue(px) - qBlue(background))});
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (dark ? " (dark)" : " (light)"));
      const QPointF at = c.edge == Left    ? QPointF(card.left() - c.outside, card.center().y())
                         : c.edge == Right ? QPointF(card.right() + c.outside - 1, card.center().y())
                                           : QPointF(card.center().x(), card.bottom() + c.outside - 1);
      const int shade = away_from_background(shot.pixel((at * shot.devicePixelRatio()).toPoint()));
      if (c.shaded) {
        EXPECT_GE(shade, dark ? 1 : 3);
      } else {
        EXPECT_EQ(shade, 0);
      }
    }
  }
}

// Title texts and the accessible labels of the window buttons follow the
// draft, the states and the language.
TEST(ComposerPanel, TitleAndWindowButtonLabels) {
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.open();
  QQuickItem* title = view.item("composer_title");
  const struct {
    int language;
    bool event;
    const char* subject;
    const char* event_title;
    const char* expected;
  } titles[] = {
      {1, false, "", "", "New message"},        {0, false, "", "", "Nouveau message"},
      {2, false, "", "", "Neue Nachricht"},     {1, false, "Q", "", "Q"},
      {2, true, "Budget", "", "Neuer Termin"},  {1, true, "Budget", "Kick-off", "Kick-off"},
      {1, false, "   ", "", "   "},             {3, true, "", "", "Nouvel événement"},
  };
  for (const auto& t : titles) {
    SCOPED_TRACE(t.expected);
    view.set_language(t.language);
    view.composer().set_event_mode(t.event);
    view.composer().set_subject(QString::fromUtf8(t.subject));
    view.composer().set_event_title(QString::fromUtf8(t.event_title));
    view.settle();
    EXPECT_EQ(title->property("text").toString(), QString::fromUtf8(t.expected));
  }
  view.composer().set_event_mode(false);
  view.composer().set_subject({});
  view.set_language(1);
  auto labels = [&] {
    QStringList out;
    for (QQuickItem* b : view.item("composer_title_bar")->childItems().last()->childItems())
      if (QAccessibleInterface* a = ComposerView::accessible(b); a != nullptr && a->role() == QAccessible::Button)
        out << a->text(QAccessible::Name);
    return out;
  };
  EXPECT_EQ(labels(), (QStringList{"Minimise", "Maximise", "Close"}));
  view.composer().set_composer_minimised(true);
  view.composer().set_composer_maximised(true);
  view.settle();
  EXPECT_EQ(labels(), (QStringList{"Reopen", "Restore", "Close"}));
  view.composer().set_composer_maximised(false);
  view.composer().set_composer_minimised(false);
  view.set_compact(true);
  EXPECT_EQ(labels(), (QStringList{"Close"}));
}

// Clicks on the window buttons write the states directly; only Close goes
// to the application. A click on the bar of a minimised panel reopens it.
TEST(ComposerPanel, WindowButtonsAndReopenByClick) {
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.open();
  auto button = [&](int i) { return view.item("composer_title_bar")->childItems().last()->childItems().at(i); };
  view.click(button(0));
  EXPECT_TRUE(view.composer().get_composer_minimised());
  EXPECT_EQ(view.panel_rect().size(), QSizeF(320, 40));
  {
    // The bar left alone keeps its square bottom corners: the pixels at
    // its bottom ends are the bar's blue, not what lies behind the card.
    const QImage shot = view.window().grabWindow();
    const qreal scale = static_cast<qreal>(shot.width()) / view.window().width();
    QQuickItem* title_bar = view.item("composer_title_bar");
    const QRectF bar(title_bar->mapToScene(QPointF(0, 0)), QSizeF(title_bar->width(), title_bar->height()));
    for (const QPointF at : {bar.bottomLeft() + QPointF(1, -1), bar.bottomRight() + QPointF(-2, -1)}) {
      const QColor pixel = shot.pixelColor((at * scale).toPoint());
      EXPECT_EQ(pixel.name().toStdString(), "#1668c9") << at.x() << "," << at.y();
    }
  }
  view.click(view.item("composer_drag_area"), {20, 20});
  EXPECT_FALSE(view.composer().get_composer_minimised());
  // Maximise while minimised: maximised and no longer minimised.
  view.click(button(0));
  view.click(button(1));
  EXPECT_TRUE(view.composer().get_composer_maximised());
  EXPECT_FALSE(view.composer().get_composer_minimised());
  // Through accessibility: the same handler as the click.
  EXPECT_TRUE(ComposerView::press(button(1)));
  EXPECT_FALSE(view.composer().get_composer_maximised());
  view.take_calls();
  view.click(button(2));
  EXPECT_TRUE(ComposerView::press(button(2)));
  EXPECT_EQ(view.take_calls(), (QStringList{"Composer.close_requested()", "Composer.close_requested()"}));
}

// Dragging the title bar moves the panel, clamped so that its corner never
// leaves the area; the excess displacement is consumed before it moves
// back. A maximised panel does not move.
TEST(ComposerPanel, DragByTitleBar) {
  ComposerView view(1400, 900);
  ASSERT_TRUE(view.loaded());
  view.open();
  QQuickItem* area = view.item("composer_drag_area");
  EXPECT_EQ(area->cursor().shape(), Qt::SizeAllCursor);
  view.drag(area, {100, 20}, {-200, -100});
  EXPECT_EQ(view.panel_rect().topLeft(), QPointF(448, 208));
  view.drag(view.item("composer_drag_area"), {100, 20}, {-2000, 0}, 8);
  EXPECT_EQ(view.panel_rect().x(), 0);
  // 1552 px of excess: moving back 1000 changes nothing yet.
  view.drag(view.item("composer_drag_area"), {100, 20}, {1000, 0}, 4);
  EXPECT_EQ(view.panel_rect().x(), 0);
  view.composer().set_composer_maximised(true);
  view.settle();
  area = view.item("composer_drag_area");
  EXPECT_EQ(area->cursor().shape(), Qt::ArrowCursor);
  view.drag(area, {100, 20}, {-300, 0});
  EXPECT_EQ(view.panel_rect().topLeft(), QPointF(24, 24));
}

// The grips write the size while dragging, between the floor (or the room
// when smaller) and the room, and report it once on release.
TEST(ComposerPanel, ResizeByGrips) {
  ComposerView view(1048, 900);  // room 1000 × 852
  ASSERT_TRUE(view.loaded());
  view.composer().set_window_width(600);
  view.open();
  view.drag(view.item("resize_left"), {2, 100}, {-100, 0});
  EXPECT_FLOAT_EQ(view.composer().get_window_width(), 700);
  EXPECT_EQ(view.take_calls(), (QStringList{"Composer.window_size_changed(700, 0)"}));
  // Past the panel's least width (its action bar's, above the 420-px
  // floor) the grip writes that width, the one the panel shows.
  view.drag(view.item("resize_left"), {2, 100}, {600, 0});
  EXPECT_GT(view.composer().get_window_width(), 420);
  EXPECT_FLOAT_EQ(view.composer().get_window_width(), view.panel_rect().width());
  view.drag(view.item("resize_left"), {2, 100}, {-900, 0}, 6);
  EXPECT_FLOAT_EQ(view.composer().get_window_width(), 1000);
  view.take_calls();
  // The corner changes both and shows the diagonal cursor; a release
  // without a move still reports once.
  QQuickItem* corner = view.item("resize_corner");
  EXPECT_EQ(corner->childItems().first()->cursor().shape(), Qt::SizeFDiagCursor);
  EXPECT_EQ(view.item("resize_top")->childItems().first()->cursor().shape(), Qt::SizeVerCursor);
  EXPECT_EQ(view.item("resize_left")->childItems().first()->cursor().shape(), Qt::SizeHorCursor);
  view.composer().set_window_width(600);
  view.settle();
  view.drag(view.item("resize_corner"), {5, 5}, {-50, -40});
  EXPECT_FLOAT_EQ(view.composer().get_window_width(), 650);
  EXPECT_FLOAT_EQ(view.composer().get_window_height(), 600);
  EXPECT_EQ(view.take_calls(), (QStringList{"Composer.window_size_changed(650, 600)"}));
  view.click(view.item("resize_corner"), {5, 5});
  EXPECT_EQ(view.take_calls(), (QStringList{"Composer.window_size_changed(650, 600)"}));
  // The right button neither resizes nor reports.
  view.drag(view.item("resize_corner"), {5, 5}, {-50, -50}, 4, Qt::RightButton);
  EXPECT_FLOAT_EQ(view.composer().get_window_width(), 650);
  EXPECT_TRUE(view.take_calls().isEmpty());
  // A room narrower than the floor holds the width at the room.
  view.set_area(428, 900);
  view.drag(view.item("resize_left"), {2, 100}, {-60, 0});
  EXPECT_FLOAT_EQ(view.composer().get_window_width(), 380);
  view.drag(view.item("resize_left"), {2, 100}, {60, 0});
  EXPECT_FLOAT_EQ(view.composer().get_window_width(), 380);
}

// Ctrl+Return sends, Ctrl+S saves the draft and Escape reports itself from
// wherever the focus is in the panel, inputs included; other keys are left
// to the inputs.
TEST(ComposerPanel, PanelKeys) {
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.open();
  const struct {
    int focus_target;
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
    const char* expected;
  } cases[] = {
      {2, Qt::Key_Return, Qt::ControlModifier, "\r", "Composer.send_clicked()"},
      {2, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, "\r", "Composer.send_clicked()"},
      {1, Qt::Key_Return, Qt::ControlModifier, "\r", "Composer.send_clicked()"},
      {0, Qt::Key_Enter, Qt::ControlModifier, "\r", "Composer.send_clicked()"},
      {2, Qt::Key_Escape, Qt::ControlModifier, "\x1b", "Composer.escape_pressed()"},
      {0, Qt::Key_Escape, Qt::NoModifier, "\x1b", "Composer.escape_pressed()"},
      {1, Qt::Key_Escape, Qt::NoModifier, "\x1b", "Composer.escape_pressed()"},
      {1, Qt::Key_Return, Qt::NoModifier, "\r", ""},
      {2, Qt::Key_S, Qt::ControlModifier, "\x13", "Composer.save_draft_requested()"},
      {1, Qt::Key_S, Qt::ControlModifier, "\x13", "Composer.save_draft_requested()"},
      {0, Qt::Key_S, Qt::ControlModifier, "\x13", "Composer.save_draft_requested()"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.expected) + " from target " + std::to_string(c.focus_target));
    view.request_focus(c.focus_target);
    view.take_calls();
    view.key(c.key, c.modifiers, QString::fromLatin1(c.text));
    const QStringList calls = view.take_calls();
    if (*c.expected == 0) {
      EXPECT_TRUE(calls.isEmpty()) << calls.join(' ').toStdString();
    } else {
      EXPECT_EQ(calls, QStringList{QString::fromLatin1(c.expected)});
    }
  }
  // A plain Return in the body is a line break, not a send.
  view.request_focus(2);
  view.type(QStringLiteral("ab"));
  view.key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  EXPECT_EQ(view.composer().get_composer_body(), QStringLiteral("ab\n"));
  // A plain S is a letter of the body.
  view.key(Qt::Key_S, Qt::NoModifier, QStringLiteral("s"));
  EXPECT_EQ(view.composer().get_composer_body(), QStringLiteral("ab\ns"));
  EXPECT_TRUE(view.take_calls().filter(QStringLiteral("save_draft")).isEmpty());
}

// A focus request is applied on every change of the serial, also for the
// same target twice; a body request puts the cursor where asked.
TEST(ComposerPanel, FocusRequests) {
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.composer().set_composer_body(QStringLiteral("Bonjour,\nÀ demain"));
  view.open();
  auto focused = [&] {
    QQuickItem* f = view.window().activeFocusItem();
    return f == nullptr ? QString() : f->objectName();
  };
  view.composer().set_focus_target(app::ui::FocusTarget::Subject);
  view.composer().set_focus_request_serial(1);
  view.settle();
  EXPECT_EQ(focused(), QStringLiteral("subject_input"));
  view.composer().set_focus_target(app::ui::FocusTarget::To);
  view.composer().set_focus_request_serial(2);
  view.settle();
  EXPECT_EQ(focused(), QStringLiteral("recipient_input"));
  view.composer().set_focus_target(app::ui::FocusTarget::Body);
  view.composer().set_focus_target_index(3);
  view.composer().set_focus_request_serial(3);
  view.settle();
  EXPECT_EQ(focused(), QStringLiteral("body_editor"));
  EXPECT_EQ(view.window().activeFocusItem()->property("cursorPosition").toInt(), 3);
  // The same target again, after the focus went elsewhere.
  view.item("subject_input")->forceActiveFocus();
  view.composer().set_focus_target_index(0);
  view.composer().set_focus_request_serial(4);
  view.settle();
  EXPECT_EQ(focused(), QStringLiteral("body_editor"));
  EXPECT_EQ(view.window().activeFocusItem()->property("cursorPosition").toInt(), 0);
  // In an invitation the subject's place is the event's title.
  view.composer().set_event_mode(true);
  view.settle();
  view.composer().set_focus_target(app::ui::FocusTarget::Subject);
  view.composer().set_focus_request_serial(5);
  view.settle();
  QQuickItem* f = view.window().activeFocusItem();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->parentItem(), view.item("event_title_input"));
}

// The sender row: the only identity as a line of text, two or more in a
// picker whose choice goes to the application; the picker's field has no
// label of its own, its text element names the identity shown.
// The body editor: a focus offset counts bytes of the UTF-8 text (one
// inside a character moves on to its end), a drag selects instead of
// scrolling, the cursor's top is kept 22 px above the bottom edge, and the
// selection shows in the pale accent with the text keeping its colour.
TEST(ComposerPanel, TheBodyEditorCountsBytesSelectsByDragAndFollowsTheCursor) {
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  // Z o é ␠ a ␠ é c r i t ␠ 😀 ␠ !  (16 UTF-16 units, 20 bytes)
  view.composer().set_composer_body(QString::fromUtf8("Zoé a écrit 😀 !"));
  view.open();
  const struct {
    int offset;
    int position;
  } cases[] = {{-4, 0}, {0, 0}, {2, 2}, {3, 3}, {4, 3}, {8, 7}, {15, 14}, {18, 14}, {19, 15}, {20, 16}, {1000, 16}};
  QQuickItem* editor = view.item("body_editor");
  ASSERT_NE(editor, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    view.request_focus(2, c.offset);
    EXPECT_TRUE(editor->hasActiveFocus());
    EXPECT_EQ(editor->property("cursorPosition").toInt(), c.position);
    EXPECT_EQ(editor->property("selectedText").toString(), QString());
  }
  const struct {
    bool dark;
    const char *selection, *selected_text;
  } looks[] = {{false, "#e6eef9", "#0a1f3d"}, {true, "#15335b", "#f4f1ea"}};
  for (const auto& l : looks) {
    view.set_dark(l.dark);
    EXPECT_EQ(editor->property("selectionColor").value<QColor>().name(), QString::fromLatin1(l.selection));
    EXPECT_EQ(editor->property("selectedTextColor").value<QColor>().name(), QString::fromLatin1(l.selected_text));
  }
  view.set_dark(false);

  // A long body: the cursor at its end is followed, 22 px above the bottom.
  QStringList lines;
  for (int i = 1; i <= 60; ++i) lines << QStringLiteral("Line %1 of the body").arg(i);
  view.composer().set_composer_body(lines.join(QLatin1Char('\n')));
  view.settle();
  auto* area = qobject_cast<QQuickItem*>(editor->parentItem()->parentItem());
  ASSERT_NE(area, nullptr);
  EXPECT_FALSE(area->property("interactive").toBool());
  const double h = area->height();
  ASSERT_GT(editor->height(), h + 100);
  view.request_focus(2, 100000);
  const double top = editor->property("cursorRectangle").toRectF().y();
  EXPECT_DOUBLE_EQ(area->property("contentY").toDouble(), top + 22 - h);
  view.request_focus(2, 0);
  EXPECT_DOUBLE_EQ(area->property("contentY").toDouble(), 0);
  // A drag over the text selects it and leaves the view where it is.
  view.drag(editor, QPointF(4, 10), QPointF(120, 60));
  view.settle();
  EXPECT_FALSE(editor->property("selectedText").toString().isEmpty());
  EXPECT_DOUBLE_EQ(area->property("contentY").toDouble(), 0);

  // Empty: the placeholder covers the input's first line exactly and
  // does not scroll with it.
  view.composer().set_composer_body(QString());
  view.settle();
  QQuickItem* placeholder = view.item("body_placeholder");
  ASSERT_NE(placeholder, nullptr);
  // Its slot is the editor's own child, beside the scrolling area.
  EXPECT_EQ(placeholder->parentItem()->parentItem(), area->parentItem());
  EXPECT_EQ(placeholder->mapToItem(area->parentItem(), QPointF(0, 0)),
            editor->mapToItem(area->parentItem(), QPointF(0, editor->property("topPadding").toDouble())));
  EXPECT_EQ(placeholder->property("font").value<QFont>().pixelSize(), editor->property("font").value<QFont>().pixelSize());
  // A text, typed or set by assistive technology (reported once, as an
  // edit), takes the placeholder away; emptied, the body shows it again.
  view.take_calls();
  ComposerView::accessible(editor)->setText(QAccessible::Value, QStringLiteral("Par lecteur"));
  view.settle();
  EXPECT_EQ(view.composer().get_composer_body(), QStringLiteral("Par lecteur"));
  EXPECT_EQ(view.take_calls(), QStringList{"Composer.draft_edited()"});
  EXPECT_EQ(view.item("body_placeholder", false), nullptr);
  view.composer().set_composer_body(QString());
  view.settle();
  EXPECT_NE(view.item("body_placeholder", false), nullptr);
}

TEST(ComposerPanel, SenderRowTextOrPicker) {
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.open();
  const QString ana = QStringLiteral("Ana Lima <ana.lima@exemple.fr>");
  const QString atelier = QStringLiteral("Ana <contact@atelier-lima.fr>");
  const struct {
    QStringList identities;
    const char* text;  // nullptr: the picker instead
  } cases[] = {{{}, ""},
               {{ana}, "Ana Lima <ana.lima@exemple.fr>"},
               {{atelier}, "Ana <contact@atelier-lima.fr>"},  // replaced by a list of the same length
               {{ana, atelier}, nullptr},
               {{ana}, "Ana Lima <ana.lima@exemple.fr>"}};
  for (const auto& c : cases) {
    view.set_identities(c.identities);
    QQuickItem* text = view.item("sender_text", false);
    QQuickItem* picker = view.item("sender_picker", false);
    if (c.text != nullptr) {
      ASSERT_NE(text, nullptr) << c.identities.size();
      EXPECT_EQ(text->property("text").toString(), QString::fromUtf8(c.text));
      EXPECT_EQ(picker, nullptr);
      EXPECT_EQ(view.item("sender_row_filler", false), nullptr) << "no filler beside the text";
    } else {
      EXPECT_EQ(text, nullptr);
      ASSERT_NE(picker, nullptr);
      // The filler takes the free width after the picker, to the row's end.
      QQuickItem* filler = view.item("sender_row_filler");
      ASSERT_NE(filler, nullptr);
      QQuickItem* row = filler->parentItem()->parentItem();
      const QPointF picker_end = picker->mapToItem(row, QPointF(picker->width(), 0));
      const QPointF filler_start = filler->mapToItem(row, QPointF(0, 0));
      EXPECT_NEAR(filler_start.x(), picker_end.x() + 8, 0.01);
      EXPECT_NEAR(filler_start.x() + filler->width(), row->width(), 0.01);
    }
  }
  // A draft sent from none of the offered addresses: the one address left
  // is offered to choose, never shown as its sender.
  view.composer().set_selected_identity(-1);
  view.settle();
  EXPECT_EQ(view.item("sender_text", false), nullptr);
  ASSERT_NE(view.item("sender_picker", false), nullptr);
  view.composer().set_selected_identity(0);
  view.settle();
  view.set_identities({ana, atelier});
  QQuickItem* picker = view.item("sender_picker");
  QAccessibleInterface* field = ComposerView::accessible(picker);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->role(), QAccessible::ComboBox);
  auto shown_label = [&] {
    for (int i = 0; i < field->childCount(); ++i)
      if (field->child(i)->role() == QAccessible::StaticText) return field->child(i)->text(QAccessible::Name);
    return QStringLiteral("(none)");
  };
  for (const auto& [index, label] : {std::pair{1, atelier}, std::pair{0, ana}, std::pair{-1, QString()}, std::pair{2, QString()}}) {
    view.composer().set_selected_identity(index);
    view.settle();
    EXPECT_EQ(field->text(QAccessible::Name), QString()) << index;
    EXPECT_EQ(shown_label(), label) << index;
  }
  // Opening the list by its default action chooses nothing; Down in the
  // field chooses the next identity.
  view.composer().set_selected_identity(0);
  view.settle();
  view.take_calls();
  EXPECT_TRUE(ComposerView::press(picker));
  EXPECT_TRUE(view.take_calls().isEmpty());
  view.key(Qt::Key_Escape);
  view.key(Qt::Key_Down);
  EXPECT_EQ(view.take_calls(), QStringList{"Composer.identity_chosen(1)"});
  EXPECT_EQ(view.composer().get_selected_identity(), 1);
  // After a choice the picker still follows what the application selects.
  view.composer().set_selected_identity(0);
  view.settle();
  EXPECT_EQ(shown_label(), ana);
}

// The subject hint lies over the empty subject only (a blank is a subject),
// reads in the user's language and names itself to assistive technology.
TEST(ComposerPanel, SubjectHint) {
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.open();
  const struct {
    int language;
    const char* subject;
    const char* hint;  // nullptr: no hint
  } cases[] = {{1, "", "Add a subject"}, {2, "", "Betreff hinzufügen"}, {0, "", "Ajoutez un objet"},
               {1, " ", nullptr}, {1, "Devis", nullptr}};
  for (const auto& c : cases) {
    view.set_language(c.language);
    view.composer().set_subject(QString::fromUtf8(c.subject));
    view.settle();
    QQuickItem* hint = view.item("subject_hint", false);
    if (c.hint == nullptr) {
      EXPECT_EQ(hint, nullptr) << c.subject;
      EXPECT_TRUE(ComposerView::descendants(view.panel(), "subject_hint").isEmpty()) << "not made, not only hidden";
      continue;
    }
    EXPECT_DOUBLE_EQ(hint->height(), 40);
    ASSERT_NE(hint, nullptr) << c.hint;
    EXPECT_EQ(hint->property("text").toString(), QString::fromUtf8(c.hint));
    QAccessibleInterface* node = ComposerView::accessible(hint);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::StaticText);
    EXPECT_EQ(node->text(QAccessible::Name), QString::fromUtf8(c.hint));
  }
}

// The information row stands under the To row while the application gives
// it a text: 30 high across the inner width, its separator on its last
// pixel line, the amber icon and a single line cut with an ellipsis. An
// empty text removes it and the rows below close the gap.
TEST(ComposerPanel, InformationRowUnderTheRecipients) {
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.open();
  QQuickItem* panel = view.panel();
  auto top = [&](QQuickItem* item) { return item->mapToItem(panel, QPointF(0, 0)).y(); };
  QQuickItem* to = view.item("to_field");
  const double under_to = top(to) + to->height();
  EXPECT_EQ(view.item("composer_info_row", false), nullptr);
  EXPECT_EQ(top(view.item("subject_input")), under_to);

  view.composer().set_info_line_text(QString(200, QLatin1Char('m')));
  view.settle();
  QQuickItem* row = view.item("composer_info_row");
  EXPECT_EQ(top(row), under_to);
  EXPECT_EQ(row->mapToItem(panel, QPointF(0, 0)).x(), 16);
  EXPECT_EQ(row->width(), panel->width() - 32);
  EXPECT_EQ(row->height(), 30);
  EXPECT_EQ(top(view.item("subject_input")), under_to + 30);
  QQuickItem* text = view.item("composer_info_text");
  EXPECT_EQ(text->x(), 13 + 6);
  EXPECT_EQ(text->width(), row->width() - 19);
  EXPECT_TRUE(text->property("truncated").toBool()) << "one line, ended by an ellipsis";
  EXPECT_EQ(text->property("lineCount").toInt(), 1);
  QQuickItem* icon = view.item("composer_info_icon");
  EXPECT_EQ(icon->width(), 13);
  EXPECT_EQ(icon->y(), (30 - 13) / 2.0);
  QQuickItem* line = nullptr;
  for (QQuickItem* c : row->childItems())
    if (c->height() == 1) line = c;
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->y(), 29);
  EXPECT_EQ(line->width(), row->width());
  const struct {
    bool dark;
    const char *icon, *text, *line;
  } looks[] = {{false, "#d97706", "#46536a", "#e6e3dc"}, {true, "#fbbf24", "#b7becd", "#212c41"}};
  for (const auto& l : looks) {
    view.set_dark(l.dark);
    EXPECT_EQ(icon->property("tint").value<QColor>().name(), QString::fromLatin1(l.icon)) << l.dark;
    EXPECT_EQ(text->property("color").value<QColor>().name(), QString::fromLatin1(l.text)) << l.dark;
    EXPECT_EQ(line->property("color").value<QColor>().name(), QString::fromLatin1(l.line)) << l.dark;
  }
  view.set_dark(false);

  view.composer().set_info_line_text(QString());
  view.settle();
  EXPECT_EQ(view.item("composer_info_row", false), nullptr);
  EXPECT_EQ(top(view.item("subject_input")), under_to);
}

}  // namespace
}  // namespace kelv::test::composer_ui
