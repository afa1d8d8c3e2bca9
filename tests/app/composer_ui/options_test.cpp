// The action bar: the Send button's states, labels and guard, the option
// buttons and their toggles and hint bubbles, the Discard button; then the
// body column's attachments and notice lines, and the drop overlay.
#include <QColor>
#include <QFont>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "app/ui/fonts.h"
#include "composer_view_fixture.h"

namespace kelv::test::composer_ui {
namespace {

using app::ui::ComposerNotice;

QString icon_name(QQuickItem* icon) {
  const QString source = icon->property("source").toString();
  return source.section(QLatin1Char('/'), -1).section(QLatin1Char('?'), 0, 0);
}

// Send acts only while the draft can be sent and no send runs, by click and
// by accessibility; its look follows the same two flags.
TEST(SendButton, GuardLookAndLabels) {
  const struct {
    bool can_send, sending;
    bool acts;
    double opacity;
    const char* icon;
  } cases[] = {
      {true, false, true, 1, "send"},
      {false, false, false, 0.5, "send"},
      {true, true, false, 0.5, "spinner"},
      {false, true, false, 0.5, "spinner"},
  };
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.open();
  QQuickItem* send = view.item("send_button");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.can_send) + std::to_string(c.sending));
    view.composer().set_can_send(c.can_send);
    view.composer().set_send_in_progress(c.sending);
    view.settle();
    view.take_calls();
    view.click(send);
    EXPECT_TRUE(ComposerView::press(send));
    EXPECT_EQ(view.take_calls().size(), c.acts ? 2 : 0);
    EXPECT_DOUBLE_EQ(send->opacity(), c.opacity);
    QQuickItem* icon = nullptr;
    for (QQuickItem* child : send->childItems())
      if (child->objectName() == QStringLiteral("send_icon")) icon = child;
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon_name(icon), QString::fromLatin1(c.icon));
  }
  // Under the button, a shadow of its own shape 1 px lower, softened by a
  // 2-px blur, black at 10 %.
  QQuickItem* shadow = nullptr;
  for (QQuickItem* child : send->childItems())
    if (child->objectName() == QStringLiteral("send_shadow")) shadow = child;
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(shadow->position(), QPointF(0, 1));
  EXPECT_EQ(shadow->size(), send->size());
  EXPECT_DOUBLE_EQ(shadow->property("blur").toDouble(), 2);
  EXPECT_DOUBLE_EQ(shadow->property("radius").toDouble(), 4);
  EXPECT_EQ(shadow->property("color").value<QColor>(), QColor(0, 0, 0, 0x1a));
  const struct {
    int language;
    bool event, locked;
    const char* name;
  } labels[] = {
      {1, false, false, "Send (Ctrl+Enter)"},
      {2, false, false, "Senden (Strg+Eingabe)"},
      {0, false, false, "Envoyer (Ctrl+Entrée)"},
      {1, true, false, "Send the invitation (Ctrl+Enter)"},
      {1, true, true, "Send the update (Ctrl+Enter)"},
      {2, true, false, "Einladung senden (Strg+Eingabe)"},
  };
  double previous_width = 0;
  for (const auto& l : labels) {
    SCOPED_TRACE(l.name);
    view.set_language(l.language);
    view.composer().set_event_mode(l.event);
    view.composer().set_event_is_update(l.locked);
    view.settle();
    EXPECT_EQ(ComposerView::accessible(send)->text(QAccessible::Name), QString::fromUtf8(l.name));
    EXPECT_NE(send->width(), previous_width);
    previous_width = send->width();
  }
}

// Read receipt flips its flag, then reports the draft edited; Delivery
// notice flips its flag only; Event asks for the invitation and is inert
// while the invitation updates an event already sent.
TEST(OptionButtons, TogglesAndCallbacks) {
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.composer().set_event_allowed(true);
  view.composer().set_identity_option(true);
  view.open();
  view.take_calls();
  QQuickItem* receipt = view.item("read_receipt_button");
  view.click(receipt);
  EXPECT_TRUE(view.composer().get_request_read_receipt());
  EXPECT_TRUE(receipt->property("active").toBool());
  EXPECT_TRUE(ComposerView::press(receipt));
  EXPECT_FALSE(view.composer().get_request_read_receipt());
  EXPECT_EQ(view.take_calls(), (QStringList{"Composer.draft_edited()", "Composer.draft_edited()"}));

  QQuickItem* delivery = view.item("delivery_notice_button");
  view.click(delivery);
  EXPECT_TRUE(view.composer().get_request_delivery_notification());
  view.click(delivery);
  EXPECT_FALSE(view.composer().get_request_delivery_notification());
  EXPECT_TRUE(view.take_calls().isEmpty());

  QQuickItem* event = view.item("event_button");
  view.click(event);
  view.click(view.item("attach_button"));
  view.click(view.item("encrypted_file_button"));
  view.click(view.item("discard_button"));
  EXPECT_TRUE(ComposerView::press(view.item("discard_button")));
  EXPECT_EQ(view.take_calls(), (QStringList{"Composer.event_form_toggled()", "Composer.attach_files_clicked()",
                                            "Transfer.encrypted_file_clicked()", "Composer.close_requested()",
                                            "Composer.close_requested()"}));
  view.composer().set_event_is_update(true);
  view.settle();
  view.click(event);
  EXPECT_TRUE(ComposerView::press(event));
  EXPECT_TRUE(view.take_calls().isEmpty());
  EXPECT_DOUBLE_EQ(event->opacity(), 0.5);
  // Presence: Event needs the offer and no newsletter; Delivery notice its offer.
  view.composer().set_newsletter_mode(true);
  view.composer().set_identity_option(false);
  view.settle();
  EXPECT_EQ(view.item("event_button", false), nullptr);
  EXPECT_EQ(view.item("delivery_notice_button", false), nullptr);
  // Not offered: not made at all, only hidden.
  EXPECT_TRUE(ComposerView::descendants(view.panel(), "event_button").isEmpty());
  EXPECT_TRUE(ComposerView::descendants(view.panel(), "delivery_notice_button").isEmpty());
}

