// Outside text stays text: a sender name holding an <img> tag is shown
// without any request leaving the engine, even by an element that would
// render markup; the walker finds such elements.
#include <QHostAddress>
#include <QQmlEngine>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include "app/ui/network_guard.h"
#include "support/ui/canary_listener.h"
#include "support/ui/plain_text_walker.h"
#include "support/ui/qml_engine_fixture.h"

namespace kelv::app::ui {
namespace {

using kelv::test::ui::CanaryListener;
using kelv::test::ui::QmlEngineFixture;

QString sender_view(quint16 port, bool plain) {
  return QStringLiteral(
             "import QtQuick\n"
             "Item { width: 200; height: 50\n"
             "  property string sender_name: '<img src=http://127.0.0.1:%1/x>'\n"
             "  Text { objectName: 'sender'; text: parent.sender_name; %2 } }")
      .arg(port)
      .arg(plain ? QStringLiteral("textFormat: Text.PlainText") : QStringLiteral("textFormat: Text.RichText"));
}

TEST(PlainText, RefusingFactoryKeepsMarkupFromReachingTheNetwork) {
  for (bool plain : {true, false}) {
    CanaryListener canary;
    ASSERT_NE(canary.port(), 0);
    kelv::test::ui::ToleratedWarnings refused_image_warns;
    QmlEngineFixture window;
    refuse_network(window.engine());
    QObject* view = window.create(sender_view(canary.port(), plain));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(canary.connections_after(300), 0) << (plain ? "plain" : "rich");
    kelv::test::ui::take_qml_warnings();
  }
}

TEST(PlainText, CanaryCountsConnections) {
  // The zero above means something only if the canary sees a connection.
  CanaryListener canary;
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, canary.port());
  ASSERT_TRUE(socket.waitForConnected(2000));
  EXPECT_EQ(canary.connections_after(200), 1);
}

TEST(PlainText, WalkerNamesElementsThatRenderMarkup) {
  QmlEngineFixture window;
  refuse_network(window.engine());
  QObject* view = window.create(QStringLiteral(
      "import QtQuick\n"
      "Item { Text { text: 'a'; textFormat: Text.PlainText }\n"
      "  Item { Text { text: 'b' } TextEdit { text: 'c'; textFormat: TextEdit.PlainText } } }"));
  ASSERT_NE(view, nullptr);
  const QStringList found = kelv::test::ui::non_plain_texts(*view);
  ASSERT_EQ(found.size(), 1) << found.join(QStringLiteral("; ")).toStdString();
  EXPECT_TRUE(found.front().contains(QStringLiteral("\"b\"")));
}

}  // namespace
}  // namespace kelv::app::ui
