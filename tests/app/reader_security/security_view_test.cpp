// The remote-content banner and the link-safety dialog with recording
// handlers on the globals: the banner's eight situations and their actions,
// the dialog's looks and keys, presses through accessibility, the three
// languages and both themes, and the reference pictures.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QElapsedTimer>
#include <QFont>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QScreen>
#include <QQuickWindow>
#include <QTest>

#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <cmath>

#include <tuple>

#include <functional>
#include <map>
#include <vector>

#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "support/ui/accessibility_dump.h"
#include "support/ui/canary_listener.h"
#include "support/ui/plain_text_walker.h"
#include "support/ui/qml_engine_fixture.h"
#include "support/ui/recording_handlers.h"
#include "support/ui/screenshot_compare.h"

// Exercises the remote-content banner, the link dialog, the security details panel, the key-change
// question and the status chip in real Qt Quick windows, and compares them with expected texts,
// sizes, colours, calls and stored pictures. Data goes in through the banner's info map or through
// setters on the engine's globals. After the event loop has run, the items are looked up again by
// object name and their properties read. User actions come out as strings in a call recorder,
// which a test empties between checks. The recorder stands in for the application, so a recorded
// close or answer changes no state, and a test that needs a view gone sets the flag itself.
void qml_register_types_Kelvaran_ReaderSecurity();

