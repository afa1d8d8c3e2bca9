// The globals of each window: one set per engine, setters that notify only
// on change, records compared field by field, callbacks with one handler,
// and the contract table checked against the live objects.
#include <QMetaMethod>
#include <QMetaObject>
#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>

#include "app/ui/contract.h"
#include "app/ui/globals/reader_banner.h"
#include "app/ui/globals_record.h"
#include "app/ui/window_lists_model.h"
#include "support/ui/qml_engine_fixture.h"
#include "support/ui/recording_handlers.h"

namespace kelv::app::ui {
namespace {

using kelv::test::ui::QmlEngineFixture;

// Looks a global up by class name among the record's direct children, so a global must be a child
// of the record to be found at all. A name no child carries gives null, which callers test before
// using the result.
const QMetaObject* meta_of(GlobalsRecord& record, std::string_view name) {
  for (QObject* child : record.children()) {
    // The "::" in front of the name makes the match stop at a whole class name: "Texts" does not
    // match a class ending in "::SharedTexts". The namespace before it is free, but a class
    // outside any namespace would not match.
    if (std::string_view(child->metaObject()->className()).ends_with(std::string("::") + std::string(name))) {
      return child->metaObject();
    }
  }
  return nullptr;
}

// Properties are looked up by name, inherited ones included; every other kind of member is sought
// among the methods, which covers signals, slots and invokables alike. Names alone are compared,
// so a changed parameter list or return type passes here.
bool has_member(const QMetaObject* meta, const ContractMember& m) {
  // indexOfProperty reads up to a terminating zero, which a pointer and a length do not promise;
  // the byte array holds a terminated copy.
  const QByteArray name(m.name.data(), static_cast<qsizetype>(m.name.size()));
  if (m.kind == MemberKind::Property) return meta->indexOfProperty(name.constData()) >= 0;
  // Starting at methodOffset leaves out the inherited methods, so a contract entry cannot be
  // satisfied by something QObject brings along, such as deleteLater.
  for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
    if (meta->method(i).name() == name) return true;
  }
  return false;
}

// Both engines live at the same time with different languages, so a state shared by the process
// would show up as one window reading the other's number or texts.
TEST(Globals, EachEngineHasItsOwnSetAndLanguage) {
  QmlEngineFixture main_window;
  QmlEngineFixture message_window;
  main_window.globals().language().set_language(1);
  message_window.globals().language().set_language(2);

  // The document holds a plain property read, a text computed from the language and the singleton
  // itself; the same source runs in both engines, so a difference can only come from their
  // globals.
  const QString qml = QStringLiteral(
      "import QtQml\nimport Kelvaran.Globals\n"
      "QtObject { property int lang: Language.language\n"
      "  property string cancel: SharedTexts.dialog_cancel_label(Language.language)\n"
      "  property var same: Language }");
  QObject* a = main_window.create(qml);
  QObject* b = message_window.create(qml);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->property("lang").toInt(), 1);
  EXPECT_EQ(b->property("lang").toInt(), 2);
  EXPECT_EQ(a->property("cancel").toString(), QStringLiteral("Cancel"));
  EXPECT_EQ(b->property("cancel").toString(), QStringLiteral("Abbrechen"));
  // The singleton QML sees is the instance of the engine's own record.
  EXPECT_EQ(a->property("same").value<QObject*>(), &main_window.globals().language());
  // Addresses are compared, not values: a second Language object holding the same number would
  // pass the checks above but fail here.
  EXPECT_EQ(b->property("same").value<QObject*>(), &message_window.globals().language());

  // A switch re-evaluates the bound texts of that engine only.
  main_window.globals().language().set_language(0);
  // The text is read right after the setter without running the event loop, so the binding has to
  // be refreshed during the set_language call.
  EXPECT_EQ(a->property("cancel").toString(), QStringLiteral("Annuler"));
  EXPECT_EQ(b->property("cancel").toString(), QStringLiteral("Abbrechen"));
}

// The fixture's engine already has a record, and attaching again must hand back that same object.
// A second one would leave references taken earlier, like the one window.globals() returns,
// pointing at a set the new caller does not use.
TEST(Globals, AttachIsIdempotent) {
  QmlEngineFixture window;
  EXPECT_EQ(&GlobalsRecord::attach(window.engine()), &window.globals());
  EXPECT_EQ(GlobalsRecord::of(&window.engine()), &window.globals());
}

TEST(Globals, EveryContractMemberExistsOnItsGlobal) {
  QmlEngineFixture window;
  // Globals are checked on their own first, since one without any listed member would never come
  // up in the member loop. EXPECT lets one run name all the absent ones.
  for (const ContractGlobal& g : contract_globals()) {
    EXPECT_NE(meta_of(window.globals(), g.name), nullptr) << g.name;
  }
  for (const ContractMember& m : contract_members()) {
    const QMetaObject* meta = meta_of(window.globals(), m.global);
    // has_member dereferences the meta-object, so an unknown global has to end the test here.
    ASSERT_NE(meta, nullptr) << m.global;
    EXPECT_TRUE(has_member(meta, m)) << m.global << "." << m.name;
  }
}

