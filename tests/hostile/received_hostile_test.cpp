// Transfer packages at the limits of what the received view shows, opened
// from the message through the view's preview pane: a document at and one
// past the page limit, a page that takes too long to draw, an archive of as
// many files as a package may hold. A timer of the window's
// thread, every 10 ms, never waits more than 100 ms from the message's
// opening to the shown previews, and the process stays under its memory
// ceiling.
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "received_fixture.h"
#include "support/peak_memory.h"
#include "test_pdfs.h"

namespace {

using namespace kelv;
using namespace kelv::test::transfer;
namespace kvt = kelv::test::kelvpass;

constexpr std::size_t kCeilingMib = 400;
constexpr qint64 kLongestWaitMs = 100;

class HostileReceived : public ReceivedBase {};

TEST_F(HostileReceived, PackagesAtTheirLimitsOpenWhileTheWindowKeepsAnswering) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the bound is one of the normal build";
#endif
  fixture_.globals().language().set_language(1);
  using Files = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* what;
    std::function<Files()> files;
    // The rows the view shows once everything is prepared.
    std::function<bool(const std::vector<app::ui::ReceivedFileEntry>&)> done;
  };
  const auto pdf = [](int pages) {
    const auto bytes = test::attachments::make_pdf(pages);
    return std::string(bytes.begin(), bytes.end());
  };
  const Case cases[] = {
      {"a document one page past the limit",
       [&] { return Files{{"registre.pdf", pdf(10'001)}}; },
       [](const auto& rows) { return rows.size() == 1 && !rows[0].error.isEmpty(); }},
      {"a page that takes too long to draw",
       [] { return Files{{"lourde.pdf", kvt::read_text(test::test_data("pdfview/huge_image.pdf"))}}; },
       [](const auto& rows) { return rows.size() == 1 && !rows[0].pages.toList().isEmpty(); }},
      {"a document at the page limit",
       [&] { return Files{{"registre.pdf", pdf(10'000)}}; },
       [](const auto& rows) { return rows.size() == 1 && !rows[0].pages.toList().isEmpty(); }},
      {"an archive of as many files as a package may hold",
       [] {
         Files files;
         for (int i = 0; i < 10'000; ++i) files.emplace_back("note-" + std::to_string(i) + ".txt", "Ligne " + std::to_string(i) + "\n");
         return files;
       },
       [](const auto& rows) { return rows.size() == 10'000; }},
  };
  QElapsedTimer since_tick;
  qint64 longest = 0;
  QTimer ticker;
  ticker.setInterval(10);
  QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, since_tick.restart()); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto package = package_of_files(c.files());
    ASSERT_FALSE(package.empty());
    if (transfer().get_received_view_open()) transfer().invoke_close_received_view();
    test::PeakMemory peak;
    longest = 0;
    since_tick.start();
    ticker.start();
    open_message(package);
    open_view();
    transfer().invoke_show_previews();
    const bool came = wait_for([&] { return transfer().get_receive_files_listed() && c.done(entries()); }, 120000);
    if (came) settle(500);
    ticker.stop();
    longest = std::max(longest, since_tick.elapsed());
    ASSERT_TRUE(came) << "the previews were not shown after two minutes";
    EXPECT_LE(longest, kLongestWaitMs) << "the window's thread waited " << longest << " ms";
    if (test::kMemoryFiguresMeaningful) {
      EXPECT_LE(peak.mib(), kCeilingMib);
    }
    if (std::getenv("KELV_HOSTILE_FIGURES")) {
      std::fprintf(stderr, "%s: longest wait %lld ms, %zu MiB\n", c.what, static_cast<long long>(longest), peak.mib());
    }
  }
}

}  // namespace