namespace kelv::test::reader_security {
namespace {

// The main test window. Each Loader builds its view while its condition holds and drops it
// otherwise, which is why tests can check for absence with a null lookup. The last two Loaders
// exclude each other: a pending key change is asked by KeyChangeQuestion while the details panel
// is closed, and by the panel itself once it is open. The banner's signals are wired to entry 3,
// so that number is expected in the recorded Reader calls.
const char* const kWindow = R"(
import QtQuick
import QtQuick.Window
import Kelvaran.Globals as K
import Kelvaran.ReaderSecurity
Window {
    width: 640
    height: 420
    visible: true
    color: K.Palette.colors.window_background
    RemoteContentBanner {
        objectName: "banner"
        x: 24
        y: 24
        width: 640 - 48
        // As the message card passes the banner's actions on, for entry 3.
        onShow_images: K.Reader.show_remote_images(3)
        onLoad_directly: K.Reader.load_remote_directly(3)
        onAlways_for_domain: K.Reader.trust_remote_domain(3)
        onToggle_details: K.Reader.toggle_remote_details(3)
    }
    Loader {
        anchors.fill: parent
        active: K.LinkDialog.link_dialog_open
        sourceComponent: LinkSafetyDialog {}
    }
    Loader {
        anchors.fill: parent
        active: K.Reader.security_details_open
        sourceComponent: SecurityDetailsPanel {}
    }
    Loader {
        anchors.fill: parent
        active: !K.Reader.security_details_open && K.Reader.security_details.key_change_pending
        sourceComponent: KeyChangeQuestion {}
    }
}
)";

// Builds the record the banner reads. Arguments are positional and default to the empty situation,
// so a case names just what matters up to its last argument: info(1, {}, 0, {}, true) is status 1
// with no domain, no trackers and no services, but with gmail_via_google set. The keys must match
// those the banner looks up.
QVariantMap info(int status, QString domain = {}, int trackers = 0, QString services = {}, bool gmail = false,
                 bool open = false, QString reason = {}, bool quota = false) {
  return QVariantMap{{"status", status},         {"sender_domain", domain},     {"failure_reason", reason},
                     {"tracker_services", services}, {"tracker_count", trackers},   {"gmail_via_google", gmail},
                     {"details_open", open},          {"proxy_quota_reached", quota}};
}

// Resolves a reference file below the folder named by KELV_TEST_DATA. With the variable unset the
// path starts at /ui/reader_security/, so the comparisons that depend on it need the variable in
// the environment.
QString data_path(const QString& name) {
  return qEnvironmentVariable("KELV_TEST_DATA") + QStringLiteral("/ui/reader_security/") + name;
}

// Fixture shared by the tests of all the views here. Engine, recorder and window are members, so
// each test gets new ones and no language, theme or dialog state passes from one test to the next.
class SecurityView : public ::testing::Test {
 protected:
  void SetUp() override {
    // A function-local static runs its initializer once per process, however many tests call
    // SetUp, including those of the derived fixture. Within it the application object is ensured
    // before the QML types are registered.
    static const bool registered = [] {
      ui::ensure_application();
      qml_register_types_Kelvaran_ReaderSecurity();
      return true;
    }();
    (void)registered;
    // The handlers are in place before the window is created, so a call made while the QML loads
    // is recorded too instead of reaching an empty handler.
    ui::install_recording_handlers(engine_.globals(), recorder_);
    // Qt normally turns accessibility on when an assistive client connects. The tests do it
    // themselves, before any item exists, because press() and the tree dumps go through accessible
    // interfaces.
    QAccessible::setActive(true);
    // Number 1 selects the English wording that most expected texts use; 0 gives French and 2
    // German in the tables further down. Tests that switch language start from here.
    engine_.globals().language().set_language(1);
    window_ = qobject_cast<QQuickWindow*>(engine_.create(QString::fromLatin1(kWindow)));
    // A fatal failure in SetUp makes GoogleTest skip the test body but still run TearDown, so
    // TearDown checks the window for null again.
    ASSERT_NE(window_, nullptr);
    window_->requestActivate();
    settle(100);
  }
  // Every test of this fixture ends with one more check: the texts still present in the main
  // window must be plain text, so that content taken from a message cannot be rendered as markup.
  // It covers the items alive at that moment and not the extra windows some tests create, which
  // those tests close themselves.
  void TearDown() override {
    if (window_ != nullptr) {
      const QStringList rich = ui::non_plain_texts(*window_->contentItem());
      EXPECT_TRUE(rich.isEmpty()) << rich.join(QStringLiteral(", ")).toStdString();
      window_->close();
    }
  }
  // Runs the event loop for at least the given time, and at least once because the condition comes
  // last. Bindings, layout and Loader changes need this before they can be measured. QTest::qWait
  // also delivers deferred deletes, so an item a Loader has dropped is really gone when the next
  // lookup expects null. The time is a lower bound; a slow event can stretch it.
  void settle(int ms = 60) {
    QElapsedTimer timer;
    timer.start();
    do {
      QGuiApplication::processEvents(QEventLoop::AllEvents, 10);
      QTest::qWait(5);
    } while (timer.elapsed() < ms);
  }
  // Searches the main window from its content item on each call and gives null when nothing has
  // that name. Views are rebuilt as state changes, so looking up again is safer than keeping a
  // pointer across a settle(). Items in a test's own extra window need ui::find_named with that
  // window's content item.
  QQuickItem* item(const char* name) { return ui::find_named(window_->contentItem(), QString::fromLatin1(name)); }
  // Replaces the banner's whole record, so nothing of an earlier case remains, then lets the rows
  // be rebuilt before the caller looks at them.
  void show(const QVariantMap& m) {
    item("banner")->setProperty("info", m);
    settle();
  }
  // Clicks the centre of the item through the window, so whatever lies on top at that point
  // receives the event, as with a real pointer. The move comes first to let hover state follow. A
  // null item fails the test, but the assertion returns from this helper alone and the caller goes
  // on.
  void click(QQuickItem* it) {
    ASSERT_NE(it, nullptr);
    const QPoint p = it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint();
    QTest::mouseMove(window_, p);
    QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, p);
    settle();
  }
  // Sends the press and the release straight to the window, which hands them to the item with
  // active focus. The text is given explicitly because a key event built by hand carries none of
  // its own, for example "\r" for Return.
  void key(int k, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QGuiApplication::sendEvent(window_, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QGuiApplication::sendEvent(window_, &release);
    settle(20);
  }
  // Presses an item the way a screen reader would, through its accessible action interface. It
  // returns false when the item, its interface or its actions are missing. True means the action
  // was requested, not that it had an effect, so callers also compare the recorded calls.
  static bool press(QQuickItem* it) {
    auto* node = it ? QAccessible::queryAccessibleInterface(it) : nullptr;
    if (node == nullptr || node->actionInterface() == nullptr) return false;
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QGuiApplication::processEvents();
    return true;
  }
  // Returns the recorded calls in order and empties the list, so the next check sees just what
  // happened since. Called for its side effect alone, it drops calls left over from preparing a
  // test.
  QStringList take_calls() {
    QStringList out = recorder_.calls;
    recorder_.calls.clear();
    return out;
  }
  // The placeholder keeps a missing item apart from an item with empty text. The banner's unknown
  // status relies on it: there the status text must exist and be empty, and "(absent)" would fail
  // the comparison.
  QString text_of(const char* name) {
    auto* it = item(name);
    return it ? it->property("text").toString() : QStringLiteral("(absent)");
  }
  // Fills the dialog's data first and sets the open flag last, so the Loader builds the dialog
  // with its final values. It fixes the address, two removed trackers and a link that differs from
  // the original, which makes the "Open original" cell appear. The phishing host, redirector,
  // cleaned and error fields are left as they are, so a test may set them before or after. An
  // empty shown host gives a dialog without the mismatch warning.
  void open_dialog(const QString& shown_host, const QString& real_host) {
    auto& d = engine_.globals().link_dialog();
    d.set_link_text_head(QStringLiteral("shop.example"));
    d.set_link_text_tail(QStringLiteral("/p?id=4"));
    d.set_shown_host(shown_host);
    d.set_real_host(real_host);
    d.set_removed_trackers(QStringLiteral("utm_source, utm_medium"));
    d.set_removed_tracker_count(2);
    d.set_link_differs(true);
    d.set_link_dialog_open(true);
    settle(100);
  }

  ui::QmlEngineFixture engine_;
  ui::CallRecorder recorder_;
  QQuickWindow* window_ = nullptr;
};

// Each situation: its status text, its actions, whether it has details.
TEST_F(SecurityView, TheBannerShowsEachSituationWithItsActions) {
  // One row of the table: the record to show, the exact status text, and which of the two buttons
  // and the details chevron must exist.
  struct Case {
    const char* name;
    QVariantMap record;
    const char* text;
    bool show_images;
    bool load_directly;
    bool chevron;
  };
  // The cases separate what adds a chevron from what does not. Status 1 alone has none, while a
  // tracker, or Gmail via Google, adds it. Status 2 gains one with a single tracker, which also
  // shows the singular "1 tracker blocked". The last case uses a status the banner has no words
  // for and expects an empty line with no actions.
  const Case cases[] = {
      {"hidden, two trackers", info(1, "news.example", 2, "Mailchimp"), "Images hidden \u00b7 2 trackers blocked",
       true, false, true},
      {"hidden, nothing to explain", info(1), "Images hidden", true, false, false},
      {"hidden, gmail", info(1, {}, 0, {}, true), "Images hidden", true, false, true},
      {"turned off", info(2), "Remote images are turned off (Settings \u203a Privacy \u203a Images).", false, false,
       false},
      {"turned off, one tracker", info(2, {}, 1),
       "Remote images are turned off (Settings \u203a Privacy \u203a Images). \u00b7 1 tracker blocked", false, false,
       true},
      {"never loaded", info(3), "Remote content never loaded: encrypted message without tamper protection.", false,
       false, false},
      {"failed", info(4, {}, 0, {}, false, false, QStringLiteral("timeout")), "Images not loaded: timeout", false,
       false, false},
      {"proxy quota", info(5, {}, 0, {}, false, false, {}, true),
       "The proxy's image quota is used up for this week: some images weren't loaded.", false, true, true},
      {"direct with trackers", info(6, {}, 1, "Mailchimp"), "Images loaded directly \u00b7 the sender was told you opened it",
       false, false, true},
      {"proxied", info(7, {}, 1), "Images shown \u00b7 1 tracker blocked", false, false, true},
      {"unknown status", info(9), "", false, false, false},
  };
  // Presence is compared with the expected flag in both directions, so a button that appears where
  // it should not fails as well as a missing one. The header must be 37 px high in each situation,
  // also with no text or no button, so the layout below does not jump when the status changes.
  for (const auto& c : cases) {
    show(c.record);
    EXPECT_EQ(text_of("remote_status_text"), QString::fromUtf8(c.text)) << c.name;
    EXPECT_EQ(item("remote_show_images") != nullptr, c.show_images) << c.name;
    EXPECT_EQ(item("remote_load_directly") != nullptr, c.load_directly) << c.name;
    EXPECT_EQ(item("remote_details_chevron") != nullptr, c.chevron) << c.name;
    EXPECT_EQ(item("remote_banner_header")->height(), 37) << c.name;
  }
}

// The record has details but keeps them closed. Toggling is merely recorded, so the details stay
// closed and the status text can be used twice in the same state: once by click, once through
// accessibility. Hence the toggle appears twice after the show-images call.
TEST_F(SecurityView, BannerActionsReachTheReaderByClickAndByAccessibility) {
  show(info(1, "news.example", 2, "Mailchimp"));
  click(item("remote_show_images"));
  click(item("remote_status_text"));
  ASSERT_TRUE(press(item("remote_status_text")));
  EXPECT_EQ(take_calls(), (QStringList{"Reader.show_remote_images(3)", "Reader.toggle_remote_details(3)",
                                       "Reader.toggle_remote_details(3)"}));
  // Without details the status text is no button.
  show(info(1));
  // The same click on the same item gives no call now: with nothing to explain, the text must not
  // act as a button. The empty list also proves that no earlier call was left behind, since
  // take_calls() cleared them.
  click(item("remote_status_text"));
  EXPECT_TRUE(take_calls().isEmpty());
  show(info(5));
  click(item("remote_load_directly"));
  EXPECT_EQ(take_calls(), QStringList{"Reader.load_remote_directly(3)"});
}

TEST_F(SecurityView, TheDetailsPanelListsWhatItHasToSay) {
  // Names the rows that must exist for a record; a row from the full list that is not named must
  // be absent.
  struct Case {
    const char* name;
    QVariantMap record;
    std::vector<const char*> rows;
  };
  // The records set details_open, the sixth argument, so the panel is shown. The rows follow from
  // the data: the services row needs service names and the domain button needs a sender domain.
  // With status 6 the explanation stands alone although two trackers and a name are given, while
  // status 7 shows the explanation together with the tracker rows.
  const Case cases[] = {
      {"hidden, trackers and a domain", info(1, "news.example", 2, "Mailchimp", false, true),
       {"remote_trackers_row", "remote_services_row", "remote_pixel_row", "remote_always_for_domain"}},
      {"hidden, gmail, domain", info(1, "news.example", 0, {}, true, true), {"remote_gmail_row", "remote_always_for_domain"}},
      {"hidden, forged sender: no domain offered", info(1, {}, 1, {}, false, true),
       {"remote_trackers_row", "remote_pixel_row"}},
      {"direct with trackers: only the explanation", info(6, {}, 2, "Mailchimp", false, true),
       {"remote_explanation_row"}},
      {"trackers without names", info(7, {}, 2, {}, false, true),
       {"remote_explanation_row", "remote_trackers_row", "remote_pixel_row"}},
  };
  const char* all[] = {"remote_explanation_row", "remote_gmail_row", "remote_trackers_row", "remote_services_row",
                       "remote_pixel_row", "remote_always_for_domain"};
  for (const auto& c : cases) {
    show(c.record);
    ASSERT_NE(item("remote_details_panel"), nullptr) << c.name;
    for (const char* row : all) {
      // The names are compared as strings, because comparing the char pointers would compare
      // addresses, and equal literals need not share one.
      const bool wanted = std::find_if(c.rows.begin(), c.rows.end(), [&](const char* r) {
                            return std::string(r) == row;
                          }) != c.rows.end();
      EXPECT_EQ(item(row) != nullptr, wanted) << c.name << ": " << row;
    }
  }
  // A row never breaks a word: in a banner narrower than a service's long
  // name, the services row is as wide as that name and the other rows
  // keep the banner's width less its margins.
  {
    // The banner is narrowed to 140 px, leaving 140 - 24 = 116 px for ordinary rows. The service
    // name is one long word that is wider than that, so its row must grow while the trackers row
    // stays at 116. The original width is kept to be restored, as the later checks assume it.
    QQuickItem* banner = item("banner");
    const qreal wide = banner->width();
    banner->setWidth(140);
    const QString name = QStringLiteral("Averyveryverylongtrackingservicename");
    show(info(1, "news.example", 2, name, false, true));
    QQuickItem* services = item("remote_services_row");
    QQuickItem* trackers = item("remote_trackers_row");
    ASSERT_TRUE(services && trackers);
    QFontMetricsF metrics(services->property("font").value<QFont>());
    // The expected width is measured with the row's own font and rounded up to a whole pixel; an
    // advance of 230.4 would give 231. Taking the font from the item keeps the check independent
    // of which font the machine provides.
    EXPECT_DOUBLE_EQ(services->width(), std::ceil(metrics.horizontalAdvance(name)));
    EXPECT_GT(services->width(), 140 - 24);
    EXPECT_DOUBLE_EQ(trackers->width(), 140 - 24);
    banner->setWidth(wide);
    settle();
  }
  // The trackers blocked stand out in the main text colour alone; every row
  // is 13 px regular.
  show(info(1, "news.example", 2, "Mailchimp", false, true));
  struct Look {
    const char* row;
    const char* colour;
    QFont::Weight weight;
  };
  // Colours are compared by their "#rrggbb" name, read from the live item. All three rows must
  // share weight and size, so the trackers row differs from the other two in its colour and
  // nothing else.
  for (const Look& l : {Look{"remote_trackers_row", "#0a1f3d", QFont::Normal},
                        Look{"remote_services_row", "#46536a", QFont::Normal},
                        Look{"remote_pixel_row", "#46536a", QFont::Normal}}) {
    QQuickItem* row = item(l.row);
    ASSERT_NE(row, nullptr) << l.row;
    EXPECT_EQ(row->property("color").value<QColor>().name(), QString::fromLatin1(l.colour)) << l.row;
    EXPECT_EQ(row->property("font").value<QFont>().weight(), l.weight) << l.row;
    EXPECT_EQ(row->property("font").value<QFont>().pixelSize(), 13) << l.row;
  }
  // A Gmail account's hidden images: the whole note, that the images come
  // from this device where the sender sees the address, and that tracking
  // pixels never load.
  const struct {
    int language;
    const char* note;
  } gmail_notes[] = {
      {1, "Gmail via Google: images load from this device (the sender sees your IP address). Tracking pixels are never "
          "loaded."},
      {2, "Gmail \u00fcber Google: Bilder laden von diesem Ger\u00e4t (der Absender sieht Ihre IP-Adresse). "
          "Tracking-Pixel nie."},
      {0, "Gmail via Google : les images sont charg\u00e9es depuis cet appareil (l'exp\u00e9diteur voit votre "
          "adresse IP). Pixels de pistage jamais charg\u00e9s."},
  };
  // One record is shown once and then only the language changes, so this also proves that a
  // visible row retranslates in place without new data. The loop ends in French, so English is set
  // again before the label checks that follow.
  show(info(1, {}, 0, {}, true, true));
  for (const auto& g : gmail_notes) {
    engine_.globals().language().set_language(g.language);
    settle();
    EXPECT_EQ(text_of("remote_gmail_row"), QString::fromUtf8(g.note)) << g.language;
  }
  engine_.globals().language().set_language(1);
  settle();
  show(info(1, "news.example", 0, {}, false, true));
  // The label puts an "@" before the bare domain of the record. The call that follows carries the
  // entry number and not the domain, so the reader has to find the domain from the entry.
  EXPECT_EQ(item("remote_always_for_domain")->property("label").toString(), QStringLiteral("Always for @news.example"));
  click(item("remote_always_for_domain"));
  EXPECT_EQ(take_calls(), QStringList{"Reader.trust_remote_domain(3)"});
  engine_.globals().language().set_language(0);
  settle();
  EXPECT_EQ(item("remote_always_for_domain")->property("label").toString(), QStringLiteral("Toujours pour @news.example"));
  engine_.globals().language().set_language(2);
  settle();
  EXPECT_EQ(text_of("remote_status_text"), QStringLiteral("Bilder ausgeblendet"));
}

// Return opens only a link that is not flagged; Escape always closes; a
// click on the card does nothing, one beside it closes.
TEST_F(SecurityView, TheLinkDialogsLooksAndKeys) {
  // One look of the dialog. The lists shown and phishing decide which warnings appear, and
  // on_return holds the calls Return may cause: one for an ordinary link, none when either warning
  // is present.
  struct Case {
    const char* name;
    QString shown;
    QString phishing;
    const char* title;
    const char* open_label;
    QStringList on_return;
  };
  const Case cases[] = {
      {"ordinary", {}, {}, "Open this link?", "Open", {"LinkDialog.open_link()"}},
      {"misleading", QStringLiteral("bank.example"), {}, "Misleading link", "Open anyway", {}},
      {"reported phishing", {}, QStringLiteral("dest.example"), "Reported phishing site", "Open anyway", {}},
  };
  for (const auto& c : cases) {
    // The phishing host is set before the dialog opens, because open_dialog() does not touch it
    // and the dialog should be built with it.
    engine_.globals().link_dialog().set_phishing_host(c.phishing);
    open_dialog(c.shown, QStringLiteral("shop.example"));
    EXPECT_EQ(item("link_phishing_notice") != nullptr, !c.phishing.isEmpty()) << c.name;
    EXPECT_EQ(text_of("link_dialog_title"), QString::fromUtf8(c.title)) << c.name;
    EXPECT_EQ(item("link_open")->property("label").toString(), QString::fromUtf8(c.open_label)) << c.name;
    EXPECT_EQ(item("link_mismatch_notice") != nullptr, !c.shown.isEmpty()) << c.name;
    // Clears whatever opening the dialog recorded, so the comparison after Return sees that key
    // alone. Return with a flagged link must leave the list empty; the user then has to press
    // "Open anyway" deliberately.
    take_calls();
    key(Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(take_calls(), c.on_return) << c.name;
    key(Qt::Key_Escape, QStringLiteral("\x1b"));
    EXPECT_EQ(take_calls(), QStringList{"LinkDialog.close_link_dialog()"}) << c.name;
    // Escape was only recorded, so the dialog is still there to be clicked. A click on the card
    // must be absorbed by it and not reach the surrounding area, which closes the dialog.
    click(item("link_dialog_card"));
    EXPECT_TRUE(take_calls().isEmpty()) << c.name;
    // The dialog is closed and the phishing host cleared by hand, since no application reacts to
    // the recorded close. Otherwise the warning of one case would show in the next.
    engine_.globals().link_dialog().set_link_dialog_open(false);
    engine_.globals().link_dialog().set_phishing_host(QString());
    settle();
  }
  open_dialog(QStringLiteral("bank.example"), QStringLiteral("evil.example"));
  EXPECT_EQ(item("link_mismatch_notice")->property("sentence").toString(),
            QStringLiteral("The link shows bank.example but actually leads to evil.example. This is a common phishing technique."));
  EXPECT_EQ(text_of("link_trackers_line"), QStringLiteral("2 trackers removed: utm_source, utm_medium"));
  // The footer's buttons are used one after another without reopening, which works because no
  // handler closes the dialog. The list checks both the mapping and the order; cancel and the
  // close cross are pressed through accessibility and both ask for the same close.
  click(item("link_open"));
  click(item("link_copy"));
  click(item("link_open_original"));
  ASSERT_TRUE(press(item("link_cancel")));
  ASSERT_TRUE(press(item("link_dialog_close")));
  EXPECT_EQ(take_calls(), (QStringList{"LinkDialog.open_link()", "LinkDialog.copy_link()", "LinkDialog.open_original()",
                                       "LinkDialog.close_link_dialog()", "LinkDialog.close_link_dialog()"}));
  engine_.globals().link_dialog().set_link_copied(true);
  settle();
  EXPECT_EQ(item("link_copy")->property("label").toString(), QStringLiteral("Copied"));
  // The footer's buttons tell assistive technology whether they can be
  // pressed.
  for (const char* name : {"link_open", "link_copy", "link_cancel"}) {
    // The buttons publish their enabled state as text in the accessible description, so the
    // expected value is the word "true" and not a state flag.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item(name));
    ASSERT_NE(node, nullptr) << name;
    EXPECT_EQ(node->text(QAccessible::Description), QStringLiteral("true")) << name;
  }
  // The point near the lower left corner lies beside the card, on the area around it, and must ask
  // for a close exactly once.
  QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, QPoint(5, 400));
  settle();
  EXPECT_EQ(take_calls(), QStringList{"LinkDialog.close_link_dialog()"});
  // A window 400 px wide gives a card 352 px wide at x 24.
  window_->resize(400, 420);
  settle();
  EXPECT_EQ(item("link_dialog_card")->width(), 352);
  EXPECT_EQ(item("link_dialog_card")->x(), 24);
}

// The two warnings in each language: the reported host in its sentence,
// the shown and real hosts in theirs (an empty real host leaves the pieces
// side by side); the phishing box above the other, both across the body
// with their text 12 px inside, red in either theme.
TEST_F(SecurityView, TheLinkWarningsSayWhatIsWrongInEachLanguage) {
  auto& d = engine_.globals().link_dialog();
  // The sentences expected for one language number. Here number 3 is given for French; the other
  // tables reach the French wording with 0.
  struct Case {
    int language;
    const char* phishing;
    const char* mismatch;
  };
  const Case cases[] = {
      {1, "This link goes through evil.example, reported as phishing (Phishing.Database). Don't enter passwords or bank "
          "details there.",
       "The link shows bank.example but actually leads to . This is a common phishing technique."},
      {2, "Dieser Link f\u00fchrt \u00fcber evil.example, als Phishing gemeldet (Phishing.Database). Geben Sie dort weder "
          "Passw\u00f6rter noch Bankdaten ein.",
       "Der Link zeigt bank.example an, f\u00fchrt aber tats\u00e4chlich zu . Das ist eine g\u00e4ngige Phishing-Methode."},
      {3, "Ce lien passe par evil.example, signal\u00e9 comme hame\u00e7onnage (Phishing.Database). N'y saisissez ni mot de "
          "passe ni coordonn\u00e9es bancaires.",
       "Le lien affiche bank.example mais m\u00e8ne en r\u00e9alit\u00e9 vers . C'est une technique courante "
       "d'hame\u00e7onnage."},
  };
  d.set_phishing_host(QStringLiteral("evil.example"));
  // The real host is left empty on purpose, so the sentence is joined around nothing and reads
  // "leads to ." in each language. The phishing host set just before makes both warnings visible
  // together.
  open_dialog(QStringLiteral("bank.example"), QString());
  // The dialog stays open while the language changes, so both boxes must rewrite their sentences
  // in place. Their vertical order is checked in scene coordinates, since the two need not share a
  // parent item.
  for (const Case& c : cases) {
    engine_.globals().language().set_language(c.language);
    settle();
    QQuickItem* phishing = item("link_phishing_notice");
    QQuickItem* mismatch = item("link_mismatch_notice");
    ASSERT_TRUE(phishing && mismatch) << c.language;
    EXPECT_EQ(phishing->property("sentence").toString(), QString::fromUtf8(c.phishing)) << c.language;
    EXPECT_EQ(mismatch->property("sentence").toString(), QString::fromUtf8(c.mismatch)) << c.language;
    EXPECT_LT(phishing->mapToScene(QPointF(0, 0)).y(), mismatch->mapToScene(QPointF(0, 0)).y());
  }
  engine_.globals().language().set_language(1);
  QQuickItem* phishing = item("link_phishing_notice");
  QQuickItem* card = item("link_dialog_card");
  EXPECT_DOUBLE_EQ(phishing->mapToItem(card, QPointF(0, 0)).x(), 20);
  EXPECT_DOUBLE_EQ(phishing->width(), card->width() - 40);
  // The notice's children are read by position: the coloured box is child 0 and the text child 1,
  // so reordering them in the QML breaks this check. QList::value returns null for an index that
  // does not exist, which the next assertion turns into a failure instead of a crash.
  QQuickItem* text = phishing->childItems().value(1);
  ASSERT_NE(text, nullptr);
  // The text sits 12 px in from each side of the notice, so it is 24 px narrower than the notice,
  // and the notice is 24 px higher than the text. The height therefore follows the wrapped
  // sentence.
  EXPECT_EQ(text->mapToItem(phishing, QPointF(0, 0)), QPointF(12, 12));
  EXPECT_DOUBLE_EQ(text->width(), phishing->width() - 24);
  EXPECT_DOUBLE_EQ(phishing->height(), text->height() + 24);
  // Each entry holds the fill, border and text colours for one theme. The dark fill has a fourth
  // value, an alpha of 0x2e or 46 of 255, so the card shows through it; the equality compares that
  // alpha too. The border is a grouped QML property, which is why it is read as a QObject first.
  for (const auto& [dark, fill, border, words] :
       {std::tuple{false, QColor(0xff, 0xf1, 0xf2), QColor(0xfe, 0xcd, 0xd3), QColor(0x9f, 0x12, 0x39)},
        std::tuple{true, QColor(0x4c, 0x05, 0x19, 0x2e), QColor(0x7f, 0x1d, 0x1d), QColor(0xfe, 0xcd, 0xd3)}}) {
    engine_.globals().theme().set_dark(dark);
    settle();
    QQuickItem* box = phishing->childItems().value(0);
    EXPECT_EQ(box->property("color").value<QColor>(), fill) << dark;
    EXPECT_EQ(box->property("border").value<QObject*>()->property("color").value<QColor>(), border) << dark;
    EXPECT_EQ(text->property("color").value<QColor>(), words) << dark;
  }
  engine_.globals().theme().set_dark(false);
  // Clearing the host must remove the notice while the dialog stays open, so the notice follows
  // the current value and not the one at opening.
  d.set_phishing_host(QString());
  settle();
  EXPECT_EQ(item("link_phishing_notice"), nullptr);
}

// The trackers line counts in each language's way: English singular for
// one only, French for none and one, German one word for any number; an
// empty list leaves the label and its blank.
TEST_F(SecurityView, TheTrackersLineCountsInEachLanguage) {
  auto& d = engine_.globals().link_dialog();
  open_dialog({}, {});
  // A language and a count with the exact line they must give. The names go into the line as they
  // come.
  struct Case {
    int language, count;
    const char* names;
    const char* line;
  };
  // French expects a space before the colon, German uses "Tracker" for one and for three, and
  // 12000 shows that the number is written without a grouping mark. The case with empty names
  // keeps the blank after the colon.
  const Case cases[] = {
      {1, 1, "fbclid", "1 tracker removed: fbclid"},
      {1, 3, "a, b, c", "3 trackers removed: a, b, c"},
      {0, 1, "fbclid", "1 pisteur retir\u00e9 : fbclid"},
      {0, 3, "a, b, c", "3 pisteurs retir\u00e9s : a, b, c"},
      {2, 1, "fbclid", "1 Tracker entfernt: fbclid"},
      {2, 3, "a, b, c", "3 Tracker entfernt: a, b, c"},
      {1, 2, "", "2 trackers removed: "},
      {1, 12000, "x", "12000 trackers removed: x"},
  };
  for (const Case& c : cases) {
    engine_.globals().language().set_language(c.language);
    d.set_removed_tracker_count(c.count);
    d.set_removed_trackers(QString::fromUtf8(c.names));
    settle();
    EXPECT_EQ(text_of("link_trackers_line"), QString::fromUtf8(c.line)) << c.language << " " << c.count;
  }
  engine_.globals().language().set_language(1);
  // The names still hold "x" from the last case, so it is the count of zero that removes the line
  // and not an empty list.
  d.set_removed_tracker_count(0);
  settle();
  EXPECT_EQ(item("link_trackers_line"), nullptr);
}

// The dialog holds the keyboard: Tab goes round its own controls, never
// to the window behind, and Escape closes it from any of them.
TEST_F(SecurityView, TabGoesRoundTheLinkDialogAndEscapeClosesItFromAnyControl) {
  open_dialog({}, {});
  QQuickItem* dialog = item("link_dialog");
  ASSERT_NE(dialog, nullptr);
  // The dialog must take the focus by itself when it opens; otherwise the first Tab would start in
  // the window behind it.
  ASSERT_TRUE(dialog->hasActiveFocus());
  take_calls();
  // Walks from the focused item up through its parents and reports whether the dialog is among
  // them. With no focused item at all it returns false, so losing the focus counts as leaving the
  // dialog.
  const auto inside = [&] {
    for (QQuickItem* i = window_->activeFocusItem(); i; i = i->parentItem())
      if (i == dialog) return true;
    return false;
  };
  QSet<QQuickItem*> reached;
  // The focus is checked after each Tab and not just at the end, since it could leave the dialog
  // and come back. The set counts distinct items: one repeated item would mean that Tab does not
  // move.
  for (int n = 0; n < 6; ++n) {
    key(Qt::Key_Tab, QStringLiteral("\t"));
    ASSERT_TRUE(inside()) << n;
    reached.insert(window_->activeFocusItem());
  }
  EXPECT_GT(reached.size(), 1);
  // The focus must be on a control and not on the dialog itself, so that the Escape below proves
  // the key is passed up from a child to the dialog.
  EXPECT_NE(window_->activeFocusItem(), dialog) << "a control of the dialog has the keyboard";
  key(Qt::Key_Escape, QStringLiteral("\x1b"));
  EXPECT_EQ(take_calls(), QStringList{"LinkDialog.close_link_dialog()"});
}

// The address box keeps 8 px above its first line and below its last, the
// rest of the address right under the host; an address without a place to
// break at a word still wraps inside the box instead of running past it.
TEST_F(SecurityView, TheAddressBoxHugsItsLinesAndKeepsALongAddressInside) {
  auto& d = engine_.globals().link_dialog();
  open_dialog({}, {});
  // An address split as the dialog shows it: the head with the host and the tail with the rest.
  struct Case {
    const char* name;
    QString head;
    QString tail;
  };
  // The last case has a head of 98 characters and a tail of 161 without a space, so wrapping at
  // words alone could not keep them inside. It has to stay last, because the line counts after the
  // loop are read from the state it leaves.
  const Case cases[] = {
      {"host and path", QStringLiteral("shop.example"), QStringLiteral("/p?id=4")},
      {"host alone", QStringLiteral("shop.example"), QString()},
      {"no break in sight", QStringLiteral("a").repeated(90) + QStringLiteral(".example"),
       QStringLiteral("/") + QStringLiteral("x").repeated(160)},
  };
  for (const auto& c : cases) {
    d.set_link_text_head(c.head);
    d.set_link_text_tail(c.tail);
    settle();
    QQuickItem* box = item("link_address_box");
    QQuickItem* head = item("link_address_head");
    QQuickItem* rest = item("link_address_rest");
    ASSERT_NE(box, nullptr) << c.name;
    ASSERT_NE(head, nullptr) << c.name;
    // Positions are taken relative to the box: 12 px from the left, 8 px from the top, and 24 px
    // less width than the box.
    const QPointF head_at = head->mapToItem(box, QPointF(0, 0));
    EXPECT_DOUBLE_EQ(head_at.x(), 12) << c.name;
    EXPECT_DOUBLE_EQ(head_at.y(), 8) << c.name;
    EXPECT_DOUBLE_EQ(head->width(), box->width() - 24) << c.name;
    qreal lines = head->height();
    // contentWidth is the width the text really needs once it is laid out. If it exceeds the
    // item's width, the address is running out of the box. The rest line is skipped when it does
    // not exist.
    for (QQuickItem* text : {head, rest}) {
      if (text == nullptr || !text->isVisible()) continue;
      EXPECT_LE(text->property("contentWidth").toReal(), text->width()) << c.name << " "
                                                                        << text->objectName().toStdString();
    }
    if (!c.tail.isEmpty()) {
      ASSERT_NE(rest, nullptr) << c.name;
      ASSERT_TRUE(rest->isVisible()) << c.name;
      // The rest starts exactly where the head ends, with no gap: a head 20 px high puts it at y
      // 28. The box height is then the sum of the line heights plus the 8 px above and the 8 px
      // below.
      EXPECT_DOUBLE_EQ(rest->mapToItem(box, QPointF(0, 0)).y(), 8 + head->height()) << c.name;
      lines += rest->height();
    } else {
      EXPECT_EQ(rest, nullptr) << c.name << ": no rest line exists";
    }
    EXPECT_DOUBLE_EQ(box->height(), lines + 16) << c.name;
  }
  // These confirm that the long address really wrapped: at least two lines in the head and at
  // least three in the rest. Without them the width checks could pass on text that had been
  // shortened.
  EXPECT_GT(item("link_address_head")->property("lineCount").toInt(), 1);
  EXPECT_GT(item("link_address_rest")->property("lineCount").toInt(), 2);
}

// "Open original" is a cell of the footer row as wide as its words and
// 33 px high from the buttons' top, its words centred in it; a click
// anywhere in the cell opens the original once; it takes no room while the
// cleaned address is the one written in the message.
TEST_F(SecurityView, TheOpenOriginalCellIsAsWideAsItsWords) {
  auto& d = engine_.globals().link_dialog();
  open_dialog({}, {});
  QQuickItem* cell = item("link_open_original");
  ASSERT_NE(cell, nullptr);
  QQuickItem* copy = item("link_copy");
  // The footer is reached by climbing two levels from the copy button, which ties the test to that
  // nesting. Positions below are measured against it, so the dialog's own place in the window does
  // not matter.
  QQuickItem* footer_rule_parent = copy->parentItem()->parentItem();
  const struct {
    int language;
    const char* words;
  } languages[] = {{1, "Open original"}, {2, "Original öffnen"}, {0, "Ouvrir l'original"}};
  for (const auto& l : languages) {
    engine_.globals().language().set_language(l.language);
    settle();
    // The words are found among the cell's children by the text expected for the language, so a
    // missing or different translation ends in the null check.
    QQuickItem* words = nullptr;
    for (QQuickItem* child : cell->childItems())
      if (child->property("text").toString() == QString::fromUtf8(l.words)) words = child;
    ASSERT_NE(words, nullptr) << l.words;
    EXPECT_DOUBLE_EQ(cell->width(), std::max(words->implicitWidth(), 0.0)) << l.words;
    EXPECT_DOUBLE_EQ(cell->height(), 33) << l.words;
    EXPECT_DOUBLE_EQ(cell->mapToItem(footer_rule_parent, QPointF(0, 0)).y(), 12) << l.words;
    // The row places its cells on whole pixels.
    EXPECT_NEAR(cell->mapToItem(footer_rule_parent, QPointF(0, 0)).x(),
                copy->mapToItem(footer_rule_parent, QPointF(0, 0)).x() + copy->width() + 8, 1)
        << l.words;
    // Centring is computed from the measured sizes: words 17 px high in a cell of 33 would stand
    // at y 8.
    EXPECT_DOUBLE_EQ(words->x(), (cell->width() - words->width()) / 2) << l.words;
    EXPECT_DOUBLE_EQ(words->y(), (33 - words->height()) / 2) << l.words;
  }
  // In a dialog too narrow for the whole footer the cell keeps the width of
  // its words.
  const QSize wide = window_->size();
  // At 300 px the footer no longer has room for all its cells. The cell and the slot around it
  // must keep the full width of the words, so the label is neither squeezed nor cut.
  window_->resize(300, wide.height());
  settle();
  {
    QQuickItem* words = nullptr;
    // Here the words are recognised as the child that has a text property and no object name,
    // whatever the current language is.
    for (QQuickItem* child : cell->childItems())
      if (child->property("text").isValid() && child->objectName().isEmpty()) words = child;
    ASSERT_NE(words, nullptr);
    EXPECT_DOUBLE_EQ(cell->width(), words->implicitWidth());
    EXPECT_DOUBLE_EQ(cell->parentItem()->width(), words->implicitWidth()) << "slot";
    EXPECT_EQ(window_->width(), 300);
  }
  window_->resize(wide);
  settle();
  take_calls();
  // The point 1 px from the left and 31 px down is inside the 33 px cell but away from the centred
  // words, so it proves that the whole cell reacts. One click must give exactly one call, not one
  // from the words and one from the cell.
  const QPoint corner = cell->mapToScene(QPointF(1, 31)).toPoint();
  QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, corner);
  settle();
  EXPECT_EQ(take_calls(), QStringList{"LinkDialog.open_original()"});
  // With nothing different to offer, the cell must disappear altogether and not just turn
  // invisible, since the lookup expects null.
  d.set_link_differs(false);
  settle();
  EXPECT_EQ(item("link_open_original"), nullptr);
}