// An alias has to lead to its final name in one lookup, and that final name must itself be known
// to canonical_name.
TEST(Globals, EveryAliasResolvesToACanonicalName) {
  for (const ContractAlias& a : contract_aliases()) {
    const auto target = canonical_name(a.canonical);
    ASSERT_TRUE(target.has_value()) << a.alias << " -> " << a.canonical << " (unknown target)";
    // The optional is compared directly with the name: an alias that does not resolve is an empty
    // optional, which compares unequal and is reported without being dereferenced.
    EXPECT_EQ(canonical_name(a.alias), a.canonical) << a.alias;
  }
  // Three shapes of alias: a whole global renamed, a member renamed within its global, and a
  // member that changed both its global and its name.
  EXPECT_EQ(canonical_name("CommonTexts"), "SharedTexts");
  EXPECT_EQ(canonical_name("Tour.tour_visible"), "Tour.visible");
  EXPECT_EQ(canonical_name("SettingsNav.settings_page"), "SettingsState.page_index");
  // A view component known by another name.
  EXPECT_EQ(canonical_name("MessageWarningBox"), "NoticeCard");
  // An unknown name gives an empty optional; it is not echoed back as if it were canonical.
  EXPECT_FALSE(canonical_name("Nowhere.nothing").has_value());
}

// Bindings re-run on each change signal, so a setter has to compare before it emits. Three value
// types are covered: an enum, a float and a string.
TEST(Globals, EqualWritesNotifyNobody) {
  QmlEngineFixture window;
  Updater& updater = window.globals().updater();
  QSignalSpy state(&updater, &Updater::update_stateChanged);
  QSignalSpy progress(&updater, &Updater::update_progressChanged);
  QSignalSpy error(&updater, &Updater::update_errorChanged);

  updater.set_update_state(app::ui::UpdateState::None);  // the defaults
  updater.set_update_progress(-1.0f);
  updater.set_update_error(QString());
  // Counts cannot be negative, so a sum of zero means that none of the three signals fired.
  EXPECT_EQ(state.count() + progress.count() + error.count(), 0);

  // Each value is written twice in a row: the first write differs from the default and notifies,
  // the second is equal and must stay silent, hence a count of 1 per signal. 0.5 is exact in
  // binary, so the float comparison has no rounding to deal with.
  updater.set_update_state(app::ui::UpdateState::Installing);
  updater.set_update_state(app::ui::UpdateState::Installing);
  updater.set_update_progress(0.5f);
  updater.set_update_progress(0.5f);
  updater.set_update_error(QStringLiteral("disque plein"));
  updater.set_update_error(QStringLiteral("disque plein"));
  EXPECT_EQ(state.count(), 1);
  EXPECT_EQ(progress.count(), 1);
  EXPECT_EQ(error.count(), 1);
}

// The values a window starts with before any handler writes: what the views
// show first (the signature appended, every label, no update progress known,
// no address or repair open, no sending identity chosen, the sidebar's boxes
// open, the list pane 360 wide, the reader unscaled, the crash question's
// answer unknown until the stored one is read, the received-file view closed
// and set to show its opening indicator when it opens, no identity chosen in
// the encrypted-file dialog).
TEST(Globals, AWindowStartsWithItsDeclaredValues) {
  QmlEngineFixture window;
  // The type of the value picks the comparison further down, so a real property is listed as 360.0
  // or -1.0, with its decimal point, and an index as -1.
  struct Case {
    const char* global;
    const char* property;
    QVariant value;
  };
  for (const Case& c : {Case{"Accounts", "edited_address_index", -1}, Case{"Accounts", "reauth_account_index", -1},
                        Case{"Composer", "signature_enabled", true}, Case{"Composer", "selected_identity", -1},
                        Case{"MailList", "sidebar_boxes_open", true}, Case{"MailList", "list_pane_width", 360.0},
                        Case{"MailList", "label_filter_index", -1}, Case{"Reader", "scale_factor", 1.0},
                        Case{"PdfViewer", "pdf_zoom", 1.0}, Case{"Updater", "update_progress", -1.0},
                        Case{"Updater", "update_phase_index", -1}, Case{"Language", "language", 0},
                        Case{"Theme", "dark", false}, Case{"CrashReports", "consent", -1},
                        Case{"Transfer", "receive_opening", true}, Case{"Transfer", "received_view_open", false},
                        Case{"Transfer", "send_identity_index", -1}}) {
    // Same suffix match as meta_of, but the object itself is needed here to read a value from it,
    // not just its meta-object.
    QObject* global = nullptr;
    for (QObject* child : window.globals().children()) {
      if (std::string_view(child->metaObject()->className()).ends_with(std::string("::") + c.global)) global = child;
    }
    ASSERT_NE(global, nullptr) << c.global;
    const QVariant actual = global->property(c.property);
    // property() returns an invalid variant for a name the object does not have, so this separates
    // an unknown property from one with the wrong value.
    ASSERT_TRUE(actual.isValid()) << c.global << "." << c.property;
    // Real values are converted to double before comparing, so it does not matter whether the
    // property is declared as float or double. Integers and booleans are compared as variants.
    if (c.value.typeId() == QMetaType::Double)
      EXPECT_DOUBLE_EQ(actual.toDouble(), c.value.toDouble()) << c.global << "." << c.property;
    else
      EXPECT_EQ(actual, c.value) << c.global << "." << c.property;
  }
}

