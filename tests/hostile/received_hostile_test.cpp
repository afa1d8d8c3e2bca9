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
#include "window_watch.h"
#include "test_pdfs.h"

namespace {

using namespace kelv;
using namespace kelv::test::transfer;
namespace kvt = kelv::test::kelvpass;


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
  test::WindowWatch watch;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto package = package_of_files(c.files());
    ASSERT_FALSE(package.empty());
    if (transfer().get_received_view_open()) transfer().invoke_close_received_view();
    watch.start();
    open_message(package);
    open_view();
    transfer().invoke_show_previews();
    const bool came = wait_for([&] { return transfer().get_receive_files_listed() && c.done(entries()); }, 120000);
    if (came) settle(500);
    watch.stop();
    ASSERT_TRUE(came) << "the previews were not shown after two minutes";
    watch.expect_within_budgets(c.what);
  }
}

}  // namespace