TEST_F(SecurityView, AccessibilityTreeOfTheBannerAndTheDialog) {
  show(info(1, "news.example", 2, "Mailchimp", false, true));
  open_dialog(QStringLiteral("bank.example"), QStringLiteral("evil.example"));
  // The dump covers the whole window, so the banner and the dialog above it are fixed together. It
  // depends on the English texts that SetUp selects.
  const QString dump = ui::accessibility_dump(*window_);
  QFile expected(data_path(QStringLiteral("accessibility_en.txt")));
  // The expected file is written only when it is missing and KELV_UPDATE_SCREENSHOTS is set; an
  // existing one is not overwritten. To accept a changed tree, delete the file and run with the
  // variable set. The run that writes it then reads it back and compares, so it passes; without
  // the variable a missing file fails.
  if (!expected.exists() && qEnvironmentVariableIsSet("KELV_UPDATE_SCREENSHOTS") && expected.open(QIODevice::WriteOnly)) {
    expected.write(dump.toUtf8());
    expected.close();
  }
  ASSERT_TRUE(expected.open(QIODevice::ReadOnly)) << expected.fileName().toStdString();
  EXPECT_EQ(dump, QString::fromUtf8(expected.readAll()));
}

// Reference pictures: the banner with its details and the misleading-link
// dialog, and the banner after a direct load, in each language and theme.
// The banner's small button and its explanatory text on their own: the
// button is 28 px high and its label plus 10 px on each side wide (20 px
// with no label), filled by the theme and by the pointer over it; the text
// wraps at its width and reports the height of its lines.
TEST_F(SecurityView, BannerButtonAndBannerTextSizeThemselves) {
  // A second window from the same engine, so it follows the same theme and language globals. It
  // holds the two components alone, with the button at its implicit size, so the measurements come
  // from the components and not from the banner's layout.
  const char* const probe_qml = R"(
import QtQuick
import QtQuick.Window
import Kelvaran.ReaderSecurity
Window {
    width: 400
    height: 300
    visible: true
    BannerActionButton { objectName: "probe_button"; x: 10; y: 10; width: implicitWidth; height: implicitHeight }
    BannerText { objectName: "probe_text"; x: 10; y: 60; width: 360 }
}
)";
  auto* probe = qobject_cast<QQuickWindow*>(engine_.create(QString::fromLatin1(probe_qml)));
  ASSERT_NE(probe, nullptr);
  settle();
  QQuickItem* button = ui::find_named(probe->contentItem(), QStringLiteral("probe_button"));
  QQuickItem* text = ui::find_named(probe->contentItem(), QStringLiteral("probe_text"));
  ASSERT_NE(button, nullptr);
  ASSERT_NE(text, nullptr);
  // Both helpers read the button's children by position, the background first and the caption
  // second, and read them again on each call because the values change with theme and pointer.
  auto fill = [&] { return button->childItems().at(0)->property("color").value<QColor>().name(); };
  auto caption = [&] { return button->childItems().at(1); };

  const struct {
    const char* label;
  } labels[] = {{""}, {"Show"}, {"Always for @news.example"}};
  // The width rule is checked with no label, a short one and a long one. An empty label has a
  // caption of width 0, so the button is 0 + 20 = 20 px wide; the caption starts at 10 and leaves
  // the other 10 px on its right.
  for (const auto& l : labels) {
    SCOPED_TRACE(l.label);
    button->setProperty("label", QString::fromUtf8(l.label));
    settle();
    EXPECT_EQ(button->height(), 28);
    EXPECT_EQ(button->width(), caption()->width() + 20);
    EXPECT_EQ(caption()->x(), 10);
    EXPECT_EQ(caption()->property("font").value<QFont>().weight(), QFont::Bold);
  }

  const struct {
    bool dark;
    const char *fill, *hover, *ink, *text;
  } themes[] = {{false, "#ffffff", "#f7f5f0", "#0a1f3d", "#46536a"}, {true, "#131c2e", "#172133", "#f4f1ea", "#b7becd"}};
  for (const auto& t : themes) {
    SCOPED_TRACE(t.dark);
    // The pointer is parked far from the button first, because the previous round leaves it over
    // the button and the plain fill would then read as the hover colour.
    QTest::mouseMove(probe, QPoint(380, 280));
    engine_.globals().theme().set_dark(t.dark);
    settle();
    EXPECT_EQ(fill(), QString::fromLatin1(t.fill));
    EXPECT_EQ(caption()->property("color").value<QColor>().name(), QString::fromLatin1(t.ink));
    EXPECT_EQ(text->property("color").value<QColor>().name(), QString::fromLatin1(t.text));
    // The theme switches while the pointer stays over the button.
    QTest::mouseMove(probe, button->mapToScene(QPointF(5, 5)).toPoint());
    // The theme goes to the other one and back with the pointer unmoved. The hover colour must
    // follow the theme through its binding; a colour assigned when the pointer entered would stay
    // that of the earlier theme.
    engine_.globals().theme().set_dark(!t.dark);
    engine_.globals().theme().set_dark(t.dark);
    settle();
    EXPECT_EQ(fill(), QString::fromLatin1(t.hover));
  }
  QTest::mouseMove(probe, QPoint(380, 280));
  engine_.globals().theme().set_dark(false);

  // Half the width: about twice the lines, and the larger height reported.
  text->setProperty("text", QStringLiteral("The sender can see when and where the message is opened, and which "
                                           "device opens it, as soon as its remote images load."));
  settle();
  const double full = text->height();
  const int full_lines = text->property("lineCount").toInt();
  EXPECT_EQ(text->property("font").value<QFont>().pixelSize(), 13);
  EXPECT_EQ(text->property("font").value<QFont>().weight(), QFont::Normal);
  // The text goes from 360 px to 180 px. Twice the lines less one is allowed, since line breaks
  // fall at words: 2 lines at full width need at least 3 here. The item's height must then be the
  // height it reports as implicit, which a layout around it relies on.
  text->setWidth(180);
  settle();
  EXPECT_GE(text->property("lineCount").toInt(), 2 * full_lines - 1);
  EXPECT_GT(text->height(), full);
  EXPECT_DOUBLE_EQ(text->height(), text->property("implicitHeight").toDouble());
  text->setProperty("text_weight", 600);
  EXPECT_EQ(text->property("font").value<QFont>().weight(), QFont::DemiBold);
  probe->close();
}