// The record is passed by value semantics: writing an equal one is silent even though the setter
// is called again, and a difference in any compared field counts as a change.
TEST(Globals, RecordsCompareFieldByField) {
  QmlEngineFixture window;
  Composer& composer = window.globals().composer();
  QSignalSpy spy(&composer, &Composer::composer_noticeChanged);
  ComposerNotice notice{QStringLiteral("Non envoyé"), QStringLiteral("serveur"), 0, ComposerNoticeKind::MessageNotSent};
  composer.set_composer_notice(notice);
  composer.set_composer_notice(notice);
  EXPECT_EQ(spy.count(), 1);
  // Title, detail and number stay as they were, so this write notifies only if the comparison
  // reaches the kind, the last field.
  notice.kind = app::ui::ComposerNoticeKind::InvalidAddress;  // one field differs
  composer.set_composer_notice(notice);
  EXPECT_EQ(spy.count(), 2);
  // A default-built record is how a notice is cleared, and clearing is a change like the others:
  // the third signal.
  composer.set_composer_notice(ComposerNotice{});
  EXPECT_EQ(spy.count(), 3);
  EXPECT_EQ(composer.get_composer_notice(), ComposerNotice{});
}

// For a list property, equality means the same pointer. The property signal tells views to take
// another model; edits inside the model travel through the model's own signals.
TEST(Globals, ModelsCompareByIdentity) {
  QmlEngineFixture window;
  Reader& reader = window.globals().reader();
  QSignalSpy spy(&reader, &Reader::reader_rowsChanged);
  // Created without a parent. Once installed it belongs to the reader, which deletes it with its
  // other children, so the test must not delete it itself.
  auto* rows = new RowModel<Notice>({Notice{QStringLiteral("a"), {}, 1}});
  reader.set_reader_rows(rows);
  reader.set_reader_rows(rows);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(rows->parent(), &reader);  // the global keeps a model nobody owns
  // Editing a row of the installed model is not a new model.
  QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
  // set_row reports whether the row changed. Writing back equal content returns false and emits
  // nothing; the write with "b" returns true and accounts for the single dataChanged.
  EXPECT_FALSE(rows->set_row(0, Notice{QStringLiteral("a"), {}, 1}));
  EXPECT_TRUE(rows->set_row(0, Notice{QStringLiteral("b"), {}, 1}));
  EXPECT_EQ(changed.count(), 1);
  // Still 1 from the first installation: the pointer held by the reader is the same after the row
  // edit.
  EXPECT_EQ(spy.count(), 1);
}

// Views may call a callback before anything is installed on it, so running an empty one must be
// harmless and return the default value of its result type.
TEST(Globals, CallbackWithoutHandlerReturnsItsDefault) {
  QmlEngineFixture window;
  SettingsState& state = window.globals().settings_state();
  state.invoke_settings_opened();  // nothing installed: nothing happens
  Callback<int(int)> doubled;
  // Without a handler the argument is ignored and an int result is 0, not 21.
  EXPECT_EQ(doubled.run(21), 0);
  Callback<QString()> named;
  EXPECT_EQ(named.run(), QString());
  doubled.install([](int v) { return 2 * v; });
  EXPECT_EQ(doubled.run(21), 42);
  // One handler at a time: the result is 21 + 1 = 22, so the doubling handler no longer takes
  // part.
  doubled.install([](int v) { return v + 1; });  // replaces
  EXPECT_EQ(doubled.run(21), 22);
}

TEST(Globals, RecordingHandlersSeeCallsFromQml) {
  QmlEngineFixture window;
  kelv::test::ui::CallRecorder recorder;
  // The handlers have to be in place before the view is created, because Component.onCompleted
  // makes its calls during creation.
  kelv::test::ui::install_recording_handlers(window.globals(), recorder);
  QObject* view = window.create(QStringLiteral(
      "import QtQml\nimport Kelvaran.Globals\n"
      "QtObject { Component.onCompleted: { Updater.install_update(); SettingsState.address_selected(3);"
      " SystemGlobal.autostart_toggled(true) } }"));
  ASSERT_NE(view, nullptr);
  // The whole list is compared, which checks the order of the calls and the written form of their
  // arguments, and also fails on any extra call.
  EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("Updater.install_update()"),
                                         QStringLiteral("SettingsState.address_selected(3)"),
                                         QStringLiteral("SystemGlobal.autostart_toggled(true)")}));
}

// Opening a page from elsewhere must not keep the address that was open or the text that was
// searched on the page before.
TEST(Globals, OpeningASettingsPageResetsItemAndSearch) {
  QmlEngineFixture window;
  SettingsState& s = window.globals().settings_state();
  // Both values are moved away from their resting state first; otherwise the checks for -1 and the
  // empty string would pass without any reset.
  s.set_open_address_index(4);
  s.set_search_text(QStringLiteral("signature"));
  s.invoke_open_settings_page(4, 0);
  EXPECT_EQ(s.get_page_index(), 4);
  EXPECT_EQ(s.get_section_index(), 0);
  EXPECT_EQ(s.get_open_address_index(), -1);
  EXPECT_EQ(s.get_search_text(), QString());
  // In the wide layout no separate page is shown, so the flag stays false after opening one. The
  // same step with narrow_layout set turns it on.
  EXPECT_FALSE(s.get_narrow_page_shown());
  s.set_narrow_layout(true);
  s.go_to_settings_page(3, 1);
  EXPECT_TRUE(s.get_narrow_page_shown());
}

using GlobalsDeathTest = ::testing::Test;

// Replacing a handler while it runs would destroy the function object whose body is being
// executed, so Callback ends the process with a message instead of carrying on.
TEST_F(GlobalsDeathTest, InstallingFromInsideTheRunningHandlerDies) {
  // In this style the death test runs the test program again for its child process instead of
  // continuing from a plain fork, which matters once Qt has started threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Callback<void()> cb;
        cb.install([&cb] { cb.install([] {}); });
        cb.run();
      },
      "Callback Handler set while called");
}

