// Reader figures:
//   reader_open_to_first_paint_median_ms   from the opening of a stored message to its
//                                          first painted body band, median over the
//                                          mail corpus (goal at most 100 ms)
//   reader_open_to_first_paint_p95_ms      the same, 95th percentile
#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/reader/reader_handlers.h"
#include "app/runtime/ui_post.h"
#include "app/ui/globals.h"
#include "core/mail/imap/detail.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/cache/local_store.h"
#include "core/state/app_state.h"
#include "support/bench_print.h"
#include "support/event_recorder.h"

using namespace kelv;

// Fills a temporary cache with the corpus messages that parse, then opens each stored one through
// the reader's handlers and times it until a page, a notice or a finished load appears. Nothing
// runs the event loop in the background, so each wait pumps it by hand. The uids returned by the
// store link the two halves, and the filled database must be published to the AppState before the
// first open. The sorted times give the two figures.
int main(int argc, char** argv) {
  // The last argument 0 keeps a platform already set in the environment. This must come before
  // QGuiApplication is built, which is when Qt chooses its platform.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  app::runtime::install_ui_pump();

  const auto dir = std::filesystem::temp_directory_path() / ("bench-reader-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto db = core::storage::db_open(dir / "cache.sqlite", std::string(64, 'c'), {}, {});
  if (!db) return 1;
  core::records::Account account;
  account.id = "bench";
  account.email = "bench@example.org";
  // Every corpus message is cached: the opening never reaches a server.
  account.imapHost = "127.0.0.1";
  account.imapPort = 993;
  account.smtpHost = "smtp.example.org";
  account.smtpPort = 587;
  account.createdAt = 1;
  if (!core::storage::account_insert(**db, account)) return 1;

  std::vector<std::uint32_t> uids;
  for (const auto& entry : std::filesystem::directory_iterator(KELV_BENCH_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto parsed = core::mail::imap::parse_email_detail(0, "INBOX", raw, true, false);
    // A file that does not parse gives no sample, so there may be fewer times than corpus files.
    if (!parsed) continue;
    auto uid = core::storage::local_message_store(
        **db, "bench", "INBOX",
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()), *parsed);
    if (uid) uids.push_back(*uid);
  }

  app::ui::Reader reader(nullptr);
  app::reader::ReaderEnvironment env;
  env.handle = shim::AppHandle::create(std::make_shared<test::EventRecorder>());
  env.handle.manage(std::make_shared<core::state::AppState>(dir));
  core::state::app_state(env.handle).db->publish(*db);
  env.dark_theme = [] { return false; };
  env.scale = [] { return 1.0F; };
  env.language = [] { return 1; };
  app::reader::ReaderHandlers handlers(reader, env);
  handlers.install();

  std::vector<double> times;
  for (auto uid : uids) {
    app::reader::OpenRequest r;
    r.item.uid = uid;
    r.item.folder = "INBOX";
    r.account_id = "bench";
    QElapsedTimer t;
    // Started before the open, so work done inside the call itself counts too.
    t.start();
    handlers.open(r);
    // The body view reports its width as soon as its card exists.
    reader.invoke_body_width_changed(0, 720);
    bool done = false;
    // After 5 seconds the wait gives up, and that message still enters the times at about 5,000
    // ms.
    while (!done && t.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      // Fetched again on each pass, since the events just processed may have changed the entries.
      const auto& e = handlers.entries().entries()[0];
      done = !e.page.isNull() || !e.notice_text.empty() ||
             (e.load_state == app::ui::MessageLoadState::Loaded && !e.render_requested);
    }
    times.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
  }
  std::sort(times.begin(), times.end());
  if (!times.empty()) {
    bench::print("reader_open_to_first_paint_median_ms", times[times.size() / 2], "ms");
    // With 200 samples the index is 190, the 191st smallest; the median line takes index 100.
    bench::print("reader_open_to_first_paint_p95_ms", times[std::min(times.size() - 1, times.size() * 95 / 100)], "ms");
  }
  std::filesystem::remove_all(dir);
  return 0;
}