TEST_F(SecurityView, ReferencePicturesInEachLanguageAndTheme) {
  // Listens for the whole test and is asked at the end, after a further 50 ms, how many
  // connections it saw. Drawing the banner and the dialog must cause none, in whatever language or
  // theme.
  ui::CanaryListener canary;
  struct Case {
    const char* name;
    int language;
    bool dark;
    bool dialog;
  };
  // An optional suffix for the reference name, so one environment can keep its own pictures: with
  // the variant "x", banner_fr_light is compared with banner_fr_light_x.png. When it is unset the
  // plain name is used.
  const QString variant = qEnvironmentVariable("KELV_GALLERY_VARIANT");
  for (const Case& c : {Case{"banner_fr_light", 0, false, false}, Case{"banner_fr_dark", 0, true, false},
                        Case{"banner_en_light", 1, false, false}, Case{"banner_en_dark", 1, true, false},
                        Case{"banner_de_light", 2, false, false}, Case{"banner_de_dark", 2, true, false},
                        Case{"dialog_fr_light", 0, false, true}, Case{"dialog_fr_dark", 0, true, true},
                        Case{"dialog_en_light", 1, false, true}, Case{"dialog_en_dark", 1, true, true},
                        Case{"dialog_de_light", 2, false, true}, Case{"dialog_de_dark", 2, true, true}}) {
    engine_.globals().language().set_language(c.language);
    engine_.globals().theme().set_dark(c.dark);
    show(info(1, "news.example", 2, "Mailchimp", false, true));
    // Banner cases close the dialog explicitly, so each picture depends on its own case and not on
    // the order of the table.
    if (c.dialog) open_dialog(QStringLiteral("bank.example"), QStringLiteral("evil.example"));
    else engine_.globals().link_dialog().set_link_dialog_open(false);
    // Waits longer than the other steps, so the picture shows the final state. The conversion to
    // RGB32 gives each shot the same pixel format before it is compared.
    settle(300);
    const QImage shot = window_->grabWindow().convertToFormat(QImage::Format_RGB32);
    // The shot is saved before the comparison, so the picture of a failing case is available too.
    // It keeps the plain case name, without the variant.
    if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty())
      shot.save(dir + QStringLiteral("/%1.png").arg(QString::fromLatin1(c.name)));
    const QString name = QString::fromLatin1(c.name) + (variant.isEmpty() ? QString() : QLatin1Char('_') + variant);
    const auto result = ui::compare_with_reference(shot, data_path(name + QStringLiteral(".png")), 16, 0.005);
    EXPECT_TRUE(result.same) << c.name << ": " << result.detail.toStdString();
  }
  EXPECT_EQ(canary.connections_after(50), 0);
}