// require() has no null result to check: asking for the record of an engine that has none ends the
// process, with a message naming the globals record.
TEST_F(GlobalsDeathTest, AnEngineWithoutRecordIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The whole statement runs in the child process, so the application object that a QQmlEngine
  // relies on is ensured there too, before the engine is built.
  EXPECT_DEATH(
      {
        kelv::test::ui::ensure_application();
        QQmlEngine bare;
        (void)GlobalsRecord::require(&bare);
      },
      "globals record");
}


// The searchable entries carry texts in the window's language, so a switch builds a new list.
// Searching then works on the current one.
TEST(Globals, SettingsSearchFollowsTheLanguage) {
  QmlEngineFixture window;
  SettingsState& state = window.globals().settings_state();
  // The getter returns a base type; the cast gives null if the rows are of another record type,
  // which the next assertion catches.
  auto* index = dynamic_cast<RowModel<SettingsSearchEntry>*>(state.get_search_index());
  ASSERT_NE(index, nullptr);
  // The count is asserted before the first row is read by index, since reading row 0 of an empty
  // list would be undefined.
  ASSERT_EQ(index->count(), 41);
  EXPECT_EQ(index->rows()[0].name, QStringLiteral("Adresses mail"));
  window.globals().language().set_language(1);
  auto* english = dynamic_cast<RowModel<SettingsSearchEntry>*>(state.get_search_index());
  ASSERT_NE(english, index);  // a new list; the old one stays valid
  EXPECT_EQ(index->rows()[0].name, QStringLiteral("Adresses mail"));
  EXPECT_EQ(english->rows()[0].name, QStringLiteral("Email addresses"));

  // Matching starts from the third letter here and ignores case: "sig" finds "Signatures" and
  // three more entries.
  apply_settings_search(state, QStringLiteral("sig"));
  auto* results = dynamic_cast<RowModel<SettingsSearchEntry>*>(state.get_search_results());
  ASSERT_NE(results, nullptr);
  ASSERT_EQ(results->count(), 4);
  EXPECT_EQ(results->rows()[0].name, QStringLiteral("Signatures"));
  // A single letter is not searched. The flag tells the view why, and the four earlier results are
  // replaced by an empty list, not left standing; the list pointer itself remains usable.
  apply_settings_search(state, QStringLiteral("m"));
  EXPECT_TRUE(state.get_search_too_short());
  EXPECT_EQ(state.get_search_results()->count(), 0);

  // QML reads the rows by field name.
  QObject* view = window.create(QStringLiteral(
      "import QtQml\nimport Kelvaran.Globals\n"
      "QtObject { property string first: SettingsState.search_index.get(1).name;"
      " property int count: SettingsState.search_index.count }"));
  ASSERT_NE(view, nullptr);
  // Index 1 is the second row; its name reads the same in English, the language still set here, as
  // the result found above.
  EXPECT_EQ(view->property("first").toString(), QStringLiteral("Signatures"));
  EXPECT_EQ(view->property("count").toInt(), 41);
}


// The draft banner the reply area shows: its flag follows the text's
// presence; an empty text is still a text.
TEST(Globals, ReaderOptionalBanner) {
  QmlEngineFixture window;
  Reader& reader = window.globals().reader();
  // One call sets two properties, the flag and the excerpt, so they cannot drift apart.
  set_optional_banner_text(reader, QStringLiteral("Brouillon enregistré"));
  EXPECT_TRUE(reader.get_has_reply_draft());
  EXPECT_EQ(reader.get_reply_draft_excerpt(), QStringLiteral("Brouillon enregistré"));
  // No value clears the excerpt along with the flag; the earlier text must not linger behind a
  // false flag.
  set_optional_banner_text(reader, std::nullopt);
  EXPECT_FALSE(reader.get_has_reply_draft());
  EXPECT_TRUE(reader.get_reply_draft_excerpt().isEmpty());
  set_optional_banner_text(reader, QString());
  EXPECT_TRUE(reader.get_has_reply_draft());
}

