// The composer window's rows of replying, with recording handlers: the
// signature block and its add-again link, the forward mode choice and the
// original-message chip, and the quick-reply chips under the body.
#include <QImage>

#include <gtest/gtest.h>

#include "app/ui/row_model.h"
#include "composer_view_fixture.h"
#include "support/ui/canary_listener.h"
#include "support/ui/screenshot_compare.h"

namespace kelv::test::reply {
namespace {

using composer_ui::ComposerView;

class ComposerReplyRows : public ::testing::Test {
 protected:
  void SetUp() override {
    view_.set_language(1);
    view_.open();
    view_.take_calls();
  }
  app::ui::Composer& composer() { return view_.composer(); }
  static QString name_of(QQuickItem* item) {
    auto* node = ComposerView::accessible(item);
    return node ? node->text(QAccessible::Name) : QString();
  }

  ComposerView view_;
};

TEST_F(ComposerReplyRows, TheSignatureCanBeLeftOutAndBroughtBack) {
  EXPECT_EQ(view_.item("signature_block", false), nullptr) << "no signature, no row";
  composer().set_signature_text(QStringLiteral("Alice Martin\nKelvaran"));
  composer().set_signature_enabled(true);
  view_.settle();
  QQuickItem* block = view_.item("signature_block");
  EXPECT_EQ(block->height(), view_.item("signature_text")->height() + 12);
  EXPECT_EQ(name_of(view_.item("remove_signature")), QStringLiteral("Remove the signature from this message"));
  // The cross is the button's own 18-px icon, centred in its 24 px.
  QQuickItem* cross = nullptr;
  for (QQuickItem* c : view_.item("remove_signature")->childItems())
    if (c->property("source").toString() == QStringLiteral("close")) cross = c;
  ASSERT_NE(cross, nullptr);
  EXPECT_EQ(cross->width(), 18);
  EXPECT_EQ(cross->x(), 3);
  // A signature taller than the body column leaves room: its slot keeps the
  // block's whole height, and the body editor gives way down to its minimum.
  composer().set_signature_text(QStringLiteral("Alice Martin\n").repeated(60));
  view_.settle();
  block = view_.item("signature_block");
  EXPECT_DOUBLE_EQ(block->parentItem()->height(), view_.item("signature_text")->height() + 12);
  composer().set_signature_text(QStringLiteral("Alice Martin\nKelvaran"));
  view_.settle();
  view_.click(view_.item("remove_signature"));
  EXPECT_FALSE(composer().get_signature_enabled()) << "written before the callback runs";
  EXPECT_EQ(view_.take_calls(), QStringList{"Composer.signature_toggled(false)"});
  EXPECT_EQ(view_.item("signature_block", false), nullptr);

  view_.set_language(2);
  QQuickItem* link = view_.item("add_signature_link");
  EXPECT_EQ(name_of(link), QStringLiteral("Signatur hinzuf\u00fcgen"));
  ASSERT_TRUE(ComposerView::press(link));
  EXPECT_TRUE(composer().get_signature_enabled());
  EXPECT_EQ(view_.take_calls(), QStringList{"Composer.signature_toggled(true)"});
}

// An invitation goes out with the description and the typed message only,
// never with the signature: neither the block nor the link that would add
// it stands under an invitation's body, and both come back with the message.
TEST_F(ComposerReplyRows, AnInvitationShowsNoSignature) {
  composer().set_signature_text(QStringLiteral("Alice Martin\nKelvaran"));
  const struct {
    bool enabled;
    const char* shown;
    const char* other;
  } cases[] = {{true, "signature_block", "add_signature_link"}, {false, "add_signature_link", "signature_block"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    composer().set_signature_enabled(c.enabled);
    composer().set_event_mode(true);
    view_.settle();
    EXPECT_EQ(view_.item("signature_block", false), nullptr);
    EXPECT_EQ(view_.item("add_signature_link", false), nullptr);
    composer().set_event_mode(false);
    view_.settle();
    QQuickItem* shown = view_.item(c.shown, false);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    QQuickItem* other = view_.item(c.other, false);
    EXPECT_TRUE(other == nullptr || !other->isVisible());
  }
  EXPECT_EQ(view_.take_calls(), QStringList{}) << "switching the mode here asks nothing of the application";
}

// The forward row exists while the application offers the choice, whatever
// the mode says; the segment of the published mode is filled, none for 0;
// the label takes the row and the 262-px switch keeps the right end.
TEST_F(ComposerReplyRows, TheForwardRowFollowsItsOfferAndItsMode) {
  const struct {
    bool offered;
    int mode;
    int checked;  // -1 none
  } cases[] = {{false, 1, -1}, {false, 0, -1}, {true, 0, -1}, {true, 1, 0}, {true, 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.offered) + " " + std::to_string(c.mode));
    composer().set_forward_mode(static_cast<app::ui::ForwardMode>(c.mode));
    composer().set_forward_choice_visible(c.offered);
    view_.settle();
    QQuickItem* row = view_.item("forward_mode_selector", false);
    ASSERT_EQ(row != nullptr, c.offered);
    if (!row) continue;
    const auto options = ComposerView::descendants(row, "forward_mode_option");
    ASSERT_EQ(options.size(), 2);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(ComposerView::accessible(options[i])->state().checked, i == c.checked) << i;
      EXPECT_EQ(options[i]->height(), 30);
    }
    QQuickItem* box = view_.item("forward_mode_switch");
    EXPECT_EQ(box->width(), 262);
    EXPECT_EQ(box->mapToItem(row, QPointF(0, 0)).x(), row->width() - 16 - 262);
    EXPECT_EQ(view_.item("forward_mode_label")->width(), row->width() - 32 - 12 - 262);
    // Each segment: its label's width and half of what is left.
    const auto labels = ComposerView::descendants(row, "forward_mode_option_label");
    ASSERT_EQ(labels.size(), 2);
    const double share = (262 - labels[0]->width() - labels[1]->width()) / 2;
    EXPECT_NEAR(options[0]->width(), labels[0]->width() + share, 0.5);
    EXPECT_NEAR(options[1]->width(), labels[1]->width() + share, 0.5);
    EXPECT_NEAR(options[0]->width() + options[1]->width(), 262, 0.01);
    EXPECT_EQ(name_of(labels[1]), QStringLiteral("As attachment (.eml)"));
  }
  composer().set_forward_choice_visible(false);
  composer().set_forward_mode(app::ui::ForwardMode::None);
}

TEST_F(ComposerReplyRows, TheForwardModeAndTheOriginalMessage) {
  EXPECT_EQ(view_.item("forward_mode_selector", false), nullptr);
  composer().set_forward_mode(app::ui::ForwardMode::Inline);
  composer().set_forward_choice_visible(true);
  composer().set_forwarded_message_name(QStringLiteral("Rapport de juin.eml"));
  view_.settle();
  const auto options = ComposerView::descendants(view_.item("forward_mode_selector"), "forward_mode_option");
  ASSERT_EQ(options.size(), 2);
  EXPECT_EQ(name_of(options[0]), QStringLiteral("In the text"));
  EXPECT_EQ(name_of(options[1]), QStringLiteral("As attachment (.eml)"));
  EXPECT_TRUE(ComposerView::accessible(options[0])->state().checked);
  view_.click(options[1]);
  EXPECT_EQ(view_.take_calls(), QStringList{"Composer.forward_mode_chosen(2)"});
  EXPECT_FALSE(ComposerView::accessible(options[1])->state().checked) << "only the published mode is shown";

  QQuickItem* chip = view_.item("original_message_chip");
  EXPECT_EQ(chip->height(), 30);
  QQuickItem* remove = view_.item("remove_original_message");
  EXPECT_EQ(name_of(remove), QStringLiteral("Don't attach the original message"));
  ASSERT_TRUE(ComposerView::press(remove));
  EXPECT_EQ(view_.take_calls(), QStringList{"Composer.forwarded_message_removed()"});
}

TEST_F(ComposerReplyRows, QuickReplyChipsUnderTheBody) {
  auto* rows = new app::ui::RowModel<app::ui::QuickReply>();
  rows->set_rows({{QStringLiteral("OK")}, {QStringLiteral("Got it, I'll take a look and get back to you soon, "
                                                           "probably before the end of the week.")}});
  composer().set_quick_replies(rows);
  composer().set_quick_replies_visible(true);
  view_.settle();
  const auto chips = ComposerView::descendants(view_.item("quick_reply_chip_row"), "composer_quick_reply_chip");
  ASSERT_EQ(chips.size(), 2);
  EXPECT_EQ(chips[1]->width(), 260) << "a long text is cut at 260 px";
  EXPECT_EQ(chips[0]->height(), 30);
  view_.click(chips[1]);
  EXPECT_EQ(view_.take_calls(), QStringList{"Composer.quick_reply_chosen(1)"});
  // Assistive technology reads a chip as its text and can press it.
  QAccessibleInterface* first = ComposerView::accessible(chips[0]);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->role(), QAccessible::StaticText);
  EXPECT_EQ(name_of(chips[0]), QStringLiteral("OK"));
  ASSERT_TRUE(ComposerView::press(chips[0]));
  EXPECT_EQ(view_.take_calls(), QStringList{"Composer.quick_reply_chosen(0)"});
  composer().set_inline_reply_mode(true);
  view_.settle();
  EXPECT_EQ(view_.item("quick_reply_chip_row", false), nullptr) << "the reply in place shows its own";
}