// The security details panel over a signed message that offers its
// sender's key: heading, summary line, explanation, rows, the key row, and
// every way out (button, accessibility, Escape) reaching the reader.
class SecurityDetailsView : public SecurityView {
 protected:
  // Opens the panel on a record for entry 2, the number expected in the calls it causes. The data
  // is set before the open flag so that the panel is built complete. With question true the record
  // also has a pending key change, which the open panel then asks. The key state is a plain number
  // here: 1 offers the key, 2 is being added and 3 is done, as the tests below show.
  void open_details(int key_state, bool question) {
    app::ui::SecurityDetails d;
    d.entry_index = 2;
    d.title = QStringLiteral("Signed by Alice Martin");
    d.title_as_notice = true;
    d.level = app::ui::SecurityLevel::Warning;
    d.reason = 6;
    d.key_state = static_cast<app::ui::SenderKeyState>(key_state);
    d.key_detail = QStringLiteral("Key added: ABCD EF01");
    d.key_change_pending = question;
    d.key_change_text = QStringLiteral("Another key is already kept for alice@example.org.");
    d.scheme = QStringLiteral("OpenPGP");
    // Rows carry a value and a kind, and the panel chooses the label from the kind: 2 reads
    // "Signer", 10 "Key fingerprint" and 13 "Encrypted for". The mono flag is set on the
    // fingerprint alone.
    d.rows = QVariantList{
        QVariantMap{{"value", "Alice Martin"}, {"kind", 2}, {"mono", false}},
        QVariantMap{{"value", "0123 4567 89AB CDEF"}, {"kind", 10}, {"mono", true}},
        QVariantMap{{"value", "me@example.org"}, {"kind", 13}, {"mono", false}},
    };
    engine_.globals().reader().set_security_details(d);
    engine_.globals().reader().set_security_details_open(true);
    settle(100);
  }
  // Gives the accessible names of the visible detail rows, label and value together, in the order
  // of the item tree, so one comparison checks the content, the order and the number of rows.
  QStringList row_names() {
    QStringList out;
    collect(window_->contentItem(), out);
    return out;
  }
  // Walks the tree depth first. A row without an accessible interface adds an empty string instead
  // of being skipped, so the comparison fails visibly.
  static void collect(QQuickItem* it, QStringList& out) {
    if (it->objectName() == QStringLiteral("security_detail_row") && it->isVisible()) {
      auto* node = QAccessible::queryAccessibleInterface(it);
      out << (node ? node->text(QAccessible::Name) : QString());
    }
    for (QQuickItem* child : it->childItems()) collect(child, out);
  }
};

TEST_F(SecurityDetailsView, ShowsTheSummaryRowsAndTheKeyOffer) {
  open_details(1, false);
  EXPECT_EQ(text_of("security_details_heading"), QStringLiteral("Message signature"));
  EXPECT_EQ(text_of("security_notice_line"), QStringLiteral("Signed by Alice Martin"));
  EXPECT_NE(item("security_explanation"), nullptr);
  // The first name comes from the record's scheme and not from its rows, so four names are
  // expected for three rows of data.
  EXPECT_EQ(row_names(), (QStringList{"Standard: OpenPGP", "Signer: Alice Martin",
                                      "Key fingerprint: 0123 4567 89AB CDEF", "Encrypted for: me@example.org"}));
  EXPECT_EQ(text_of("key_offer_text"), QStringLiteral("Encryption key available"));
  EXPECT_EQ(item("security_details_card")->width(), 512);
  // The call carries the record's entry_index, 2, and not the 3 that the banner uses in the same
  // window.
  click(item("add_key_button"));
  EXPECT_EQ(take_calls(), QStringList{"Reader.security_key_pressed(2)"});
  engine_.globals().language().set_language(2);
  settle();
  EXPECT_EQ(text_of("security_details_heading"), QStringLiteral("Signatur der Nachricht"));
}

// The standard is the header's: it heads the rows, labelled as a row of its
// own, once, also when the record's one row already names it (a message
// only encrypted), and not at all when the record has none.
TEST_F(SecurityDetailsView, TheStandardComesFromTheHeaderAndShowsOnce) {
  open_details(0, false);
  const QVariantList signer{QVariantMap{{"value", "Alice Martin"}, {"kind", 2}, {"mono", false}}};
  const QVariantList standard_row{QVariantMap{{"value", "S/MIME"}, {"kind", 0}, {"mono", false}}};
  // A case gives the scheme and the rows of the record together with the full list of row names
  // that must be shown.
  const struct {
    const char* name;
    const char* scheme;
    QVariantList rows;
    int language;
    // In the "only encrypted" case the scheme and a row of kind 0 both say S/MIME, and one row
    // must result. In the last case the scheme is empty, and no row with an empty value may appear
    // in its place.
    QStringList shown;
  } cases[] = {
      {"signed", "OpenPGP", signer, 1, {"Standard: OpenPGP", "Signer: Alice Martin"}},
      {"signed, French", "S/MIME", signer, 0, {"Norme : S/MIME", "Signataire : Alice Martin"}},
      {"only encrypted", "S/MIME", standard_row, 1, {"Standard: S/MIME"}},
      {"no standard", "", signer, 2, {"Unterzeichner: Alice Martin"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine_.globals().language().set_language(c.language);
    // Takes the current record by value, changes two fields and sets it again. The rest stays as
    // open_details() made it, and the open panel has to update from the new record.
    auto d = engine_.globals().reader().get_security_details();
    d.scheme = QString::fromUtf8(c.scheme);
    d.rows = c.rows;
    engine_.globals().reader().set_security_details(d);
    settle();
    EXPECT_EQ(row_names(), c.shown);
  }
}

// The explanation box: 12 px corners, the sentence at 13.5 px with 14 px
// of inner space each side of a box 20 px in from the card's edges, the
// box itself read out with the sentence; levels outside 0 to 2 read as
// information.
TEST_F(SecurityDetailsView, TheExplanationBoxIsRoundedReadAsOneTextAndColouredByLevel) {
  open_details(1, false);
  QQuickItem* box = item("security_explanation");
  QQuickItem* text = item("security_explanation_text");
  ASSERT_TRUE(box && text);
  EXPECT_EQ(box->property("radius").toReal(), 12);
  EXPECT_EQ(item("security_details_card")->width(), 512);
  // The widths follow from one another: 512 - 2 * 20 = 472 for the box and 472 - 2 * 14 = 444 for
  // the text. The height adds 12 px above and 12 px below the sentence.
  EXPECT_EQ(box->width(), 472);
  EXPECT_EQ(text->width(), 444);
  EXPECT_EQ(text->x(), 14);
  EXPECT_EQ(box->height(), text->height() + 24);
  const QFont font = text->property("font").value<QFont>();
  const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
  // QFont holds pixel sizes as whole numbers, so 13.5 px can only be set as a point size, and
  // pixelSize() is then -1. The points are converted with the screen's resolution: at 96 dpi,
  // 10.125 pt gives 10.125 * 96 / 72 = 13.5.
  EXPECT_NEAR(font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * dpi / 72, 13.5, 1e-6);
  const QString sentence = text->property("text").toString();
  EXPECT_FALSE(sentence.isEmpty());
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(box);
  ASSERT_NE(node, nullptr);
  // The box itself is the accessible text and carries the whole sentence as its name, so a screen
  // reader meets one element there.
  EXPECT_EQ(node->role(), QAccessible::StaticText);
  EXPECT_EQ(node->text(QAccessible::Name), sentence);

  struct Case {
    int level;
    int looks_like;
  } cases[] = {{0, 0}, {2, 2}, {7, 3}, {-1, 3}};
  // Shows the record at the given level and returns the fill and text colours. The items are
  // looked up after the change, as the box may have been rebuilt. If one is missing, two invalid
  // colours come back.
  auto fill_of = [&](int level) {
    auto d = engine_.globals().reader().get_security_details();
    d.level = static_cast<app::ui::SecurityLevel>(level);
    engine_.globals().reader().set_security_details(d);
    settle();
    QQuickItem* b = item("security_explanation");
    QQuickItem* t = item("security_explanation_text");
    return b && t ? std::pair{b->property("color").value<QColor>(), t->property("color").value<QColor>()}
                  : std::pair<QColor, QColor>{};
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    // The reference level is shown first and the tested level second, so 7 and -1 are compared
    // with what level 3 really looks like and no colour is written down here.
    const auto expected = fill_of(c.looks_like);
    EXPECT_EQ(fill_of(c.level), expected);
  }
  // Levels 0 and 2 must differ. This gives the equalities above their meaning, since they would
  // also hold if the level had no influence or the box were not found.
  EXPECT_NE(fill_of(0), fill_of(2));
}

// A value without any space (a fingerprint, a long address) wraps inside
// its column instead of running past the card; the row grows and its label
// stays centred against it.
TEST_F(SecurityDetailsView, AValueWithoutSpacesWrapsInsideItsColumn) {
  open_details(1, false);
  struct Case {
    const char* value;
    bool mono;
  } cases[] = {{"0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF", true},
               {"tres.long.nom.de.service.certifie@sous-domaine.exemple-administration.fr", false}};
  for (const Case& c : cases) {
    auto d = engine_.globals().reader().get_security_details();
    // With the scheme cleared there is no standard row, and the record has a single row, which the
    // size check below expects.
    d.scheme.clear();  // the one row measured
    d.rows = QVariantList{QVariantMap{{"value", c.value}, {"kind", 10}, {"mono", c.mono}}};
    engine_.globals().reader().set_security_details(d);
    settle();
    QList<QQuickItem*> rows;
    // Declared as std::function because the lambda has to call itself. It keeps the items
    // themselves, where row_names() gives just their names.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* it) {
      if (it->objectName() == QStringLiteral("security_detail_row") && it->isVisible()) rows << it;
      for (QQuickItem* child : it->childItems()) walk(child);
    };
    walk(window_->contentItem());
    ASSERT_EQ(rows.size(), 1);
    QQuickItem* value = nullptr;
    QQuickItem* label = nullptr;
    for (QQuickItem* child : rows[0]->childItems()) {
      // Value and label are told apart by their text: the child showing the exact value is the
      // value, and another child with a text property is the label.
      if (child->property("text").toString() == QString::fromLatin1(c.value)) value = child;
      else if (child->property("text").isValid()) label = child;
    }
    ASSERT_TRUE(value && label) << c.value;
    // Half a pixel is allowed for rounding in text layout. More than one line proves that the
    // value wrapped and did not simply fit; the row must then be as high as the value, with the
    // label centred in it.
    EXPECT_LE(value->property("contentWidth").toReal(), value->width() + 0.5) << c.value;
    EXPECT_GT(value->property("lineCount").toInt(), 1) << c.value;
    EXPECT_DOUBLE_EQ(rows[0]->height(), value->height());
    EXPECT_NEAR(label->y(), (rows[0]->height() - label->height()) / 2, 0.5);
  }
}

TEST_F(SecurityDetailsView, KeyStatesAndTheWaysToClose) {
  open_details(2, false);
  click(item("add_key_button"));  // being added: disabled
  EXPECT_TRUE(take_calls().isEmpty());
  open_details(3, false);
  EXPECT_EQ(item("add_key_button"), nullptr);
  EXPECT_EQ(text_of("key_offer_text"), QStringLiteral("Key added: ABCD EF01"));
  // The three ways to close follow each other on the same panel, as the recorded calls do not
  // close it. Each must give one call, so the list has three equal entries.
  click(item("security_details_close"));
  ASSERT_TRUE(press(item("security_details_close")));
  key(Qt::Key_Escape, QStringLiteral("\x1b"));
  EXPECT_EQ(take_calls(), (QStringList{"Reader.close_security_details()", "Reader.close_security_details()",
                                       "Reader.close_security_details()"}));
}

// A body taller than the card scrolls and says so with a bar at the card's
// right edge, over the body only and, scrolled to the end, clear of the
// card's rounded lower corner; a body that fits shows no bar.
TEST_F(SecurityDetailsView, TheBodyShowsAScrollBarOnlyWhileItScrolls) {
  item("banner")->setVisible(false);
  open_details(1, false);
  struct Case {
    int height;
    // The window heights go from roomy to tight and back to middling. The last step shows that the
    // bar goes away again once the body fits after having scrolled.
    bool bar;
  } cases[] = {{560, false}, {260, true}, {420, false}};
  // A body that fits makes the card as tall as the body needs, whatever
  // room the window leaves around it.
  std::vector<qreal> fitting;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    window_->resize(640, c.height);
    settle();
    QQuickItem* card = item("security_details_card");
    ASSERT_NE(card, nullptr);
    QQuickItem* bar = item("security_details_scroll_bar");
    ASSERT_EQ(bar != nullptr, c.bar);
    // Without a bar the card must be lower than the room available, which is the window height
    // less 48. Its height is kept to compare the two fitting windows afterwards.
    if (bar == nullptr) {
      EXPECT_LT(card->height(), c.height - 48);
      fitting.push_back(card->height());
      continue;
    }
    // While scrolling, the card takes all the room: 260 - 48 = 212 px. The bar must lie within the
    // 16 px at the right edge and start no higher than 85 px, which keeps it off the part above
    // the body.
    EXPECT_EQ(card->height(), c.height - 48);
    EXPECT_LE(bar->x() + bar->width(), card->width());
    EXPECT_GT(bar->x(), card->width() - 16);
    EXPECT_GE(bar->y(), 85);
    EXPECT_LT(bar->height(), card->height() - 85);
    QQuickItem* body = item("security_details_body");
    ASSERT_NE(body, nullptr);
    // Scrolls to the very end: contentHeight less the visible height is the largest offset. There
    // the bar must have moved down from its start and still end at least 8 px above the card's
    // lower edge.
    body->setProperty("contentY", body->property("contentHeight").toReal() - body->height());
    settle();
    EXPECT_GT(bar->y(), 85);
    EXPECT_LE(bar->y() + bar->height(), card->height() - 8);
  }
  ASSERT_EQ(fitting.size(), 2u);
  // The windows of 560 and 420 px must give the same card height, since it comes from the content
  // as long as the content fits.
  EXPECT_EQ(fitting[0], fitting[1]);
}