// Labels vanish in the compact presentation (35 px icon buttons) while the
// accessible labels stay; a hovered button shows its bubble above its
// neighbours, sized from its character count.
TEST(OptionButtons, CompactLabelsAndHintBubbles) {
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.set_language(1);
  view.open();
  QQuickItem* attach = view.item("attach_button");
  QQuickItem* encrypted = view.item("encrypted_file_button");
  EXPECT_GT(attach->width(), 35);
  view.set_compact(true);
  for (QQuickItem* b : {attach, encrypted, view.item("read_receipt_button")}) {
    EXPECT_DOUBLE_EQ(b->width(), 35);
  }
  EXPECT_EQ(ComposerView::accessible(attach)->text(QAccessible::Name), QStringLiteral("Attach a file"));
  EXPECT_EQ(ComposerView::accessible(encrypted)->text(QAccessible::Name), QStringLiteral("Encrypted file"));
  // Attach has no hint: hovering lifts it but shows no bubble.
  view.hover(attach);
  EXPECT_EQ(attach->z(), 10);
  EXPECT_EQ(view.item("hint_slot")->property("item").value<QObject*>(), nullptr);
  view.hover(encrypted);
  EXPECT_EQ(attach->z(), 0);
  EXPECT_EQ(encrypted->z(), 10);
  QQuickItem* bubble = nullptr;
  for (QQuickItem* child : encrypted->childItems())
    if (child->objectName() == QStringLiteral("hint_slot")) bubble = child->property("item").value<QQuickItem*>();
  ASSERT_NE(bubble, nullptr);
  // "Attach an end-to-end encrypted file (KelvPass)": 46 characters.
  EXPECT_DOUBLE_EQ(bubble->width(), std::min(6.6 * 46 + 16, 300.0));
  ASSERT_FALSE(bubble->childItems().isEmpty());
  QAccessibleInterface* hint_text = ComposerView::accessible(bubble->childItems().front());
  ASSERT_NE(hint_text, nullptr);
  EXPECT_EQ(hint_text->role(), QAccessible::StaticText);
  EXPECT_EQ(hint_text->text(QAccessible::Name), QStringLiteral("Attach an end-to-end encrypted file (KelvPass)"));
  EXPECT_DOUBLE_EQ(bubble->y(), 36);
  view.hover(view.item("composer_title_bar"), {20, 20});
  for (QQuickItem* child : encrypted->childItems()) {
    if (child->objectName() == QStringLiteral("hint_slot")) {
      EXPECT_EQ(child->property("item").value<QObject*>(), nullptr);
    }
  }
}

// The labels beside the icons of attach, encrypted file and read receipt:
// semibold, read by assistive technology, in the user's language; the read
// receipt's turns blue while asked; none in the compact presentation.
TEST(OptionButtons, LabelsBesideTheIcons) {
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.open();
  auto label = [&](const char* button) { return ComposerView::descendants(view.item(button), "option_label").value(0); };
  const struct {
    int language;
    const char* attach;
    const char* encrypted;
    const char* receipt;
  } texts[] = {{1, "Attach a file", "Encrypted file", "Read receipt"},
               {2, "Datei anhängen", "Verschlüsselte Datei", "Lesebestätigung"},
               {0, "Joindre un fichier", "Fichier chiffré", "Accusé de lecture"}};
  for (const auto& t : texts) {
    view.set_language(t.language);
    for (const auto& [button, text] : {std::pair{"attach_button", t.attach}, std::pair{"encrypted_file_button", t.encrypted},
                                       std::pair{"read_receipt_button", t.receipt}}) {
      QQuickItem* l = label(button);
      ASSERT_NE(l, nullptr) << button;
      EXPECT_TRUE(l->isVisible()) << button;
      EXPECT_EQ(l->property("text").toString(), QString::fromUtf8(text)) << button;
      EXPECT_EQ(l->property("font").value<QFont>().weight(), QFont::DemiBold) << button;
      EXPECT_EQ(ComposerView::accessible(l)->role(), QAccessible::StaticText) << button;
      EXPECT_EQ(ComposerView::accessible(l)->text(QAccessible::Name), QString::fromUtf8(text)) << button;
    }
  }
  const QColor plain(0x0a, 0x1f, 0x3d), blue(0x11, 0x57, 0xa8);
  for (bool asked : {true, false}) {
    view.composer().set_request_read_receipt(asked);
    view.settle();
    EXPECT_EQ(label("read_receipt_button")->property("color").value<QColor>(), asked ? blue : plain);
    EXPECT_EQ(label("attach_button")->property("color").value<QColor>(), plain);
  }
  view.set_compact(true);
  for (const char* button : {"attach_button", "encrypted_file_button", "read_receipt_button"})
    EXPECT_EQ(label(button), nullptr) << button << ": no label is made in the compact form";
  view.set_compact(false);
  view.set_language(1);
  ASSERT_NE(label("attach_button"), nullptr) << "it comes back with the current language";
  EXPECT_EQ(label("attach_button")->property("text").toString(), QStringLiteral("Attach a file"));
}