// Reader offers its labels as properties of its own, so they have to be refreshed and announced
// whenever the window's language changes.
TEST(Globals, ReaderTextsFollowTheLanguage) {
  QmlEngineFixture window;
  Reader& reader = window.globals().reader();
  Language& language = window.globals().language();
  QSignalSpy spy(&reader, &Reader::forwarded_by_labelChanged);
  // 0 is French and 3 is no known language, which falls back to French, so both passes expect the
  // same labels. The first pass writes the number already set and therefore does not notify.
  for (double number : {0.0, 3.0}) {
    language.set_language(static_cast<int>(number));
    EXPECT_EQ(reader.get_cc_label(), QStringLiteral("Cc\u00a0:"));
    EXPECT_EQ(reader.get_from_label(), QStringLiteral("De :"));
    EXPECT_EQ(reader.get_no_subject_label(), QStringLiteral("(sans objet)"));
  }
  // Each change of the language number notifies: 0 to 3, then 3 to 1.
  language.set_language(1);
  EXPECT_EQ(spy.count(), 2);
  const QString forwarded = reader.get_forwarded_by_label();
  // back() needs at least one character, so an empty label must stop the test here.
  ASSERT_FALSE(forwarded.isEmpty());
  // The label ends with the control character U+0001. The words in front of it are compared
  // without it and without surrounding spaces; the German label below is compared whole, with its
  // single space before the character.
  EXPECT_EQ(forwarded.back(), QChar(0x0001));
  EXPECT_EQ(forwarded.left(forwarded.indexOf(QChar(0x0001))).trimmed(), QStringLiteral("Forwarded by"));
  EXPECT_EQ(reader.get_cc_label(), QStringLiteral("Cc:"));
  EXPECT_EQ(reader.get_signature_label(), QStringLiteral("Signature"));
  language.set_language(2);
  EXPECT_EQ(reader.get_cc_label(), QStringLiteral("Cc:"));
  EXPECT_EQ(reader.get_to_label(), QStringLiteral("An:"));
  EXPECT_EQ(reader.get_save_attachment_label(), QStringLiteral("Anhang speichern"));
  EXPECT_EQ(reader.get_forwarded_by_label(), QStringLiteral("Weitergeleitet von \u0001"));

  // A binding over a Reader text follows a switch, and equals SharedTexts.
  QObject* view = window.create(QStringLiteral(
      "import QtQml\nimport Kelvaran.Globals\n"
      "QtObject { property string own: Reader.subject_label;"
      " property string shared: SharedTexts.subject_field_label(Language.language) }"));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->property("own").toString(), QStringLiteral("Betreff:"));
  // The view was created while the language was German, so both of its properties have to change
  // on this switch. The last check then ties Reader's label to the shared function, to keep the
  // two wordings from diverging.
  language.set_language(0);
  EXPECT_EQ(view->property("own").toString(), QStringLiteral("Objet :"));
  EXPECT_EQ(view->property("own"), view->property("shared"));
}


TEST(Globals, NoticeSentencesBindFromQml) {
  QmlEngineFixture window;
  window.globals().language().set_language(1);
  // The toast has fixed arguments apart from the language. The other sentence takes kind, message
  // and detail from a record held by Accounts, so it depends on that record as well.
  QObject* view = window.create(QStringLiteral(
      "import QtQml\nimport Kelvaran.Globals\n"
      "QtObject { property var notice: Accounts.reauth_notice\n"
      "  property string toast: StatusTexts.status_message_text(30, 'archived', '', 3, '', Language.language)\n"
      "  property string failed: StatusTexts.status_message_text(notice.kind, notice.message, notice.detail, 0, '',\n"
      "      Language.language) }"));
  ASSERT_NE(view, nullptr);
  // Kind 30 with the count 3 uses the plural form and places the number in the sentence.
  EXPECT_EQ(view->property("toast").toString(), QStringLiteral("3 emails archived"));
  window.globals().language().set_language(2);
  EXPECT_EQ(view->property("toast").toString(), QStringLiteral("3 E-Mails archiviert"));
  // A record read from a global feeds the same function, field by field.
  EXPECT_EQ(view->property("failed").toString(), QString());
  // Replacing the whole record refreshes the sentence: the message "h" goes between the brackets
  // and the detail "TLS" after the colon.
  window.globals().accounts().set_reauth_notice(AccountStatus{QStringLiteral("h"), QStringLiteral("TLS"), 28});
  EXPECT_EQ(view->property("failed").toString(), QStringLiteral("Verbindung abgelehnt (h): TLS"));
}

// A size's unit index comes from the views as a number and is read like the
// language number: within a millionth of 0 or 1 it is bytes or kilobytes,
// anything else megabytes; the amount is never rewritten.
TEST(Globals, SizeUnitIndexIsReadLikeTheLanguageNumber) {
  QmlEngineFixture window;
  window.globals().language().set_language(0);
  QObject* view = window.create(QStringLiteral(
      "import QtQml\nimport Kelvaran.Globals\n"
      "QtObject { property real unit: 0\n"
      "  property string shown: SharedTexts.size_with_unit('12', unit, Language.language) }"));
  ASSERT_NE(view, nullptr);
  // 0.9999999 and 1.0000004 lie 0.0000001 and 0.0000004 away from 1, inside the tolerance, and
  // give Ko. 1.5 is not rounded to a neighbour, and -1 and 7 are not clamped to the nearest unit:
  // all three give Mo.
  const struct {
    double unit;
    const char* expected;
  } cases[] = {
      {0, "12 o"}, {0.9999999, "12 Ko"}, {1.0000004, "12 Ko"}, {1, "12 Ko"}, {1.5, "12 Mo"}, {-1, "12 Mo"}, {7, "12 Mo"},
  };
  for (const auto& c : cases) {
    // Writing the property from outside re-runs the binding of "shown", so one view serves all
    // cases.
    view->setProperty("unit", c.unit);
    EXPECT_EQ(view->property("shown").toString().toStdString(), c.expected) << c.unit;
  }
}

// The name of a package of several files follows the window's language
// (any number but 1 and 2 is French) and writes the count as it is.
TEST(Globals, TransferNamesAPackageOfSeveralFiles) {
  QmlEngineFixture window;
  Transfer& transfer = window.globals().transfer();
  // There is no singular form: a count of 1 still gives "1-files", and 0 is written out as well.
  // Language 3 takes the French word.
  const struct {
    int language;
    int count;
    const char* name;
  } cases[] = {
      {0, 3, "kelvpass-3-fichiers"}, {1, 2, "kelvpass-2-files"}, {2, 12, "kelvpass-12-dateien"},
      {3, 0, "kelvpass-0-fichiers"}, {1, 1, "kelvpass-1-files"},
  };
  for (const auto& c : cases) {
    window.globals().language().set_language(c.language);
    EXPECT_EQ(transfer.invoke_default_package_name(c.count).toStdString(), c.name) << c.language << " " << c.count;
  }
  // The same name is then asked for from QML, where the callback goes by its name without the
  // "invoke_" prefix and returns its string to the binding.
  window.globals().language().set_language(2);
  QObject* view = window.create(QStringLiteral(
      "import QtQml\nimport Kelvaran.Globals\nQtObject { property string name: Transfer.default_package_name(4) }"));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->property("name").toString(), QStringLiteral("kelvpass-4-dateien"));
}

