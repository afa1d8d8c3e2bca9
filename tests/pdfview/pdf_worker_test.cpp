/*
 * Drives the PDF worker through its request channel and checks the replies it posts. run_with
 * queues its requests, lets the handle go and runs the loop to its end in the calling thread,
 * which makes the replies a fixed list; the last two tests use spawn_pdf_worker and a real thread,
 * with a mutex and condition variable around what the poster writes. Opens and renders share a
 * generation counter, which lets the loop pass over renders made before a later open.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "pdfview/pdf_worker.h"
#include "shim/thread_name.h"
#include "support/log_capture.h"

namespace kelv::pdfview {
namespace {

std::vector<std::uint8_t> fixture(const std::string& name) {
  std::ifstream in(std::string(std::getenv("KELV_TEST_DATA")) + "/pdfview/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Collected {
  std::mutex m;
  std::vector<PdfReply> replies;
};

// Drives the worker loop on a thread of the test: every request is sent
// before the loop starts, so the order of handling is fixed.
std::vector<PdfReply> run_with(const std::function<void(PdfWorker&)>& send,
                               const PdfPageRenderer& renderer = {}) {
  auto [tx, rx] = shim::make_channel<PdfRequest>();
  auto gen = std::make_shared<std::atomic<std::uint64_t>>(0);
  Collected out;
  {
    // This scope ends the handle, and with it the sender, before the loop starts. The loop then
    // handles what is queued and returns; with a sender still alive it would go on waiting for
    // requests.
    PdfWorker w{std::move(tx), gen, {}};
    send(w);
  }
  pdf_worker_loop(std::move(rx), gen, [&](PdfReply r) {
    std::lock_guard l(out.m);
    out.replies.push_back(std::move(r));
  }, renderer);
  // A member of a local is not moved from implicitly on return, so without std::move the replies
  // would need copying, images included.
  return std::move(out.replies);
}

TEST(PdfWorker, OpenThenRender) {
  auto replies = run_with([](PdfWorker& w) {
    pdfview_request(w, 7, fixture("a4.pdf"), std::nullopt);
    pdfview_render_request(w, 7, 0, 720, 1);
  });
  ASSERT_EQ(replies.size(), 2u);
  ASSERT_TRUE(std::holds_alternative<PdfOpened>(replies[0]));
  EXPECT_EQ(std::get<PdfOpened>(replies[0]).page_sizes.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<PdfRendered>(replies[1]));
  EXPECT_EQ(std::get<PdfRendered>(replies[1]).page.image.height(), 1018);
}

TEST(PdfWorker, StaleAndForeignRendersGetNoReply) {
  auto replies = run_with([](PdfWorker& w) {
    pdfview_request(w, 1, fixture("a4.pdf"), std::nullopt);
    pdfview_render_request(w, 1, 0, 720, 1);  // made before the next Open: stale
    pdfview_request(w, 2, fixture("three.pdf"), std::nullopt);
    pdfview_render_request(w, 1, 0, 720, 1);  // wrong document id
    pdfview_render_request(w, 2, 5, 720, 1);  // missing page
    pdfview_render_request(w, 2, 2, 100, 1);
  });
  // Six requests give four replies. Both opens are queued before the loop runs, so the counter
  // already stands at 2 when the first render, made at 1, is looked at. A stale render or a wrong
  // id is met with silence, while a page missing from the current document gets an answer.
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<PdfOpened>(replies[0]));
  EXPECT_TRUE(std::holds_alternative<PdfOpened>(replies[1]));
  ASSERT_TRUE(std::holds_alternative<PdfPageFailed>(replies[2]));
  EXPECT_EQ(std::get<PdfPageFailed>(replies[2]).error.kind, PdfErrorKind::PageMissing);
  ASSERT_TRUE(std::holds_alternative<PdfRendered>(replies[3]));
  EXPECT_EQ(std::get<PdfRendered>(replies[3]).page_index, 2u);
}

TEST(PdfWorker, FailedOpenDropsTheOldDocument) {
  auto replies = run_with([](PdfWorker& w) {
    pdfview_request(w, 1, fixture("a4.pdf"), std::nullopt);
    pdfview_request(w, 1, fixture("a4_encrypted.pdf"), std::nullopt);
    pdfview_render_request(w, 1, 0, 720, 1);
  });
  // The render comes after the failed open and so is not stale; that it gets no reply shows the
  // first document is gone.
  ASSERT_EQ(replies.size(), 2u);
  ASSERT_TRUE(std::holds_alternative<PdfOpenFailed>(replies[1]));
  EXPECT_EQ(std::get<PdfOpenFailed>(replies[1]).error.kind, PdfErrorKind::PasswordRequired);
}

TEST(PdfWorker, ARendererFailureFailsItsPageAndTheNextRenderWorks) {
  // The engine throws on the first page drawn, then returns to normal; the
  // loop must answer the failure and keep both itself and the document.
  int calls = 0;
  // Captures calls by reference, which works because run_with returns after the loop has ended.
  const PdfPageRenderer flaky = [&calls](const PdfDocument& doc, std::uint64_t page, float width, float scale) {
    if (calls++ == 0) throw std::runtime_error("moteur en panne");
    return render_pdf_page(doc, page, width, scale);
  };
  // Must exist before the loop runs, or the error line would be missed.
  test::LogCapture log("pdfview", spdlog::level::err);
  auto replies = run_with(
      [](PdfWorker& w) {
        pdfview_request(w, 3, fixture("three.pdf"), std::nullopt);
        pdfview_render_request(w, 3, 0, 200, 1);
        pdfview_render_request(w, 3, 1, 200, 1);
      },
      flaky);
  ASSERT_EQ(replies.size(), 3u);
  ASSERT_TRUE(std::holds_alternative<PdfPageFailed>(replies[1]));
  const auto& failed = std::get<PdfPageFailed>(replies[1]);
  EXPECT_EQ(failed.error.kind, PdfErrorKind::RendererFault);
  EXPECT_NE(failed.error.text.find("moteur en panne"), std::string::npos);
  EXPECT_EQ(failed.page_index, 0u);
  ASSERT_EQ(log.lines().size(), 1u);
  // rfind with position 0 can match at the start alone, so this is a prefix test.
  EXPECT_EQ(log.lines()[0].rfind("error le moteur PDF a paniqué au rendu de la page 0, panique rattrapée : ", 0), 0u);
  EXPECT_NE(log.lines()[0].find("moteur en panne"), std::string::npos);
  ASSERT_TRUE(std::holds_alternative<PdfRendered>(replies[2]));
  EXPECT_EQ(std::get<PdfRendered>(replies[2]).page_index, 1u);
  EXPECT_FALSE(std::get<PdfRendered>(replies[2]).page.image.isNull());
}

TEST(PdfWorker, RepliesComeFromTheNamedRenderThread) {
  std::mutex m;
  std::condition_variable cv;
  std::optional<std::string> name;
  {
    PdfWorker w = spawn_pdf_worker([&](PdfReply) {
      std::lock_guard l(m);
      name = shim::current_thread_name();
      cv.notify_all();
    });
    pdfview_request(w, 1, fixture("square.pdf"), std::nullopt);
    std::unique_lock l(m);
    // The predicate covers a reply that came before the wait began as well as a spurious wakeup;
    // the 20 seconds bound the test if no reply comes.
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(20), [&] { return name.has_value(); }));
  }
  EXPECT_EQ(*name, "pdfview");
}

TEST(PdfWorker, ThreadEndsWhenTheLastHandleGoes) {
  std::mutex m;
  std::condition_variable cv;
  std::vector<PdfReply> got;
  // The worker's copy of the poster holds this token: it expires once the
  // thread has left its loop and dropped its document.
  auto token = std::make_shared<int>(0);
  // Taken before the token is moved into the poster, after which the test itself holds no strong
  // reference.
  const std::weak_ptr<int> worker_alive = token;
  std::weak_ptr<const void> running;
  {
    PdfWorker w = spawn_pdf_worker([&, token = std::move(token)](PdfReply r) {
      std::lock_guard l(m);
      got.push_back(std::move(r));
      cv.notify_all();
    });
    running = w.running;
    EXPECT_FALSE(running.expired());
    pdfview_request(w, 3, fixture("square.pdf"), std::nullopt);
    std::unique_lock l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(20), [&] { return !got.empty(); }));
  }
  // The thread ends once the last handle is gone (and so does not outlive
  // the test's locals or the process's teardown).
  for (int i = 0; i < 2000 && !worker_alive.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(worker_alive.expired());
  EXPECT_TRUE(running.expired());
  ASSERT_TRUE(std::holds_alternative<PdfOpened>(got[0]));
  // A handle whose worker is gone drops requests silently.
  auto [tx, rx] = shim::make_channel<PdfRequest>();
  { auto gone = std::move(rx); }
  // The receiver was destroyed in the block above, so the request has nowhere to go.
  PdfWorker orphan{std::move(tx), std::make_shared<std::atomic<std::uint64_t>>(0), {}};
  pdfview_request(orphan, 1, fixture("a4.pdf"), std::nullopt);
  // The counter still moves on, although the request was dropped.
  EXPECT_EQ(orphan.generation->load(), 1u);
}

}  // namespace
}  // namespace kelv::pdfview