// The bubble counts what the user sees as one character once; its width is
// that estimate taken to single precision, capped at 300.
TEST(OptionButtons, BubbleWidthCountsGraphemes) {
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  const struct {
    QString text;
    int characters;
  } cases[] = {
      {QStringLiteral("a"), 1},
      {QString(20, QLatin1Char('a')), 20},
      {QString(43, QLatin1Char('a')), 43},
      {QString(44, QLatin1Char('a')), 44},
      {QString(80, QLatin1Char('a')), 80},
      {QStringLiteral("e\u0301t\u00e9"), 3},
      {QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467 ok"), 4},
      {QStringLiteral("\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA"), 2},
      {QStringLiteral("\U0001F44D\U0001F3FD!"), 2},
  };
  for (const auto& c : cases) {
    QQmlComponent component(qmlEngine(view.item("layer")));
    component.setData("import Kelvaran.Composer\nHintBubble {}", QUrl(QStringLiteral("qrc:/test/Bubble.qml")));
    auto* bubble = qobject_cast<QQuickItem*>(component.create());
    ASSERT_NE(bubble, nullptr);
    bubble->setProperty("text", c.text);
    const double width = std::min<double>(static_cast<float>(c.characters * 6.6 + 16), 300);
    EXPECT_EQ(bubble->width(), width) << c.text.toStdString();
    EXPECT_EQ(bubble->childItems().front()->width(), width - 16) << c.text.toStdString();
    delete bubble;
  }
}

// The count behind the estimate follows the grapheme clusters of every
// script, not only combining marks and emoji sequences (counted without
// drawing: the test fonts have no glyphs for these scripts).
TEST(OptionButtons, CharacterCountIsGraphemeClusters) {
  const app::ui::Fonts fonts;
  const struct {
    QString text;
    int characters;
  } cases[] = {
      {QString(), 0},
      {QStringLiteral("e\u0301t\u00e9"), 3},
      // A Hangul syllable written as its three jamo, a Devanagari letter
      // with its spacing vowel sign, a line break written as CR LF.
      {QStringLiteral("\u1100\u1161\u11A8"), 1},
      {QStringLiteral("\u0915\u093F \u0915"), 3},
      {QStringLiteral("a\r\nb"), 3},
  };
  for (const auto& c : cases) EXPECT_EQ(fonts.grapheme_count(c.text), c.characters) << c.text.toStdString();
}

// One chip per attachment: widths from the name (cut at 240) and the size,
// kind icons, the error look, removal by click and by accessibility.
TEST(Attachments, StripAndChips) {
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.set_language(1);
  view.open();
  EXPECT_EQ(view.item("attachment_strip_slot", false), nullptr);
  using enum app::ui::DraftFileKind;
  // A kind the view does not know gets the plain clip, as Other does.
  view.set_attachments({attachment("devis.pdf", "12", 1, Document),
                        attachment(QString(200, QLatin1Char('x')) + ".png", "", 0, Image),
                        attachment("photo.jpg", "3,2", 2, Image, true),
                        attachment("notes.bin", "5", 0, static_cast<app::ui::DraftFileKind>(9))});
  QQuickItem* strip_slot = view.item("attachment_strip_slot");
  ASSERT_NE(strip_slot, nullptr);
  const QList<QQuickItem*> removes = ComposerView::descendants(strip_slot, "attachment_remove");
  ASSERT_EQ(removes.size(), 4);
  auto chip = [&](int i) { return removes[i]->parentItem()->parentItem(); };
  auto kind_icon = [&](int i) {
    for (QQuickItem* c : chip(i)->childItems())
      if (c->objectName() == QStringLiteral("kind_icon")) return icon_name(c);
    return QString();
  };
  EXPECT_EQ(kind_icon(0), QStringLiteral("file_text"));
  EXPECT_EQ(kind_icon(1), QStringLiteral("image"));
  EXPECT_EQ(kind_icon(2), QStringLiteral("alert_circle"));
  EXPECT_EQ(kind_icon(3), QStringLiteral("paperclip"));
  // The long name is cut at 240 and no size: 240 + 62.
  EXPECT_DOUBLE_EQ(chip(1)->width(), 240 + 62);
  EXPECT_EQ(chip(0)->property("size_text").toString(), QStringLiteral("12 KB"));
  // The unit follows a change of the interface language while the chip is shown.
  view.set_language(0);
  EXPECT_EQ(chip(0)->property("size_text").toString(), QStringLiteral("12 Ko"));
  view.set_language(1);
  // The remove button sits 24 from the right end, and the chips 8 apart.
  EXPECT_DOUBLE_EQ(removes[0]->parentItem()->x(), chip(0)->width() - 24);
  EXPECT_DOUBLE_EQ(chip(1)->x(), chip(0)->width() + 8);
  EXPECT_EQ(ComposerView::accessible(removes[2])->text(QAccessible::Name), QStringLiteral("Remove photo.jpg"));
  // The square around the pressable area is a button of the remove word
  // alone; only the pressable area acts.
  QQuickItem* square = removes[2]->parentItem();
  ASSERT_EQ(square->objectName(), QStringLiteral("attachment_remove_button"));
  EXPECT_EQ(ComposerView::accessible(square)->role(), QAccessible::Button);
  EXPECT_EQ(ComposerView::accessible(square)->text(QAccessible::Name), QStringLiteral("Remove"));
  view.take_calls();
  ComposerView::press(square);
  EXPECT_TRUE(view.take_calls().isEmpty());
  view.set_language(2);
  EXPECT_EQ(ComposerView::accessible(square)->text(QAccessible::Name), QStringLiteral("Entfernen"));
  EXPECT_EQ(ComposerView::accessible(removes[2])->text(QAccessible::Name), QStringLiteral("Entfernen photo.jpg"));
  view.set_language(1);
  // Chips wider than the panel: the strip stops at the inner width and scrolls.
  QQuickItem* strip = strip_slot->property("item").value<QQuickItem*>();
  ASSERT_NE(strip, nullptr);
  EXPECT_DOUBLE_EQ(strip->width(), std::min(view.panel_rect().width() - 32, strip->property("row_width").toDouble()));
  view.take_calls();
  view.click(removes[0]);
  EXPECT_TRUE(ComposerView::press(removes[2]));
  EXPECT_EQ(view.take_calls(), (QStringList{"Composer.attachment_removed(0)", "Composer.attachment_removed(2)"}));
  // An empty file's chip shows its size of zero.
  view.set_attachments({attachment("empty.txt", "0", 0, Text)});
  const QList<QQuickItem*> empty = ComposerView::descendants(view.item("attachment_strip_slot"), "attachment_remove");
  ASSERT_EQ(empty.size(), 1);
  EXPECT_EQ(empty[0]->parentItem()->parentItem()->property("size_text").toString(), QStringLiteral("0 B"));
  view.set_attachments({});
  EXPECT_EQ(view.item("attachment_strip_slot", false), nullptr);
}

// Each notice line exists while its record says it is shown, in the order
// warning, error, attachments, status, with the translated sentence.
TEST(Notices, LinesFollowTheirFlags) {
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.open();
  const char* slot_names[] = {"warning_notice_slot", "error_notice_slot", "attachments_notice_slot", "status_line_slot"};
  for (int shown = 0; shown < 16; shown += 5) {
    const ComposerNotice on = notice(app::ui::ComposerNoticeKind::ReplySent, QStringLiteral("x"));
    const ComposerNotice off{};
    view.composer().set_composer_warning_notice((shown & 1) ? on : off);
    view.composer().set_composer_notice((shown & 2) ? on : off);
    view.composer().set_attachments_notice((shown & 4) ? on : off);
    view.composer().set_editor_notice((shown & 8) ? on : off);
    view.settle();
    double last_y = -1;
    for (int i = 0; i < 4; ++i) {
      QQuickItem* line = view.item(slot_names[i], false);
      EXPECT_EQ(line != nullptr, (shown & (1 << i)) != 0) << slot_names[i] << " with " << shown;
      if (line == nullptr) continue;
      EXPECT_GT(line->y(), last_y);
      last_y = line->y();
    }
  }
  // A record that is not to be shown makes no line, whatever words it holds.
  ComposerNotice hidden = notice(app::ui::ComposerNoticeKind::ReplySent, QStringLiteral("x"));
  hidden.detail = QStringLiteral("y");
  hidden.visible = false;
  view.composer().set_composer_warning_notice(hidden);
  view.composer().set_composer_notice(hidden);
  view.composer().set_attachments_notice(hidden);
  view.composer().set_editor_notice(hidden);
  view.settle();
  for (const char* slot : slot_names) EXPECT_EQ(view.item(slot, false), nullptr) << slot;
  // A record whose sentence is empty still shows its frame.
  view.composer().set_composer_notice(notice(static_cast<app::ui::ComposerNoticeKind>(9999)));
  view.settle();
  QQuickItem* error = view.item("error_notice_slot");
  ASSERT_NE(error, nullptr);
  EXPECT_GE(error->height(), 24);
  // The attachments line is written in the secondary text colour of the theme.
  view.composer().set_attachments_notice(notice(app::ui::ComposerNoticeKind::ReplySent, QStringLiteral("x")));
  for (const auto& [dark, colour] : {std::pair{false, QColor(0x46, 0x53, 0x6a)}, std::pair{true, QColor(0xb7, 0xbe, 0xcd)}}) {
    view.set_dark(dark);
    QQuickItem* line = view.item("attachments_notice_slot")->property("item").value<QQuickItem*>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->property("color").value<QColor>(), colour) << (dark ? "dark" : "light");
  }
  view.set_dark(false);
}