// The two error lines of the transfer views: codes 1 and 2 are worded in
// the window's language (any number but 1 and 2 is French) whatever the
// detail says; any other code shows the detail as written, the empty one
// included.
TEST(Globals, TransferErrorLinesFollowTheirCodeAndTheLanguage) {
  QmlEngineFixture window;
  Transfer& transfer = window.globals().transfer();
  // Each row feeds the same code and detail to both lines, although code 1 or 2 is worded
  // differently in each: code 1 is a failed decryption for the opened package and an invalid
  // address for the recipient.
  const struct {
    int code;
    const char* detail;
    int language;
    const char* open_error;
    const char* recipient_error;
  } cases[] = {
      {1, "ignored", 2, "Entschlüsselung unmöglich: Keine Ihrer Identitäten ist Empfänger dieses Pakets.",
       "Ungültige E-Mail-Adresse."},
      {1, "", 1, "Can't decrypt: none of your identities is a recipient of this package.", "Invalid email address."},
      {2, "ignored", 0, "Pièce jointe indisponible (non téléchargée).", "Ce destinataire est déjà ajouté."},
      {2, "", 3, "Pièce jointe indisponible (non téléchargée).", "Ce destinataire est déjà ajouté."},
      {2, "", 2, "Anhang nicht verfügbar (nicht heruntergeladen).", "Dieser Empfänger wurde bereits hinzugefügt."},
      {3, "refusé par l'annuaire", 1, "refusé par l'annuaire", "refusé par l'annuaire"},
      {-1, "", 1, "", ""},
      {0, "", 2, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " in " + std::to_string(c.language));
    window.globals().language().set_language(c.language);
    // All four inputs are written on every pass, so nothing is carried over from the row before.
    transfer.set_open_error_kind(c.code);
    transfer.set_open_error_detail(QString::fromUtf8(c.detail));
    transfer.set_send_status_kind(c.code);
    transfer.set_send_status(QString::fromUtf8(c.detail));
    EXPECT_EQ(transfer.get_open_error_text().toStdString(), c.open_error);
    EXPECT_EQ(transfer.get_recipient_error_text().toStdString(), c.recipient_error);
  }
  // A view's line changes with the language at once for a worded code, and
  // keeps a detail as it was written.
  QObject* view = window.create(QStringLiteral(
      "import QtQml\nimport Kelvaran.Globals\nQtObject { property string line: Transfer.recipient_error_text }"));
  ASSERT_NE(view, nullptr);
  window.globals().language().set_language(1);
  // The last row left the code at 0, so this detail is first shown as it is. Setting code 2 then
  // hides it behind the worded sentence.
  transfer.set_send_status(QStringLiteral("gone@example.org is not in the directory"));
  transfer.set_send_status_kind(2);
  EXPECT_EQ(view->property("line").toString(), QStringLiteral("This recipient has already been added."));
  window.globals().language().set_language(2);
  EXPECT_EQ(view->property("line").toString(), QStringLiteral("Dieser Empfänger wurde bereits hinzugefügt."));
  // Leaving the worded code brings the detail back, which shows that changing the code does not
  // erase the stored text. The language switch that follows does not touch it.
  transfer.set_send_status_kind(4);
  EXPECT_EQ(view->property("line").toString(), QStringLiteral("gone@example.org is not in the directory"));
  window.globals().language().set_language(0);
  EXPECT_EQ(view->property("line").toString(), QStringLiteral("gone@example.org is not in the directory"));
}