// A forward with its mode choice and original-message chip, and a new
// message with the signature under its body, in each language and theme,
// against reference pictures (at most 0.5 % of the pixels off by more than
// 16 levels).
TEST(ComposerReplyScreens, MatchTheReferences) {
  struct Case {
    const char* name;
    bool forward;
    int language;
    bool dark;
  };
  const Case cases[] = {{"forward_fr_light", true, 0, false}, {"forward_en_dark", true, 1, true},
                        {"forward_de_light", true, 2, false}, {"signed_fr_dark", false, 0, true},
                        {"signed_en_light", false, 1, false}, {"signed_de_dark", false, 2, true}};
  for (const Case& c : cases) {
    ui::CanaryListener canary;
    ComposerView view(1000, 720);
    ASSERT_TRUE(view.loaded());
    view.set_language(c.language);
    view.set_dark(c.dark);
    view.set_identities({QStringLiteral("Ana Lima <ana.lima@exemple.fr>")});
    auto& composer = view.composer();
    composer.set_can_send(true);
    if (c.forward) {
      composer.set_subject(QStringLiteral("Fwd: Devis cuisine — version 2"));
      composer.set_composer_body(QStringLiteral("Marc, voici le devis dont je te parlais.\n\n---------- Message transféré "
                                                "----------\nDe : Julie Roy <julie.roy@exemple.fr>\nObjet : Devis "
                                                "cuisine — version 2\n\nBonjour Ana, voici le devis révisé."));
      composer.set_forward_mode(app::ui::ForwardMode::Inline);
      composer.set_forward_choice_visible(true);
      composer.set_forwarded_message_name(QStringLiteral("Devis cuisine — version 2.eml"));
    } else {
      composer.set_subject(QStringLiteral("Pose de la cuisine"));
      composer.set_composer_body(QStringLiteral("Bonjour Marc,\n\nLa pose est confirmée pour le 14.\n"));
      composer.set_signature_text(QStringLiteral("Ana Lima\nAtelier Lima — 06 12 34 56 78"));
      composer.set_signature_enabled(true);
    }
    view.open();
    view.set_chips(0, {composer_ui::address_chip(QStringLiteral("Marc Dubois"))});
    view.settle(300);
    const QImage shot = view.window().grabWindow().convertToFormat(QImage::Format_RGB32);
    if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty())
      shot.save(dir + QStringLiteral("/%1.png").arg(QString::fromLatin1(c.name)));
    const QString path = qEnvironmentVariable("KELV_TEST_DATA") + QStringLiteral("/ui/reply/") +
                         QString::fromLatin1(c.name) + QStringLiteral(".png");
    const auto result = ui::compare_with_reference(shot, path, 16, 0.005);
    EXPECT_TRUE(result.same) << c.name << ": " << result.detail.toStdString();
    EXPECT_EQ(canary.connections_after(50), 0);
  }
}

}  // namespace
}  // namespace kelv::test::reply