// The line under a forwarded message says what comes with it, and a reply
// whose To no longer holds the answered address says where it goes; each
// line exists only while its text is not empty.
TEST(Notices, ForwardNoteAndReplyRedirect) {
  const struct {
    const char* what;
    int mode;
    const char* name;
    int count;
    const char* goes_to;
    const char* note;
    const char* redirect;
  } cases[] = {
      {"attached original", 2, "Budget.eml", 0, "", "Original message attached: Budget.eml", nullptr},
      {"original in the text with two attachments", 1, "", 2, "", "2 attachments from the original message",
       nullptr},
      {"original in the text, nothing attached", 1, "", 0, "", nullptr, nullptr},
      {"reply to another address", 0, "", 3, "ana@x.org", nullptr,
       "Your reply will go to ana@x.org, not to list@x.org."},
  };
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.set_language(1);
  view.open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view.composer().set_forward_mode(static_cast<app::ui::ForwardMode>(c.mode));
    view.composer().set_forwarded_message_name(QString::fromUtf8(c.name));
    view.composer().set_forwarded_attachment_count(c.count);
    view.composer().set_reply_goes_to(QString::fromUtf8(c.goes_to));
    view.composer().set_reply_not_to(QStringLiteral("list@x.org"));
    view.settle();
    QQuickItem* note = view.item("forward_note", false);
    ASSERT_EQ(note != nullptr, c.note != nullptr);
    if (note != nullptr) {
      EXPECT_EQ(note->property("text").toString(), QString::fromUtf8(c.note));
    }
    QQuickItem* redirect = view.item("reply_redirect_notice", false);
    ASSERT_EQ(redirect != nullptr, c.redirect != nullptr);
    if (redirect != nullptr) {
      EXPECT_EQ(redirect->property("text").toString(), QString::fromUtf8(c.redirect));
      EXPECT_GT(redirect->height(), 0);
    }
  }
}