TEST_F(SecurityDetailsView, TheKeyChangeQuestionIsAnsweredByItsButtonsAndEscape) {
  open_details(1, true);
  EXPECT_EQ(text_of("key_change_text"), QStringLiteral("Another key is already kept for alice@example.org."));
  // The question stays on screen after each answer, so three answers can be given in a row. Escape
  // and cancel pass false, the confirm button true, each with entry 2. Only the start of each call
  // is compared, up to the answer.
  key(Qt::Key_Escape, QStringLiteral("\x1b"));
  click(item("key_change_cancel"));
  click(item("key_change_confirm"));
  const auto calls = take_calls();
  ASSERT_EQ(calls.size(), 3);
  EXPECT_TRUE(calls[0].startsWith("Reader.answer_key_change(2, false")) << calls[0].toStdString();
  EXPECT_TRUE(calls[1].startsWith("Reader.answer_key_change(2, false")) << calls[1].toStdString();
  EXPECT_TRUE(calls[2].startsWith("Reader.answer_key_change(2, true")) << calls[2].toStdString();
}


// The security level badge: the icon and colours of its level (any level
// but 1, 2 and 3 reads as verified), a width that follows its title, the
// description with its detail and no dangling separator without one, the
// border while pointed at, and the click by pointer or by accessibility.
TEST_F(SecurityView, TheSecurityStatusChipFollowsItsLevelAndTitle) {
  // The badge stands in its own small window, which counts clicks in a property, because the badge
  // emits a signal and does not call the globals; the recorder would not see it.
  auto* w = qobject_cast<QQuickWindow*>(engine_.create(QStringLiteral(
      "import QtQuick\nimport QtQuick.Window\nimport Kelvaran.ReaderSecurity\n"
      "Window { id: w; width: 320; height: 60; visible: true; property int clicks: 0\n"
      "  SecurityStatusChip { objectName: \"badge\"; x: 10; y: 10; badge_title: \"Signed by Carol\";"
      " badge_detail: \"Signature details\"; onClicked: w.clicks++ } }")));
  ASSERT_NE(w, nullptr);
  settle();
  QQuickItem* badge = ui::find_named(w->contentItem(), QStringLiteral("badge"));
  QQuickItem* background = ui::find_named(w->contentItem(), QStringLiteral("badge_background"));
  ASSERT_TRUE(badge != nullptr && background != nullptr);
  EXPECT_EQ(badge->height(), 26);
  EXPECT_EQ(background->property("radius").toReal(), 13);
  // Remembered as the size for the first title and compared again after hovering and after the
  // title has changed and come back.
  const qreal with_text = badge->width();
  EXPECT_GT(with_text, 39);
  EXPECT_EQ(badge->property("badge_description").toString(), QStringLiteral("Signed by Carol \u2014 Signature details"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(badge)->text(QAccessible::Name),
            QStringLiteral("Signed by Carol \u2014 Signature details"));
  // The icon, fill and text colour expected for a level in one theme.
  struct Case {
    int level;
    bool dark;
    const char* icon;
    QColor fill;
    QColor ink;
  };
  const QColor green(0x06, 0x5f, 0x46), green_dark(0xa7, 0xf3, 0xd0);
  // Levels 0, 7 and -1 share one look, which fixes the fallback for numbers without a look of
  // their own. The dark fills are translucent: an alpha of 64 is about a quarter, so the colour
  // underneath shows through.
  for (const auto& c : {
           Case{0, false, "shield_check", QColor(0xec, 0xfd, 0xf5), green},
           Case{7, false, "shield_check", QColor(0xec, 0xfd, 0xf5), green},
           Case{-1, false, "shield_check", QColor(0xec, 0xfd, 0xf5), green},
           Case{1, false, "shield_alert", QColor(0xff, 0xfb, 0xeb), QColor(0x78, 0x35, 0x0f)},
           Case{2, false, "shield_x", QColor(0xff, 0xf1, 0xf2), QColor(0x9f, 0x12, 0x39)},
           Case{3, false, "lock", QColor(0xe8, 0xf6, 0xfc), QColor(0x08, 0x50, 0x6e)},
           Case{7, true, "shield_check", QColor(0x06, 0x4e, 0x3b, 64), green_dark},
           Case{1, true, "shield_alert", QColor(0x78, 0x35, 0x0f, 51), QColor(0xfd, 0xe6, 0x8a)},
           Case{2, true, "shield_x", QColor(0x88, 0x13, 0x37, 64), QColor(0xfe, 0xcd, 0xd3)},
           Case{3, true, "lock", QColor(0x2b, 0xb3, 0xe8, 31), QColor(0x9f, 0xdd, 0xf5)},
       }) {
    engine_.globals().theme().set_dark(c.dark);
    badge->setProperty("badge_level", c.level);
    // The properties are read without settle(), as bindings are evaluated as soon as the level or
    // the theme changes.
    EXPECT_EQ(badge->property("icon").toString(), QString::fromLatin1(c.icon)) << c.level;
    EXPECT_EQ(badge->property("fill").value<QColor>(), c.fill) << c.level << " dark " << c.dark;
    EXPECT_EQ(badge->property("ink").value<QColor>(), c.ink) << c.level << " dark " << c.dark;
  }
  engine_.globals().theme().set_dark(false);
  badge->setProperty("badge_level", 0);
  // Pointed at: a 1-px border in the text colour, the size unchanged.
  EXPECT_EQ(background->property("border").value<QObject*>()->property("width").toReal(), 0);
  // The pointer goes to the middle of the badge, 13 px being half its height of 26. The border
  // must appear inside the badge: were it added outside, the width and height below would change
  // and neighbours would shift.
  QTest::mouseMove(w, badge->mapToScene(QPointF(badge->width() / 2, 13)).toPoint());
  settle();
  EXPECT_EQ(background->property("border").value<QObject*>()->property("width").toReal(), 1);
  EXPECT_EQ(background->property("border").value<QObject*>()->property("color").value<QColor>(), green);
  EXPECT_EQ(badge->width(), with_text);
  EXPECT_EQ(badge->height(), 26);
  // Without a detail the description is the title alone.
  badge->setProperty("badge_detail", QString());
  EXPECT_EQ(badge->property("badge_description").toString(), QStringLiteral("Signed by Carol"));
  badge->setProperty("badge_title", QString());
  settle();
  EXPECT_EQ(badge->width(), 39);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(badge)->text(QAccessible::Name), QString());
  // A long title widens the badge; nothing is cut.
  badge->setProperty("badge_title", QStringLiteral("Signed by Carol Delacroix-Fontaine, whose certificate is valid"));
  settle();
  QQuickItem* caption = nullptr;
  for (QQuickItem* child : badge->childItems())
    if (child->property("text").toString().startsWith(QStringLiteral("Signed"))) caption = child;
  ASSERT_NE(caption, nullptr);
  EXPECT_GT(badge->width(), with_text);
  // The 39 px of the empty badge are the fixed part, and the title adds its full width. The
  // caption starts at 29, so 39 - 29 = 10 px remain on its right.
  EXPECT_DOUBLE_EQ(badge->width(), caption->implicitWidth() + 39);
  EXPECT_DOUBLE_EQ(caption->x(), 29);
  EXPECT_FALSE(caption->property("truncated").toBool());
  badge->setProperty("badge_title", QStringLiteral("Signed by Carol"));
  settle();
  EXPECT_EQ(badge->width(), with_text);
  const QPoint p = badge->mapToScene(QPointF(badge->width() / 2, 13)).toPoint();
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, p);
  settle();
  ASSERT_TRUE(press(badge));
  // One pointer click and one accessible press make two. A press that was also delivered as a
  // click would give three.
  EXPECT_EQ(w->property("clicks").toInt(), 2);
  w->close();
}

