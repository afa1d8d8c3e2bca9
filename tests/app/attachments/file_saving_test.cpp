// Saving through the desktop portal's save dialog (a stand-in on a private
// bus): the safe proposed name, the file-type filter offered and chosen,
// replacing an existing file, a cancelled dialog, and a write that fails.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

#include "app/attachments/file_saving.h"
#include "app/runtime/ui_post.h"
#include "fake_file_chooser.h"
#include "shim/runtime.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/ui/private_bus.h"
#include "support/ui/qml_engine_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace kelv;
using app::attachments::FileFilter;
using app::attachments::SaveOutcome;

// Runs saves against a fake chooser and judges them by what it recorded, the file on disk, the
// outcome and the log line. SetUp puts chooser and dialog on two connections of one private bus; a
// test sets the chooser's answer before it saves. The helper save() starts a coroutine and pumps
// the event loop until the outcome is posted back. The background form returns nothing, so its
// tests poll the file or the captured log instead.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Copies the text, so the detached coroutine owns its bytes and doesn't depend on the caller's
// view.
std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// Shared by the whole process, not the fixture: Qt looks connections up by name, so each test
// needs names not used before.
int connections = 0;

// The bus is declared before the chooser and the dialog, so it is destroyed after both.
class FileSaving : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ui::ensure_application();
    app::runtime::install_ui_pump();
    ASSERT_TRUE(bus_.running());
    // The number is raised here and reused for the dialog: the first test gets save-portal-1 and
    // save-app-1.
    chooser_ = std::make_unique<test::attachments::FakeFileChooser>(
        bus_.connect(QStringLiteral("save-portal-%1").arg(++connections)));
    dialog_ = std::make_unique<app::attachments::PortalSaveDialog>(
        bus_.connect(QStringLiteral("save-app-%1").arg(connections)));
  }
  // Polls on the calling thread while handling its events, without which no queued answer would
  // arrive. The condition is tested before the clock, so it runs at least once. A timeout returns
  // false, leaving the caller to choose how to fail.
  bool wait_for(const std::function<bool()>& done, int ms = 15000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
      if (t.elapsed() > ms) return false;
      QGuiApplication::processEvents(QEventLoop::AllEvents, 20);
      QTest::qWait(5);
    }
    return true;
  }
  // One save awaited to its outcome.
  SaveOutcome save(std::string name, std::string_view content, std::optional<FileFilter> filter = std::nullopt) {
    // Shared with the posted lambda, so an outcome arriving after a timeout still has a place to
    // be written.
    auto result = std::make_shared<std::optional<SaveOutcome>>();
    shim::spawn_detached([name = std::move(name), bytes = bytes_of(content), dialog = dialog_->as_dialog(),
                          filter = std::move(filter), result]() mutable -> boost::asio::awaitable<void> {
      auto saving = app::attachments::save_bytes_to_file(std::move(name), std::move(bytes), std::move(dialog),
                                                         std::move(filter));
      auto outcome = co_await std::move(saving);
      // Handed over through the UI queue that wait_for pumps, so the slot needs no lock.
      app::runtime::post_to_ui([result, outcome] { *result = outcome; });
    });
    // EXPECT, since ASSERT returns without a value and can't stand in a function that has a
    // result. After a timeout the fallback below gives the caller a Failed outcome instead of an
    // empty optional.
    EXPECT_TRUE(wait_for([&] { return result->has_value(); }));
    return result->value_or(SaveOutcome{SaveOutcome::Kind::Failed, {}, "no answer"});
  }

  test::TempDir dir_;
  test::ui::PrivateBus bus_;
  std::unique_ptr<test::attachments::FakeFileChooser> chooser_;
  std::unique_ptr<app::attachments::PortalSaveDialog> dialog_;
};

// The proposed name loses its folder part and its control character turns into an underscore:
// "../Inv\x01itation.ics" becomes "Inv_itation.ics".
TEST_F(FileSaving, TheFilterIsOfferedAndChosenAndTheChosenFileIsReplaced) {
  const fs::path target = dir_ / "meeting.ics";
  // The old content is longer on purpose: a write that didn't truncate would leave its tail
  // behind. The temporary stream closes at the end of this statement, before the save starts.
  std::ofstream(target) << "an older and much longer calendar file than the new one";
  chooser_->answer_with(QString::fromStdString(target.string()));
  // Capturing starts before the task, so its line can't be missed.
  test::LogCapture log("attachments", spdlog::level::info);
  app::attachments::save_bytes_task("../Inv\x01itation.ics", bytes_of("BEGIN:VCALENDAR\r\n"), dialog_->as_dialog(),
                                    FileFilter{"Calendar", {"ics", "ICS"}, "Save the event"});
  // Compares the whole content, so a half-written file keeps the wait going.
  ASSERT_TRUE(wait_for([&] { return read_text(target) == "BEGIN:VCALENDAR\r\n"; }));
  EXPECT_EQ(chooser_->proposed_names, QStringList{QStringLiteral("Inv_itation.ics")});
  EXPECT_EQ(chooser_->filters, QStringList{QStringLiteral("Calendar: *.ics *.ICS")});
  EXPECT_EQ(chooser_->current_filters, QStringList{QStringLiteral("Calendar: *.ics *.ICS")});
  // The dialog opens under the title its caller gives.
  EXPECT_EQ(chooser_->titles, QStringList{QStringLiteral("Save the event")});
  // Waited for separately, as the file can be complete before the line is logged.
  ASSERT_TRUE(wait_for([&] { return !log.lines().empty(); }));
  // The line names the path and the safe name the dialog proposed.
  EXPECT_EQ(log.lines().back(), "info enregistré : " + target.string() + " (Inv_itation.ics)");

  // Without a filter the dialog gets none.
  const auto saved = save("notes.txt", "hello");
  // No new answer was set, so the path is still that of meeting.ics, whatever name was proposed.
  EXPECT_EQ(saved.kind, SaveOutcome::Kind::Saved);
  EXPECT_EQ(chooser_->filters.back(), QString());
  EXPECT_EQ(chooser_->current_filters.back(), QString());
  EXPECT_EQ(chooser_->titles.back(), QString());
}