// The drop overlay covers the panel under its title bar while files are
// dragged over it, not while minimised; it only invites the drop, so a
// click or a press on its card asks for nothing.
TEST(DropOverlay, PresenceGeometryAndPress) {
  ComposerView view(448, 368);  // a panel of 400 × 320
  ASSERT_TRUE(view.loaded());
  view.set_language(1);
  view.open();
  EXPECT_EQ(view.panel_rect().size(), QSizeF(400, 320));
  EXPECT_EQ(view.item("drop_card", false), nullptr);
  view.composer().set_drop_highlight(true);
  view.settle();
  QQuickItem* card = view.item("drop_card");
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(QSizeF(card->width(), card->height()), QSizeF(368, 248));
  QAccessibleInterface* node = ComposerView::accessible(card);
  EXPECT_EQ(node->role(), QAccessible::Button);
  EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Drop files to attach them"));
  view.take_calls();
  view.click(card, {30, 30});
  EXPECT_TRUE(ComposerView::press(card));
  EXPECT_TRUE(view.take_calls().isEmpty());
  EXPECT_NE(view.item("drop_card", false), nullptr);
  view.composer().set_composer_minimised(true);
  view.settle();
  EXPECT_EQ(view.item("drop_card", false), nullptr);
}

// The drop card tells a layout the size of its column: the widest line (at
// least the icon's 22) and the rows' heights, each plus the 12 of padding
// on both sides; its lines stay single lines in a narrow card.
TEST(DropOverlay, TheCardReportsTheSizeOfItsLines) {
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  QQmlComponent component(qmlEngine(view.item("layer")));
  component.setData("import Kelvaran.Composer\nDropZoneCard {}", QUrl(QStringLiteral("qrc:/test/DropCard.qml")));
  std::unique_ptr<QQuickItem> card(qobject_cast<QQuickItem*>(component.create()));
  ASSERT_NE(card, nullptr);
  // In the window, where the column lays its rows out.
  card->setParentItem(view.window().contentItem());
  const std::function<QQuickItem*(QQuickItem*, const QString&)> line = [&](QQuickItem* root, const QString& text) {
    for (QQuickItem* child : root->childItems()) {
      if (child->inherits("QQuickText") && child->isVisible() && child->property("text").toString() == text) return child;
      if (QQuickItem* found = line(child, text)) return found;
    }
    return static_cast<QQuickItem*>(nullptr);
  };
  const QString title = QStringLiteral("Drop files to attach them");
  const struct {
    const char* subtitle;
  } cases[] = {{""}, {"PDF"}, {"Pictures, documents and archives up to 25 MB each"}};
  for (const auto& c : cases) {
    card->setProperty("title", title);
    card->setProperty("subtitle", QString::fromUtf8(c.subtitle));
    card->setWidth(0);
    card->setHeight(0);
    view.settle();
    QQuickItem* title_line = line(card.get(), title);
    ASSERT_NE(title_line, nullptr);
    double width = std::max(22.0, title_line->implicitWidth());
    double height = 22 + 4 + title_line->implicitHeight();
    // No second line at all, shown or hidden, without a subtitle.
    const std::function<int(QQuickItem*)> texts = [&](QQuickItem* root) {
      int n = 0;
      for (QQuickItem* child : root->childItems()) n += (child->inherits("QQuickText") ? 1 : 0) + texts(child);
      return n;
    };
    EXPECT_EQ(texts(card.get()), *c.subtitle != '\0' ? 2 : 1) << c.subtitle;
    if (*c.subtitle != '\0') {
      QQuickItem* second = line(card.get(), QString::fromUtf8(c.subtitle));
      ASSERT_NE(second, nullptr) << c.subtitle;
      width = std::max(width, second->implicitWidth());
      height += 4 + second->implicitHeight();
    }
    EXPECT_DOUBLE_EQ(card->implicitWidth(), width + 24) << c.subtitle;
    EXPECT_DOUBLE_EQ(card->implicitHeight(), height + 24) << c.subtitle;
  }
  card->setWidth(80);
  card->setHeight(120);
  view.settle();
  EXPECT_EQ(line(card.get(), title)->property("lineCount").toInt(), 1);
}