// The send dialog may send with a recipient, a file, a chosen identity and
// no send running; a list not set counts as empty. A view follows rows
// added to or removed from a list in place, and a list that replaced
// another, never the one it replaced.
TEST(Globals, TransferMaySendOnlyWithRecipientsFilesAnIdentityAndNoSendRunning) {
  QmlEngineFixture window;
  Transfer& transfer = window.globals().transfer();
  // At the start neither list is set, and the identity index is -1.
  EXPECT_FALSE(transfer.get_can_send()) << "the defaults";
  const auto rows = [](int n) {
    return std::vector<TextLine>(static_cast<std::size_t>(n), TextLine{QStringLiteral("x")});
  };
  // The first two rows meet all the conditions. Each of the next six breaks exactly one, with an
  // unset list (-1) and an empty one (0) tried separately, and the last breaks all of them.
  const struct {
    int recipients;  // -1: no list set
    int files;
    int identity;
    bool busy;
    bool can_send;
  } cases[] = {
      {1, 1, 0, false, true},   {2, 3, 1, false, true},  {1, 1, -1, false, false}, {1, 1, 0, true, false},
      {0, 1, 0, false, false},  {1, 0, 0, false, false}, {-1, 1, 0, false, false}, {1, -1, 0, false, false},
      {-1, -1, -1, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.recipients) + " recipients, " + std::to_string(c.files) + " files, identity " +
                 std::to_string(c.identity) + (c.busy ? ", sending" : ""));
    transfer.set_send_recipients(c.recipients < 0 ? nullptr : new RowModel<TextLine>(rows(c.recipients)));
    transfer.set_send_files(c.files < 0 ? nullptr : new RowModel<TextLine>(rows(c.files)));
    transfer.set_send_identity_index(c.identity);
    transfer.set_send_busy(c.busy);
    EXPECT_EQ(transfer.get_can_send(), c.can_send);
  }

  QObject* view = window.create(
      QStringLiteral("import QtQml\nimport Kelvaran.Globals\nQtObject { property bool may: Transfer.can_send }"));
  ASSERT_NE(view, nullptr);
  // Everything but a recipient is in place, so the next edit alone decides the answer.
  auto* recipients = new RowModel<TextLine>(rows(0));
  auto* files = new RowModel<TextLine>(rows(1));
  transfer.set_send_recipients(recipients);
  transfer.set_send_files(files);
  transfer.set_send_identity_index(0);
  transfer.set_send_busy(false);
  EXPECT_FALSE(view->property("may").toBool());
  // The installed pointer stays the same here, so no setter runs: the answer can change only if
  // Transfer listens to the rows of the list it holds.
  recipients->set_rows(rows(1));
  EXPECT_TRUE(view->property("may").toBool()) << "a recipient added in place";
  files->set_rows({});
  EXPECT_FALSE(view->property("may").toBool()) << "the last file removed in place";
  auto* other_files = new RowModel<TextLine>(rows(2));
  transfer.set_send_files(other_files);
  EXPECT_TRUE(view->property("may").toBool());
  // Counting starts after the replacement, so the spy sees just the effects of the two edits
  // below.
  QSignalSpy changes(&transfer, &Transfer::can_sendChanged);
  // The replaced list goes from no rows to four. Had it stayed connected, the answer could have
  // been announced again.
  files->set_rows(rows(4));
  EXPECT_EQ(changes.count(), 0) << "the replaced list is not followed";
  other_files->set_rows({});
  // The old list still has four rows at this point, so a false answer proves that the files are
  // counted from the new list.
  EXPECT_FALSE(view->property("may").toBool());
  EXPECT_EQ(changes.count(), 1);
  // Replacing a list does not delete it, as the edit above relied on, so the test removes the old
  // one itself.
  delete files;
}

// A page is drawn 46 px narrower than the viewer, never under 100 px.
TEST(Globals, PdfPagesAre46PixelsNarrowerThanTheViewerAndAtLeast100Wide) {
  QmlEngineFixture window;
  PdfViewer& viewer = window.globals().pdf_viewer();
  // The two rules meet at 146, where 146 - 46 is exactly 100; at 146.5 the subtraction still
  // decides and gives 100.5. Below that the minimum takes over: 120 would give 74 and a width of
  // -50 would give -96, but both yield 100.
  const struct {
    float view;
    float page;
  } cases[] = {{846, 800}, {600, 554}, {146.5F, 100.5F}, {146, 100}, {120, 100}, {0, 100}, {-50, 100}};
  for (const auto& c : cases) {
    viewer.set_pdf_view_width(c.view);
    EXPECT_FLOAT_EQ(viewer.get_page_width(), c.page) << c.view;
  }
  QObject* view = window.create(
      QStringLiteral("import QtQml\nimport Kelvaran.Globals\nQtObject { property real width: PdfViewer.page_width }"));
  ASSERT_NE(view, nullptr);
  // 1046 - 46 = 1000: page_width is computed from the viewer's width, and writing that width has
  // to refresh bindings on the result.
  viewer.set_pdf_view_width(1046);
  EXPECT_DOUBLE_EQ(view->property("width").toDouble(), 1000);
}

// The first checks run before any language is set, so they cover the starting language, French.
TEST(Globals, ComposeTextsFollowTheLanguage) {
  QmlEngineFixture window;
  ComposeTexts& texts = window.globals().compose_texts();
  Language& language = window.globals().language();
  EXPECT_EQ(texts.get_forward_separator(), QStringLiteral("---------- Message transféré ----------"));
  EXPECT_EQ(texts.get_sender_fallback_label(), QStringLiteral("l'expéditeur"));
  // Zero takes the singular in French ("0 abonné") and the plural in English ("0 subscribers"), so
  // the plural rule belongs to each language and cannot be shared.
  EXPECT_EQ(texts.invoke_newsletter_audience_text(0), QStringLiteral("Newsletter : 0 abonné, chacun reçoit son exemplaire"));
  language.set_language(1);
  EXPECT_EQ(texts.get_forward_from_label(), QStringLiteral("From:"));
  EXPECT_EQ(texts.get_phone_label(), QStringLiteral("phone"));
  EXPECT_EQ(texts.invoke_newsletter_audience_text(1), QStringLiteral("Newsletter: 1 subscriber, each gets their own copy"));
  EXPECT_EQ(texts.invoke_newsletter_audience_text(0), QStringLiteral("Newsletter: 0 subscribers, each gets their own copy"));
  language.set_language(2);
  EXPECT_EQ(texts.get_forward_separator(), QStringLiteral("---------- Weitergeleitete Nachricht ----------"));
  // A negative count is neither clamped nor refused: it is written as it is, with the plural.
  EXPECT_EQ(texts.invoke_newsletter_audience_text(-1), QStringLiteral("Newsletter: -1 Abonnenten, jeder erhält sein Exemplar"));
}

