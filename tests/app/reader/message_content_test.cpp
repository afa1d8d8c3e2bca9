// The decryption line of an expanded message that decrypts by itself: while
// it runs, one 20-high line with the spinner arc and its sentence, in every
// language and theme. A decryption on request shows its progress on its
// button in the action row instead.
#include <QFont>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader_fixture.h"

namespace {

using namespace kelv;

using test::reader::find_in;

class MessageContentTest : public test::reader::ReaderFixture {
 protected:
  void SetUp() override {
    ReaderFixture::SetUp();
    if (HasFatalFailure()) return;
    QObject* object = fixture_.create(QStringLiteral(
        "import Kelvaran.Globals\nimport QtQuick\nimport Kelvaran.Main\n"
        "Window { id: w; property var entry; width: 600; height: 400; visible: true\n"
        "color: Palette.colors.window_background\n"
        "Loader { active: w.entry !== undefined; width: 600\n"
        "sourceComponent: MessageContent { objectName: \"probe\"; width: 600; entry: w.entry } } }"));
    window_ = qobject_cast<QQuickWindow*>(object);
    ASSERT_NE(window_, nullptr);
  }
  void show(bool can_decrypt, bool decrypting) {
    app::ui::ReaderEntry e;
    e.index = 3;
    e.signature_kind = -1;
    e.encryption_level = -1;
    e.can_decrypt = can_decrypt;
    e.decrypting = decrypting;
    window_->setProperty("entry", QVariant::fromValue(e));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    content_ = find_in(window_->contentItem(), QStringLiteral("probe"));
    ASSERT_NE(content_, nullptr);
  }
  QQuickItem* part(const char* name) {
    if (content_ == nullptr) return nullptr;
    QQuickItem* item = find_in(content_, QString::fromLatin1(name));
    return item != nullptr && item->isVisible() ? item : nullptr;
  }

  QQuickWindow* window_ = nullptr;
  QQuickItem* content_ = nullptr;
};

TEST_F(MessageContentTest, TheDecryptingLineShowsTheSpinnerAndItsSentence) {
  struct Case {
    int language;
    const char* sentence;
  };
  const std::vector<Case> cases = {
      {0, "Déchiffrement…"}, {1, "Decrypting…"}, {2, "Wird entschlüsselt…"}};
  for (const bool dark : {false, true}) {
    fixture_.globals().theme().set_dark(dark);
    for (const auto& c : cases) {
      SCOPED_TRACE("language " + std::to_string(c.language) + (dark ? " dark" : " light"));
      fixture_.globals().language().set_language(c.language);
      ASSERT_NO_FATAL_FAILURE(show(false, true));
      QQuickItem* line = part("reader_decrypting");
      ASSERT_NE(line, nullptr);
      EXPECT_DOUBLE_EQ(line->height(), 20);
      QQuickItem* icon = part("reader_decrypting_icon");
      ASSERT_NE(icon, nullptr);
      EXPECT_EQ(icon->property("name").toString(), QStringLiteral("spinner"));
      EXPECT_DOUBLE_EQ(icon->width(), 12);
      EXPECT_DOUBLE_EQ(icon->y(), 4);
      QQuickItem* text = part("reader_decrypting_text");
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(text->property("text").toString(), QString::fromUtf8(c.sentence));
      EXPECT_EQ(text->property("font").value<QFont>().pixelSize(), 12);
      EXPECT_DOUBLE_EQ(text->x(), 12 + 6);
      EXPECT_EQ(text->property("color").value<QColor>(), icon->property("tint").value<QColor>());
      EXPECT_EQ(text->property("color").value<QColor>(),
                QColor(dark ? QStringLiteral("#b7becd") : QStringLiteral("#46536a")));

      // Offered (before any press, or after a failure), and running on
      // request: no line of its own.
      for (const bool running : {false, true}) {
        ASSERT_NO_FATAL_FAILURE(show(true, running));
        EXPECT_EQ(part("reader_decrypting"), nullptr) << (running ? "running on request" : "offered");
      }
    }
  }
}

}  // namespace