// The newsletter card replaces the copy rows and toggles; its notes come
// and go with their conditions and read in the user's language.
TEST(NewsletterPanel, NotesFollowTheDraft) {
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.composer().set_cc_visible(true);
  view.composer().set_newsletter_list_name(QStringLiteral("Team"));
  view.composer().set_newsletter_subscriber_count(1);
  view.composer().set_newsletter_sender_name(QStringLiteral("Atelier Lima"));
  view.composer().set_newsletter_sender_address(QStringLiteral("ana@atelier.fr"));
  view.open();
  EXPECT_EQ(view.item("newsletter_panel", false), nullptr);
  view.composer().set_newsletter_mode(true);
  view.settle();
  ASSERT_NE(view.item("newsletter_panel", false), nullptr);
  EXPECT_EQ(view.item("cc_field", false), nullptr);
  EXPECT_EQ(view.item("add_bcc", false), nullptr);
  auto notes = [&] {
    QStringList out;
    for (QQuickItem* c : view.item("newsletter_panel")->childItems().first()->childItems())
      if (c->objectName() == QStringLiteral("newsletter_note") && c->isVisible()) out << c->property("text").toString();
    // The domain's verdict heads its own section, last in the card.
    if (QQuickItem* verdict = view.item("domain_check_title", false)) out << verdict->property("text").toString();
    return out;
  };
  const struct {
    int language, count;
    bool google, others, attachments;
    int check;
    QStringList expected;
  } cases[] = {
      {1, 1, false, false, false, 0,
       {"Newsletter \"Team\": 1 subscriber",
        "Each subscriber gets their own copy, in the name of \"Atelier Lima\", with their unsubscribe link. Sent "
        "gradually (one message every 3 seconds) from ana@atelier.fr."}},
      {1, 0, true, true, true, 1,
       {"Newsletter \"Team\": 0 subscribers",
        "Each subscriber gets their own copy, in the name of \"Atelier Lima\", with their unsubscribe link. Sent "
        "gradually (one message every 3 seconds) from ana@atelier.fr.",
        "Gmail via Google: failing addresses won't be removed automatically.",
        "A newsletter goes out on its own: remove the other recipients.",
        "Attachments aren't sent to lists: remove them.", "Checking the sending domain…"}},
      {0, 0, false, false, false, 2,
       {"Newsletter « Team » : 0 abonné",
        "Chacun reçoit son propre exemplaire, au nom de « Atelier Lima », avec son lien de désinscription. Envoi "
        "progressif (un message toutes les 3 secondes) depuis ana@atelier.fr.",
        "Domaine atelier.fr : à corriger avant d'envoyer"}},
      {2, 5, false, false, true, 0,
       {"Newsletter „Team“: 5 Abonnenten",
        "Jeder erhält ein eigenes Exemplar im Namen von „Atelier Lima“, mit seinem Abmeldelink. Schrittweiser Versand "
        "(eine Nachricht alle 3 Sekunden) von ana@atelier.fr.",
        "Anhänge werden nicht an Listen gesendet: Entfernen Sie sie."}},
  };
  view.composer().set_newsletter_domain_name(QStringLiteral("atelier.fr"));
  for (const auto& c : cases) {
    view.set_language(c.language);
    view.composer().set_newsletter_subscriber_count(c.count);
    view.composer().set_newsletter_gmail_sender(c.google);
    view.composer().set_newsletter_other_recipients(c.others);
    view.composer().set_newsletter_has_attachments(c.attachments);
    view.composer().set_newsletter_domain_check(c.check);
    view.settle();
    EXPECT_EQ(notes(), c.expected);
  }
  view.composer().set_newsletter_mode(false);
  view.settle();
  EXPECT_EQ(view.item("newsletter_panel", false), nullptr);
  EXPECT_NE(view.item("cc_field", false), nullptr);
}

// The newsletter card stands where the Bcc row would, 16 px in and 32 px
// narrower than the composer's panel; it follows the list's figures without
// being made again, and the unfolded domain checks outlast leaving and
// re-entering the newsletter mode, both ways with the Composer flag.
TEST(NewsletterPanel, SlotPlaceWidthAndFoldedChecksOutlastTheMode) {
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.composer().set_newsletter_list_name(QStringLiteral("Team"));
  view.composer().set_newsletter_subscriber_count(1);
  view.composer().set_domain_checks_expanded(false);
  view.open();
  view.composer().set_newsletter_mode(true);
  view.settle();
  QQuickItem* slot = view.item("newsletter_slot");
  QQuickItem* panel = view.item("newsletter_panel");
  ASSERT_TRUE(slot && panel);
  // The Bcc row's slot is hidden, beside it in the same column.
  QQuickItem* bcc = nullptr;
  for (QQuickItem* c : slot->parentItem()->childItems())
    if (c->objectName() == QStringLiteral("bcc_row_slot")) bcc = c;
  ASSERT_NE(bcc, nullptr);
  const double panel_width = view.panel()->property("panel_width").toDouble();
  EXPECT_DOUBLE_EQ(slot->x(), 16);
  EXPECT_DOUBLE_EQ(slot->width(), panel_width - 32);
  EXPECT_DOUBLE_EQ(panel->width(), panel_width - 32);
  EXPECT_DOUBLE_EQ(slot->height(), panel->height());
  EXPECT_DOUBLE_EQ(bcc->height(), 0);
  const QList<QQuickItem*> column = slot->parentItem()->childItems();
  EXPECT_EQ(column.indexOf(slot), column.indexOf(bcc) + 1);

  view.composer().set_newsletter_subscriber_count(12);
  view.composer().set_newsletter_list_name(QStringLiteral("Club"));
  view.settle();
  EXPECT_EQ(view.item("newsletter_panel"), panel);
  EXPECT_EQ(panel->property("subscriber_count").toInt(), 12);
  EXPECT_EQ(panel->property("list_name").toString(), QStringLiteral("Club"));

  QMetaObject::invokeMethod(panel, "domain_checks_toggled");
  view.settle();
  EXPECT_TRUE(view.composer().get_domain_checks_expanded());
  EXPECT_TRUE(panel->property("domain_checks_expanded").toBool());
  view.composer().set_newsletter_mode(false);
  view.settle();
  EXPECT_EQ(view.item("newsletter_panel", false), nullptr);
  view.composer().set_newsletter_mode(true);
  view.settle();
  ASSERT_NE(view.item("newsletter_panel", false), nullptr);
  EXPECT_TRUE(view.item("newsletter_panel")->property("domain_checks_expanded").toBool());
  view.composer().set_domain_checks_expanded(false);
  view.settle();
  EXPECT_FALSE(view.item("newsletter_panel")->property("domain_checks_expanded").toBool());
}

