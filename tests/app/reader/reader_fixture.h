// The reader pane in a window of its own over a real cache database and
// the core state the mail commands use: messages are stored or put on a
// server, opened as the list opens them, and the published cards read back.
#pragma once

#include <QQuickWindow>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/reader/reader_handlers.h"
#include "app/ui/globals.h"
#include "core/storage/db/cache_db.h"
#include "shim/app_handle.h"
#include "support/event_recorder.h"
#include "support/temp_dir.h"
#include "support/ui/canary_listener.h"
#include "support/ui/qml_engine_fixture.h"

namespace kelv::test::reader {

inline constexpr const char* kAccount = "acc-1";

// A short HTML message with a quote and a signature, as mail arrives.
std::string sample_message(const std::string& subject, const std::string& message_id = "r1@example.org");

// One reference picture: theme and language.
struct ShotCase {
  const char* name;
  bool dark;
  int language;
};
// Light and dark in French, English and German, and their test names.
inline auto shot_cases() {
  return ::testing::Values(ShotCase{"light_fr", false, 0}, ShotCase{"dark_fr", true, 0},
                           ShotCase{"light_en", false, 1}, ShotCase{"dark_en", true, 1},
                           ShotCase{"light_de", false, 2}, ShotCase{"dark_de", true, 2});
}
inline std::string shot_name(const ::testing::TestParamInfo<ShotCase>& info) { return info.param.name; }

struct ServerAccount {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
  std::string email = "me@example.org";
};

class ReaderFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Without a call the account's server is a loopback port nobody listens
  // on, so that anything reaching for the server fails at once.
  virtual ServerAccount server_account();
  // Changes to the reader's environment before the reader is made.
  virtual void adjust_environment(app::reader::ReaderEnvironment&) {}

  // Stored on this machine with its body, as a cached message.
  std::uint32_t store(const std::string& raw, bool seen = false,
                      const std::function<void(core::records::MailDetail&)>& adjust = {});
  // Cached under the server's `uid`.
  void cache(std::uint32_t uid, const std::string& raw, bool seen = false);
  void open(std::uint32_t uid, const std::string& subject = "Plan");
  app::ui::ReaderEntry row(int i);
  int row_count();
  bool wait_for(const std::function<bool()>& done, int ms = 10000);
  void settle(int ms) { wait_for([] { return false; }, ms); }
  bool seen_in_store(std::uint32_t uid);
  // The open message's marks and notice as the window holds them.
  bool open_message_starred() const { return window_->property("open_message_starred").toBool(); }
  void set_open_message_starred(bool v) { window_->setProperty("open_message_starred", v); }
  app::ui::Notice reader_notice() const { return window_->property("reader_notice").value<app::ui::Notice>(); }
  void set_mark_read(const char* mode);
  QQuickItem* find_named(const QString& name);
  // The window against tests/data/app/reader/<prefix>_<name>[_variant].png
  // (the OpenGL and scale-2 runs keep pictures of their own); saved to
  // KELV_SHOTS_DIR when set, for review.
  void expect_reference_picture(const QString& prefix, const char* name);

  TempDir dir_;
  std::shared_ptr<core::storage::CacheDb> db_;
  std::shared_ptr<EventRecorder> sink_ = std::make_shared<EventRecorder>();
  shim::AppHandle handle_;
  ui::QmlEngineFixture fixture_;
  std::unique_ptr<app::reader::ReaderHandlers> handlers_;
  QQuickWindow* window_ = nullptr;
  // The main window's 16 ms step, which sends settled body widths.
  std::unique_ptr<QTimer> ticks_;
  // Nothing a test shows may connect out; checked when the test ends.
  ui::CanaryListener canary_;
};

// The first item named `name` in the tree under `root` (itself included),
// for views a test makes in a window of its own.
QQuickItem* find_in(QQuickItem* root, const QString& name);

}  // namespace kelv::test::reader