TEST(Globals, SettingsNoticeTextsFollowTheLanguage) {
  QmlEngineFixture window;
  SettingsState& state = window.globals().settings_state();
  // The spaces around the word are part of the text, so a caller that joins two names with it must
  // not add its own. This sentence uses none of the other arguments.
  EXPECT_EQ(state.invoke_notice_text(2, {}, {}, 0, 0), QStringLiteral(" et "));
  window.globals().language().set_language(2);
  EXPECT_EQ(state.invoke_notice_text(2, {}, {}, 0, 0), QStringLiteral(" und "));
  // The same kind of text is also reached through SettingsStrings, which is given the language as
  // an argument; naming Language.language in the binding is what makes it follow a switch.
  QObject* view = window.create(QStringLiteral(
      "import QtQml\nimport Kelvaran.Globals\n"
      "QtObject { property string sent: SettingsStrings.sent_count(2, Language.language)\n"
      "  property string kind: SettingsStrings.account_kind_name(0, Language.language) }"));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->property("sent").toString(), QStringLiteral("2 gesendet"));
  EXPECT_EQ(view->property("kind").toString(), QStringLiteral("Passwort"));
  window.globals().language().set_language(0);
  EXPECT_EQ(view->property("sent").toString(), QStringLiteral("2 envoyés"));
}

TEST(Globals, ShortcutRowsFollowTheLanguage) {
  QmlEngineFixture window;
  // Rows are addressed by position, so the order of the shortcuts matters: index 6 has to remain
  // the delete shortcut, and adding or removing a row changes the expected count of 16.
  QObject* view = window.create(QStringLiteral(
      "import QtQml\nimport Kelvaran.Globals\n"
      "QtObject { property string delete_key: ShortcutHelp.shortcut_rows.get(6).keys[0];"
      " property int rows: ShortcutHelp.shortcut_rows.count }"));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->property("rows").toInt(), 16);
  EXPECT_EQ(view->property("delete_key").toString(), QStringLiteral("Suppr"));
  window.globals().language().set_language(2);
  // The key's name is itself translated. The binding reads it deep inside a row, yet it has to
  // follow the switch.
  EXPECT_EQ(view->property("delete_key").toString(), QStringLiteral("Entf"));
}

// These texts are derived from several inputs of the composer plus the language, so a change to
// any of them must refresh the text, whichever setter is called.
TEST(Globals, ComposerTextsFollowTheirInputsAndTheLanguage) {
  QmlEngineFixture window;
  Composer& composer = window.globals().composer();
  QSignalSpy note(&composer, &Composer::forward_note_textChanged);
  EXPECT_EQ(composer.get_forward_note_text(), QString());
  composer.set_forward_mode(ForwardMode::Attachment);
  // With no file name yet the sentence stops after its colon and space; the name is simply
  // appended once it is known.
  EXPECT_EQ(composer.get_forward_note_text(), QStringLiteral("Message d'origine joint : "));
  composer.set_forwarded_message_name(QStringLiteral("Budget.eml"));
  EXPECT_EQ(composer.get_forward_note_text(), QStringLiteral("Message d'origine joint : Budget.eml"));
  composer.set_forward_mode(ForwardMode::Inline);
  // Inline forwarding ignores the name, which is still stored, and without forwarded attachments
  // there is nothing to say.
  EXPECT_EQ(composer.get_forward_note_text(), QString());
  composer.set_forwarded_attachment_count(2);
  window.globals().language().set_language(1);
  EXPECT_EQ(composer.get_forward_note_text(), QStringLiteral("2 attachments from the original message"));
  // Five writes follow the creation of the spy: the mode, the name, the mode again, the attachment
  // count and the language. Each announces the note exactly once.
  EXPECT_EQ(note.count(), 5);

  EXPECT_EQ(composer.get_reply_redirect_text(), QString());
  composer.set_reply_not_to(QStringLiteral("list@x.org"));
  // Knowing only the address that will not receive the reply is not enough for a warning; it
  // appears once the actual destination is set.
  EXPECT_EQ(composer.get_reply_redirect_text(), QString());
  composer.set_reply_goes_to(QStringLiteral("ana@x.org"));
  EXPECT_EQ(composer.get_reply_redirect_text(), QStringLiteral("Your reply will go to ana@x.org, not to list@x.org."));

  QObject* view = window.create(QStringLiteral(
      "import QtQml\nimport Kelvaran.Globals\nQtObject { property string line: Composer.notice_text }"));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->property("line").toString(), QString());
  // The kind selects the sentence and the first field fills its quotation marks, which also change
  // with the language.
  composer.set_notice(ComposerNotice{QStringLiteral("Hello"), {}, 0, ComposerNoticeKind::Sending});
  EXPECT_EQ(view->property("line").toString(), QStringLiteral("Sending \"Hello\"\u2026"));
  window.globals().language().set_language(2);
  EXPECT_EQ(view->property("line").toString(), QStringLiteral("\u201eHello\u201c wird gesendet\u2026"));
  EXPECT_EQ(composer.get_reply_redirect_text(), QStringLiteral("Ihre Antwort geht an ana@x.org, nicht an list@x.org."));
  // The warning needs only the address the reply goes to.
  composer.set_reply_not_to(QString());
  EXPECT_EQ(composer.get_reply_redirect_text(), QStringLiteral("Ihre Antwort geht an ana@x.org, nicht an ."));
  // The opposite half of the rule: with no destination the warning disappears, even though the
  // other address is filled in again.
  composer.set_reply_goes_to(QString());
  composer.set_reply_not_to(QStringLiteral("list@x.org"));
  EXPECT_EQ(composer.get_reply_redirect_text(), QString());
}

}  // namespace
}  // namespace kelv::app::ui
