// The composer panel with the application's handlers, against a Dovecot of
// its own and the SMTP sink: a message typed into the panel and sent with
// its Send button reaches the sink as written and leaves a copy in Sent;
// with a send delay, the toast's Undo keeps the sink empty.
#include <QTest>

#include "composer_peers_fixture.h"
#include "composer_view_fixture.h"

#include "app/ui/globals.h"

namespace kelv::test::composer_ui {
namespace {

class ComposerEndToEnd : public composer::ComposerPeersTest {
 protected:
  void TearDown() override {
    view_.reset();
    ComposerPeersTest::TearDown();
  }

  // The panel opened by the new-message action, its recipient, subject and
  // body typed key by key.
  ComposerView& type_message(int send_delay) {
    start(send_delay);
    view_ = std::make_unique<ComposerView>(engine_, 1000, 720);
    ComposerView& view = *view_;
    view.set_language(1);
    handlers().open_new_message();
    view.settle(200);
    EXPECT_NE(view.panel(), nullptr);
    view.item("recipient_input")->forceActiveFocus();
    view.type(QStringLiteral("bob@example.org"));
    view.key(Qt::Key_Comma, Qt::NoModifier, QStringLiteral(","));
    EXPECT_TRUE(wait_for([&] { return chips(0) == std::vector<std::string>{"bob@example.org"}; })) << chips(0).size();
    view.item("subject_input")->forceActiveFocus();
    view.type(QStringLiteral("Rapport de juin"));
    view.request_focus(2);
    view.type(QStringLiteral("Le dépôt est prêt."));
    EXPECT_TRUE(wait_for([&] { return composer().get_can_send(); }));
    return view;
  }

  std::unique_ptr<ComposerView> view_;
};

TEST_F(ComposerEndToEnd, AMessageTypedInThePanelReachesTheSink) {
  ComposerView& view = type_message(0);
  view.click(view.item("send_button"));
  ASSERT_TRUE(wait_for([&] { return delivered() == 1; }, 30000))
      << static_cast<int>(composer().get_notice().kind) << " " << composer().get_notice().text.toStdString();
  EXPECT_TRUE(wait_for([&] { return view.panel() == nullptr; })) << "the panel closes once the message is sent";
  const auto m = python_reads(out_ / "1.eml");
  EXPECT_TRUE(m["defects"].empty()) << m.dump();
  EXPECT_EQ(m["headers"]["To"], "bob@example.org");
  EXPECT_EQ(m["headers"]["Subject"], "Rapport de juin");
  bool body = false;
  for (const auto& p : m["parts"])
    if (p["type"] == "text/plain" && p["content"].get<std::string>().find("Le dépôt est prêt.") != std::string::npos)
      body = true;
  EXPECT_TRUE(body) << m.dump();
  EXPECT_TRUE(wait_for([&] { return uids("Sent").size() == 1; }, 20000));
}

TEST_F(ComposerEndToEnd, UndoInTheToastKeepsTheSinkEmpty) {
  ComposerView& view = type_message(3);
  view.key(Qt::Key_Return, Qt::ControlModifier, QStringLiteral("\r"));
  ASSERT_TRUE(wait_for([&] { return view.item("toast_action", false) != nullptr; }));
  // The toast names the message by its subject, not by its first line.
  EXPECT_EQ(view.item("toast_text")->property("text").toString(), QStringLiteral("Sending \"Rapport de juin\"\u2026"));
  view.click(view.item("toast_action"));
  ASSERT_TRUE(wait_for([&] { return view.panel() != nullptr; })) << "the message is back in the panel";
  view.settle(4000);
  EXPECT_EQ(delivered(), 0);
  EXPECT_EQ(view.item("subject_input")->property("text").toString(), QStringLiteral("Rapport de juin"));
}

}  // namespace
}  // namespace kelv::test::composer_ui