// The four levels of the badge and a pointed-at one, in both themes.
TEST_F(SecurityView, SecurityStatusChipPictures) {
  // Five badges in a column: the four levels, and one at level 7 that the pointer rests on, so the
  // picture also holds the fallback look with its border.
  auto* w = qobject_cast<QQuickWindow*>(engine_.create(QStringLiteral(
      "import QtQuick\nimport QtQuick.Window\nimport Kelvaran.Globals as K\nimport Kelvaran.ReaderSecurity\n"
      "Window { width: 300; height: 200; visible: true; color: K.Palette.colors.surface\n"
      "  Column { x: 12; y: 12; spacing: 10\n"
      "    SecurityStatusChip { badge_level: 0; badge_title: \"Signed by Carol\" }\n"
      "    SecurityStatusChip { badge_level: 1; badge_title: \"Unknown signer\" }\n"
      "    SecurityStatusChip { badge_level: 2; badge_title: \"Invalid signature\" }\n"
      "    SecurityStatusChip { badge_level: 3; badge_title: \"Encrypted\" }\n"
      "    SecurityStatusChip { objectName: \"pointed\"; badge_level: 7; badge_title: \"Verified\" } } }")));
  ASSERT_NE(w, nullptr);
  settle(100);
  QQuickItem* pointed = ui::find_named(w->contentItem(), QStringLiteral("pointed"));
  ASSERT_NE(pointed, nullptr);
  // The pointer is placed once and stays there, so the hovered look is pictured in both themes.
  QTest::mouseMove(w, pointed->mapToScene(QPointF(pointed->width() / 2, 13)).toPoint());
  for (const bool dark : {false, true}) {
    engine_.globals().theme().set_dark(dark);
    settle(200);
    const QImage shot = w->grabWindow().convertToFormat(QImage::Format_RGB32);
    const QString name = dark ? QStringLiteral("level_badges_dark") : QStringLiteral("level_badges_light");
    const auto result = ui::match_screen_reference(shot, QStringLiteral("ui/reader_security"), name);
    EXPECT_TRUE(result.same) << name.toStdString() << ": " << result.detail.toStdString();
  }
  engine_.globals().theme().set_dark(false);
  w->close();
}

// The redirector notice: the sentence alone, with the reveal offer and its
// running state, the Google note, the reason of a failed reveal; the
// revealed destination removes it.
TEST_F(SecurityView, TheRedirectorNoticeAndTheReveal) {
  auto& d = engine_.globals().link_dialog();
  open_dialog({}, {});
  d.set_via_redirector(true);
  settle();
  ASSERT_NE(item("link_redirector_notice"), nullptr);
  EXPECT_EQ(text_of("link_redirector_text"),
            QStringLiteral("This link goes through a tracking redirector that hides its real destination."));
  EXPECT_EQ(item("link_redirector_notice")->height(), item("link_redirector_text")->height() + 24);
  // One state of the notice. The rows listed must exist and the others must not; error_is_text
  // tells whether the error is a ready text or a code to translate, and its default lets most
  // cases leave it out.
  struct Case {
    const char* name;
    bool can_reveal;
    int verdict;
    QString error;
    std::vector<const char*> rows;
    const char* error_text;
    bool error_is_text = false;
  };
  const Case cases[] = {
      {"sentence alone", false, 0, {}, {}, ""},
      {"reveal offered", true, 0, {}, {"link_reveal_click_note", "link_reveal_button"}, ""},
      {"google account", false, 1, QStringLiteral("google_account"), {"link_google_cleaning_note", "link_reveal_error"},
       "Gmail account connected through Google: no link is sent to the Kelvaran server."},
      {"no code", true, 0, QStringLiteral("?"), {"link_reveal_click_note", "link_reveal_button", "link_reveal_error"},
       "Couldn't resolve the link."},
      // A code without a sentence shows as it came; one that differs from
      // a known code by its letter case is such a code.
      {"unknown code", true, 0, QStringLiteral("teapot"),
       {"link_reveal_click_note", "link_reveal_button", "link_reveal_error"}, "teapot"},
      {"known code in capitals", true, 0, QStringLiteral("UNREACHABLE"),
       {"link_reveal_click_note", "link_reveal_button", "link_reveal_error"}, "UNREACHABLE"},
      // A failure on this side comes as its text, even one that reads like
      // a code of the service.
      {"an error of this side", true, 0, QStringLiteral("Trousseau verrouillé"),
       {"link_reveal_click_note", "link_reveal_button", "link_reveal_error"}, "Trousseau verrouillé", true},
      {"an error of this side named like a code", true, 0, QStringLiteral("unreachable"),
       {"link_reveal_click_note", "link_reveal_button", "link_reveal_error"}, "unreachable", true},
  };
  // The rows that may accompany the notice's sentence. Each case is checked against all of them,
  // so a row that stays behind from the case before is noticed.
  const char* all[] = {"link_reveal_click_note", "link_reveal_button", "link_google_cleaning_note", "link_reveal_error"};
  for (const auto& c : cases) {
    // Every field that varies is set for every case, so no case depends on its predecessor. The
    // dialog stays open, and the rows appear and vanish in place.
    d.set_auto_resolvable(c.can_reveal);
    d.set_resolution_verdict(static_cast<app::ui::ResolutionVerdict>(c.verdict));
    d.set_resolve_error_code(c.error);
    d.set_resolve_error_is_text(c.error_is_text);
    settle();
    for (const char* row : all) {
      const bool wanted = std::find_if(c.rows.begin(), c.rows.end(), [&](const char* r) {
                            return std::string(r) == row;
                          }) != c.rows.end();
      EXPECT_EQ(item(row) != nullptr, wanted) << c.name << ": " << row;
    }
    // An empty expected text means that the case has no error row, which the loop above has
    // already checked.
    if (*c.error_text) {
      EXPECT_EQ(text_of("link_reveal_error"), QString::fromUtf8(c.error_text)) << c.name;
    }
    // The click notice and the Gmail line read like the notice's sentence.
    for (const char* row : {"link_reveal_click_note", "link_google_cleaning_note"}) {
      QQuickItem* line = item(row);
      if (!line) continue;
      EXPECT_EQ(line->property("color"), item("link_redirector_text")->property("color")) << c.name << ": " << row;
      EXPECT_DOUBLE_EQ(line->opacity(), item("link_redirector_text")->opacity()) << c.name << ": " << row;
    }
  }
  d.set_resolve_error_code(QString());
  d.set_resolve_error_is_text(false);
  d.set_auto_resolvable(true);
  settle();
  EXPECT_EQ(item("link_reveal_button")->height(), 32);
  EXPECT_EQ(item("link_reveal_button")->property("label").toString(), QStringLiteral("Reveal destination"));
  take_calls();
  click(item("link_reveal_button"));
  ASSERT_TRUE(press(item("link_reveal_button")));
  EXPECT_EQ(take_calls(), (QStringList{"LinkDialog.reveal_destination()", "LinkDialog.reveal_destination()"}));
  // While it runs the button ignores clicks and presses.
  d.set_link_flag(true);
  settle();
  EXPECT_FALSE(item("link_reveal_button")->isEnabled());
  click(item("link_reveal_button"));
  press(item("link_reveal_button"));
  EXPECT_TRUE(take_calls().isEmpty());
  d.set_link_flag(false);
  // via_redirector is still set here, so it is the cleaned flag that replaces the notice with the
  // line on the revealed destination. Resetting it further down brings the notice back, now in
  // German.
  d.set_link_cleaned(true);
  settle();
  EXPECT_EQ(item("link_redirector_notice"), nullptr);
  EXPECT_EQ(text_of("link_revealed_line"),
            QStringLiteral("Destination revealed by Kelvaran (the redirector was bypassed)."));
  engine_.globals().language().set_language(2);
  d.set_link_cleaned(false);
  settle();
  EXPECT_EQ(item("link_reveal_button")->property("label").toString(), QStringLiteral("Ziel aufdecken"));
}

// The lines on the link's cleaning show while the link was cleaned in any
// way: unwrapped, trackers removed, or its destination revealed.
TEST_F(SecurityView, TheCleaningLinesFollowWhetherTheLinkWasCleaned) {
  auto& d = engine_.globals().link_dialog();
  open_dialog({}, {});
  // open_dialog() fills in two trackers, so they are cleared first. With nothing cleaned in any
  // way the whole summary must be absent, and each step below then adds one reason alone.
  d.set_removed_trackers(QString());
  d.set_removed_tracker_count(0);
  d.set_link_cleaned(false);
  settle();
  EXPECT_EQ(item("link_cleaning_summary"), nullptr);
  // The revealed destination alone.
  d.set_link_cleaned(true);
  settle();
  EXPECT_NE(item("link_cleaning_summary"), nullptr);
  d.set_link_cleaned(false);
  d.set_unwrapped_from(QStringLiteral("safelinks.example"));
  settle();
  EXPECT_NE(item("link_cleaning_summary"), nullptr);
}

// The cleaning lines stack 4 apart in their fixed order; an absent line
// leaves no gap, and the summary is exactly as high as what it shows.
TEST_F(SecurityView, TheCleaningLinesStandFourApartWithoutGapsForAbsentOnes) {
  // Which of the three lines a case has; a tracker count of 0 means no trackers line.
  struct Case {
    const char* name;
    bool unwrapped;
    bool revealed;
    int trackers;
  };
  const Case cases[] = {
      {"all three", true, true, 2},
      {"unwrapped and trackers", true, false, 1},
      {"revealed and trackers", false, true, 3},
      {"unwrapped alone", true, false, 0},
  };
  auto& d = engine_.globals().link_dialog();
  open_dialog({}, {});
  for (const Case& c : cases) {
    // All three sources are set for each case, so a line from the previous case cannot stay behind
    // and count as a gap or as an extra line.
    d.set_unwrapped_from(c.unwrapped ? QStringLiteral("Outlook SafeLinks") : QString());
    d.set_link_cleaned(c.revealed);
    d.set_removed_tracker_count(c.trackers);
    settle();
    QQuickItem* summary = item("link_cleaning_summary");
    ASSERT_NE(summary, nullptr) << c.name;
    std::vector<QQuickItem*> lines;
    // The names are listed in the expected order from top to bottom, and absent ones are left out.
    // The number found must match the case, the two flags counting as 0 or 1: "all three" gives 1
    // + 1 + 1 = 3.
    for (const char* name : {"link_unwrapped_line", "link_revealed_line", "link_trackers_line"})
      if (QQuickItem* line = item(name)) lines.push_back(line);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.unwrapped + c.revealed + (c.trackers > 0))) << c.name;
    // Adds up where each line must start. With two lines of 16 px the tops are 0 and 20 and the
    // sum ends at 40; taking off the last 4 gives a summary of 36 px, without space after the
    // final line.
    qreal expected_top = 0;
    for (QQuickItem* line : lines) {
      EXPECT_DOUBLE_EQ(line->mapToItem(summary, QPointF(0, 0)).y(), expected_top) << c.name << " "
                                                                                  << line->objectName().toStdString();
      expected_top += line->height() + 4;
    }
    EXPECT_DOUBLE_EQ(summary->height(), expected_top - 4) << c.name;
  }
}