// The reply's security notices: one row for each state the logic sets, in
// the window's language, and the action that removes the quote of an
// encrypted email while the reply still holds it.
TEST(ReplySecurityNotices, RowForEachStateAndTheRemoveQuoteAction) {
  const struct {
    int state;
    const char* row;  // none: no row and no height
    double height;    // the slot's fixed height; 0 for the warning, which reports its own
  } rows[] = {
      {0, nullptr, 0},
      {1, "reply_security_checking", 28},
      {2, "reply_security_encrypted", 32},
      {3, "reply_security_if_keys", 30},
      {4, "reply_security_unencrypted", 0},
      {7, nullptr, 0},
      {-1, nullptr, 0},
  };
  const char* all_rows[] = {"reply_security_checking", "reply_security_encrypted", "reply_security_if_keys",
                            "reply_security_unencrypted"};
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.open();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.state);
    view.composer().set_reply_encryption_state(r.state);
    view.settle();
    for (const char* name : all_rows) {
      QQuickItem* row = view.item(name, false);
      EXPECT_EQ(row != nullptr && row->isVisible(), r.row != nullptr && std::string(name) == r.row) << name;
    }
    QQuickItem* notices = view.item("reply_security_notices", false);
    if (r.row == nullptr) EXPECT_TRUE(notices == nullptr || notices->height() == 0) << "no row: no height";
    else EXPECT_TRUE(notices != nullptr && notices->height() > 0);
    if (r.height > 0 && notices != nullptr) {
      EXPECT_EQ(notices->height(), r.height);
    }
    // The checking and encrypted rows span the slot, their first cell 4 px in.
    if (r.state == 1 || r.state == 2) {
      QQuickItem* row = view.item(r.row);
      EXPECT_DOUBLE_EQ(row->mapToItem(notices, QPointF(row->width(), 0)).x(), notices->width());
      EXPECT_DOUBLE_EQ(row->childItems().first()->mapToItem(notices, QPointF(0, 0)).x(), 4);
    }
  }

  // The pill names the scheme in the window's language and is as wide as
  // its text plus the padlock's 34 px.
  const struct {
    int language;
    const char* scheme;
    const char* badge;
  } badges[] = {
      {0, "S/MIME", "Sera chiffré (S/MIME)"},
      {1, "S/MIME", "Will be encrypted (S/MIME)"},
      {2, "OpenPGP", "Wird verschlüsselt (OpenPGP)"},
      {5, "OpenPGP", "Sera chiffré (OpenPGP)"},
  };
  view.composer().set_reply_encryption_state(2);
  for (const auto& b : badges) {
    SCOPED_TRACE(b.language);
    view.set_language(b.language);
    view.composer().set_encryption_scheme(QString::fromUtf8(b.scheme));
    view.settle();
    QQuickItem* badge = view.item("reply_security_badge");
    EXPECT_EQ(badge->property("text").toString(), QString::fromUtf8(b.badge));
    EXPECT_DOUBLE_EQ(badge->parentItem()->width(), badge->implicitWidth() + 34);
  }
  view.set_language(0);
  view.composer().set_encryption_scheme(QStringLiteral("S/MIME"));
  // Beside the badge, at most one note: the missing key of one's own
  // before the draft that stays on this device.
  const struct {
    bool no_own_key, local_only;
    const char* note;
  } notes[] = {
      {true, true, "reply_security_no_own_key"},
      {false, true, "reply_security_draft_local"},
      {true, false, "reply_security_no_own_key"},
      {false, false, nullptr},
  };
  for (const auto& n : notes) {
    SCOPED_TRACE(std::string(n.no_own_key ? "no own key" : "own key") + (n.local_only ? ", local draft" : ""));
    view.composer().set_encryption_key_flag(n.no_own_key);
    view.composer().set_draft_local_only(n.local_only);
    view.settle();
    for (const char* name : {"reply_security_no_own_key", "reply_security_draft_local"}) {
      QQuickItem* note = view.item(name, false);
      EXPECT_EQ(note != nullptr && note->isVisible(), n.note != nullptr && std::string(name) == n.note) << name;
    }
    EXPECT_EQ(view.item("reply_security_encrypted")->height(), 32);
  }
  // A narrow slot cuts the note at its end; the pill keeps its whole width.
  {
    view.composer().set_encryption_key_flag(true);
    view.settle();
    QQuickItem* notices = view.item("reply_security_notices");
    const double wide = notices->width();
    notices->setWidth(180);
    view.settle();
    QQuickItem* badge = view.item("reply_security_badge");
    QQuickItem* note = view.item("reply_security_no_own_key");
    EXPECT_DOUBLE_EQ(badge->parentItem()->width(), badge->implicitWidth() + 34);
    EXPECT_LT(note->width(), note->implicitWidth());
    EXPECT_TRUE(note->property("truncated").toBool());
    notices->setWidth(wide);
    view.composer().set_encryption_key_flag(false);
    view.settle();
  }
  const struct {
    int language;
    const char* text;
  } local_texts[] = {
      {0, "Brouillon non enregistré sur le serveur (réponse à un mail chiffré)."},
      {1, "Draft not saved on the server (reply to an encrypted email)."},
      {2, "Entwurf nicht auf dem Server gespeichert (Antwort auf eine verschlüsselte E-Mail)."},
  };
  view.composer().set_draft_local_only(true);
  for (const auto& t : local_texts) {
    view.set_language(t.language);
    view.settle();
    QQuickItem* note = view.item("reply_security_draft_local");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(ComposerView::accessible(note)->text(QAccessible::Name), QString::fromUtf8(t.text)) << t.language;
  }
  view.set_language(0);

  const struct {
    int language;
    const char* title;
    const char* body;
    const char* button;
  } texts[] = {
      {0, "Partira en clair : pas de clé de chiffrement pour bob@example.test.",
       "La citation du mail chiffré serait lisible en chemin et sur les serveurs.", "Retirer la citation"},
      {1, "Will be sent unencrypted: no encryption key for bob@example.test.",
       "The quote from the encrypted email would be readable in transit and on the servers.", "Remove the quote"},
      {2, "Wird unverschlüsselt gesendet: kein Verschlüsselungsschlüssel für bob@example.test.",
       "Das Zitat aus der verschlüsselten E-Mail wäre unterwegs und auf den Servern lesbar.", "Zitat entfernen"},
  };
  view.composer().set_reply_encryption_state(4);
  view.composer().set_missing_key_recipients(QStringLiteral("bob@example.test"));
  view.composer().set_reply_quotes_encrypted(true);
  view.composer().set_quote_removed(false);
  for (const auto& t : texts) {
    SCOPED_TRACE(t.language);
    view.set_language(t.language);
    view.settle();
    EXPECT_EQ(view.item("reply_security_unencrypted_title")->property("text").toString(), QString::fromUtf8(t.title));
    EXPECT_EQ(view.item("reply_security_unencrypted_body")->property("text").toString(), QString::fromUtf8(t.body));
    QQuickItem* button = view.item("reply_security_remove_quote");
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(ComposerView::accessible(button)->text(QAccessible::Name), QString::fromUtf8(t.button));
    // The box holds the button shown after it was built, so nothing below
    // the box lies under the button.
    QQuickItem* box = view.item("reply_security_unencrypted");
    EXPECT_LT(button->mapToScene(QPointF(0, button->height())).y(), box->mapToScene(QPointF(0, box->height())).y());
  }
  view.take_calls();
  view.click(view.item("reply_security_remove_quote"));
  EXPECT_TRUE(ComposerView::press(view.item("reply_security_remove_quote")));
  EXPECT_EQ(view.take_calls(), (QStringList{"Composer.remove_quote_clicked()", "Composer.remove_quote_clicked()"}));

  // Once removed: the button goes with the 4 px above it, and the body says so.
  view.set_language(1);
  view.settle();
  auto box_without_body = [&] {
    return view.item("reply_security_unencrypted")->height() - view.item("reply_security_unencrypted_body")->height();
  };
  const double with_button = box_without_body();
  view.composer().set_quote_removed(true);
  view.settle();
  EXPECT_EQ(view.item("reply_security_remove_quote", false), nullptr);
  EXPECT_DOUBLE_EQ(with_button - box_without_body(), 34);
  EXPECT_EQ(view.item("reply_security_unencrypted_body")->property("text").toString(),
            QStringLiteral("Quote removed. Your reply to an encrypted email would still be sent unencrypted."));
  // The box is its 10 px paddings, the title line (the taller of the 14-px
  // padlock and the title: the padlock's 2 px drop does not count), 4 px
  // and the body, at any width; a narrower one wraps both into more lines.
  {
    QQuickItem* notices = view.item("reply_security_notices");
    const double wide = notices->width();
    for (const double width : {wide, 220.0}) {
      SCOPED_TRACE(width);
      notices->setWidth(width);
      view.settle();
      QQuickItem* box = view.item("reply_security_unencrypted");
      QQuickItem* title = view.item("reply_security_unencrypted_title");
      QQuickItem* body = view.item("reply_security_unencrypted_body");
      EXPECT_DOUBLE_EQ(box->height(), 10 + std::max(14.0, title->height()) + 4 + body->height() + 10);
      EXPECT_DOUBLE_EQ(notices->height(), box->height());
      EXPECT_DOUBLE_EQ(view.item("reply_security_unencrypted_icon")->mapToItem(box, QPointF(0, 0)).y(), 10 + 2);
      if (width < wide) {
        EXPECT_GT(title->property("lineCount").toInt(), 1);
      }
    }
    notices->setWidth(wide);
    view.settle();
  }
  // No recipient named: the prefix runs straight into the full stop.
  view.composer().set_missing_key_recipients(QString());
  view.settle();
  EXPECT_EQ(view.item("reply_security_unencrypted_title")->property("text").toString(),
            QStringLiteral("Will be sent unencrypted: no encryption key for ."));
  // The device that cannot encrypt says so whatever the recipients are.
  view.composer().set_missing_key_recipients(QStringLiteral("bob@example.test"));
  view.composer().set_encryption_unsupported_here(true);
  view.settle();
  EXPECT_EQ(view.item("reply_security_unencrypted_title")->property("text").toString(),
            QStringLiteral("Will be sent unencrypted: this device cannot encrypt this reply."));
  view.set_language(2);
  view.settle();
  EXPECT_EQ(view.item("reply_security_unencrypted_title")->property("text").toString(),
            QString::fromUtf8("Wird unverschlüsselt gesendet: Dieses Gerät kann diese Antwort nicht verschlüsseln."));
}

}  // namespace
}  // namespace kelv::test::composer_ui