// The program's dialog takes its title from the window's "Save attachment"
// text, in the language of the moment; a caller's own title still wins.
TEST_F(FileSaving, TheDialogIsTitledInTheWindowsLanguageUnlessTheCallerGivesATitle) {
  test::ui::QmlEngineFixture window;
  auto& reader = window.globals().reader();
  // Replaces the dialog of SetUp. The counter isn't raised, as the different prefix already makes
  // the name new. The title comes from a callback because the language changes between saves on
  // this one dialog.
  dialog_ = std::make_unique<app::attachments::PortalSaveDialog>(
      bus_.connect(QStringLiteral("save-titled-%1").arg(connections)),
      [&reader] { return reader.get_save_attachment_label(); });
  chooser_->answer_with(QString::fromStdString((dir_ / "out.bin").string()));
  struct Case {
    int language;
    std::optional<FileFilter> filter;
    const char* title;
  };
  // Languages are 0 French, 1 English and 2 German. In the last case the filter has an empty
  // title, which counts as none given.
  for (const Case& c : {Case{1, std::nullopt, "Save attachment"}, Case{2, std::nullopt, "Anhang speichern"},
                        Case{0, std::nullopt, "Enregistrer la pièce jointe"},
                        Case{1, FileFilter{"Calendar", {"ics"}, "Save the event"}, "Save the event"},
                        Case{1, FileFilter{"Calendar", {"ics"}, ""}, "Save attachment"}}) {
    window.globals().language().set_language(c.language);
    EXPECT_EQ(save("out.bin", "x", c.filter).kind, SaveOutcome::Kind::Saved);
    EXPECT_EQ(chooser_->titles.back(), QString::fromUtf8(c.title)) << c.language;
  }
}

TEST_F(FileSaving, ACancelledDialogWritesNothingAndAFailedWriteSaysWhy) {
  chooser_->answer_with(QString());
  EXPECT_EQ(save("a.pdf", "x").kind, SaveOutcome::Kind::Cancelled);
  // Checked while nothing has been saved yet, so even a leftover temporary file would show.
  EXPECT_TRUE(fs::is_empty(dir_.path()));

  // Nothing creates the folder "missing", so the write fails although the dialog itself was
  // answered.
  chooser_->answer_with(QString::fromStdString((dir_ / "missing" / "a.pdf").string()));
  const auto failed = save("a.pdf", "x");
  EXPECT_EQ(failed.kind, SaveOutcome::Kind::Failed);
  EXPECT_EQ(failed.error, "No such file or directory");

  // The background form only logs the failure.
  test::LogCapture log("attachments", spdlog::level::warn);
  // The chooser still answers with the unwritable path.
  app::attachments::save_bytes_task("a.pdf", bytes_of("x"), dialog_->as_dialog());
  ASSERT_TRUE(wait_for([&] { return !log.lines().empty(); }));
  EXPECT_EQ(log.lines().back(), "warning enregistrement : No such file or directory");
}

// The folder dialog is the portal's chooser asked for a directory, under
// the desktop's own title: its answer is the folder's path; a cancel is
// one.
TEST_F(FileSaving, TheFolderDialogAsksThePortalForADirectory) {
  // Asks once and waits for the callback; the shared slot outlives a timeout, as in save().
  auto ask = [&] {
    auto got = std::make_shared<std::optional<app::attachments::SaveChoice>>();
    dialog_->as_folder_dialog()([got](app::attachments::SaveChoice c) { *got = std::move(c); });
    EXPECT_TRUE(wait_for([&] { return got->has_value(); }));
    return got->value_or(app::attachments::SaveChoice{app::attachments::SaveChoice::Kind::Failed, {}, "no answer"});
  };
  chooser_->answer_with(QString::fromStdString(dir_.path().string()));
  const auto chosen = ask();
  EXPECT_EQ(chosen.kind, app::attachments::SaveChoice::Kind::Chosen);
  EXPECT_EQ(chosen.path, dir_.path().string());
  EXPECT_EQ(chooser_->open_directory, QList<bool>{true});
  EXPECT_EQ(chooser_->open_titles, QStringList{QString()});
  EXPECT_TRUE(chooser_->proposed_names.isEmpty()) << "no save dialog";
  chooser_->answer_with(QString());
  EXPECT_EQ(ask().kind, app::attachments::SaveChoice::Kind::Cancelled);
}

}  // namespace