// Reference pictures of the details panel (an S/MIME signature that holds),
// of the key-change question over it, and of the link dialog before a
// redirector, in each language and theme.
TEST_F(SecurityDetailsView, ReferencePicturesInEachLanguageAndTheme) {
  ui::CanaryListener canary;
  item("banner")->setVisible(false);
  window_->resize(640, 560);
  const QString variant = qEnvironmentVariable("KELV_GALLERY_VARIANT");
  // The texts that reach the panel as ready data: the title, the date and the validity are passed
  // in per language here, while the row labels come from the panel itself.
  struct Lang {
    const char* code;
    int number;
    const char* signed_by;
    const char* signed_on;
    const char* validity;
  };
  const Lang langs[] = {{"fr", 0, "Signé par Carol Martin", "mardi 1 décembre 2026", "du 1 déc. 2026 au 21 déc. 2026"},
                        {"en", 1, "Signed by Carol Martin", "Tuesday, December 1, 2026", "Dec 1, 2026 to Dec 21, 2026"},
                        {"de", 2, "Signiert von Carol Martin", "Dienstag, 1. Dezember 2026", "1. Dez. 2026 bis 21. Dez. 2026"}};
  for (const Lang& l : langs) {
    for (const bool dark : {false, true}) {
      for (const char* screen : {"details", "key_change", "redirector"}) {
        engine_.globals().language().set_language(l.number);
        engine_.globals().theme().set_dark(dark);
        auto& reader = engine_.globals().reader();
        auto& dialog = engine_.globals().link_dialog();
        // Closed as the application closes it: no question left behind.
        reader.set_security_details_open(false);
        reader.set_security_details(app::ui::SecurityDetails{});
        dialog.set_link_dialog_open(false);
        settle();
        const std::string which(screen);
        if (which == "redirector") {
          // Sets each field that shapes this picture instead of using open_dialog(), whose two
          // removed trackers and differing link would add lines and a button to it.
          dialog.set_link_text_head(QStringLiteral("bit.ly"));
          dialog.set_link_text_tail(QStringLiteral("/3abc"));
          dialog.set_shown_host(QString());
          dialog.set_real_host(QString());
          dialog.set_removed_trackers(QString());
          dialog.set_removed_tracker_count(0);
          dialog.set_link_differs(false);
          dialog.set_via_redirector(true);
          dialog.set_link_cleaned(false);
          dialog.set_auto_resolvable(true);
          dialog.set_resolution_verdict(app::ui::ResolutionVerdict::None);
          dialog.set_resolve_error_code(QStringLiteral("upstream_timeout"));
          dialog.set_link_dialog_open(true);
        } else {
          app::ui::SecurityDetails d;
          d.entry_index = 0;
          // The details picture shows a full S/MIME record with no key offer. The other one has a
          // short OpenPGP record with an offered key and a pending change, so the question is
          // drawn over the panel.
          if (which == "details") {
            d.title = QString::fromUtf8(l.signed_by);
            d.title_as_notice = true;
            d.level = app::ui::SecurityLevel::Good;
            d.reason = 0;
            d.scheme = QStringLiteral("S/MIME");
            d.rows = QVariantList{
                QVariantMap{{"value", "Carol Martin"}, {"kind", 2}, {"mono", false}},
                QVariantMap{{"value", "carol@example.org"}, {"kind", 3}, {"mono", false}},
                QVariantMap{{"value", QString::fromUtf8(l.signed_on)}, {"kind", 4}, {"mono", false}},
                QVariantMap{{"value", "CN=Test Root"}, {"kind", 5}, {"mono", false}},
                QVariantMap{{"value", QString::fromUtf8(l.validity)}, {"kind", 6}, {"mono", false}},
                QVariantMap{{"value", "3C:41:9E:07:5A"}, {"kind", 7}, {"mono", true}},
                QVariantMap{{"value", "RSA, SHA-256"}, {"kind", 8}, {"mono", false}},
                QVariantMap{{"value", "5E:0B:9A:41:C2:7D:88:13:F0:6A:2E:94:B1:3C:57:D8:"
                                      "0E:A4:71:29:CC:3F:68:B5:12:9D:E0:47:8A:F3:26:5B"},
                            {"kind", 9}, {"mono", true}},
            };
          } else {
            d.title = QStringLiteral("OpenPGP");
            d.level = app::ui::SecurityLevel::Warning;
            d.reason = 1;
            d.scheme = QStringLiteral("OpenPGP");
            d.rows = QVariantList{QVariantMap{{"value", "Alice Martin"}, {"kind", 2}, {"mono", false}}};
            d.key_state = app::ui::SenderKeyState::Offered;
            d.key_change_pending = true;
            d.key_change_text = l.number == 1 ? QStringLiteral("Another key is already kept for alice@example.org.")
                                : l.number == 2 ? QStringLiteral("Für alice@example.org ist bereits ein anderer Schlüssel gespeichert.")
                                                : QStringLiteral("Une autre clé est déjà conservée pour alice@example.org.");
          }
          reader.set_security_details(d);
          reader.set_security_details_open(true);
        }
        settle(300);
        // The name joins screen, language and theme, such as details_fr_dark, and serves for both
        // the saved shot and the reference. The reference may carry the variant suffix as well.
        const QString name = QStringLiteral("%1_%2_%3").arg(QString::fromLatin1(screen), QString::fromLatin1(l.code),
                                                            dark ? QStringLiteral("dark") : QStringLiteral("light"));
        const QImage shot = window_->grabWindow().convertToFormat(QImage::Format_RGB32);
        if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty())
          shot.save(dir + QStringLiteral("/%1.png").arg(name));
        const QString file = name + (variant.isEmpty() ? QString() : QLatin1Char('_') + variant);
        const auto result = ui::compare_with_reference(shot, data_path(file + QStringLiteral(".png")), 16, 0.005);
        EXPECT_TRUE(result.same) << name.toStdString() << ": " << result.detail.toStdString();
      }
    }
  }
  EXPECT_EQ(canary.connections_after(50), 0);
}


TEST_F(SecurityDetailsView, AccessibilityTreeOfThePanelAndTheKeyQuestion) {
  item("banner")->setVisible(false);
  // The panel and the question are open together, so the dump fixes how both are exposed at the
  // same time. The banner is hidden to keep its items out of the expected tree.
  open_details(1, true);
  const QString dump = ui::accessibility_dump(*window_);
  QFile expected(data_path(QStringLiteral("accessibility_details_en.txt")));
  // As with the other trees, the file is created only if it is absent and the update variable is
  // set, and it is then read back for the comparison.
  if (!expected.exists() && qEnvironmentVariableIsSet("KELV_UPDATE_SCREENSHOTS") && expected.open(QIODevice::WriteOnly)) {
    expected.write(dump.toUtf8());
    expected.close();
  }
  ASSERT_TRUE(expected.open(QIODevice::ReadOnly)) << expected.fileName().toStdString();
  EXPECT_EQ(dump, QString::fromUtf8(expected.readAll()));
}

// The key question asked on its own, for a message without details: every
// way to answer (the buttons by pointer and accessibility, the dimmed
// area, Escape) reaches the reader with the record's entry; the question
// goes once the application clears it.
// The key question's card: 420 px wide and centred in a wide area, 16 px
// in from each side in one of 452 px or less; its title at 17 px, its
// explanation at 13.5 px, in whatever area.
TEST_F(SecurityDetailsView, TheKeyQuestionCardFollowsTheArea) {
  item("banner")->setVisible(false);
  open_details(1, true);
  const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
  // Returns the text size in pixels, whether the font was set in pixels or in points, so that a
  // size of 13.5 can be checked at any screen resolution.
  auto pixels = [&](QQuickItem* text) {
    const QFont font = text->property("font").value<QFont>();
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * dpi / 72;
  };
  struct Case {
    // The widths surround the point where the card starts to shrink: 452 - 2 * 16 = 420 still
    // gives the full card, while 400 - 32 = 368. At 453 the card stays at 420 and its x is 16.5,
    // so centring is not rounded to whole pixels.
    int width;
    double card;
  } cases[] = {{640, 420}, {453, 420}, {452, 420}, {400, 368}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    window_->resize(c.width, 420);
    settle();
    QQuickItem* card = item("key_change_card");
    QQuickItem* title = item("key_change_title");
    QQuickItem* text = item("key_change_text");
    ASSERT_TRUE(card && title && text);
    EXPECT_EQ(card->width(), c.card);
    EXPECT_EQ(card->x(), (c.width - c.card) / 2);
    EXPECT_NEAR(pixels(title), 17, 1e-6);
    EXPECT_NEAR(pixels(text), 13.5, 1e-6);
  }
}

TEST_F(SecurityDetailsView, TheKeyQuestionAloneAnswersTheReader) {
  item("banner")->setVisible(false);
  app::ui::SecurityDetails d;
  d.entry_index = 4;
  d.key_state = app::ui::SenderKeyState::Offered;
  d.key_change_pending = true;
  d.key_change_text = QStringLiteral("Another key is already kept for bob@example.org.");
  // Only the record is set and the panel stays closed, so the window's stand-alone question is
  // shown. The entry is 4 here, which tells its calls from those of the other tests.
  engine_.globals().reader().set_security_details(d);
  settle(100);
  EXPECT_EQ(item("security_details_card"), nullptr) << "no details to sit on";
  ASSERT_NE(item("key_change_card"), nullptr);
  EXPECT_EQ(text_of("key_change_text"), d.key_change_text);
  // Four refusals in a row: Escape, the cancel button by click and by accessibility, and a click
  // at (6, 6) on the dimmed area outside the card. They are followed by a click on the card, which
  // must add nothing, and two confirmations. The list of six calls would show a click passing
  // through the card as a seventh.
  key(Qt::Key_Escape, QStringLiteral("\x1b"));
  click(item("key_change_cancel"));
  ASSERT_TRUE(press(item("key_change_cancel")));
  QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
  settle();
  click(item("key_change_card"));  // the card itself answers nothing
  click(item("key_change_confirm"));
  ASSERT_TRUE(press(item("key_change_confirm")));
  EXPECT_EQ(take_calls(), (QStringList{"Reader.answer_key_change(4, false)", "Reader.answer_key_change(4, false)",
                                       "Reader.answer_key_change(4, false)", "Reader.answer_key_change(4, false)",
                                       "Reader.answer_key_change(4, true)", "Reader.answer_key_change(4, true)"}));

  // The tree is taken while the question is still shown, as recording the answers has not removed
  // it.
  const QString dump = ui::accessibility_dump(*window_);
  QFile expected(data_path(QStringLiteral("accessibility_key_question_en.txt")));
  if (!expected.exists() && qEnvironmentVariableIsSet("KELV_UPDATE_SCREENSHOTS") && expected.open(QIODevice::WriteOnly)) {
    expected.write(dump.toUtf8());
    expected.close();
  }
  ASSERT_TRUE(expected.open(QIODevice::ReadOnly)) << expected.fileName().toStdString();
  EXPECT_EQ(dump, QString::fromUtf8(expected.readAll()));

  // The question goes when the record no longer has a pending change. Answering does not hide it
  // by itself, so the application has to clear this field after an answer.
  d.key_change_pending = false;
  engine_.globals().reader().set_security_details(d);
  settle();
  EXPECT_EQ(item("key_change_card"), nullptr);
}

}  // namespace
}  // namespace kelv::test::reader_security
